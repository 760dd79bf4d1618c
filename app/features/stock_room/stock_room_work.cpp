/*
 * Keeps the stock room's loaded data and carries out its writes. A load runs its reads one after
 * another into local variables and replaces the shared lists in one go at the end, provided that
 * it is still the latest load and the restaurant is still shown. A write is checked first, then
 * handed as a coroutine to runWrite, which lets one write run at a time, sees to the audit entries
 * the coroutine returned, shows a message and starts a new load. The stock on the pages therefore
 * changes through loading, not by patching the lists after a write. Work that outlives a wait has
 * to check that the stock room and its restaurant are still there before it touches them.
 */
#include "app/features/stock_room/stock_room_work.h"

#include "app/shared/app/settings_tool.h"
#include "app/features/stock_room/stock_report_documents.h"
#include "app/features/stock_room/stock_report_work.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// Given to runDetached with the loads and audits that nobody waits for.
const QString kStockTag = QStringLiteral("[Kobu Stock Room]");

// itemFromRow reads current_quantity a second time straight from the row, so that column has to
// stay in the list.
const QString kItemColumns = QStringLiteral(
    "id, restaurant_id, name, category, unit_type, base_unit, current_quantity, low_stock_quantity, hsn_code, gst_percent, "
    "currency_code, last_purchase_unit_cost, average_unit_cost, supplier_name, notes, is_active, is_deleted, created_at, updated_at");
// The load itself reads source_type, movement_type, order_id and order_item_id from these rows to
// find the orders to fetch. Dropping one of them here would raise no error, but orders would be
// missing.
const QString kMovementColumns = QStringLiteral(
    "id, restaurant_id, inventory_item_id, movement_type, source_type, entered_quantity, entered_unit, previous_quantity, "
    "new_quantity, unit_cost, total_cost, supplier_name, reason, inventory_item_name_snapshot, inventory_item_category_snapshot, "
    "inventory_item_unit_snapshot, hsn_code_snapshot, gst_percent_snapshot, order_id, order_item_id, menu_item_id, "
    "menu_variant_id, corrects_movement_id, created_at");

QString trimmedText(const QVariant& value)
{
    return stringValue(value).trimmed();
}

// Ids gathered from rows, trimmed, without blanks or repeats.
QVariantList distinctIds(const QStringList& ids)
{
    // The set answers whether an id was met before, the list keeps the order first met: "b", " a
    // ", "", "a" gives b, a.
    QVariantList out;
    QSet<QString> seen;
    for (const QString& raw : ids) {
        const QString id = raw.trimmed();
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    }
    return out;
}

InventoryItemSummary itemFromRow(const Row& row)
{
    InventoryItemSummary item = InventoryItemSummary::fromRow(row);
    // A stock below zero is shown as stored, never as an empty shelf.
    const double stored = row.value(QStringLiteral("current_quantity")).toDouble();
    if (std::isfinite(stored))
        item.current_quantity = stored;
    return item;
}

// Picks the named fields out of one map of the item's values, so that the update and the deletion
// can each record their own set. A key the map does not have goes in with an invalid value instead
// of being left out, so a misspelt key shows up only as an empty field.
QVariantMap itemAuditData(const InventoryItemSummary& item, const QStringList& keys)
{
    const QVariantMap all{{QStringLiteral("name"), item.name},
                          {QStringLiteral("category"), item.category},
                          {QStringLiteral("unit_type"), item.unit_type},
                          {QStringLiteral("base_unit"), item.base_unit},
                          {QStringLiteral("current_quantity"), item.current_quantity},
                          {QStringLiteral("low_stock_quantity"), item.low_stock_quantity},
                          {QStringLiteral("hsn_code"), item.hsn_code},
                          {QStringLiteral("gst_percent"), item.gst_percent},
                          {QStringLiteral("average_unit_cost"), item.average_unit_cost},
                          {QStringLiteral("last_purchase_unit_cost"), item.last_purchase_unit_cost},
                          {QStringLiteral("supplier_name"), item.supplier_name},
                          {QStringLiteral("notes"), item.notes}};
    QVariantMap out;
    for (const QString& key : keys)
        out.insert(key, all.value(key));
    return out;
}

// Gives the audit sentence a word where there is no code, as in "HSN value changed from blank to
// 1234."
QString blankIfEmpty(const QString& code)
{
    return code.trimmed().isEmpty() ? QStringLiteral("blank") : code.trimmed();
}

// Kept out of the coroutines: g++ 12 mishandles brace-built maps there.
QVariantMap lowStockParams(const QString& itemId, const QString& note)
{
    return {{QStringLiteral("p_inventory_item_id"), itemId}, {QStringLiteral("p_note"), note}};
}

QVariantMap deleteParams(const QString& itemId, const QString& reason)
{
    return {{QStringLiteral("p_inventory_item_id"), itemId}, {QStringLiteral("p_reason"), reason}};
}

// Takes its values from the row stockItemRow built, so a reconnected item is filled from the form
// in the same way as a created one. A column missing in that row is passed as an invalid value,
// not left out. The currency is set here and not read from the row.
QVariantMap reconnectParams(const QString& itemId, const Row& row)
{
    return {{QStringLiteral("p_inventory_item_id"), itemId},
            {QStringLiteral("p_name"), row.value(QStringLiteral("name"))},
            {QStringLiteral("p_category"), row.value(QStringLiteral("category"))},
            {QStringLiteral("p_unit_type"), row.value(QStringLiteral("unit_type"))},
            {QStringLiteral("p_base_unit"), row.value(QStringLiteral("base_unit"))},
            {QStringLiteral("p_current_quantity"), row.value(QStringLiteral("current_quantity"))},
            {QStringLiteral("p_low_stock_quantity"), row.value(QStringLiteral("low_stock_quantity"))},
            {QStringLiteral("p_currency_code"), QStringLiteral("INR")},
            {QStringLiteral("p_last_purchase_unit_cost"), row.value(QStringLiteral("last_purchase_unit_cost"))},
            {QStringLiteral("p_average_unit_cost"), row.value(QStringLiteral("average_unit_cost"))},
            {QStringLiteral("p_supplier_name"), row.value(QStringLiteral("supplier_name"))},
            {QStringLiteral("p_notes"), row.value(QStringLiteral("notes"))},
            {QStringLiteral("p_hsn_code"), row.value(QStringLiteral("hsn_code"))},
            {QStringLiteral("p_gst_percent"), row.value(QStringLiteral("gst_percent"))}};
}

// Asks for the restaurant as well as the id, so an id belonging to another restaurant matches
// nothing. The answer holds the changed rows, which is how updateItem notices that the item is
// gone.
QCoro::Task<Rows> itemPatch(const QString& itemId, const QString& restaurantId, const Row& patch)
{
    return backend()
        .from(QStringLiteral("inventory_items"))
        .eq(QStringLiteral("id"), itemId)
        .eq(QStringLiteral("restaurant_id"), restaurantId)
        .update(patch);
}

Row hsnPatch(const QString& hsn)
{
    return {{QStringLiteral("hsn_code"), textOrNull(hsn)}};
}

QVariantMap ingredientMetadata(const QString& operation, const InventoryItemSummary& item)
{
    return {{QStringLiteral("operation"), operation},
            {QStringLiteral("inventory_item_id"), item.id},
            {QStringLiteral("ingredient_name"), item.name}};
}

