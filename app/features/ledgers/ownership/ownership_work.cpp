/*
 * Loads, edits and soft-deletes the owners of a restaurant, shows what each has on their tab, and
 * computes the payout for a range of days as a PDF report. The owner list and the tabs are cached
 * in the object with a load state; the ensure calls start a read only when none is running or
 * done, and changed() tells the pages to look again. Every network wait may outlive the object,
 * the cache or the chosen restaurant, so results are checked against a pointer, a sequence number
 * or the RestaurantAction before they are stored. Successful saves, deletions and reports are
 * recorded in the audit log with the access and restaurant taken before the first wait. The payout
 * gathers its rows here, while the arithmetic is left to tavinComputePayoutSummary.
 */
#include "app/features/ledgers/ownership/ownership_work.h"

#include "app/features/ledgers/ownership/payout_report.h"
#include "app/shared/app/settings_tool.h"
#include "app/features/ledgers/workforce/workforce_values.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/stock_corrections.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

#include <algorithm>
#include <stdexcept>

namespace kobu {

namespace {

const QString kTag = QStringLiteral("[Kobu Ownership]");
const QString kOwnersTable = QStringLiteral("kobu_restaurant_owners");
const QString kTabsTable = QStringLiteral("kobu_owner_tabs");
// Limits only the list shown on an owner's page; the total beside it is summed from a separate
// read without this limit.
constexpr int kNewestTabs = 100;
// Must not exceed the number of rows the server hands out per request: readAllTavinRows takes a
// shorter page for the last one and would stop too early.
constexpr qint64 kPage = 1000;

QString nowUtcText()
{
    return clock().nowUtc().toUTC().toString(Qt::ISODateWithMs);
}

// The columns are compared as UTC instants, so a local midnight has to be converted first. At
// UTC+5, 1 March 2026 00:00 becomes 2026-02-28T19:00:00.000Z.
QString instantText(const QDateTime& local)
{
    return local.toUTC().toString(Qt::ISODateWithMs);
}

// An empty entityId or oldData means there is nothing to name or compare: a new owner has neither,
// and a payout report belongs to no single owner.
AuditLogDetails ownershipDetails(const std::optional<QString>& entityId, const std::optional<QVariantMap>& oldData,
                                 const QVariantMap& newData)
{
    AuditLogDetails details;
    details.entityId = entityId;
    details.oldData = oldData;
    details.newData = newData;
    details.metadata = QVariantMap {{QStringLiteral("ledger_area"), QStringLiteral("ownership")}};
    return details;
}

// Kept out of the coroutines: g++ 12 miscompiles brace-built maps there.
Row ownerRow(const QString& restaurantId, const QString& name, double share)
{
    return {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("name"), name}, {QStringLiteral("share_percent"), share}};
}

// Leaves out restaurant_id, since an update must not move an owner to another restaurant. The row
// is found by filters set in saveOwner.
Row ownerPatch(const QString& name, double share)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("share_percent"), share}, {QStringLiteral("updated_at"), nowUtcText()}};
}

// Deleting only clears is_active. The reads of owners ask for active rows, so the owner drops out
// of the list and the payout shares, while the row stays for the owner tabs that refer to it.
Row ownerDeletion()
{
    return {{QStringLiteral("is_active"), false}, {QStringLiteral("updated_at"), nowUtcText()}};
}

// For a new owner the owner_id is a null value, because the insert's answer is not read for the id
// it was given.
QVariantMap newOwnerData(const std::optional<TavinOwnerRecord>& owner, const QString& name, double share)
{
    return {{QStringLiteral("owner_id"), owner ? QVariant(owner->id) : QVariant()},
            {QStringLiteral("name"), name},
            {QStringLiteral("share_percent"), share}};
}

QVariantMap deletedOwnerData(const TavinOwnerRecord& owner)
{
    return {{QStringLiteral("owner_id"), owner.id}, {QStringLiteral("is_active"), false}};
}

