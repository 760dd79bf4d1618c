/*
 * Backs the settings pages that list a restaurant's audit entries and share them by area as a PDF.
 * The list path loads one limited batch into m_logs, and searching, filtering, chips and counts
 * then work on that batch without another query. The share path ignores m_logs and pages through
 * the store for one area's actions within the chosen dates. Both ask for user actions only and
 * pass the rows through isUserVisibleAuditRow before summarising them. Both also wait on the
 * backend, so they check afterwards that their result is still wanted: the list by m_loadSequence,
 * the share by RestaurantAction.
 */
#include "app/features/audit_log/audit_log_work.h"

#include "app/features/audit_log/audit_log_pdf.h"
#include "app/shared/app/settings_dates.h"
#include "app/shared/app/settings_tool.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace kobu {

namespace {

// The summary code reads an absent column as an empty value, not as an error, so dropping a name
// here would quietly thin out sentences, labels and search text.
const QString kColumns = QStringLiteral(
    "id, restaurant_id, user_id, actor_email, actor_role, action, entity_type, entity_id, entity_label, summary, old_data, "
    "new_data, metadata, details, created_at");
// The filter value that switches action filtering off in auditLogsMatching.
const QString kAll = QStringLiteral("all");
// The form in which the two date fields are kept as text and handed to settingsDateFromInput.
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

QStringList keys(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list << QLatin1String(name);
    return list;
}

// The action names go unchanged into the share query, which matches them exactly. An action
// missing from its area's list is therefore left out of that area's PDF, even though the entries
// page can still show it. The title ends up in the PDF's heading and file name.
QList<AuditAccessArea> buildAreas()
{
    return {
        {QStringLiteral("menu"), QStringLiteral("Menu"),
         QStringLiteral("Menu items, categories, variants, availability, images, CSV import, and Velor ingredient edits."),
         keys({"menu.category.created", "menu.category.updated", "menu.category.deleted", "menu.csv_imported",
               "menu.image.uploaded", "menu.image.removed", "menu.item.availability_changed", "menu.item.created",
               "menu.item.deleted", "menu.item.stock_count_changed", "menu.item.updated", "menu.item.tax_updated",
               "menu.item.sac_changed", "menu.item.gst_changed", "menu.price.changed", "menu.variant.created",
               "menu.variant.updated", "menu.variant.deleted", "velor.recipe.updated", "settings.menu_pdf_generated"})},
        {QStringLiteral("orders"), QStringLiteral("Orders"),
         QStringLiteral("Order status changes, cancellations, merged bills, printed/shared bills, and Daily Closing Report actions."),
         keys({"daily_closing_report.printed", "daily_closing_report.shared", "merged_order.bill_printed",
               "merged_order.bill_shared", "merged_order.created", "order.bill_pdf_generated", "order.bill_printed",
               "order.bill_shared", "order.cancelled", "order.completed", "order.edited", "order.payment_completed",
               "order.payment_method_set", "order.owner_tabbed", "order.owner_tab_removed", "order.status.accepted",
               "order.status.updated"})},
        {QStringLiteral("pos"), QStringLiteral("POS"), QStringLiteral("POS orders and direct counter sale actions."),
         keys({"pos.order.created"})},
        {QStringLiteral("analytics"), QStringLiteral("Analytics"), QStringLiteral("Analytics PDF/report actions."),
         keys({"analytics.report_pdf_generated"})},
        {QStringLiteral("settings"), QStringLiteral("Settings"),
         QStringLiteral("Branding, UPI ID, restaurant access, printers, pre-assigned charges, users, stock room, and clear order "
                        "data actions."),
         keys({"settings.app_appearance.updated", "settings.branding.image_removed", "settings.branding.image_uploaded",
               "settings.branding.updated", "settings.branding.upi_updated", "settings.custom_report_pdf_generated",
               "settings.opening_hours.updated", "settings.order_data.cleared", "settings.preassigned_charges.updated",
               "settings.printer.removed", "settings.printer.updated", "settings.restaurant_access.updated",
               "tavin.owner.created", "tavin.owner.deleted", "tavin.owner.updated", "tavin.payout.report_generated",
               "tavin.staff.attendance_recorded", "tavin.staff.created", "tavin.staff.deleted",
               "tavin.staff.salary_adjustment_added", "tavin.staff.salary_payment_saved", "tavin.staff.updated",
               "stock.item.created", "stock.item.deleted", "stock.item.reconnected", "stock.item.updated",
               "stock.item.tax_updated", "stock.item.hsn_changed", "stock.item.gst_changed", "stock.movement.adjustment",
               "stock.movement.corrected", "stock.movement.low_stock_report", "stock.movement.purchase",
               "stock.movement.reduce", "stock.movement.wastage", "users.role.assigned", "users.role.removed",
               "users.invitation.renewed"})},
    };
}

// The local calendar day, which can differ from the UTC day around midnight. It comes from
// clock(), like the other times here.
QDate today()
{
    return clock().nowUtc().toLocalTime().date();
}

// Query bounds go out in UTC. For a place five and a half hours ahead, local midnight becomes
// 18:30 on the day before.
QString utcText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString refusal()
{
    return QStringLiteral("Audit Logs are available to the restaurant Owner/Admin or Manager only.");
}

// The limit counts rows kept, not rows read, and a negative one means no limit. Visibility is
// tested on the raw row first, so hidden rows never cost the building of a summary.
QList<AuditLogSummary> visibleSummaries(const Rows& rows, int limit = -1)
{
    QList<AuditLogSummary> summaries;
    for (const Row& row : rows) {
        if (limit >= 0 && summaries.size() >= limit)
            break;
        if (isUserVisibleAuditRow(row))
            summaries.append(AuditLogSummary::fromRow(row));
    }
    return summaries;
}

} // namespace