QVariantMap operationMetadata(const QString& operation)
{
    return {{QStringLiteral("operation"), operation}};
}

// Records the row the store answered with, so the audit shows what was saved and not what was
// sent. The type becomes part of the action: a purchase is logged as "stock.movement.purchase".
// The item's id goes into the metadata, because the entity here is the movement.
StockAuditEntry movementAudit(const InventoryItemSummary& item, const StockMovementEntry& entry, const Row& inserted)
{
    StockAuditEntry audit;
    audit.action = QStringLiteral("stock.movement.") + entry.movementType;
    audit.entityType = QStringLiteral("inventory_movement");
    audit.entityLabel = item.name;
    audit.summary = QStringLiteral("%1 for %2. Reason: %3").arg(stockMovementTitle(entry.movementType), item.name, entry.reason.trimmed());
    audit.metadata = ingredientMetadata(entry.movementType, item);
    audit.newData = inserted;
    return audit;
}

// The action is the same whatever kind of entry was corrected. Which entry it was, and of what
// type, is therefore added to the metadata, where it can be traced back to the original row.
StockAuditEntry correctionAudit(const InventoryItemSummary& item, const InventoryMovementSummary& corrected, const QString& reason,
                                const Row& inserted)
{
    StockAuditEntry audit;
    audit.action = QStringLiteral("stock.movement.corrected");
    audit.entityType = QStringLiteral("inventory_movement");
    audit.entityLabel = item.name;
    audit.summary = QStringLiteral("Corrected %1 for %2. Reason: %3").arg(stockMovementTitle(corrected.movement_type), item.name, reason.trimmed());
    audit.metadata = ingredientMetadata(QStringLiteral("correct_entry"), item);
    audit.metadata.insert(QStringLiteral("corrects_movement_id"), corrected.id);
    audit.metadata.insert(QStringLiteral("corrected_movement_type"), corrected.movement_type);
    audit.newData = inserted;
    return audit;
}

// There is no inserted row to record for a report, so newData is put together from the item as the
// caller holds it: the stock and the alert level at the time of the report, with the note beside
// them.
StockAuditEntry lowStockAudit(const InventoryItemSummary& item, const QString& note)
{
    StockAuditEntry audit;
    audit.action = QStringLiteral("stock.movement.low_stock_report");
    audit.entityType = QStringLiteral("inventory_item");
    audit.entityId = item.id;
    audit.entityLabel = item.name;
    audit.summary = QStringLiteral("Reported low stock for %1. Reason: %2").arg(item.name, note);
    audit.metadata = ingredientMetadata(QStringLiteral("low_stock_report"), item);
    audit.newData = QVariantMap{{QStringLiteral("inventory_item_id"), item.id},
                                {QStringLiteral("inventory_item_name"), item.name},
                                {QStringLiteral("current_quantity"), item.current_quantity},
                                {QStringLiteral("low_stock_quantity"), item.low_stock_quantity},
                                {QStringLiteral("base_unit"), item.base_unit},
                                {QStringLiteral("low_stock_note"), note}};
    return audit;
}

// The common part of the audits about an item. The caller adds entityId, oldData and newData as
// far as they apply: a created item has no old data, a deleted one no new data.
StockAuditEntry itemAudit(const QString& action, const QString& label, const QString& summary, const QString& operation)
{
    StockAuditEntry audit;
    audit.action = action;
    audit.entityType = QStringLiteral("inventory_item");
    audit.entityLabel = label;
    audit.summary = summary;
    audit.metadata = operationMetadata(operation);
    return audit;
}

StockAuditEntry itemCreatedAudit(const StockItemForm& form, const Row& inserted)
{
    const QString name = form.name.trimmed();
    StockAuditEntry audit = itemAudit(QStringLiteral("stock.item.created"), name,
                                      QStringLiteral("Created ingredient %1. Reason: %2").arg(name, form.reason.trimmed()),
                                      QStringLiteral("create_ingredient"));
    audit.newData = inserted;
    return audit;
}

// The answer of the reconnecting call is not read, so the new data comes from the row its
// parameters were built from. Only the fields listed below are recorded; costs, supplier and notes
// are not among them.
StockAuditEntry itemReconnectedAudit(const QString& itemId, const StockItemForm& form, const Row& row)
{
    const QString name = form.name.trimmed();
    StockAuditEntry audit = itemAudit(QStringLiteral("stock.item.reconnected"), name,
                                      QStringLiteral("Reconnected deleted ingredient %1. Reason: %2").arg(name, form.reason.trimmed()),
                                      QStringLiteral("reconnect_deleted_ingredient"));
    audit.entityId = itemId;
    QVariantMap newData;
    for (const char* key : {"name", "category", "unit_type", "base_unit", "current_quantity", "low_stock_quantity", "hsn_code", "gst_percent"})
        newData.insert(QLatin1String(key), row.value(QLatin1String(key)));
    audit.newData = newData;
    return audit;
}

StockAuditEntry itemUpdatedAudit(const InventoryItemSummary& item, const StockItemForm& form, const Row& row)
{
    const QString name = form.name.trimmed();
    StockAuditEntry audit = itemAudit(QStringLiteral("stock.item.updated"), name,
                                      QStringLiteral("Updated ingredient %1. Reason: %2").arg(name, form.reason.trimmed()),
                                      QStringLiteral("edit_ingredient"));
    audit.entityId = item.id;
    audit.newData = row;
    // The values before the edit, from the item as it was loaded. current_quantity is not among
    // them because the row of an existing item does not carry its stock, so there would be nothing
    // to compare it with.
    audit.oldData = itemAuditData(item, {QStringLiteral("name"), QStringLiteral("category"), QStringLiteral("unit_type"),
                                         QStringLiteral("base_unit"), QStringLiteral("low_stock_quantity"), QStringLiteral("hsn_code"),
                                         QStringLiteral("gst_percent"), QStringLiteral("average_unit_cost"),
                                         QStringLiteral("last_purchase_unit_cost"), QStringLiteral("supplier_name"), QStringLiteral("notes")});
    return audit;
}

// Logged beside the general update entry when the code changed. item still holds the old name and
// code, while name and hsn are the ones just saved.
StockAuditEntry hsnChangedAudit(const InventoryItemSummary& item, const QString& name, const QString& hsn)
{
    StockAuditEntry audit = itemAudit(QStringLiteral("stock.item.hsn_changed"), name,
                                      QStringLiteral("%1 HSN value changed from %2 to %3.").arg(name, blankIfEmpty(item.hsn_code), blankIfEmpty(hsn)),
                                      QStringLiteral("hsn_changed"));
    audit.entityId = item.id;
    audit.oldData = QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("hsn_code"), item.hsn_code}};
    audit.newData = QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("hsn_code"), hsn}};
    return audit;
}

StockAuditEntry gstChangedAudit(const InventoryItemSummary& item, const QString& name, double gst)
{
    StockAuditEntry audit = itemAudit(QStringLiteral("stock.item.gst_changed"), name,
                                      QStringLiteral("%1 GST changed from %2 to %3.")
                                          .arg(name, kobuPercentDisplayText(item.gst_percent), kobuPercentDisplayText(gst)),
                                      QStringLiteral("gst_changed"));
    audit.entityId = item.id;
    audit.oldData = QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("gst_percent"), item.gst_percent}};
    audit.newData = QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("gst_percent"), gst}};
    return audit;
}