// Holds the totals, shares and settlements but not the detail lines, so the audit entry grows with
// the number of owners rather than with the length of the range.
QVariantMap payoutAuditData(const TavinPayoutSummary& summary)
{
    QVariantList shares;
    for (const TavinOwnerShareLine& line : summary.ownerShareLines) {
        shares << QVariantMap {{QStringLiteral("name"), line.ownerName},
                               {QStringLiteral("share_percent"), line.sharePercent},
                               {QStringLiteral("gross_amount"), line.baseShare},
                               {QStringLiteral("owner_tab_total"), line.ownOwnerTabs},
                               {QStringLiteral("owner_tab_recovery_total"), line.recoveryShare},
                               {QStringLiteral("final_amount"), line.finalPayout}};
    }
    QVariantList settlements;
    for (const TavinOwnerSettlementLine& line : summary.settlementLines) {
        settlements << QVariantMap {{QStringLiteral("from_owner"), line.fromOwnerName},
                                    {QStringLiteral("to_owner"), line.toOwnerName},
                                    {QStringLiteral("amount"), line.amount}};
    }
    return {{QStringLiteral("date_range"), tavinAuditDateRangeText(summary.from, summary.to)},
            {QStringLiteral("from_date"), tavinDateKey(summary.from)},
            {QStringLiteral("to_date"), tavinDateKey(summary.to)},
            {QStringLiteral("deduction_mode"), summary.deductionMode},
            {QStringLiteral("deduction_mode_label"), summary.deductionLabel},
            {QStringLiteral("sales_total"), summary.salesTotal},
            {QStringLiteral("owner_tab_total"), summary.ownerTabTotal},
            {QStringLiteral("salary_paid_total"), summary.salaryPaidTotal},
            {QStringLiteral("stock_purchase_total"), summary.stockPurchaseTotal},
            {QStringLiteral("stock_deduction_total"), summary.stockDeductionTotal},
            {QStringLiteral("profit_pool"), summary.profitPool},
            {QStringLiteral("owner_shares"), shares},
            {QStringLiteral("settlements"), settlements}};
}

// The range is half open: from 1 to 31 March it takes local 1 March 00:00 and everything before 1
// April 00:00, so two ranges that follow each other neither share a row nor lose one. The same
// column filters and sorts.
Query rangeRead(const QString& table, const QString& columns, const QString& restaurantId, const QString& column,
                const TavinPayoutInputs& inputs)
{
    Query read = backend().from(table);
    read.select(columns)
        .eq(QStringLiteral("restaurant_id"), restaurantId)
        .gte(column, instantText(tavinRangeStart(inputs.from)))
        .lt(column, instantText(tavinRangeEnd(inputs.to)))
        .order(column)
        // Rows of one instant keep their place from page to page.
        .order(QStringLiteral("id"));
    return read;
}

} // namespace

// The query needs an order that is unique to the row, otherwise rows could be repeated or skipped
// between pages. With 2300 rows the reads cover 0-999, 1000-1999 and 2000-2999, and the 300 rows
// of the last end the loop; with exactly 2000 a third, empty page ends it. A failed page throws,
// so the caller never gets a partial list.
QCoro::Task<Rows> readAllTavinRows(Query read)
{
    Rows all;
    for (qint64 offset = 0;; offset += kPage) {
        Query page = read;
        page.range(offset, offset + kPage - 1);
        const Rows rows = co_await page.execute();
        all += rows;
        if (rows.size() < kPage)
            break;
    }
    co_return all;
}

// The clock is read once, so both ends are the same day even around midnight. Members are
// initialised in the order the class declares them, so m_payoutFrom has to be declared before
// m_payoutTo, which copies it.
SettingsTavinOwnershipWork::SettingsTavinOwnershipWork(SettingsFrame& frame)
    : SettingsTool(frame)
    , m_payoutFrom(clock().nowLocal().date())
    , m_payoutTo(m_payoutFrom)
{
}

QDate SettingsTavinOwnershipWork::today() const
{
    return clock().nowLocal().date();
}

// Drops everything that belongs to the restaurant left behind. Raising the payout sequence marks a
// calculation still waiting as outdated, and the busy flag is cleared here so the new restaurant
// can start its own. The cache call comes last because it emits changed(), and by then the pages
// must find the rest already reset. The chosen dates and switches are kept.
void SettingsTavinOwnershipWork::restaurantChanged()
{
    m_selectedOwnerId.clear();
    m_selectedOwnerName.clear();
    m_lastSummary.reset();
    ++m_payoutSequence;
    m_payoutBusy = false;
    invalidateTavinOwnersCache(std::nullopt);
}

