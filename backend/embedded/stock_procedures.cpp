/*
 * Holds the stored procedures for stock reports, deleting and reconnecting items, and switching
 * off a device's alerts, and registers them by name with the backend. Each one checks its
 * parameters, then the caller's rights, then the state of the data, and throws a refusal when
 * something does not fit. Deleting and reconnecting share managedItem for the rights and rely on
 * the stock effects to write the matching ledger entries. Both depend on the order of their steps,
 * because those effects skip an item that is marked deleted.
 */
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/stock_effects.h"
#include "backend/embedded/store.h"
#include "backend/embedded/store_figures.h"

#include <cmath>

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
    // With no match this is an empty row, which is why items.isEmpty() is part of the test below.
    const Row item = items.value(0);
    const QString restaurantId = item.value(QStringLiteral("restaurant_id")).toString();
    // A missing item, a deleted one and one of a restaurant the caller does not belong to get the
    // same answer. Membership is enough here; managing items asks for more.
    if (items.isEmpty() || item.value(QStringLiteral("is_deleted")).toBool() || !callerHolds(transaction.caller(), restaurantId, role::member))
        throw refusal(QStringLiteral("Stock item not found."));
    if (note.isEmpty())
        throw refusal(QStringLiteral("Add a note for the report."));
    // A report is closed by a later movement with a positive delta, where later means a higher
    // rowid. After a report, a purchase of +5 closes it, while a deduction of -1 or a count that
    // lowers the stock leaves it open.
    StoreStatement open = transaction.sql(
        QStringLiteral("SELECT 1 FROM inventory_movements r WHERE r.inventory_item_id = ? AND r.movement_type = 'low_stock_report' "
                       "AND NOT EXISTS (SELECT 1 FROM inventory_movements m WHERE m.inventory_item_id = r.inventory_item_id "
                       "AND m.rowid > r.rowid AND m.quantity_delta_base > 0)"),
        {itemId});
    // A repeated report ends quietly: the caller gets the same empty result and the new note is
    // not stored.
    if (open.next())
        return {};
    // The same figure is stored as the quantity before and after, with a delta of 0, so the report
    // changes no stock and never counts as stock added. The snapshot columns are filled in here
    // because applyEnteredMovement does not accept this type.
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

// The item of a procedure call, held to the caller's rights over its
// restaurant: an item of another restaurant reads as missing.
Row managedItem(StoreTransaction& transaction, const QString& itemId)
{
    // Reads is_deleted but does not judge it, since deleting needs an item that is still there and
    // reconnecting needs one that is not. The row is a copy from before any change, which the
    // reconnection relies on.
    const Rows items = selectRows(transaction, QStringLiteral("inventory_items"),
                                  QStringLiteral("id, restaurant_id, name, current_quantity, is_deleted"), {{QStringLiteral("id"), itemId}});
    const Row item = items.value(0);
    const QString restaurantId = item.value(QStringLiteral("restaurant_id")).toString();
    // Membership is tested before the role, so only members of the restaurant are told that a role
    // is missing; others see the item as not found.
    if (items.isEmpty() || !callerHolds(transaction.caller(), restaurantId, role::member))
        throw refusal(QStringLiteral("Stock item not found."));
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only Admin and Manager can manage inventory items."));
    return item;
}