// Unlike the update, this keeps current_quantity: deleting counts the remaining stock to 0, so the
// old data tells how much the item held when it was last loaded. The supplier, notes and tax
// values are not recorded here.
StockAuditEntry itemDeletedAudit(const InventoryItemSummary& item, const QString& reason)
{
    StockAuditEntry audit = itemAudit(QStringLiteral("stock.item.deleted"), item.name,
                                      QStringLiteral("Deleted ingredient %1 from active Stock Ledger. Reason: %2").arg(item.name, reason),
                                      QStringLiteral("delete_ingredient"));
    audit.entityId = item.id;
    audit.oldData = itemAuditData(item, {QStringLiteral("name"), QStringLiteral("category"), QStringLiteral("unit_type"),
                                         QStringLiteral("base_unit"), QStringLiteral("current_quantity"),
                                         QStringLiteral("low_stock_quantity"), QStringLiteral("average_unit_cost"),
                                         QStringLiteral("last_purchase_unit_cost")});
    return audit;
}

// Holds the stock room's one write at a time, however it ends; the flag
// is left alone once the stock room itself is gone.
class WritingScope {
public:
    // The flag is a member of the owner, so the reference is good only while the owner lives.
    // QPointer becomes null when the object is destroyed; without asking it first, a write ending
    // after that would store into freed memory.
    WritingScope(QPointer<QObject> owner, bool& flag)
        : m_owner(std::move(owner))
        , m_flag(flag)
    {
        // Set without looking at its old value: the caller has to have found it false. A second
        // scope on the same flag would clear it at its own end while the first write was still
        // running.
        m_flag = true;
    }
    ~WritingScope()
    {
        if (m_owner)
            m_flag = false;
    }
    // A copy would clear the flag when it is destroyed, although the write it was copied from goes
    // on.
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

private:
    QPointer<QObject> m_owner;
    bool& m_flag;
};

// A write that answered with no row did not happen.
QCoro::Task<Rows> insertOne(QString table, Row row)
{
    // Table and row are parameters by value and so are kept in the coroutine's frame. The caller's
    // own strings may be gone before the answer arrives.
    auto insert = backend().from(table).insert(row);
    Rows inserted = co_await std::move(insert);
    // Thrown instead of returned, so that runWrite shows its failure text and no audit is written.
    // It also lets the callers take first() of the answer without testing for an empty list.
    if (inserted.isEmpty())
        throw BackendError(QStringLiteral("the store saved nothing"));
    co_return inserted;
}

// For an entry that belongs to the write: runWrite waits until it is written before it shows the
// message and reloads.
StockWriteAudits awaitedAudit(StockAuditEntry entry)
{
    StockWriteAudits audits;
    audits.awaited = std::move(entry);
    return audits;
}

// For an entry that is sent off on its own, so that the message and the reload do not wait for it.
StockWriteAudits startedAudit(StockAuditEntry entry)
{
    StockWriteAudits audits;
    audits.started << std::move(entry);
    return audits;
}

// Shared by creating, reconnecting, updating and reportItemFormFailure, so that a failure of the
// item form begins with the same words wherever it happens.
const QString kItemFormFailure = QStringLiteral("Could not save inventory item: ");

} // namespace

VelorOrderInfo VelorOrderInfo::fromRow(const Row& row)
{
    VelorOrderInfo info;
    info.orderNumber = trimmedText(row.value(QStringLiteral("order_number")));
    if (info.orderNumber.isEmpty())
        info.orderNumber = QStringLiteral("Order");
    // The first column that holds any text decides, and the search ends there even if the text is
    // no valid date; completedAt then keeps its initial value. For an order with a blank
    // completed_at the time is that of its last update, so completedAt alone does not prove that
    // the order was completed.
    for (const char* column : {"completed_at", "updated_at", "created_at"}) {
        const QString text = trimmedText(row.value(QLatin1String(column)));
        if (text.isEmpty())
            continue;
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (parsed.isValid())
            info.completedAt = parsed.toLocalTime();
        break;
    }
    return info;
}

VelorOrderItemInfo VelorOrderItemInfo::fromRow(const Row& row)
{
    VelorOrderItemInfo info;
    info.itemName = trimmedText(row.value(QStringLiteral("item_name")));
    info.variantName = trimmedText(row.value(QStringLiteral("variant_name")));
    info.quantity = doubleValue(row.value(QStringLiteral("quantity")));
    return info;
}

// With both names "Tea" and "Large" this gives "Tea • Large"; with one of them just that one. The
// text is never empty, so a list can show it as it is.
QString VelorOrderItemInfo::displayName() const
{
    if (!itemName.isEmpty() && !variantName.isEmpty())
        return itemName + QStringLiteral(" \u2022 ") + variantName;
    if (!itemName.isEmpty())
        return itemName;
    if (!variantName.isEmpty())
        return variantName;
    return QStringLiteral("Order item");
}

// The reports helper receives this object while it is still being built. Its constructor may keep
// the reference, but the report range is set only in the body below and cannot be read from there
// yet.
SettingsStockRoomWork::SettingsStockRoomWork(SettingsFrame& frame)
    : SettingsTool(frame)
    , m_reports(new StockRoomReportsWork(frame, *this))
{
    m_reportEnd = today();
    // Both ends belong to the range, so 29 days back makes 30 days in all: an end on 30 June gives
    // a start on 1 June.
    m_reportStart = m_reportEnd.addDays(-29);
    // The fields hold text of their own, apart from the range in force, so that a refused entry
    // can be put back. applyReportDateFields parses them with this same format; the two have to
    // change together.
    m_startField = m_reportStart.toString(QStringLiteral("yyyy-MM-dd"));
    m_endField = m_reportEnd.toString(QStringLiteral("yyyy-MM-dd"));
}

void SettingsStockRoomWork::restaurantChanged()
{
    // A load of the previous restaurant no longer applies.
    ++m_loadSequence;
    // applyReportDateFields leaves without clearing this flag when its restaurant is no longer the
    // current one. If it were not cleared here, the new restaurant's pages would go on showing a
    // reload that has ended.
    m_reportReloading = false;
}

// Loads again only while one of the stock room's own pages is shown, found by its key in the
// tool's list of views. Elsewhere there is no need, since openPage loads when a page is opened.
void SettingsStockRoomWork::reconnected()
{
    const QString& shown = frame().currentView();
    const QList<SettingsView> pages = stockRoomToolDescriptor().views;
    if (std::any_of(pages.cbegin(), pages.cend(), [&shown](const SettingsView& page) { return page.key == shown; }))
        startLoad();
}

QDate SettingsStockRoomWork::today() const
{
    return clock().nowLocal().date();
}

QDateTime SettingsStockRoomWork::nowLocal() const
{
    return clock().nowLocal();
}

// Counts the menu items and variants that have a recipe, not the recipe rows. A row with a variant
// counts for the variant, any other for its menu item, and the prefixes keep the two kinds of id
// apart. Three ingredients of one item and two of one of its variants are five rows but give 2.
int SettingsStockRoomWork::velorMappedCount() const
{
    QSet<QString> targets;
    for (const MenuInventoryRecipeSummary& recipe : m_recipes)
        targets.insert(recipe.menu_variant_id.isEmpty() ? QStringLiteral("i:") + recipe.menu_item_id
                                                        : QStringLiteral("v:") + recipe.menu_variant_id);
    return int(targets.size());
}

