/*
 * Reads one restaurant's history from two audit tables, merges it and keeps what the audit view
 * shows of it. openView selects the restaurant and starts loadAuditLogs, whose rows filteredLogs
 * narrows by group and search text; the export does its own read for the chosen dates. Both reads
 * go through fetchAuditLogsForRestaurant, which pages each table in turn, then sorts and removes
 * duplicates. The object may be destroyed, or show another restaurant, while a coroutine waits, so
 * members are touched after a wait only once that is checked. The flags m_loading and
 * m_downloading keep a second run of the same kind from starting.
 */
#include "app/features/super_admin/super_admin_audit_logs_state.h"

#include "app/features/super_admin/super_admin_audit_csv.h"
#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/super_admin_restaurant_editor.h"
#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"
#include "platform/file_saver.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace kobu {

namespace {

// Rows asked for in one request. A limit of 9999 takes up to 20 requests per table: 19 full pages
// and a last one of 499.
constexpr int kPageRows = 500;

// Bounds are sent in UTC, so local midnight names the same instant whatever zone the store
// compares in.
QString utcText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// What differs between the two reads. The workspace flag marks the table whose "order.opened" rows
// are left out by the query and whose "super_admin." entries the fetch skips.
struct TableRead {
    QString table;
    QString columns;
    bool workspace = false;
};

// One table's rows, newest first, page by page. The pages after the first
// end at its newest row, stamped by the store's own clock: rows written
// meanwhile neither double nor shift them, and a console whose clock runs
// behind the store's still sees the newest rows.
QCoro::Task<Rows> readAuditTable(TableRead read, QString restaurantId, QString lower, QString upper, int limit)
{
    Rows rows;
    QString fixedEnd;
    while (rows.size() < limit) {
        const int size = std::min<int>(kPageRows, limit - int(rows.size()));
        Query query = backend().from(read.table).select(read.columns).eq(QStringLiteral("restaurant_id"), restaurantId);
        if (read.workspace)
            query.neq(QStringLiteral("action"), QStringLiteral("order.opened"));
        if (!lower.isEmpty())
            query.gte(QStringLiteral("created_at"), lower);
        if (!upper.isEmpty())
            query.lt(QStringLiteral("created_at"), upper);
        if (!fixedEnd.isEmpty())
            query.lte(QStringLiteral("created_at"), fixedEnd);
        // Time then id: rows of the same instant keep one order across pages.
        query.order(QStringLiteral("created_at"), false).order(QStringLiteral("id"), false).range(rows.size(), rows.size() + size - 1);
        const Rows page = co_await query.execute();
        // Taken as the text the store sent: a trip through QDateTime, which holds milliseconds,
        // could cut the bound below the newest row. The bound is inclusive, so that row keeps its
        // place and the offsets of later pages stay right.
        if (fixedEnd.isEmpty() && !page.isEmpty())
            fixedEnd = stringValue(page.first().value(QStringLiteral("created_at")));
        rows += page;
        // A short page is the last one. When the row count is an exact multiple of the page size,
        // one more request returns an empty page and ends the loop.
        if (page.size() < size)
            break;
    }
    co_return rows;
}

// Entries without a time count as the start of 1970, which puts them behind the dated ones in the
// newest-first order.
QDateTime sortTime(const SuperAdminAuditLogSummary& log)
{
    return log.created_at ? *log.created_at : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

} // namespace

QCoro::Task<SuperAdminAuditFetch> fetchAuditLogsForRestaurant(SuperAdminRestaurant restaurant, std::optional<QDate> fromDate,
                                                              std::optional<QDate> toDate, int limit)
{
    const QString lower = fromDate ? utcText(fromDate->startOfDay()) : QString();
    // A range that ends today has no end: the store stamps its rows by its
    // own clock, which this one may lag.
    const bool endsToday = toDate && *toDate >= clock().nowLocal().date();
    const QString upper = toDate && !endsToday ? utcText(superAdminEndExclusiveLocalDay(*toDate)) : QString();
    // Details and metadata as their stored text: walked in the order they
    // were written, which maps would sort.
    const TableRead reads[] = {
        {QStringLiteral("audit_logs"),
         QStringLiteral("id, restaurant_id, user_id, actor_email, actor_role, action, entity_type, entity_id, entity_label, "
                        "summary, old_data, new_data, metadata::text, details::text, created_at"),
         true},
        {QStringLiteral("platform_audit_logs"),
         QStringLiteral("id, restaurant_id, actor_user_id, actor_email, actor_role, action, entity_type, entity_id, entity_label, "
                        "summary, details::text, metadata::text, created_at"),
         false},
    };
    SuperAdminAuditFetch result;
    QList<SuperAdminAuditLogSummary> merged;
    for (const TableRead& read : reads) {
        QString failure;
        // Caught per table, so a failure leaves the other table's rows in the result. A table is
        // read to its end before its rows are merged, so one that fails on a later page adds none
        // at all.
        try {
            const Rows rows = co_await readAuditTable(read, restaurant.id, lower, upper, limit);
            for (const Row& row : rows) {
                const SuperAdminAuditLogSummary log = SuperAdminAuditLogSummary::fromRow(row);
                // The console's own entries come from its own table only.
                if (log.id.isEmpty() || (read.workspace && log.action.startsWith(QLatin1String("super_admin."))))
                    continue;
                merged.append(log);
            }
        } catch (const std::exception& error) {
            failure = cleanSupabaseErrorText(error);
        }
        if (!failure.isEmpty())
            result.failures << failure;
    }
    // Stable, so entries of the same instant keep the order of reading: audit_logs before
    // platform_audit_logs. The duplicate check below therefore keeps the workspace's copy.
    std::stable_sort(merged.begin(), merged.end(), [](const SuperAdminAuditLogSummary& a, const SuperAdminAuditLogSummary& b) {
        return sortTime(a) > sortTime(b);
    });
    QSet<QString> seen;
    for (const SuperAdminAuditLogSummary& log : merged) {
        const QString time = log.created_at ? log.created_at->toString(Qt::ISODateWithMs) : log.id;
        // Ids are not part of the key, as one event written to both tables has an id in each. Same
        // action, e-mail, summary and millisecond count as one event; an entry without a time uses
        // its id instead, so it is not merged with a different one.
        const QString key = log.action + QLatin1Char('|') + log.actor_email + QLatin1Char('|') + log.summary + QLatin1Char('|') + time;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.logs.append(log);
        // Each table may bring up to limit rows, so the merged list can be twice as long. Cutting
        // after the sort keeps the newest of both.
        if (result.logs.size() >= limit)
            break;
    }
    co_return result;
}

SuperAdminAuditLogsState::SuperAdminAuditLogsState(SuperAdminPageState& page)
    : QObject(&page)
    , m_page(page)
{
    const QDateTime now = clock().nowLocal();
    m_toDate = now.date();
    // 518400 seconds are six days, so the range starts as seven days including today: on 11 March
    // it runs from 5 to 11 March.
    m_fromDate = now.addSecs(-518400).date();
}

std::optional<SuperAdminRestaurant> SuperAdminAuditLogsState::selectedRestaurant() const
{
    return m_page.restaurantById(m_auditRestaurantId);
}

QList<SuperAdminAuditLogSummary> SuperAdminAuditLogsState::filteredLogs() const
{
    // searchText is lower-case already, so the query has to be as well. An empty or blank query
    // lets each entry of the group pass.
    const QString query = m_searchQuery.trimmed().toLower();
    QList<SuperAdminAuditLogSummary> shown;
    for (const SuperAdminAuditLogSummary& log : m_logs) {
        if ((m_group == QLatin1String("all") || log.actionGroup() == m_group) && (query.isEmpty() || log.searchText.contains(query)))
            shown.append(log);
    }
    return shown;
}

QCoro::Task<> SuperAdminAuditLogsState::openView(SuperAdminRestaurant restaurant)
{
    // closeView leaves m_logsRestaurantId in place, so opening the same restaurant again keeps
    // m_logs and skips the read. Search, group and expanded rows are reset either way.
    const bool needsLoad = m_logsRestaurantId != restaurant.id;
    m_page.setViewDirection(1);
    m_page.editor().discard();
    m_page.setDetailRestaurantId(restaurant.id);
    m_auditRestaurantId = restaurant.id;
    m_searchQuery.clear();
    m_group = QStringLiteral("all");
    m_expandedIds.clear();
    if (needsLoad) {
        // Emptied before the page is notified, so the new restaurant never appears with the rows
        // of the one before.
        m_logs.clear();
        m_loadError.clear();
        m_logsRestaurantId = restaurant.id;
    }
    m_page.notifyChanged();
    // If another restaurant's load is still running, this call returns at once; that load sees the
    // changed selection when it ends and starts the new one itself.
    if (needsLoad)
        co_await loadAuditLogs(false);
}

QCoro::Task<> SuperAdminAuditLogsState::loadAuditLogs(bool showToast)
{
    const std::optional<SuperAdminRestaurant> restaurant = selectedRestaurant();
    if (!restaurant || m_loading)
        co_return;
    RestaurantSummary shown;
    shown.id = restaurant->id;
    const RestaurantAction action(shown, this, [this] { return m_auditRestaurantId; });
    m_loading = true;
    m_logsRestaurantId = restaurant->id;
    m_page.notifyChanged();
    // The view shows the 50 newest entries of any date. The picked range applies to the export
    // only.
    const SuperAdminAuditFetch fetched = co_await fetchAuditLogsForRestaurant(*restaurant, std::nullopt, std::nullopt, 50);
    if (!action.alive())
        co_return;
    if (!action.current()) {
        // Another restaurant's logs were opened meanwhile; they load now.
        m_loading = false;
        // m_loading must be down before this call, or the guard at the top would end it at once.
        // The rows just fetched are dropped, as they belong to the earlier selection.
        co_await loadAuditLogs(false);
        co_return;
    }
    m_logs = fetched.logs;
    m_loadError = fetched.failures.join(QStringLiteral("; "));
    QSet<QString> loadedIds;
    for (const SuperAdminAuditLogSummary& log : m_logs)
        loadedIds.insert(log.id);
    // A refresh keeps rows expanded that are still in the list and forgets the ids of those that
    // are not.
    m_expandedIds.intersect(loadedIds);
    m_loading = false;
    m_page.notifyChanged();
    // A failure is told even when no toast was asked for, because the list may then hold the rows
    // of one table only.
    if (!m_loadError.isEmpty())
        m_page.prompts().showToast(QStringLiteral("Could not load audit logs: ") + m_loadError, true);
    else if (showToast)
        m_page.prompts().showToast(QStringLiteral("Audit logs refreshed."), false);
}

void SuperAdminAuditLogsState::closeView()
{
    m_page.setViewDirection(-1);
    m_auditRestaurantId.clear();
    m_page.notifyChanged();
}

void SuperAdminAuditLogsState::setSearchQuery(const QString& text)
{
    m_searchQuery = text;
    m_page.notifyChanged();
}

void SuperAdminAuditLogsState::setGroup(const QString& key)
{
    m_group = key;
    m_page.notifyChanged();
}

void SuperAdminAuditLogsState::toggleLog(const QString& id)
{
    // remove returns false when the id was not in the set, so one call both tests and collapses.
    if (!m_expandedIds.remove(id))
        m_expandedIds.insert(id);
    m_page.notifyChanged();
}

QCoro::Task<> SuperAdminAuditLogsState::pickDate(bool isFrom)
{
    QPointer<SuperAdminAuditLogsState> self(this);
    const QDate current = isFrom ? m_fromDate : m_toDate;
    const QDate today = clock().nowLocal().date();
    const std::optional<QDate> picked = co_await m_page.prompts().pickDate(today.addDays(-3650), today, current > today ? today : current);
    // self is tested first, as the object may have gone while the picker was open. A cancelled
    // picker changes nothing.
    if (!self || !picked || !picked->isValid() || *picked > today)
        co_return;
    if (isFrom) {
        // The range never runs backwards: the end not being picked follows. With 5 to 11 March,
        // picking 14 March as the start gives 14 to 14 March.
        m_fromDate = *picked;
        if (m_fromDate > m_toDate)
            m_toDate = m_fromDate;
    } else {
        m_toDate = *picked;
        if (m_toDate < m_fromDate)
            m_fromDate = m_toDate;
    }
    m_page.notifyChanged();
}

QCoro::Task<> SuperAdminAuditLogsState::downloadLogsForRange(SuperAdminRestaurant restaurant)
{
    if (m_downloading)
        co_return;
    QPointer<SuperAdminAuditLogsState> self(this);
    SuperAdminPrompts& prompts = m_page.prompts();
    m_downloading = true;
    m_page.notifyChanged();
    // Copied before the first wait, since pickDate can change the members meanwhile; the rows read
    // and the dates in the file name must agree.
    const QDate from = m_fromDate;
    const QDate to = m_toDate;
    QString failure;
    try {
        const SuperAdminAuditFetch fetched = co_await fetchAuditLogsForRestaurant(restaurant, from, to);
        // A file missing one table's rows would pass for the whole history.
        if (!fetched.failures.isEmpty())
            throw std::runtime_error(fetched.failures.join(QStringLiteral("; ")).toStdString());
        if (fetched.logs.isEmpty()) {
            if (self)
                prompts.showToast(QStringLiteral("No audit logs found for the selected dates."), true);
        } else {
            const QByteArray bytes = superAdminAuditCsv(fetched.logs, restaurant.name);
            // Works on locals and parameters only, so the save is offered even if this object has
            // gone; just the toast depends on self.
            const std::optional<QString> path = co_await fileSaver().saveFile(
                QStringLiteral("Download Kobu Audit Logs"), superAdminAuditCsvFileName(restaurant, from, to), QStringLiteral("csv"), bytes);
            if (self)
                prompts.showToast(path ? QStringLiteral("Audit log CSV saved.") : QStringLiteral("Audit log download cancelled."), false);
        }
    } catch (const std::exception& error) {
        // Only noted here: C++ does not allow co_await inside a catch block, so the message is
        // shown after it.
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        co_await prompts.showMessage(QStringLiteral("Could not download audit logs: ") + failure, QStringLiteral("Audit download failed"));
    // Tested again, as the message is one more wait. m_downloading stays set until it is closed,
    // which holds back a second export.
    if (self) {
        m_downloading = false;
        m_page.notifyChanged();
    }
}

} // namespace kobu