// Built on the first call and kept for the life of the program, so references to it stay valid.
const QList<AuditAccessArea>& auditAccessAreas()
{
    static const QList<AuditAccessArea> areas = buildAreas();
    return areas;
}

QString auditAccessTitleForArea(const QString& key)
{
    for (const AuditAccessArea& area : auditAccessAreas()) {
        if (area.key == key)
            return area.title;
    }
    return QStringLiteral("Audit");
}

// An unknown key gives an empty list, which fetchAuditAccessLogs takes as nothing to fetch.
QStringList auditAccessActionsForArea(const QString& key)
{
    for (const AuditAccessArea& area : auditAccessAreas()) {
        if (area.key == key)
            return area.actions;
    }
    return {};
}

// Turns the two date fields into the range really shared, or nothing when either cannot be read. A
// late To is cut back rather than refused, first to the end of today and then to the 90th day
// counting From itself. From 1 January in a common year, 89 days on is 31 March, so a To in April
// is cut to 31 March if that is not in the future.
AuditDateRange auditAccessShareDateRange(const QString& fromText, const QString& toText, const QDate& today)
{
    const std::optional<QDateTime> from = settingsDateFromInput(fromText, false);
    std::optional<QDateTime> to = settingsDateFromInput(toText, true);
    if (!from || !to)
        return std::nullopt;
    const std::optional<QDateTime> todayEnd = settingsDateFromInput(today.toString(kDayFormat), true);
    const std::optional<QDateTime> latestEnd = settingsDateFromInput(from->date().addDays(89).toString(kDayFormat), true);
    if (todayEnd && *to > *todayEnd)
        to = todayEnd;
    if (latestEnd && *to > *latestEnd)
        to = latestEnd;
    // Tested after the cuts, so a From later than today is refused too: its To has just been
    // pulled back to today.
    if (*from > *to)
        return std::nullopt;
    return std::make_pair(*from, *to);
}

QString auditAccessShareDateRangeLabel(const AuditDateRange& range)
{
    if (!range)
        return QStringLiteral("Select valid from and to dates");
    const QLocale us = usLocale();
    const QString from = us.toString(range->first.date(), QStringLiteral("dd MMM yyyy"));
    const QString to = us.toString(range->second.date(), QStringLiteral("dd MMM yyyy"));
    // Compares the formatted days, not the times, so a single day prints once although its start
    // and end differ.
    return from == to ? from : from + QStringLiteral(" to ") + to;
}

// Keeps the order of logs and stops once limit entries match; a negative limit means no limit. The
// action must match exactly, including case, and both conditions have to hold.
QList<AuditLogSummary> auditLogsMatching(const QList<AuditLogSummary>& logs, const QString& search, const QString& actionFilter,
                                         int limit)
{
    // Only the query needs lowering, because searchText is stored in lower case. A query of spaces
    // becomes empty and filters nothing.
    const QString query = search.trimmed().toLower();
    QList<AuditLogSummary> shown;
    for (const AuditLogSummary& entry : logs) {
        if (limit >= 0 && shown.size() >= limit)
            break;
        if (actionFilter != kAll && actionFilter != entry.action)
            continue;
        if (!query.isEmpty() && !entry.searchText.contains(query))
            continue;
        shown.append(entry);
    }
    return shown;
}