// The entries are loaded newest first, so the first one is the latest. An entry without a time
// shows today's date. "No logs" speaks only of what was loaded: the report range, and nothing at
// all for a waiter. The fixed locale keeps the month names English on any system.
QString SettingsStockRoomWork::lastUpdateText() const
{
    if (m_movements.isEmpty())
        return QStringLiteral("No logs");
    const QDateTime moment = m_movements.first().created_at.value_or(clock().nowLocal());
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(moment.toLocalTime(), QStringLiteral("dd MMM"));
}

QString SettingsStockRoomWork::movementCapNotice() const
{
    if (!m_movementsCapped || m_movements.isEmpty())
        return {};
    // Newest first: the last loaded entry is where the figures begin.
    QString from;
    // Goes from the oldest loaded entry towards the newest until one has a time. If none has, the
    // sentence is shown without its "from" part.
    for (auto it = m_movements.crbegin(); it != m_movements.crend() && from.isEmpty(); ++it) {
        if (it->created_at)
            from = QLocale(QLocale::English, QLocale::UnitedStates).toString(it->created_at->toLocalTime(), QStringLiteral("dd MMM yyyy"));
    }
    return QStringLiteral("The figures on this page cover only the latest %1 movements of the report range%2. The PDF covers the whole range.")
        .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(kMovementCap),
             from.isEmpty() ? QString() : QStringLiteral(", from ") + from);
}

// True does not promise that this call's data was taken: it is also the answer when the role has
// no access, and when a newer load or another restaurant made the result stale. False means that a
// read failed.
QCoro::Task<bool> SettingsStockRoomWork::loadStockRoomData()
{
    QPointer<SettingsStockRoomWork> self(this);
    SettingsFrame& tab = frame();
    const RestaurantSummary restaurant = tab.restaurant();
    if (!tab.access().canAccessStockRoom(restaurant))
        co_return true;
    // Each load takes the next number and gives up its result if the number has moved on by the
    // end. Of two overlapping loads the one started later wins, even when the earlier one answers
    // last.
    const quint64 sequence = ++m_loadSequence;
    // Copied before the first wait, so that the reads use one restaurant, one role and one range
    // even if the user changes them meanwhile, and so that they need not be asked of an object
    // that may be gone.
    const QString id = restaurant.id;
    const QString stockRole = role();
    const bool withRecipes = canConfigureVelor();
    const QString start = rangeStartUtcIso();
    const QString end = rangeEndExclusiveUtcIso();
    try {
        auto read1 = backend()
                                  .from(QStringLiteral("inventory_items"))
                                  .select(kItemColumns)
                                  .eq(QStringLiteral("restaurant_id"), id)
                                  .eq(QStringLiteral("is_active"), true)
                                  .eq(QStringLiteral("is_deleted"), false)
                                  .order(QStringLiteral("name"), true)
                                  .execute();
        const Rows itemRows = co_await std::move(read1);
        Rows movementRows;
        // For a waiter the ledger is not read. The entries, the corrections and the orders found
        // through the entries then stay empty, while the items are loaded as for others.
        if (stockRole != QLatin1String("waiter")) {
            // The start is included and the end is not, so an entry at the very midnight after the
            // last day belongs to the next range only. The order matters beyond display: with
            // newest first the cap cuts off the oldest entries, and lastUpdateText and
            // movementCapNotice rely on it.
            auto read = backend()
                            .from(QStringLiteral("inventory_movements"))
                            .select(kMovementColumns)
                            .eq(QStringLiteral("restaurant_id"), id)
                            .gte(QStringLiteral("created_at"), start)
                            .lt(QStringLiteral("created_at"), end)
                            .order(QStringLiteral("created_at"), false)
                            .limit(kMovementCap + 1)
                            .execute();
            movementRows = co_await std::move(read);
        }
        // Corrections entered after the range take their part out of its
        // purchases too.
        Rows laterCorrections;
        if (stockRole != QLatin1String("waiter")) {
            // Begins at the bound the read above left out, so that the two together reach from the
            // start of the range to the present.
            auto read = readStockCorrectionsFrom(id, end, stockCorrectionColumns());
            laterCorrections = co_await std::move(read);
        }
        // One row past the cap tells whether the range held more.
        const bool capped = movementRows.size() > kMovementCap;
        // The extra row has done its work once it was counted. It is dropped before the order ids
        // are gathered, so no order is fetched for an entry that is not kept.
        if (capped)
            movementRows.resize(kMovementCap);
        QStringList orderIds;
        QStringList orderItemIds;
        for (const Row& row : movementRows) {
            // Either mark is enough, the source or the type, and both are compared without regard
            // to case or outer spaces. Blank ids may be gathered here, since distinctIds drops
            // them.
            if (trimmedText(row.value(QStringLiteral("source_type"))).toLower() == QLatin1String("velor")
                || trimmedText(row.value(QStringLiteral("movement_type"))).toLower() == QLatin1String("serve_deduction")) {
                orderIds << trimmedText(row.value(QStringLiteral("order_id")));
                orderItemIds << trimmedText(row.value(QStringLiteral("order_item_id")));
            }
        }
        QHash<QString, VelorOrderInfo> orders;
        // Without ids the query is not sent at all and the map stays empty; the same holds for the
        // other lookups by id below. An order the store does not return has no entry in the map,
        // which whoever looks it up has to allow for.
        if (const QVariantList ids = distinctIds(orderIds); !ids.isEmpty()) {
            auto read2 = backend()
                                  .from(QStringLiteral("orders"))
                                  .select(QStringLiteral("id, order_number, order_type, completed_at, updated_at, created_at"))
                                  .eq(QStringLiteral("restaurant_id"), id)
                                  .in(QStringLiteral("id"), ids)
                                  .execute();
            const Rows rows = co_await std::move(read2);
            for (const Row& row : rows) {
                const QString key = trimmedText(row.value(QStringLiteral("id")));
                if (!key.isEmpty())
                    orders.insert(key, VelorOrderInfo::fromRow(row));
            }
        }
        QHash<QString, VelorOrderItemInfo> orderItems;
        if (const QVariantList ids = distinctIds(orderItemIds); !ids.isEmpty()) {
            auto read3 = backend()
                                  .from(QStringLiteral("order_items"))
                                  .select(QStringLiteral("id, order_id, menu_item_id, variant_id, item_name, variant_name, quantity"))
                                  .eq(QStringLiteral("restaurant_id"), id)
                                  .in(QStringLiteral("id"), ids)
                                  .execute();
            const Rows rows = co_await std::move(read3);
            for (const Row& row : rows) {
                const QString key = trimmedText(row.value(QStringLiteral("id")));
                if (!key.isEmpty())
                    orderItems.insert(key, VelorOrderItemInfo::fromRow(row));
            }
        }
        QList<MenuInventoryRecipeSummary> recipes;
        QHash<QString, QString> menuItemNames;
        QHash<QString, QString> variantNames;
        // Without the right to configure recipes these lists stay empty, and since they replace
        // the old ones below, velorMappedCount then gives 0.
        if (withRecipes) {
            auto read4 = backend()
                                  .from(QStringLiteral("menu_inventory_recipes"))
                                  .select(QStringLiteral("id, restaurant_id, menu_item_id, menu_variant_id, inventory_item_id, usage_type, "
                                                         "applies_to, quantity, unit, base_quantity, base_unit, is_active, notes, created_at"))
                                  .eq(QStringLiteral("restaurant_id"), id)
                                  .eq(QStringLiteral("is_active"), true)
                                  .order(QStringLiteral("created_at"), false)
                                  .execute();
            const Rows rows = co_await std::move(read4);
            QStringList itemIds;
            QStringList variantIds;
            // One recipe row names one ingredient, so the same menu item usually comes up several
            // times; distinctIds brings the ids down to one each before the names are fetched.
            for (const Row& row : rows) {
                recipes << MenuInventoryRecipeSummary::fromRow(row);
                itemIds << recipes.last().menu_item_id;
                variantIds << recipes.last().menu_variant_id;
            }
            if (const QVariantList ids = distinctIds(itemIds); !ids.isEmpty()) {
                auto read5 = backend()
                                       .from(QStringLiteral("menu_items"))
                                       .select(QStringLiteral("id, name"))
                                       .eq(QStringLiteral("restaurant_id"), id)
                                       .in(QStringLiteral("id"), ids)
                                       .execute();
                const Rows names = co_await std::move(read5);
                for (const Row& row : names) {
                    const QString name = trimmedText(row.value(QStringLiteral("name")));
                    // A row with a blank name is listed as "Menu Item". An id that was not
                    // returned has no entry, so the map can lack a recipe's item altogether.
                    menuItemNames.insert(trimmedText(row.value(QStringLiteral("id"))), name.isEmpty() ? QStringLiteral("Menu Item") : name);
                }
            }
            if (const QVariantList ids = distinctIds(variantIds); !ids.isEmpty()) {
                auto read6 = backend()
                                       .from(QStringLiteral("menu_variants"))
                                       .select(QStringLiteral("id, name"))
                                       .eq(QStringLiteral("restaurant_id"), id)
                                       .in(QStringLiteral("id"), ids)
                                       .execute();
                const Rows names = co_await std::move(read6);
                for (const Row& row : names) {
                    const QString name = trimmedText(row.value(QStringLiteral("name")));
                    variantNames.insert(trimmedText(row.value(QStringLiteral("id"))), name.isEmpty() ? QStringLiteral("Variant") : name);
                }
            }
        }
        // self comes first, because the other two tests read this object. From here to the signal
        // nothing is waited for, so no page can see the new items beside the old entries.
        // restaurantChanged also raises the sequence, which stops a load even if the user has gone
        // back to the same restaurant by now.
        if (!self || sequence != m_loadSequence || frame().restaurant().id != id)
            co_return true;
        // Counted only once a result is taken, so a failed or outdated load leaves the number as
        // it was.
        if (frame().currentView() == QLatin1String("velorDeductions"))
            ++m_deductionsReloadCount;
        m_items.clear();
        for (const Row& row : itemRows)
            m_items << itemFromRow(row);
        m_movements.clear();
        for (const Row& row : movementRows)
            m_movements << InventoryMovementSummary::fromRow(row);
        // Started afresh, or corrections of the previous load would be counted again. It takes
        // both parts: the corrections among the loaded entries and those entered after the range,
        // which are not in m_movements.
        m_corrections = StockEntryCorrections();
        m_corrections.addEntries(m_movements);
        m_corrections.addRows(laterCorrections);
        m_movementsCapped = capped;
        m_recipes = recipes;
        m_menuItemNames = menuItemNames;
        m_variantNames = variantNames;
        m_orders = orders;
        m_orderItems = orderItems;
        emit changed();
        co_return true;
    } catch (const std::exception& error) {
        // Tested before the sequence is read, as that is a member. The lists still hold the last
        // successful load here, since they are replaced only after the last read.
        if (!self)
            co_return false;
        // A failure of a load already replaced by a newer one is not news.
        if (sequence == m_loadSequence)
            frame().showSnack(QStringLiteral("Could not load Stock Room: ") + cleanSupabaseErrorText(error), true);
    }
    co_return false;
}