// ---- owners ----

void SettingsTavinOwnershipWork::ensureOwnersLoaded()
{
    // A failed load is not held back here, so the next call tries again.
    if (m_ownersLoad == Load::Loading || m_ownersLoad == Load::Loaded)
        return;
    runDetached(loadOwners(), kTag);
}

QCoro::Task<> SettingsTavinOwnershipWork::loadOwners()
{
    // The object may be destroyed while the read is waiting. After the wait, self has to be tested
    // before any member is touched, which is why it stands first in the conditions below.
    QPointer<SettingsTavinOwnershipWork> self(this);
    // Each load takes a new number, and invalidateTavinOwnersCache raises it too. If load 4 is
    // waiting and a save makes the number 5, the answer of load 4 is dropped instead of bringing
    // back the list from before the save.
    const quint64 sequence = ++m_ownersSequence;
    m_ownersLoad = Load::Loading;
    m_ownersError.clear();
    emit changed();
    Query read = backend().from(kOwnersTable);
    read.select(QStringLiteral("id, name, share_percent"))
        .eq(QStringLiteral("restaurant_id"), frame().restaurant().id)
        .eq(QStringLiteral("is_active"), true)
        .order(QStringLiteral("name"));
    try {
        const Rows rows = co_await read.execute();
        if (!self || sequence != m_ownersSequence)
            co_return;
        m_owners.clear();
        for (const Row& row : rows)
            m_owners.append(TavinOwnerRecord::fromRow(row));
        m_ownersLoad = Load::Loaded;
    } catch (const std::exception& error) {
        // An outdated load must not report its failure either: it would clear the list and show an
        // error over a newer load's result.
        if (!self || sequence != m_ownersSequence)
            co_return;
        m_owners.clear();
        m_ownersError = cleanSupabaseErrorText(error);
        m_ownersLoad = Load::Failed;
    }
    emit changed();
}

// The owner list is dropped in either case, the tabs only as far as asked. For one owner, removing
// the entry is enough to turn away a running tab load, which looks for its entry when it ends.
// Clearing them all also raises m_tabsSequence, as an entry for the same id may be made again
// before an old load returns.
void SettingsTavinOwnershipWork::invalidateTavinOwnersCache(const std::optional<QString>& ownerId)
{
    ++m_ownersSequence;
    m_ownersLoad = Load::Idle;
    m_owners.clear();
    m_ownersError.clear();
    if (ownerId) {
        m_tabs.remove(ownerId->trimmed());
    } else {
        ++m_tabsSequence;
        m_tabs.clear();
    }
    emit changed();
}