// Takes the item off the active list with the reason in its notes, and its
// recipe lines with it; its ledger stays. The stock it still holds is
// counted to 0 first, so its value leaves the books through the ledger
// (and a reconnection's opening entry starts from 0).
QVariant deleteInventoryItem(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_delete_inventory_item"), params, {QStringLiteral("p_inventory_item_id")},
                    {QStringLiteral("p_reason")});
    const QString itemId = params.value(QStringLiteral("p_inventory_item_id")).toString().trimmed();
    const Row item = managedItem(transaction, itemId);
    // Stops a second deletion from replacing the notes and the time of the first.
    if (item.value(QStringLiteral("is_deleted")).toBool())
        throw refusal(QStringLiteral("This ingredient was already deleted."));
    const QString reason = params.value(QStringLiteral("p_reason")).toString().trimmed();
    const QString name = item.value(QStringLiteral("name")).toString();
    // Must run before the update below: the write-off loads the item only while is_deleted is 0,
    // and afterwards it would return without an entry and leave the stock on the item.
    writeOffItemStock(transaction, itemId, item.value(QStringLiteral("restaurant_id")).toString(),
                      reason.isEmpty() ? QStringLiteral("Deleted ingredient %1.").arg(name)
                                       : QStringLiteral("Deleted ingredient %1. Reason: %2").arg(name, reason));
    Row patch{{QStringLiteral("is_deleted"), true}, {QStringLiteral("is_active"), false}, {QStringLiteral("updated_at"), transaction.now()}};
    // Without a reason the item's existing notes stay as they are.
    if (!reason.isEmpty())
        patch.insert(QStringLiteral("notes"), reason);
    updateRows(transaction, QStringLiteral("inventory_items"), patch, {{QStringLiteral("id"), itemId}});
    // Only lines that are still active are touched. Reconnecting the item does not switch them on
    // again, so its recipes have to be set up or activated separately.
    updateRows(transaction, QStringLiteral("menu_inventory_recipes"), {{QStringLiteral("is_active"), false}},
               {{QStringLiteral("inventory_item_id"), itemId}, {QStringLiteral("is_active"), true}});
    return {};
}

QVariant optionalCost(const QVariant& value)
{
    // Null, 0, a negative figure and NaN all become null, meaning that no cost is known; the
    // negated comparison is what catches NaN.
    return value.isNull() || !(value.toDouble() > 0) ? QVariant() : QVariant(value.toDouble());
}

