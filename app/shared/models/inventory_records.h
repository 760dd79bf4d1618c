#pragma once

#include "backend/client/types.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kobu {

struct RowTable;

// One stock-room item (`inventory_items` row).
struct InventoryItemSummary {
    QString id;
    QString restaurant_id;
    QString name = QStringLiteral("Stock Item");
    QString category = QStringLiteral("other");
    QString unit_type = QStringLiteral("count");
    QString base_unit = QStringLiteral("pcs");
    double current_quantity = 0;
    double low_stock_quantity = 0;
    QString hsn_code;
    double gst_percent = 5;
    QString currency_code = QStringLiteral("INR");
    double last_purchase_unit_cost = 0;
    double average_unit_cost = 0;
    QString supplier_name;
    QString notes;
    bool is_active = true;
    std::optional<QDateTime> updated_at;

    static InventoryItemSummary fromRow(const Row& row);

    QString displayQuantity() const;
    QString lowStockLabel() const;
    QString unitTypeLabel() const;
    QString categoryLabel() const;
    // The stock held at its unit cost, to the paisa.
    double estimatedValue() const;

    bool operator==(const InventoryItemSummary&) const = default;
};

// One entry of the append-only stock ledger (`inventory_movements` row).
// Numbers are never negative; movement_type carries the direction.
struct InventoryMovementSummary {
    QString id;
    QString inventory_item_id;
    QString inventory_item_name_snapshot;
    QString inventory_item_category_snapshot;
    QString inventory_item_unit_snapshot;
    QString hsn_code_snapshot;
    double gst_percent_snapshot = 5;
    QString source_type = QStringLiteral("manual");
    QString movement_type;
    double entered_quantity = 0;
    QString entered_unit;
    double previous_quantity = 0;
    double new_quantity = 0;
    double unit_cost = 0;
    double total_cost = 0;
    QString reason;
    QString supplier_name;
    QString order_id;
    QString order_item_id;
    QString menu_item_id;
    QString menu_variant_id;
    QString corrects_movement_id;
    std::optional<QDateTime> created_at;

    static InventoryMovementSummary fromRow(const Row& row);
    // Each row of a read as a table, as fromRow reads it.
    static QList<InventoryMovementSummary> fromTable(const RowTable& table);

    bool operator==(const InventoryMovementSummary&) const = default;
};

// An image file the user picked for upload.
struct KobuPickedImageBytes {
    QByteArray bytes;
    QString name;
};

QString kobuInventoryUnitTypeLabel(const QVariant& unitType);
QString kobuInventoryCategoryLabel(const QVariant& category);

} // namespace kobu