// The arguments are taken by value because the coroutine goes on after the caller's variables may
// be gone. No owner means a new record. The result tells whether the record was stored, so it is
// true even when the restaurant was changed meanwhile and nothing is shown.
QCoro::Task<bool> SettingsTavinOwnershipWork::saveOwner(std::optional<TavinOwnerRecord> owner, QString name, double share)
{
    const RestaurantAction action(frame(), this);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = frame().access();
    name = name.trimmed();
    if (name.isEmpty()) {
        frame().showSnack(QStringLiteral("Owner name is required."), true);
        co_return false;
    }
    // Keeps a share from any caller within 0 to 100: 120 is stored as 100, -5 as 0. The audit data
    // below uses the limited value as well.
    share = std::clamp(share, 0.0, 100.0);
    try {
        if (owner) {
            Query write = backend().from(kOwnersTable);
            // The restaurant is matched along with the id, so an id from another restaurant
            // changes nothing. An update that matches no row is no error by itself; the empty
            // answer is turned into one here so it isn't reported as saved.
            write.eq(QStringLiteral("id"), owner->id).eq(QStringLiteral("restaurant_id"), restaurant.id);
            if ((co_await write.update(ownerPatch(name, share))).isEmpty())
                throw std::runtime_error("record not found");
        } else {
            co_await backend().from(kOwnersTable).insert(ownerRow(restaurant.id, name, share));
        }
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack((owner ? QStringLiteral("Could not update owner record: ") : QStringLiteral("Could not save owner record: "))
                                  + cleanSupabaseErrorText(error),
                              true);
        co_return false;
    }
    // The write is done from here on, so the audit entry is started before asking whether the
    // restaurant is still the current one. owner still holds the values from before the save,
    // which gives the old side of the comparison.
    const QVariantMap newData = newOwnerData(owner, name, share);
    if (owner) {
        const QStringList changes = tavinReadableOwnerChanges(*owner, name, share);
        const QString summary = changes.isEmpty()
            ? QStringLiteral("Owner record checked and saved for %1.").arg(name)
            : QStringLiteral("Owner record updated for %1: %2.").arg(name, changes.join(QStringLiteral("; ")));
        runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.owner.updated"), name, QStringLiteral("ownership_owner"), restaurant,
                                      summary, ownershipDetails(owner->id, tavinOwnerAuditData(*owner), newData)),
                    kTag);
    } else {
        const QString summary =
            QStringLiteral("Owner record created for %1 with %2% ownership share.").arg(name, tavinCleanNumber(share));
        runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.owner.created"), name, QStringLiteral("ownership_owner"), restaurant,
                                      summary, ownershipDetails(std::nullopt, std::nullopt, newData)),
                    kTag);
    }
    // The page now belongs to another restaurant, whose cache and messages this save must not
    // touch.
    if (!action.current())
        co_return true;
    invalidateTavinOwnersCache(owner ? std::optional<QString>(owner->id) : std::nullopt);
    // The detail page keeps its own copy of the name, which would otherwise show the old one until
    // the owner is opened again.
    if (owner && m_selectedOwnerId == owner->id)
        m_selectedOwnerName = name;
    frame().refreshSettingsState();
    frame().showSnack(owner ? QStringLiteral("Owner record updated.") : QStringLiteral("Owner record saved."));
    co_return true;
}

// Follows the same path as saveOwner: write, audit entry, then the page if it is still current.
// The owner's tabs are not written to, only their cached copy is dropped.
QCoro::Task<bool> SettingsTavinOwnershipWork::deleteOwner(TavinOwnerRecord owner)
{
    const RestaurantAction action(frame(), this);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = frame().access();
    try {
        Query write = backend().from(kOwnersTable);
        write.eq(QStringLiteral("id"), owner.id).eq(QStringLiteral("restaurant_id"), restaurant.id);
        if ((co_await write.update(ownerDeletion())).isEmpty())
            throw std::runtime_error("record not found");
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not delete owner record: ") + cleanSupabaseErrorText(error), true);
        co_return false;
    }
    const QVariantMap newData = deletedOwnerData(owner);
    const QString summary = QStringLiteral("Owner record deleted from the active Ownership Ledger for %1. Existing owner tab records remain "
                                           "available in reports and Audit Logs.")
                                .arg(owner.name);
    runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.owner.deleted"), owner.name, QStringLiteral("ownership_owner"), restaurant,
                                  summary, ownershipDetails(owner.id, tavinOwnerAuditData(owner), newData)),
                kTag);
    if (!action.current())
        co_return true;
    // The selection goes first, because the invalidation emits changed() and a page redrawn then
    // must not still point at the deleted owner.
    if (m_selectedOwnerId == owner.id) {
        m_selectedOwnerId.clear();
        m_selectedOwnerName.clear();
    }
    invalidateTavinOwnersCache(owner.id);
    frame().refreshSettingsState();
    frame().showSnack(QStringLiteral("Owner record deleted."));
    co_return true;
}

// ---- one owner's page ----

void SettingsTavinOwnershipWork::openTavinOwnerDetail(const TavinOwnerRecord& owner)
{
    // Both are set before the view opens, so the detail page finds its owner when it is first
    // built.
    m_selectedOwnerId = owner.id;
    m_selectedOwnerName = owner.name;
    frame().openView(kOwnerDetailView);
}

SettingsTavinOwnershipWork::OwnerTabs SettingsTavinOwnershipWork::ownerTabs(const QString& ownerId) const
{
    const QString id = ownerId.trimmed();
    // Without an id there is nothing to fetch, and ensureOwnerTabsLoaded starts nothing. Answering
    // Loaded keeps a page from waiting for a read that will not come.
    if (id.isEmpty()) {
        OwnerTabs none;
        none.load = Load::Loaded;
        return none;
    }
    // An owner not asked for yet gives a default OwnerTabs; this lookup adds no entry to the
    // cache.
    return m_tabs.value(id);
}