void SettingsStockRoomWork::startLoad()
{
    // The lambda captures nothing and takes the pointer as a parameter. A coroutine keeps its
    // parameters, but reaches captures through the lambda object, and run is gone when this
    // function returns while the load is still waiting.
    const auto run = [](QPointer<SettingsStockRoomWork> self) -> QCoro::Task<> {
        if (self)
            co_await self->loadStockRoomData();
    };
    runDetached(run(QPointer<SettingsStockRoomWork>(this)), kStockTag);
}

// The load would pass over a missing right in silence, so the refusal is told here, before the
// page is opened.
void SettingsStockRoomWork::openStockRoom()
{
    if (!frame().access().canAccessStockRoom(frame().restaurant())) {
        frame().showSnack(QStringLiteral("Stock Room is not available for this role."), true);
        return;
    }
    openPage(kStockRoomView);
}

// The view is changed before the load starts, so the page appears at once with the data already
// held and is refreshed by the signal at the end of the load.
void SettingsStockRoomWork::openPage(const QString& key)
{
    frame().openView(key);
    startLoad();
}

// The other end is moved along first if the pair would be out of order or too long, and the fields
// show the result before anything is loaded. What then still does not pass is put back by
// applyReportDateFields.
QCoro::Task<> SettingsStockRoomWork::pickReportDate(bool start, QDate picked)
{
    const StockReportFieldTexts next = stockReportFieldsAfterPick(start, picked, {m_startField, m_endField});
    m_startField = next.start;
    m_endField = next.end;
    emit changed();
    co_await applyReportDateFields();
}

QCoro::Task<> SettingsStockRoomWork::applyReportDateFields()
{
    // Made before the wait, so that current() can tell afterwards whether the restaurant the dates
    // were applied for is still the one shown.
    const RestaurantAction action(frame(), this);
    const QDate start = QDate::fromString(m_startField.trimmed(), QStringLiteral("yyyy-MM-dd"));
    const QDate end = QDate::fromString(m_endField.trimmed(), QStringLiteral("yyyy-MM-dd"));
    // Writes the range in force back into the fields, so that they again show what the pages cover
    // after a refused entry.
    const auto restore = [this] {
        m_startField = m_reportStart.toString(QStringLiteral("yyyy-MM-dd"));
        m_endField = m_reportEnd.toString(QStringLiteral("yyyy-MM-dd"));
        emit changed();
    };
    // QDate::fromString gives an invalid date for blank or misshapen text and also for days that
    // do not exist, such as 2023-02-30, so all of these end here.
    if (!start.isValid() || !end.isValid()) {
        frame().showSnack(QStringLiteral("Select starting and ending dates."), true);
        restore();
        co_return;
    }
    if (!isValidStockRoomReportRange(start, end, today())) {
        frame().showSnack(QStringLiteral("Reports are capped at 90 days per export. Future dates are locked."), true);
        restore();
        co_return;
    }
    // The range is put in force before the load starts, because the load takes its bounds from it
    // at the beginning. Set afterwards, the pages would show the old range's data under the new
    // dates.
    m_reportStart = start;
    m_reportEnd = end;
    m_reportReloading = true;
    emit changed();
    const bool loaded = co_await loadStockRoomData();
    if (!action.current())
        co_return;
    // Said only when the new range's data is what the pages show.
    if (loaded)
        frame().showSnack(QStringLiteral("Report dates updated to ") + rangeLabel() + QLatin1Char('.'));
    m_reportReloading = false;
    emit changed();
}