SettingsAuditLogWork::SettingsAuditLogWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
    // No signal is sent, since nothing can be connected to an object still under construction.
    resetAccessShareDateRange(false);
}

void SettingsAuditLogWork::restaurantChanged()
{
    // Another restaurant's entries never show under this one's name, and a
    // load still running for the old one is dropped when it ends.
    ++m_loadSequence;
    // The dropped load returns before it reaches its own reset, so a flag left set here would
    // block later loads.
    m_loading = false;
    m_logs.clear();
    // A share that finds itself outdated also leaves without clearing this, and a leftover key
    // would refuse the next share.
    m_sharingArea.clear();
}

bool SettingsAuditLogWork::canUseAuditLogs() const
{
    return frame().settingsRoleCanSeeOwnerTools();
}

// Returns true when access is refused, after telling the user, so callers stop on true.
bool SettingsAuditLogWork::refuseWithoutRole()
{
    if (canUseAuditLogs())
        return false;
    frame().showSnack(refusal(), true);
    return true;
}

void SettingsAuditLogWork::openAuditLogsView()
{
    if (!refuseWithoutRole())
        frame().openView(QStringLiteral("auditLogs"));
}

// The page opens before the load starts, so it appears at once and fills when changed() arrives.
// If a load is already running, the new one ends immediately and the running one supplies the
// entries.
void SettingsAuditLogWork::openAuditLogEntriesView()
{
    if (refuseWithoutRole())
        return;
    frame().openView(QStringLiteral("auditLogEntries"));
    runDetached(loadAuditLogs(), QStringLiteral("[Kobu Audit]"));
}

void SettingsAuditLogWork::openAuditAccessShareLogsView()
{
    if (!refuseWithoutRole())
        frame().openView(QStringLiteral("auditAccessShareLogs"));
}

// Does nothing without the role or while another load runs. A result is stored only if the object
// still exists and no newer sequence number has been given out; otherwise it is dropped without a
// message.
QCoro::Task<> SettingsAuditLogWork::loadAuditLogs(bool showSnack)
{
    if (!canUseAuditLogs() || m_loading)
        co_return;
    // The object may be destroyed during the query. Until the check below the wait, the code may
    // use only locals, not members.
    QPointer<SettingsAuditLogWork> self(this);
    const quint64 token = ++m_loadSequence;
    const QString restaurantId = frame().restaurant().id;
    m_loading = true;
    emit changed();
    QList<AuditLogSummary> loaded;
    QString failure;
    try {
        // Opened orders are excluded in the query itself, so rows that would be hidden anyway do
        // not use up the limit. Other hidden rows are dropped afterwards, so the list can hold
        // fewer than kLogLimit entries.
        const Rows rows = co_await backend()
                              .from(QStringLiteral("audit_logs"))
                              .select(kColumns)
                              .eq(QStringLiteral("restaurant_id"), restaurantId)
                              .jsonEq(QStringLiteral("metadata"), QStringLiteral("source"), QStringLiteral("user_action"))
                              .neq(QStringLiteral("action"), QStringLiteral("order.opened"))
                              .order(QStringLiteral("created_at"), false)
                              .order(QStringLiteral("id"), false)
                              .limit(kLogLimit)
                              .execute();
        loaded = visibleSummaries(rows, kLogLimit);
    } catch (const std::exception& error) {
        // Only noted here and shown after the check below, so a failure of an outdated load stays
        // silent.
        failure = cleanSupabaseErrorText(error);
    }
    // If this load took number 4 and the restaurant then changed, m_loadSequence is 5 and the
    // result is dropped. m_loading must stay untouched in that case, as it may already belong to a
    // newer load.
    if (!self || token != m_loadSequence)
        co_return;
    m_loading = false;
    // After a failure the entries loaded earlier stay in place.
    if (!failure.isEmpty()) {
        emit changed();
        frame().showSnack(QStringLiteral("Could not load audit logs: ") + failure, true);
        co_return;
    }
    m_logs = loaded;
    ++m_loadCount;
    emit changed();
    if (showSnack)
        frame().showSnack(QStringLiteral("Audit logs refreshed."));
}

// Keeps the text as typed; trimming and lowering happen when the list is matched. Unchanged text
// sends no signal, which spares listeners a needless refresh.
void SettingsAuditLogWork::setSearch(const QString& text)
{
    if (m_search == text)
        return;
    m_search = text;
    emit changed();
}

void SettingsAuditLogWork::setActionFilter(const QString& action)
{
    if (m_actionFilter == action)
        return;
    m_actionFilter = action;
    emit changed();
}