void SettingsTavinOwnershipWork::ensureOwnerTabsLoaded(const QString& ownerId)
{
    const QString id = ownerId.trimmed();
    if (id.isEmpty())
        return;
    // As with the owner list, a failed load is tried again on the next call.
    const Load load = m_tabs.value(id).load;
    if (load == Load::Loading || load == Load::Loaded)
        return;
    runDetached(loadOwnerTabs(id), kTag);
}

QCoro::Task<> SettingsTavinOwnershipWork::loadOwnerTabs(QString ownerId)
{
    QPointer<SettingsTavinOwnershipWork> self(this);
    // The number is read, not raised: loads for several owners may run side by side, and only
    // clearing the whole cache outdates them all.
    const quint64 sequence = m_tabsSequence;
    // Besides marking the load as running, this creates the entry that the check at the end looks
    // for.
    m_tabs[ownerId] = OwnerTabs {Load::Loading, {}, 0, {}};
    emit changed();
    const QString restaurantId = frame().restaurant().id;
    Query newest = backend().from(kTabsTable);
    newest.select(QStringLiteral("order_number, tab_total, item_count, tabbed_at"))
        .eq(QStringLiteral("restaurant_id"), restaurantId)
        .eq(QStringLiteral("owner_id"), ownerId)
        .order(QStringLiteral("tabbed_at"), false)
        .limit(kNewestTabs);
    // Reads just the amount, with the id giving the fixed order that paging needs.
    Query every = backend().from(kTabsTable);
    every.select(QStringLiteral("id, tab_total"))
        .eq(QStringLiteral("restaurant_id"), restaurantId)
        .eq(QStringLiteral("owner_id"), ownerId)
        .order(QStringLiteral("id"));
    // Collected in a local value, so the waits below touch no member of an object that may be
    // gone, and the page sees the list and its total appear together.
    OwnerTabs result;
    try {
        const Rows rows = co_await newest.execute();
        for (const Row& row : rows)
            result.newest.append(TavinOwnerTabRecord::fromRow(row));
        // The total covers every tab of the owner, the shown 100 or more.
        const Rows all = co_await readAllTavinRows(every);
        for (const Row& row : all)
            result.total += doubleValue(row.value(QStringLiteral("tab_total")));
        result.load = Load::Loaded;
    } catch (const std::exception& error) {
        // Replaces the whole result, so tabs already read are not shown with a total that is
        // incomplete.
        result = OwnerTabs {Load::Failed, {}, 0, cleanSupabaseErrorText(error)};
    }
    // A missing entry means this owner's tabs were invalidated during the read, for instance by a
    // save.
    if (!self || sequence != m_tabsSequence || !m_tabs.contains(ownerId))
        co_return;
    m_tabs[ownerId] = result;
    emit changed();
}

// ---- payout calculator ----

void SettingsTavinOwnershipWork::clearPayoutResult()
{
    // A summary holds only for the dates and switches it was computed with, so each setter below
    // ends here.
    m_lastSummary.reset();
    emit changed();
}

void SettingsTavinOwnershipWork::setTavinPayoutPeriod(const QString& period)
{
    // Weeks start on Monday, which Qt numbers 1. On Thursday 12 March 2026 dayOfWeek() is 4, so 1
    // - 4 goes back three days to 9 March. Any period other than daily or weekly starts on the
    // first of the month, and all of them end today.
    const QDate day = today();
    if (period == QLatin1String("daily"))
        m_payoutFrom = day;
    else if (period == QLatin1String("weekly"))
        m_payoutFrom = day.addDays(1 - day.dayOfWeek());
    else
        m_payoutFrom = QDate(day.year(), day.month(), 1);
    m_payoutTo = day;
    clearPayoutResult();
}

void SettingsTavinOwnershipWork::setPayoutFrom(const QDate& day)
{
    // The new start wins: with an end on the 10th, choosing the 15th moves the end to the 15th
    // too, so the range is never reversed.
    m_payoutFrom = day;
    if (m_payoutTo < day)
        m_payoutTo = day;
    clearPayoutResult();
}