void SettingsStockRoomWork::setIngredientsSearch(const QString& text)
{
    if (m_search == text)
        return;
    m_search = text;
    emit changed();
}

void SettingsStockRoomWork::setIngredientsCategory(const QString& category)
{
    m_category = category;
    emit changed();
}

void SettingsStockRoomWork::toggleIngredientsLowOnly()
{
    m_lowOnly = !m_lowOnly;
    emit changed();
}

QList<InventoryItemSummary> SettingsStockRoomWork::filteredIngredients() const
{
    const QString q = m_search.trimmed().toLower();
    QList<InventoryItemSummary> kept;
    for (const InventoryItemSummary& item : m_items) {
        if (!item.is_active)
            continue;
        if (m_category != QLatin1String("all") && item.category != m_category)
            continue;
        if (m_lowOnly && !isLowStockItem(item))
            continue;
        // The tax code is searched only for those who may use the codes; others would get hits
        // they could not explain. For them "071" finds an item only by its name, for the rest also
        // one with the code 0713. A blank search keeps everything the other filters let through.
        if (!q.isEmpty() && !item.name.toLower().contains(q) && !(canUseComplianceCodes() && item.hsn_code.contains(q)))
            continue;
        kept << item;
    }
    // Compares lowercased names, so "basil" stands before "Curd". Being stable, the sort leaves
    // items whose names differ only in case in the order they were loaded.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const InventoryItemSummary& a, const InventoryItemSummary& b) { return a.name.toLower() < b.name.toLower(); });
    return kept;
}

// Gathered from all loaded items and not from the filtered ones, so choosing one category does not
// take the others out of the choice. They are sorted by the label the user reads, which may order
// them differently from the stored keys.
QStringList SettingsStockRoomWork::ingredientCategories() const
{
    QStringList categories;
    for (const InventoryItemSummary& item : m_items) {
        if (!categories.contains(item.category))
            categories << item.category;
    }
    std::stable_sort(categories.begin(), categories.end(), [](const QString& a, const QString& b) {
        return kobuInventoryCategoryLabel(a) < kobuInventoryCategoryLabel(b);
    });
    return categories;
}

// Anything but the four known roles, an empty answer included, becomes "none". Callers can then
// compare with fixed words and need not think of unknown ones.
QString SettingsStockRoomWork::role() const
{
    const QString stored = frame().access().roleForRestaurantId(frame().restaurant().id);
    static const QStringList known{QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("cook"), QStringLiteral("waiter")};
    return known.contains(stored) ? stored : QStringLiteral("none");
}

bool SettingsStockRoomWork::canManageStockLedger() const
{
    return frame().access().canManageStockLedger(frame().restaurant());
}

bool SettingsStockRoomWork::canOperateStockLedger() const
{
    return frame().access().canOperateStockLedger(frame().restaurant());
}

// Access to the stock room is enough: a low stock can be reported by someone who may neither
// manage nor operate the ledger.
bool SettingsStockRoomWork::canReportLowStock() const
{
    return frame().access().canAccessStockRoom(frame().restaurant());
}

// A purchase needs the right to manage the ledger, any other type the right to operate it. The
// refusal is already shown here, so the caller only has to stop on false.
bool SettingsStockRoomWork::mayRecordMovement(const QString& movementType)
{
    const bool allowed = movementType == QLatin1String("purchase") ? canManageStockLedger() : canOperateStockLedger();
    if (!allowed)
        frame().showSnack(QStringLiteral("Your role cannot perform this Stock Ledger action."), true);
    return allowed;
}

bool SettingsStockRoomWork::mayCorrect(const InventoryItemSummary& item)
{
    if (!canManageStockLedger()) {
        frame().showSnack(QStringLiteral("Only Admin or Manager can correct Stock Ledger entries."), true);
        return false;
    }
    // Looks only through the loaded entries. An item whose manual entries lie outside the report
    // range or beyond the cap is refused as well, until the range is changed to take them in.
    if (stockCorrectionCandidates(m_movements, item.id).isEmpty()) {
        frame().showSnack(QStringLiteral("No correctable manual entries found for %1.").arg(item.name), true);
        return false;
    }
    return true;
}

bool SettingsStockRoomWork::mayReportLowStock()
{
    if (!canReportLowStock())
        frame().showSnack(QStringLiteral("Your role cannot report low stock."), true);
    return canReportLowStock();
}

bool SettingsStockRoomWork::mayManageItems()
{
    if (!canManageStockLedger())
        frame().showSnack(QStringLiteral("Only Admin and Manager can manage inventory items."), true);
    return canManageStockLedger();
}

// The lists are not touched after a write; the saved entry and the new stock reach the pages
// through this load.
void SettingsStockRoomWork::finishWrite(const QString& message)
{
    frame().showSnack(message);
    startLoad();
}

// Restaurant and entry are taken by value, since startAudit lets this run on after its own
// parameters are gone.
QCoro::Task<> SettingsStockRoomWork::writeAudit(RestaurantSummary restaurant, StockAuditEntry entry)
{
    AuditLogDetails details;
    details.entityId = entry.entityId;
    details.newData = entry.newData;
    details.oldData = entry.oldData;
    details.metadata = entry.metadata;
    auto write = kobuWriteAuditLog(frame().access(), entry.action, entry.entityLabel, entry.entityType, restaurant, entry.summary,
                                   details);
    co_await std::move(write);
}

void SettingsStockRoomWork::startAudit(const RestaurantSummary& restaurant, StockAuditEntry entry)
{
    runDetached(writeAudit(restaurant, std::move(entry)), kStockTag);
}

// The common course of the writes. True means that the steps and the awaited audit went through,
// even if another restaurant is shown by now. False means that another write was running, that
// this object is gone or that something threw; callers can keep their form open on false and lose
// nothing typed.
QCoro::Task<bool> SettingsStockRoomWork::runWrite(std::function<QCoro::Task<StockWriteAudits>()> steps, QString done, QString failure)
{
    QPointer<SettingsStockRoomWork> self(this);
    const RestaurantAction action(frame(), this);
    // There is no wait between this test and the scope that sets the flag, so two writes cannot
    // both get past it.
    if (m_writing)
        co_return false;
    WritingScope writing(self.data(), m_writing);
    try {
        // The coroutine made by the callable reads its captures through the callable itself. steps
        // is a parameter by value and stays in this frame, so it lives until the coroutine has
        // finished.
        auto run = steps();
        const StockWriteAudits audits = co_await std::move(run);
        if (!self)
            co_return false;
        // The awaited entry comes first; the others are sent off after it and may still be under
        // way when the message appears. Both use the restaurant the write began with, not the one
        // shown now.
        if (audits.awaited) {
            auto audit = writeAudit(action.restaurant(), *audits.awaited);
            co_await std::move(audit);
            if (!self)
                co_return false;
        }
        for (const StockAuditEntry& entry : audits.started)
            startAudit(action.restaurant(), entry);
        // Written for a restaurant no longer shown: its screens stay as they are.
        if (!action.current())
            co_return true;
        finishWrite(done);
        co_return true;
    } catch (const std::exception& error) {
        // A failure for a restaurant that is no longer shown is not told, as the message would
        // seem to concern the one on the screen.
        if (action.current())
            frame().showSnack(failure + cleanSupabaseErrorText(error), true);
    }
    co_return false;
}