// Worked out anew on each call, so it reflects the current search and filter without a cached list
// to keep in step.
QList<AuditLogSummary> SettingsAuditLogWork::shownLogs() const
{
    return auditLogsMatching(m_logs, m_search, m_actionFilter, kLogLimit);
}

// Collects from all loaded entries rather than the shown ones, so choosing one action does not
// make the other chips vanish.
QStringList SettingsAuditLogWork::chipActions() const
{
    QStringList actions;
    for (const AuditLogSummary& entry : m_logs) {
        if (!entry.action.trimmed().isEmpty() && !actions.contains(entry.action))
            actions << entry.action;
    }
    // Sorted before the cut, so the ten kept are the first by name, not the most recent or most
    // frequent.
    std::sort(actions.begin(), actions.end());
    return actions.mid(0, 10);
}

// Users are counted by distinct actor label, and that label is made from the role. Entries
// labelled Manager, Manager and Waiter give 3 logs and 2 users.
AuditLogStrip SettingsAuditLogWork::summaryStrip(const QList<AuditLogSummary>& shown)
{
    AuditLogStrip strip;
    QSet<QString> actors;
    for (const AuditLogSummary& entry : shown) {
        ++strip.logs;
        actors.insert(entry.actorLabel);
        if (entry.isStockLedger)
            ++strip.stock;
    }
    strip.users = int(actors.size());
    return strip;
}

void SettingsAuditLogWork::resetAccessShareDateRange(bool notify)
{
    const QString day = today().toString(kDayFormat);
    m_accessFrom = day;
    m_accessTo = day;
    if (notify)
        emit changed();
}

// Keeps From on or before To by moving the other end to the picked day when they would cross, or
// when the other field cannot be read. With 10 to 12 chosen, picking 15 as From gives 15 to 15,
// and picking 8 as To gives 8 to 8. The length of the range is not limited here but in
// auditAccessShareDateRange.
void SettingsAuditLogWork::pickAccessShareDate(bool isFrom, const QDate& picked)
{
    const std::optional<QDateTime> from = settingsDateFromInput(m_accessFrom, false);
    const std::optional<QDateTime> to = settingsDateFromInput(m_accessTo, false);
    const QString text = picked.toString(kDayFormat);
    if (isFrom) {
        m_accessFrom = text;
        if (!to || to->date() < picked)
            m_accessTo = text;
    } else {
        m_accessTo = text;
        if (!from || from->date() > picked)
            m_accessFrom = text;
    }
    emit changed();
}

// The day a date picker should start on. An unreadable or future field gives today, and one before
// 2020 gives 1 January 2020.
QDate SettingsAuditLogWork::safeAccessInitialDate(bool isFrom) const
{
    const QDate now = today();
    const std::optional<QDateTime> field = settingsDateFromInput(isFrom ? m_accessFrom : m_accessTo, false);
    if (!field || field->date() > now)
        return now;
    const QDate first(2020, 1, 1);
    return std::max(field->date(), first);
}

AuditDateRange SettingsAuditLogWork::accessShareDateRange() const
{
    return auditAccessShareDateRange(m_accessFrom, m_accessTo, today());
}

// Describes the range after the cuts, so it can name an earlier end than the To field shows.
QString SettingsAuditLogWork::accessShareDateRangeLabel() const
{
    return auditAccessShareDateRangeLabel(accessShareDateRange());
}

// Returns the area's visible entries over the whole range, without the limit the entries page has.
// The restaurant and both bounds are read before the first wait, so all pages use the same
// conditions even if the fields change meanwhile. A failing query throws to the caller, and the
// pages already read are lost.
QCoro::Task<QList<AuditLogSummary>> SettingsAuditLogWork::fetchAuditAccessLogs(QString areaKey)
{
    const QStringList actions = auditAccessActionsForArea(areaKey);
    const auto range = accessShareDateRange();
    if (actions.isEmpty() || !range)
        co_return QList<AuditLogSummary> {};
    const QString restaurantId = frame().restaurant().id;
    const QString lower = utcText(range->first);
    // The end is fixed when the fetch starts, so rows written meanwhile
    // never shift a page and show twice.
    const QString upper = utcText(std::min(range->second.toUTC(), clock().nowUtc()));
    QVariantList actionValues;
    for (const QString& action : actions)
        actionValues << action;
    QList<AuditLogSummary> result;
    qint64 offset = 0;
    while (true) {
        // Both ends of the range are included, hence the minus one: pages of 500 would be rows 0
        // to 499, then 500 to 999. The second ordering by id settles entries with equal times;
        // without it they could change places between queries, showing one twice and missing
        // another.
        const Rows page = co_await backend()
                              .from(QStringLiteral("audit_logs"))
                              .select(kColumns)
                              .eq(QStringLiteral("restaurant_id"), restaurantId)
                              .jsonEq(QStringLiteral("metadata"), QStringLiteral("source"), QStringLiteral("user_action"))
                              .in(QStringLiteral("action"), actionValues)
                              .gte(QStringLiteral("created_at"), lower)
                              .lte(QStringLiteral("created_at"), upper)
                              .order(QStringLiteral("created_at"), false)
                              .order(QStringLiteral("id"), false)
                              .range(offset, offset + kPageRows - 1)
                              .execute();
        result += visibleSummaries(page);
        // Measures the page as it came from the store, not the visible rows, or one hidden row
        // would end the loop early. When the total is an exact multiple of the page size, one more
        // query returns an empty page and ends it.
        if (page.size() < kPageRows)
            break;
        offset += kPageRows;
    }
    co_return result;
}