void SettingsTavinOwnershipWork::setPayoutTo(const QDate& day)
{
    // Here the start stays put: an end before it is replaced by the start, giving a range of one
    // day.
    m_payoutTo = day < m_payoutFrom ? m_payoutFrom : day;
    clearPayoutResult();
}

void SettingsTavinOwnershipWork::setIncludeOwnerTabs(bool on)
{
    m_includeOwnerTabs = on;
    clearPayoutResult();
}

void SettingsTavinOwnershipWork::setIncludeSalaryPayments(bool on)
{
    m_includeSalary = on;
    clearPayoutResult();
}

void SettingsTavinOwnershipWork::setIncludeStockPurchases(bool on)
{
    m_includeStock = on;
    clearPayoutResult();
}

// An empty text means the range may be calculated; otherwise it is the message to show.
QString SettingsTavinOwnershipWork::payoutRangeRefusal() const
{
    return tavinLedgerRangeRefusal(m_payoutFrom, m_payoutTo, today());
}

void SettingsTavinOwnershipWork::setPayoutBusy(bool busy)
{
    m_payoutBusy = busy;
    emit changed();
}

QCoro::Task<TavinPayoutSummary> SettingsTavinOwnershipWork::loadTavinPayoutSummary(TavinPayoutInputs inputs)
{
    // Taken once before the first wait, so all the reads below are for one restaurant even if
    // another is chosen meanwhile.
    const QString restaurantId = frame().restaurant().id;
    TavinPayoutRows rows;
    // Orders are read whatever their status; status and payment_completed come along so the
    // calculation can decide which ones count.
    rows.orders = co_await readAllTavinRows(
        rangeRead(QStringLiteral("orders"), QStringLiteral("id, order_number, subtotal, grand_total, charges, discount_percent_amount, "
                                                      "flat_discount, status, payment_completed, created_at"),
                  restaurantId,
                  QStringLiteral("created_at"), inputs));
    // Rows of a switched-off part stay empty. The owner's name is fetched through each tab because
    // an owner deleted since is missing from the active owners read below.
    if (inputs.includeOwnerTabs) {
        rows.ownerTabs = co_await readAllTavinRows(rangeRead(
            kTabsTable, QStringLiteral("owner_id, order_number, tab_total, tabbed_at, kobu_restaurant_owners(name)"), restaurantId,
            QStringLiteral("tabbed_at"), inputs));
    }
    if (inputs.includeSalaryPayments) {
        rows.salaryPayments = co_await readAllTavinRows(
            rangeRead(QStringLiteral("kobu_staff_salary_payments"),
                      QStringLiteral("paid_from, paid_to, final_paid_amount, paid_at, kobu_workforce_staff(name, role_category)"),
                      restaurantId, QStringLiteral("paid_at"), inputs));
    }
    // Either deduction mode needs the movements, even when purchases are not included. As
    // calculateAndPrintTavinPayout sets one of the two modes, a payout started there reads them
    // each time.
    if (inputs.includeStockPurchases || inputs.deductionMode == kTavinDeductionVelor || inputs.deductionMode == kTavinDeductionManual) {
        rows.movements = co_await readAllTavinRows(rangeRead(
            QStringLiteral("inventory_movements"),
            QStringLiteral("id, restaurant_id, inventory_item_id, movement_type, source_type, entered_quantity, entered_unit, "
                           "previous_quantity, new_quantity, unit_cost, total_cost, supplier_name, reason, corrects_movement_id, "
                           "created_at"),
            restaurantId, QStringLiteral("created_at"), inputs));
        // Starts at the instant where the movements read stops, to pick up corrections made after
        // the range to entries that lie in it.
        rows.laterCorrections = co_await readStockCorrectionsFrom(
            restaurantId, instantText(tavinRangeEnd(inputs.to)),
            QStringLiteral("id, movement_type, corrects_movement_id, previous_quantity, new_quantity, unit_cost, created_at"));
    }
    // Only owners active now are given to the calculation, whatever the range, and with the shares
    // they have now.
    Query owners = backend().from(kOwnersTable);
    owners.select(QStringLiteral("id, name, share_percent"))
        .eq(QStringLiteral("restaurant_id"), restaurantId)
        .eq(QStringLiteral("is_active"), true)
        .order(QStringLiteral("name"));
    const Rows ownerRows = co_await owners.execute();
    for (const Row& row : ownerRows)
        rows.owners.append(TavinOwnerRecord::fromRow(row));
    co_return tavinComputePayoutSummary(inputs, rows);
}