// Brings a deleted item back with its history; the stock it starts with is
// written as an opening entry so the ledger explains the jump.
QVariant reconnectInventoryItem(StoreTransaction& transaction, const QVariantMap& params)
{
    const QStringList required{QStringLiteral("p_inventory_item_id"), QStringLiteral("p_name"), QStringLiteral("p_category"),
                               QStringLiteral("p_unit_type"), QStringLiteral("p_base_unit"), QStringLiteral("p_current_quantity"),
                               QStringLiteral("p_low_stock_quantity"), QStringLiteral("p_currency_code"),
                               QStringLiteral("p_last_purchase_unit_cost"), QStringLiteral("p_average_unit_cost"),
                               QStringLiteral("p_supplier_name"), QStringLiteral("p_notes")};
    checkParameters(QStringLiteral("kobu_reconnect_deleted_inventory_item"), params, required,
                    {QStringLiteral("p_hsn_code"), QStringLiteral("p_gst_percent")});
    const QString itemId = params.value(QStringLiteral("p_inventory_item_id")).toString().trimmed();
    const Row item = managedItem(transaction, itemId);
    // The opposite of the test in deleteInventoryItem: an active item would otherwise have its
    // stock overwritten outright.
    if (!item.value(QStringLiteral("is_deleted")).toBool())
        throw refusal(QStringLiteral("This ingredient is not deleted."));
    const QString name = params.value(QStringLiteral("p_name")).toString().trimmed();
    if (name.isEmpty())
        throw refusal(QStringLiteral("Enter an ingredient name."));
    // A null or unreadable quantity reads as 0, so the item then comes back empty instead of being
    // refused.
    const double quantity = params.value(QStringLiteral("p_current_quantity")).toDouble();
    if (!std::isfinite(quantity) || quantity < 0)
        throw refusal(QStringLiteral("Enter an opening quantity of 0 or more."));
    const QString unit = params.value(QStringLiteral("p_base_unit")).toString().trimmed();
    // Replaces the item's details with the ones sent and sets the stock outright, without
    // moveStock. Clearing is_deleted in the same patch lets recordOpeningStock find the item
    // afterwards. A negative low-stock limit is raised to 0.
    Row patch{{QStringLiteral("name"), name},
              {QStringLiteral("category"), params.value(QStringLiteral("p_category")).toString().trimmed()},
              {QStringLiteral("unit_type"), params.value(QStringLiteral("p_unit_type")).toString().trimmed()},
              {QStringLiteral("base_unit"), unit},
              {QStringLiteral("current_quantity"), quantity},
              {QStringLiteral("low_stock_quantity"), std::max(0.0, params.value(QStringLiteral("p_low_stock_quantity")).toDouble())},
              {QStringLiteral("currency_code"), params.value(QStringLiteral("p_currency_code")).toString().trimmed()},
              {QStringLiteral("last_purchase_unit_cost"), optionalCost(params.value(QStringLiteral("p_last_purchase_unit_cost")))},
              {QStringLiteral("average_unit_cost"), optionalCost(params.value(QStringLiteral("p_average_unit_cost")))},
              {QStringLiteral("supplier_name"), params.value(QStringLiteral("p_supplier_name"))},
              {QStringLiteral("notes"), params.value(QStringLiteral("p_notes"))},
              {QStringLiteral("is_deleted"), false},
              {QStringLiteral("is_active"), true},
              {QStringLiteral("updated_at"), transaction.now()}};
    // These two are optional: left out, the item keeps its old value; sent as null, they replace
    // it.
    if (params.contains(QStringLiteral("p_hsn_code")))
        patch.insert(QStringLiteral("hsn_code"), params.value(QStringLiteral("p_hsn_code")));
    if (params.contains(QStringLiteral("p_gst_percent")))
        patch.insert(QStringLiteral("gst_percent"), params.value(QStringLiteral("p_gst_percent")));
    // Comes after the optional fields are added, so that they are part of the patch being checked,
    // and before anything is written.
    checkEnteredFigures(QStringLiteral("inventory_items"), patch);
    updateRows(transaction, QStringLiteral("inventory_items"), patch, {{QStringLiteral("id"), itemId}});
    // Has to follow the update, since it takes the new stock from the stored item. The previous
    // quantity comes from the row read before the update: an item deleted at 0 and brought back
    // with 12 gets an opening entry from 0 to 12.
    recordOpeningStock(transaction, itemId, item.value(QStringLiteral("current_quantity")).toDouble(),
                       params.value(QStringLiteral("p_notes")).toString().trimmed());
    return {};
}

QVariant deactivatePushToken(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_deactivate_restaurant_push_token"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_fcm_token")});
    // Taken from the caller and not from the parameters, so nobody can name another user.
    const QString userId = transaction.caller().actor.userId;
    if (userId.isEmpty())
        throw refusal(QStringLiteral("Only a signed-in user can turn off their own device's alerts."));
    // All three columns must match, so the token is switched off for this user in this restaurant
    // only. No role is asked for, because the user_id filter already limits the change to the
    // caller's own rows. The row is kept and only marked inactive.
    updateRows(transaction, QStringLiteral("restaurant_push_tokens"), {{QStringLiteral("is_active"), false}},
               {{QStringLiteral("restaurant_id"), params.value(QStringLiteral("p_restaurant_id")).toString().trimmed()},
                {QStringLiteral("user_id"), userId},
                {QStringLiteral("fcm_token"), params.value(QStringLiteral("p_fcm_token")).toString()}});
    return {};
}

} // namespace

void registerStockProcedures(EmbeddedBackend& backend)
{
    // The names here are the ones callers use, and each is written again in its function's
    // checkParameters call; a rename has to change both.
    backend.registerProcedure(QStringLiteral("kobu_report_inventory_low_stock"), reportLowStock);
    backend.registerProcedure(QStringLiteral("kobu_deactivate_restaurant_push_token"), deactivatePushToken);
    backend.registerProcedure(QStringLiteral("kobu_delete_inventory_item"), deleteInventoryItem);
    backend.registerProcedure(QStringLiteral("kobu_reconnect_deleted_inventory_item"), reconnectInventoryItem);
}

} // namespace kobu