// Runs one share at a time, with m_sharingArea naming the area in progress. Values the PDF needs
// from the frame and the fields are taken before the first wait, and action.current() is asked
// again after each wait before members are touched.
QCoro::Task<> SettingsAuditLogWork::shareAuditAccessLogsPdf(QString areaKey)
{
    if (!canUseAuditLogs() || !m_sharingArea.isEmpty())
        co_return;
    const QString area = auditAccessTitleForArea(areaKey);
    const auto range = accessShareDateRange();
    if (!range) {
        frame().showSnack(QStringLiteral("Select a valid From and To date first."), true);
        co_return;
    }
    const RestaurantAction action(frame(), this);
    // The PDF is named and headed for the restaurant whose entries it holds.
    const QString restaurantName = frame().displayRestaurantName();
    const QString logo = frame().values().branding.logoImage.trimmed();
    const QString headerLogo = logo.isEmpty() ? frame().values().branding.billLogoImage : logo;
    // Fixed now, so the heading still names the fetched dates if the user picks others while the
    // PDF is being made.
    const QString rangeLabel = accessShareDateRangeLabel();
    // Set before the first wait, so a second request is refused while this one is pending.
    m_sharingArea = areaKey;
    emit changed();
    QString failure;
    bool saved = false;
    try {
        AuditAccessPdfContent content;
        // The fetch works out its range again from the same fields. A QCoro task starts running at
        // once, so that happens before control goes back to the event loop.
        content.rows = co_await fetchAuditAccessLogs(areaKey);
        // An outdated share leaves m_sharingArea alone: after a restaurant change it was already
        // emptied and may now belong to a newer share.
        if (!action.current())
            co_return;
        content.areaTitle = area;
        content.generatedAt = clock().nowUtc().toLocalTime();
        content.rangeLabel = rangeLabel;
        content.restaurantName = restaurantName;
        content.appLogo = co_await loadPdfAssetImageProvider();
        if (!action.current())
            co_return;
        content.logo = co_await loadPdfImageProvider(headerLogo);
        if (!action.current())
            co_return;
        // Uses the cut range and the same generatedAt as the PDF's heading, so file name and
        // content agree.
        const QString fileName = auditAccessLogsFileName(content.restaurantName, area, range->first.date(),
                                                         range->second.date(), content.generatedAt);
        const QByteArray bytes = co_await buildAuditAccessLogsPdf(content);
        if (!action.current())
            co_return;
        saved = co_await shareKobuPdfTemporarily(bytes, fileName);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!action.current())
        co_return;
    m_sharingArea.clear();
    emit changed();
    // A Save As the user cancelled says nothing.
    if (!failure.isEmpty())
        frame().showSnack(QStringLiteral("Could not create ") + area + QStringLiteral(" audit log PDF: ") + failure, true);
    else if (saved)
        frame().showSnack(area + QStringLiteral(" audit log PDF ready to share."));
}

// Registers the three pages under the names the open methods above pass to openView, so both
// places must change together. The entries and share pages have the audit home page as parent,
// which itself sits under the main view. The card depends on the same role check as
// canUseAuditLogs().
SettingsToolDescriptor auditLogToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("audit logs");
    const QString home = QStringLiteral("auditLogs");
    tool.views = {settingsPage(home, SettingsFrame::kMainView), settingsPage(QStringLiteral("auditLogEntries"), home),
                  settingsPage(QStringLiteral("auditAccessShareLogs"), home)};
    tool.cards = {{14, settings_card::auditLogs,
                   [](const SettingsFrame& frame) { return frame.settingsRoleCanSeeOwnerTools(); }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsAuditLogWork(frame); };
    return tool;
}

} // namespace kobu