// Reason, quantity and tax code are settled and the row is built before the first wait. The steps
// that follow work on fixed values and cannot be changed by input made meanwhile.
QCoro::Task<bool> SettingsStockRoomWork::recordMovement(InventoryItemSummary item, StockMovementEntry entry, QString quantityText)
{
    // runWrite tests m_writing too. Asking here as well ends a second press before it can bring up
    // messages about its input.
    if (m_writing || !checkReason(entry.reason))
        co_return false;
    const StockQuantityReading reading = readStockMovementQuantity(entry.movementType, quantityText);
    if (!reading.error.isEmpty()) {
        frame().showSnack(reading.error, true);
        co_return false;
    }
    entry.quantity = reading.quantity;
    entry.withComplianceCodes = canUseComplianceCodes();
    // Those without the tax codes do not type one, so the movement takes the item's own. Passing
    // on their empty field would record the entry without the code the item has.
    entry.hsnCode = entry.withComplianceCodes ? kobuCleanHsnCode(entry.hsnCode) : item.hsn_code;
    const QString restaurantId = frame().restaurant().id;
    const Row row = stockMovementRow(restaurantId, item, entry);
    // The captures refer to this function's own variables. That holds because runWrite is awaited
    // to its end below; the steps must not be started detached.
    const auto steps = [&]() -> QCoro::Task<StockWriteAudits> {
        // The item is updated only when the code really differs. This comes before the insert, so
        // if the update throws, no movement is saved and the user can simply try again.
        if (entry.withComplianceCodes && entry.hsnCode != item.hsn_code) {
            auto patch = itemPatch(item.id, restaurantId, hsnPatch(entry.hsnCode));
            co_await std::move(patch);
        }
        auto insert = insertOne(QStringLiteral("inventory_movements"), row);
        const Rows inserted = co_await std::move(insert);
        co_return awaitedAudit(movementAudit(item, entry, inserted.first()));
    };
    auto write = runWrite(steps, stockMovementTitle(entry.movementType) + QStringLiteral(" saved."),
                          QStringLiteral("Could not save stock movement: "));
    co_return co_await std::move(write);
}

// A correction is a further ledger row that names the entry it corrects; the old row is not
// updated. The checks run in the order reason, quantity, size of the change, and the first one
// that fails ends the call with its message.
QCoro::Task<bool> SettingsStockRoomWork::saveCorrection(InventoryItemSummary item, InventoryMovementSummary entry, bool fullReversal,
                                                        QString correctedQuantityText, QString hsnCode, QString reason)
{
    if (m_writing)
        co_return false;
    if (reason.trimmed().isEmpty()) {
        frame().showSnack(QStringLiteral("Correction reason / note is required."), true);
        co_return false;
    }
    // A corrected quantity that does not read would undo the whole entry.
    const StockQuantityReading corrected = fullReversal ? StockQuantityReading {} : readStockCorrectedQuantity(correctedQuantityText);
    // In a full reversal the quantity field is not read at all, so the error is empty and stray
    // text in the field cannot stop the save.
    if (!corrected.error.isEmpty()) {
        refuseInput(corrected.error);
        co_return false;
    }
    StockCorrectionEntry correction;
    correction.corrected = entry;
    correction.fullReversal = fullReversal;
    // The delta is the change of stock still needed, with its sign. A wastage of 5 kg that should
    // have been 3 took out 2 kg too much and gives +2; undoing it fully gives +5.
    correction.delta = stockCorrectionDelta(entry, fullReversal, corrected.quantity);
    correction.hsnCode = kobuCleanHsnCode(hsnCode);
    correction.reason = reason;
    // A tolerance rather than a test for 0, as the delta is a floating-point number. It refuses a
    // quantity corrected to itself, and also the reversal of an entry that moved no stock, which
    // would only add an empty row to the ledger.
    if (std::abs(correction.delta) <= 0.0001) {
        frame().showSnack(QStringLiteral("No correction is needed for that quantity."), true);
        co_return false;
    }
    const QString restaurantId = frame().restaurant().id;
    const Row row = stockCorrectionRow(restaurantId, item, correction);
    const auto steps = [&]() -> QCoro::Task<StockWriteAudits> {
        if (correction.hsnCode != item.hsn_code) {
            auto patch = itemPatch(item.id, restaurantId, hsnPatch(correction.hsnCode));
            co_await std::move(patch);
        }
        auto insert = insertOne(QStringLiteral("inventory_movements"), row);
        const Rows inserted = co_await std::move(insert);
        co_return awaitedAudit(correctionAudit(item, entry, reason, inserted.first()));
    };
    auto write = runWrite(steps, QStringLiteral("Correction entry saved. Stock Ledger history remains intact."),
                          QStringLiteral("Could not save correction: "));
    co_return co_await std::move(write);
}

QCoro::Task<bool> SettingsStockRoomWork::reportLowStock(InventoryItemSummary item, QString note)
{
    if (m_writing)
        co_return false;
    const QString trimmed = note.trimmed();
    if (trimmed.isEmpty()) {
        frame().showSnack(QStringLiteral("Low stock note is required."), true);
        co_return false;
    }
    const QVariantMap params = lowStockParams(item.id, trimmed);
    const auto steps = [&]() -> QCoro::Task<StockWriteAudits> {
        // Nothing is inserted from here; whether an alert goes out is left to the store. The
        // answer is not read, which is why the message is worded to fit both outcomes.
        auto call = backend().rpc(QStringLiteral("kobu_report_inventory_low_stock"), params);
        co_await std::move(call);
        co_return startedAudit(lowStockAudit(item, trimmed));
    };
    auto write = runWrite(steps, QStringLiteral("Low stock alert sent if no active alert already exists."),
                          QStringLiteral("Could not report low stock: "));
    co_return co_await std::move(write);
}

bool SettingsStockRoomWork::checkReason(const QString& reason)
{
    if (!reason.trimmed().isEmpty())
        return true;
    frame().showSnack(QStringLiteral("Reason / note is required for Stock Ledger changes."), true);
    return false;
}

// Tests name, reason and numbers in this order and stops at the first that fails, so one message
// is shown at a time. createItem, reconnectItem and updateItem do not repeat these tests: a form
// has to pass here before it is given to them.
bool SettingsStockRoomWork::checkItemForm(const StockItemForm& form, bool existing)
{
    if (form.name.trimmed().isEmpty()) {
        frame().showSnack(QStringLiteral("Enter an ingredient name."), true);
        return false;
    }
    if (!checkReason(form.reason))
        return false;
    if (const std::optional<QString> refusal = stockItemFormRefusal(form, existing)) {
        refuseInput(*refusal);
        return false;
    }
    return true;
}

void SettingsStockRoomWork::refuseInput(const QString& message)
{
    frame().showSnack(message, true);
}

void SettingsStockRoomWork::reportItemFormFailure(const QString& errorText)
{
    frame().showSnack(kItemFormFailure + errorText, true);
}

