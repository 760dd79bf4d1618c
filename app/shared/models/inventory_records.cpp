#include "app/shared/models/inventory_records.h"

#include "app/shared/models/record_labels.h"
#include "app/shared/utils/row_values.h"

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
    return current_quantity * (average_unit_cost > 0 ? average_unit_cost : last_purchase_unit_cost);
}

InventoryMovementSummary InventoryMovementSummary::fromRow(const Row& row)
{
    InventoryMovementSummary movement;
    movement.id = text(row, "id");
    movement.inventory_item_id = text(row, "inventory_item_id");
    movement.inventory_item_name_snapshot = text(row, "inventory_item_name_snapshot");
    movement.inventory_item_category_snapshot = text(row, "inventory_item_category_snapshot");
    movement.inventory_item_unit_snapshot = text(row, "inventory_item_unit_snapshot");
    movement.hsn_code_snapshot = kobuCleanHsnCode(column(row, "hsn_code_snapshot"));
    movement.gst_percent_snapshot = kobuCleanGstPercent(column(row, "gst_percent_snapshot"));
    movement.source_type = stringValue(column(row, "source_type"), QStringLiteral("manual"));
    movement.movement_type = text(row, "movement_type");
    movement.entered_quantity = number(row, "entered_quantity");
    movement.entered_unit = text(row, "entered_unit");
    movement.previous_quantity = number(row, "previous_quantity");
    movement.new_quantity = number(row, "new_quantity");
    movement.unit_cost = number(row, "unit_cost");
    movement.total_cost = number(row, "total_cost");
    movement.reason = text(row, "reason");
    movement.supplier_name = text(row, "supplier_name");
    movement.order_id = text(row, "order_id");
    movement.order_item_id = text(row, "order_item_id");
    movement.menu_item_id = text(row, "menu_item_id");
    movement.menu_variant_id = text(row, "menu_variant_id");
    movement.corrects_movement_id = text(row, "corrects_movement_id");
    movement.created_at = localDateTimeValue(column(row, "created_at"));
    return movement;
}

QString kobuInventoryUnitTypeLabel(const QVariant& unitType)
{
    return labelFor(unitType,
        {{"weight", "Weight"}, {"volume", "Volume"}, {"count", "Count"}, {"package", "Package"}, {"fuel", "Fuel"}},
        "Other");
}

QString kobuInventoryCategoryLabel(const QVariant& category)
{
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