// Stores the result on the page first and then makes the PDF, so the figures stay visible when the
// report fails or its saving is cancelled. One calculation runs at a time, held by the busy flag.
QCoro::Task<> SettingsTavinOwnershipWork::calculateAndPrintTavinPayout(QString deductionMode)
{
    const RestaurantAction action(frame(), this);
    if (m_payoutBusy)
        co_return;
    const QString refusal = payoutRangeRefusal();
    if (!refusal.isEmpty()) {
        frame().showSnack(refusal, true);
        co_return;
    }
    TavinPayoutInputs inputs;
    // Any mode other than manual is taken as velor, so the inputs never carry an unknown mode.
    inputs.deductionMode = deductionMode == kTavinDeductionManual ? kTavinDeductionManual : kTavinDeductionVelor;
    inputs.from = m_payoutFrom;
    inputs.to = m_payoutTo;
    inputs.includeOwnerTabs = m_includeOwnerTabs;
    inputs.includeSalaryPayments = m_includeSalary;
    inputs.includeStockPurchases = m_includeStock;
    const RestaurantSummary restaurant = action.restaurant();
    // Everything the report and the audit entry need from the frame is copied before the first
    // wait, since the frame may show another restaurant afterwards.
    const UserAccess access = frame().access();
    const QString name = frame().displayRestaurantName();
    const QString logoAddress = frame().values().branding.logoImage;
    const quint64 sequence = ++m_payoutSequence;
    setPayoutBusy(true);
    try {
        const TavinPayoutSummary summary = co_await loadTavinPayoutSummary(inputs);
        // The busy flag is left alone here: restaurantChanged has cleared it, and by now it may
        // belong to a calculation for the new restaurant.
        if (!action.current())
            co_return;
        if (sequence != m_payoutSequence) {
            setPayoutBusy(false);
            co_return;
        }
        m_lastSummary = summary;
        ++m_resultSerial;
        emit changed();
        const QImage logo = co_await loadPdfImageProvider(logoAddress);
        action.ensureCurrent();
        auto build = buildTavinPayoutReport(name, logo, summary, clock().nowLocal());
        const auto document = co_await std::move(build);
        action.ensureCurrent();
        // A Save As the user cancelled made no report to record.
        if (co_await outputTavinPdfDocument(document)) {
            // The audit entry describes the summary that was printed, not the date fields, which
            // may have been changed while the report was being made.
            const QString range = tavinAuditDateRangeText(summary.from, summary.to);
            const QString text = QStringLiteral("Ownership payout report generated for %1. Profit pool: %2. Owner tabs applied: %3.")
                                     .arg(range, formatSignedCurrency(summary.profitPool), formatCurrency(summary.ownerTabTotal));
            runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.payout.report_generated"), range, QStringLiteral("ownership_payout"),
                                          restaurant, text, ownershipDetails(std::nullopt, std::nullopt, payoutAuditData(summary))),
                        kTag);
        }
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not generate payout report: ") + cleanSupabaseErrorText(error), true);
    }
    // Reached after a finished report, a cancelled save and an error alike, so the calculator can
    // be used again in each case.
    if (action.current())
        setPayoutBusy(false);
}

SettingsToolDescriptor ownershipToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("ownership ledger");
    const QString home = QStringLiteral("tavinOperations");
    // The view names are the class's own constants, the same that openTavinOwnerDetail passes to
    // openView. The detail page is tied to the owners view, the other two to tavinOperations.
    tool.views = {settingsPage(SettingsTavinOwnershipWork::kOwnersView, home),
                  settingsPage(SettingsTavinOwnershipWork::kOwnerDetailView, SettingsTavinOwnershipWork::kOwnersView),
                  settingsPage(SettingsTavinOwnershipWork::kPayoutView, home)};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsTavinOwnershipWork(frame); };
    return tool;
}

} // namespace kobu
