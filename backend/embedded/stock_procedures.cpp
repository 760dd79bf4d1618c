#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

namespace kobu {

namespace {

// Records a low-stock report as a movement, unless one is still open: a
// report with no stock added after it.
QVariant reportLowStock(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_report_inventory_low_stock"), params,
                    {QStringLiteral("p_inventory_item_id"), QStringLiteral("p_note")});
    const QString itemId = params.value(QStringLiteral("p_inventory_item_id")).toString().trimmed();
    const QString note = params.value(QStringLiteral("p_note")).toString().trimmed();
    const Rows items = selectRows(transaction, QStringLiteral("inventory_items"),
                                  QStringLiteral("id, restaurant_id, name, category, base_unit, current_quantity, hsn_code, gst_percent, is_deleted"),
                                  {{QStringLiteral("id"), itemId}});
    const Row item = items.value(0);
    const QString restaurantId = item.value(QStringLiteral("restaurant_id")).toString();
    if (items.isEmpty() || item.value(QStringLiteral("is_deleted")).toBool() || !callerHolds(transaction.caller(), restaurantId, role::member))
        throw refusal(QStringLiteral("Stock item not found."));
    if (note.isEmpty())
        throw refusal(QStringLiteral("Add a note for the report."));
    StoreStatement open = transaction.sql(
        QStringLiteral("SELECT 1 FROM inventory_movements r WHERE r.inventory_item_id = ? AND r.movement_type = 'low_stock_report' "
                       "AND NOT EXISTS (SELECT 1 FROM inventory_movements m WHERE m.inventory_item_id = r.inventory_item_id "
                       "AND m.rowid > r.rowid AND m.quantity_delta_base > 0)"),
        {itemId});
    if (open.next())
        return {};
    const QVariant quantity = item.value(QStringLiteral("current_quantity"));
    const QString unit = item.value(QStringLiteral("base_unit")).toString();
    insertRow(transaction, QStringLiteral("inventory_movements"),
              {{QStringLiteral("restaurant_id"), restaurantId},
               {QStringLiteral("inventory_item_id"), itemId},
               {QStringLiteral("source_type"), QStringLiteral("manual")},
               {QStringLiteral("movement_type"), QStringLiteral("low_stock_report")},
               {QStringLiteral("entered_quantity"), 0.0},
               {QStringLiteral("entered_unit"), unit},
               {QStringLiteral("previous_quantity"), quantity},
               {QStringLiteral("new_quantity"), quantity},
               {QStringLiteral("quantity_delta_base"), 0.0},
               {QStringLiteral("base_quantity_abs"), 0.0},
               {QStringLiteral("base_unit"), unit},
               {QStringLiteral("reason"), note},
               {QStringLiteral("inventory_item_name_snapshot"), item.value(QStringLiteral("name"))},
               {QStringLiteral("inventory_item_category_snapshot"), item.value(QStringLiteral("category"))},
               {QStringLiteral("inventory_item_unit_snapshot"), unit},
               {QStringLiteral("hsn_code_snapshot"), item.value(QStringLiteral("hsn_code"))},
               {QStringLiteral("gst_percent_snapshot"), item.value(QStringLiteral("gst_percent"))}});
    return {};
}

QVariant deactivatePushToken(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_deactivate_restaurant_push_token"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_fcm_token")});
    const QString userId = transaction.caller().actor.userId;
    if (userId.isEmpty())
        throw refusal(QStringLiteral("Only a signed-in user can turn off their own device's alerts."));
    updateRows(transaction, QStringLiteral("restaurant_push_tokens"), {{QStringLiteral("is_active"), false}},
               {{QStringLiteral("restaurant_id"), params.value(QStringLiteral("p_restaurant_id")).toString().trimmed()},
                {QStringLiteral("user_id"), userId},
                {QStringLiteral("fcm_token"), params.value(QStringLiteral("p_fcm_token")).toString()}});
    return {};
}

} // namespace

void registerStockProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("kobu_report_inventory_low_stock"), reportLowStock);
    backend.registerProcedure(QStringLiteral("kobu_deactivate_restaurant_push_token"), deactivatePushToken);
}

} // namespace kobu
