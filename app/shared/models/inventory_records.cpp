/*
 * Turns stored rows into stock items and stock ledger entries, and gives items their display texts
 * and stock value. An item is read key by key through three small helpers at the top. Ledger
 * entries go through one shared column picker instead, so a single row and a whole table end in
 * the same conversion and get the same fallbacks. The item's label methods hand their stored word
 * to the vocabulary functions at the end, which can also be called on their own.
 */
#include "app/shared/models/inventory_records.h"

#include "app/shared/models/record_labels.h"
#include "app/shared/utils/row_columns.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/money.h"

namespace kobu {
namespace {

QVariant column(const Row& row, const char* key)
{
    return row.value(QLatin1String(key));
}

QString text(const Row& row, const char* key)
{
    return stringValue(column(row, key));
}

double number(const Row& row, const char* key)
{
    return doubleValue(column(row, key));
}

} // namespace

// Assigns each field, so the initialisers in the struct show only on an item built without a row.
// The fallback texts here ("Stock Item", "other", "count", "pcs", "INR") repeat those
// initialisers; change both together or the two kinds of item will differ.
InventoryItemSummary InventoryItemSummary::fromRow(const Row& row)
{
    InventoryItemSummary item;
    item.id = text(row, "id");
    item.restaurant_id = text(row, "restaurant_id");
    item.name = stringValue(column(row, "name"), QStringLiteral("Stock Item"));
    item.category = stringValue(column(row, "category"), QStringLiteral("other"));
    item.unit_type = stringValue(column(row, "unit_type"), QStringLiteral("count"));
    item.base_unit = stringValue(column(row, "base_unit"), QStringLiteral("pcs"));
    item.current_quantity = number(row, "current_quantity");
    item.low_stock_quantity = number(row, "low_stock_quantity");
    item.hsn_code = kobuCleanHsnCode(column(row, "hsn_code"));
    item.gst_percent = kobuCleanGstPercent(column(row, "gst_percent"));
    // Upper-cased after the fallback is applied, so a stored "inr" reads as "INR" and two items
    // that differ only in the case of the code compare equal.
    item.currency_code = stringValue(column(row, "currency_code"), QStringLiteral("INR")).toUpper();
    item.last_purchase_unit_cost = number(row, "last_purchase_unit_cost");
    item.average_unit_cost = number(row, "average_unit_cost");
    item.supplier_name = text(row, "supplier_name");
    item.notes = text(row, "notes");
    item.is_active = trueUnlessFalse(column(row, "is_active"));
    item.updated_at = localDateTimeValue(column(row, "updated_at"));
    return item;
}

QString InventoryItemSummary::displayQuantity() const
{
    // The unit comes from base_unit ("pcs"), not from unit_type ("count"), which only names the
    // kind of measure. The low-stock text uses the same unit, so the two can be read side by side.
    return quantityWithUnit(current_quantity, base_unit);
}

QString InventoryItemSummary::lowStockLabel() const
{
    return quantityWithUnit(low_stock_quantity, base_unit);
}

QString InventoryItemSummary::unitTypeLabel() const
{
    return kobuInventoryUnitTypeLabel(unit_type);
}

QString InventoryItemSummary::categoryLabel() const
{
    return kobuInventoryCategoryLabel(category);
}

double InventoryItemSummary::estimatedValue() const
{
    // A positive average cost wins; otherwise the last purchase cost is used, and if that is 0 too
    // the value is 0. With 12 held, average 0 and last cost 45.50 the result is 546. Only the
    // product is rounded: 3 at 1.234 gives 3.702 and so 3.70, where rounding the cost first would
    // give 3.69.
    return roundToPaisa(current_quantity * (average_unit_cost > 0 ? average_unit_cost : last_purchase_unit_cost));
}

namespace {

// Each enumerator is the position of its column name in movementColumns(), so both lists must keep
// the same order: hsnCodeSnapshot is 5 and "hsn_code_snapshot" is the sixth name. A new column
// goes into both at the same place, before count, which has to stay last because it gives the
// picker its size, now 23.
enum class MovementColumn {
    id,
    inventoryItemId,
    nameSnapshot,
    categorySnapshot,
    unitSnapshot,
    hsnCodeSnapshot,
    gstPercentSnapshot,
    sourceType,
    movementType,
    enteredQuantity,
    enteredUnit,
    previousQuantity,
    newQuantity,
    unitCost,
    totalCost,
    reason,
    supplierName,
    orderId,
    orderItemId,
    menuItemId,
    menuVariantId,
    correctsMovementId,
    createdAt,
    count
};

using MovementPicker = ColumnPicker<MovementColumn, int(MovementColumn::count)>;

const MovementPicker& movementColumns()
{
    // Built on the first call and shared from then on, so reading row after row does not set up
    // the names again.
    static const MovementPicker picker({"id", "inventory_item_id", "inventory_item_name_snapshot", "inventory_item_category_snapshot",
                                        "inventory_item_unit_snapshot", "hsn_code_snapshot", "gst_percent_snapshot", "source_type",
                                        "movement_type", "entered_quantity", "entered_unit", "previous_quantity", "new_quantity",
                                        "unit_cost", "total_cost", "reason", "supplier_name", "order_id", "order_item_id",
                                        "menu_item_id", "menu_variant_id", "corrects_movement_id", "created_at"});
    return picker;
}

// Works on columns already picked, by enumerator instead of by key. The two lambdas hide the
// helpers of the same names above, which take a Row and a key.
InventoryMovementSummary movementFromPicked(const MovementPicker::PickedRow& row)
{
    using C = MovementColumn;
    const auto text = [&row](C column) { return stringValue(row(column)); };
    const auto number = [&row](C column) { return doubleValue(row(column)); };
    InventoryMovementSummary movement;
    movement.id = text(C::id);
    movement.inventory_item_id = text(C::inventoryItemId);
    movement.inventory_item_name_snapshot = text(C::nameSnapshot);
    movement.inventory_item_category_snapshot = text(C::categorySnapshot);
    movement.inventory_item_unit_snapshot = text(C::unitSnapshot);
    movement.hsn_code_snapshot = kobuCleanHsnCode(row(C::hsnCodeSnapshot));
    movement.gst_percent_snapshot = kobuCleanGstPercent(row(C::gstPercentSnapshot));
    // The one text column here with a fallback of its own; it matches the struct's initial
    // "manual".
    movement.source_type = stringValue(row(C::sourceType), QStringLiteral("manual"));
    movement.movement_type = text(C::movementType);
    movement.entered_quantity = number(C::enteredQuantity);
    movement.entered_unit = text(C::enteredUnit);
    movement.previous_quantity = number(C::previousQuantity);
    movement.new_quantity = number(C::newQuantity);
    movement.unit_cost = number(C::unitCost);
    // To the paisa, as the store keeps what it computes; older rows read the same.
    movement.total_cost = roundToPaisa(number(C::totalCost));
    movement.reason = text(C::reason);
    movement.supplier_name = text(C::supplierName);
    movement.order_id = text(C::orderId);
    movement.order_item_id = text(C::orderItemId);
    movement.menu_item_id = text(C::menuItemId);
    movement.menu_variant_id = text(C::menuVariantId);
    movement.corrects_movement_id = text(C::correctsMovementId);
    movement.created_at = localDateTimeValue(row(C::createdAt));
    return movement;
}

} // namespace

InventoryMovementSummary InventoryMovementSummary::fromRow(const Row& row)
{
    // Picks the columns first, then converts; fromTable passes the same converter, so a change to
    // a field's reading reaches both.
    return movementFromPicked(movementColumns().read(row));
}

QList<InventoryMovementSummary> InventoryMovementSummary::fromTable(const RowTable& table)
{
    return movementColumns().readTable(table, movementFromPicked);
}

QString kobuInventoryUnitTypeLabel(const QVariant& unitType)
{
    // The last argument is the label for a word that is not in the list.
    return labelFor(unitType,
        {{"weight", "Weight"}, {"volume", "Volume"}, {"count", "Count"}, {"package", "Package"}, {"fuel", "Fuel"}},
        "Other");
}

QString kobuInventoryCategoryLabel(const QVariant& category)
{
    // The item's fallback category "other" is not listed, so it gets its label from the last
    // argument, like an unknown word does.
    return labelFor(category,
        {
            {"ingredients", "Ingredients"},
            {"dry_ration", "Dry Ration"},
            {"meat_fish", "Meat / Fish"},
            {"vegetables", "Vegetables"},
            {"beverages", "Beverages"},
            {"packaging", "Packaging"},
            {"fuel_utility", "Fuel / Utility"},
            {"cleaning_supplies", "Cleaning Supplies"},
        },
        "Other");
}

} // namespace kobu