// Looks for a deleted item that bears the name of the one about to be created, so that its history
// can be taken up again with reconnectItem. Gives nothing when there is none. A failing read is
// not caught here and reaches the caller.
QCoro::Task<std::optional<Row>> SettingsStockRoomWork::deletedNamesake(StockItemForm form)
{
    // The name compared whole, ignoring case: "%" and "_" in a name are
    // letters, not wildcards.
    auto read = backend()
                    .from(QStringLiteral("inventory_items"))
                    .select(QStringLiteral("id, name, category, unit_type, base_unit, updated_at"))
                    .eq(QStringLiteral("restaurant_id"), frame().restaurant().id)
                    .eq(QStringLiteral("is_deleted"), true)
                    .eqIgnoreCase(QStringLiteral("name"), form.name.trimmed())
                    .order(QStringLiteral("updated_at"), false)
                    .limit(5)
                    .execute();
    const Rows rows = co_await std::move(read);
    if (rows.isEmpty())
        co_return std::nullopt;
    // The rows come latest updated first, and the first with the form's base unit and unit type is
    // taken: for a form in kg, a row in pcs is passed over for an older one in kg. If no row fits,
    // the latest is returned all the same, so the caller cannot rely on the units being equal.
    for (const Row& row : rows) {
        if (stringValue(row.value(QStringLiteral("base_unit"))).toLower() == form.baseUnit.toLower()
            && stringValue(row.value(QStringLiteral("unit_type"))).toLower() == form.unitType.toLower())
            co_return row;
    }
    co_return rows.first();
}

QCoro::Task<bool> SettingsStockRoomWork::createItem(StockItemForm form)
{
    // Built as a new item, so that the row can carry the opening quantity, which the row of an
    // existing item leaves out.
    const Row row = stockItemRow(frame().restaurant().id, form, false, {});
    const auto steps = [&]() -> QCoro::Task<StockWriteAudits> {
        auto insert = insertOne(QStringLiteral("inventory_items"), row);
        const Rows inserted = co_await std::move(insert);
        co_return awaitedAudit(itemCreatedAudit(form, inserted.first()));
    };
    auto write = runWrite(steps, QStringLiteral("Inventory item saved."), kItemFormFailure);
    co_return co_await std::move(write);
}

QCoro::Task<bool> SettingsStockRoomWork::reconnectItem(Row deleted, StockItemForm form)
{
    const QString itemId = stringValue(deleted.value(QStringLiteral("id")));
    // Also built as a new item, although the item is in the store already: the call needs the
    // opening quantity.
    const Row row = stockItemRow(frame().restaurant().id, form, false, {});
    const QVariantMap params = reconnectParams(itemId, row);
    const auto steps = [&]() -> QCoro::Task<StockWriteAudits> {
        // One call: the item, its tax codes and its opening entry together.
        auto call = backend().rpc(QStringLiteral("kobu_reconnect_deleted_inventory_item"), params);
        co_await std::move(call);
        co_return awaitedAudit(itemReconnectedAudit(itemId, form, row));
    };
    auto write = runWrite(steps, QStringLiteral("Inventory item saved."), kItemFormFailure);
    co_return co_await std::move(write);
}

QCoro::Task<bool> SettingsStockRoomWork::updateItem(InventoryItemSummary item, StockItemForm form)
{
    const QString restaurantId = frame().restaurant().id;
    // The time is taken from the application's clock in UTC, once, so that the row saved and the
    // row in the audit carry the same value.
    const Row row = stockItemRow(restaurantId, form, true, clock().nowUtc().toString(Qt::ISODateWithMs));
    const auto steps = [&]() -> QCoro::Task<StockWriteAudits> {
        auto update = itemPatch(item.id, restaurantId, row);
        const Rows updated = co_await std::move(update);
        // No row changed: the item is gone or no longer this user's to edit.
        if (updated.isEmpty())
            throw BackendError(QStringLiteral("this ingredient is no longer in the Stock Ledger."));
        // One save can leave up to three entries: the general one, which is awaited, and one each
        // for a changed HSN code and a changed GST rate, which are sent off after it.
        StockWriteAudits audits = awaitedAudit(itemUpdatedAudit(item, form, row));
        const QString hsn = kobuCleanHsnCode(form.hsnCode);
        if (hsn != item.hsn_code)
            audits.started << hsnChangedAudit(item, form.name.trimmed(), hsn);
        // The rate is cleaned before it is compared. Differences up to 0.001 count as unchanged: 5
        // against 5.0005 logs nothing, 5 against 12 does.
        const double gst = kobuCleanGstPercent(form.gstPercent);
        if (std::abs(gst - item.gst_percent) > 0.001)
            audits.started << gstChangedAudit(item, form.name.trimmed(), gst);
        co_return audits;
    };
    auto write = runWrite(steps, QStringLiteral("Inventory item updated."), kItemFormFailure);
    co_return co_await std::move(write);
}

QCoro::Task<bool> SettingsStockRoomWork::deleteItem(InventoryItemSummary item, QString reason)
{
    // A write in progress or a missing right ends the call without a message; only a blank reason
    // is told, by checkReason. The right is asked again here, whatever the screen offered.
    if (m_writing || !canManageStockLedger() || !checkReason(reason))
        co_return false;
    const QString trimmed = reason.trimmed();
    const QVariantMap params = deleteParams(item.id, trimmed);
    const auto steps = [&]() -> QCoro::Task<StockWriteAudits> {
        // The store keeps the reason in the item's notes as it deletes it.
        auto call = backend().rpc(QStringLiteral("kobu_delete_inventory_item"), params);
        co_await std::move(call);
        co_return awaitedAudit(itemDeletedAudit(item, trimmed));
    };
    auto write = runWrite(steps, item.name + QStringLiteral(" deleted from active ingredients. History stays available for reports."),
                          QStringLiteral("Could not delete ingredient: "));
    co_return co_await std::move(write);
}

SettingsToolDescriptor stockRoomToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("stock room");
    const QString hub = SettingsStockRoomWork::kStockRoomView;
    const QString ledger = SettingsStockRoomWork::kStockLedgerView;
    // Each page is given with the page it lies under, so "velorReport" leads up to "velor", then
    // to the hub and the main view. reconnected() goes by this list as well: a page left out of it
    // would not load again when the connection returns.
    tool.views = {settingsPage(hub, SettingsFrame::kMainView),
                  settingsPage(ledger, hub),
                  settingsPage(QStringLiteral("velor"), hub),
                  settingsPage(QStringLiteral("stockRoomComparisonReport"), hub),
                  settingsPage(SettingsStockRoomWork::kStockIngredientsView, ledger),
                  settingsPage(QStringLiteral("stockLedgerReport"), ledger),
                  settingsPage(QStringLiteral("velorIngredients"), QStringLiteral("velor")),
                  settingsPage(QStringLiteral("velorReport"), QStringLiteral("velor")),
                  settingsPage(QStringLiteral("velorDeductions"), QStringLiteral("velor"))};
    // Either right is enough for the card to be shown. Whether the stock room opens is decided by
    // openStockRoom, which asks for access again.
    tool.cards = {{13, settings_card::stockRoom, [](const SettingsFrame& frame) {
                       return frame.settingsRoleCanSeeOwnerTools() || frame.access().canAccessStockRoom(frame.restaurant());
                   }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsStockRoomWork(frame); };
    return tool;
}

} // namespace kobu
