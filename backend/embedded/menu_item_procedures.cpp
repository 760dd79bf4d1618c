/*
 * Stores menu items with their variants and the recipe lines that say which stock they use.
 * createMenuItem checks the caller's role and the sent columns, inserts the item and then each
 * variant, and passes the lines to replaceRecipes; replaceMenuInventoryRecipes does the last step
 * for an item or variant that already exists. replaceRecipes has recipeRow check and convert the
 * lines, retires the old active ones and inserts the new. A refusal can be thrown after rows have
 * been inserted, so all or nothing depends on the surrounding transaction being rolled back.
 */
#include "backend/client/stock_units.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/menu_store_support.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/stock_effects.h"
#include "backend/embedded/store.h"
#include "backend/embedded/store_figures.h"

#include <QSet>

#include <cmath>

namespace kobu {

namespace {

// What a recipe line's usage_type may be; recipeRow turns an empty one into ingredient.
const QStringList usageTypes{QStringLiteral("ingredient"), QStringLiteral("packaging"), QStringLiteral("fuel_estimate"),
                             QStringLiteral("other")};
// What a recipe line's applies_to may be; recipeRow turns an empty one into all.
const QStringList channels{QStringLiteral("all"), QStringLiteral("dine_in"), QStringLiteral("pickup"),
                           QStringLiteral("delivery")};

// A missing parameter and one of only spaces both give an empty string, so callers need just one
// test.
QString textOf(const QVariantMap& params, const QString& name)
{
    return params.value(name).toString().trimmed();
}

// Guards replaceMenuInventoryRecipes; createMenuItem makes the same role test with a text of its
// own.
void requireVelorEditor(StoreTransaction& transaction, const QString& restaurantId)
{
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only Admin and Manager can configure Velor recipes."));
}

} // namespace

namespace menu_store {

// A missing or null parameter counts as an empty list, so callers need no test for optional lists.
QVariantList listParameter(const QVariantMap& params, const QString& name)
{
    const QVariant value = params.value(name);
    if (value.isNull())
        return {};
    // The type must match exactly: a string list or a single value is refused, not converted.
    if (value.typeId() != QMetaType::QVariantList)
        throw refusal(QStringLiteral("%1 must be a list.").arg(name));
    return value.toList();
}

// Only the columns a new item or variant may set; ids, restaurant and
// deletion markers are the store's.
Row pickColumns(const QVariant& source, const QSet<QString>& allowed, const QString& what)
{
    if (source.typeId() != QMetaType::QVariantMap)
        throw refusal(QStringLiteral("%1 must be a map.").arg(what));
    const QVariantMap map = source.toMap();
    Row row;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // An unknown key stops the call instead of being dropped, so an item sent with an id is
        // refused with "The item cannot set id."
        if (!allowed.contains(it.key()))
            throw refusal(QStringLiteral("%1 cannot set %2.").arg(what, it.key()));
        row.insert(it.key(), it.value());
    }
    return row;
}

} // namespace menu_store

namespace {

using menu_store::listParameter;
using menu_store::pickColumns;

// One recipe line checked against the restaurant's stock items, with its
// quantity in the stock item's base unit.
Row recipeRow(StoreTransaction& transaction, const QString& restaurantId, const QString& itemId, const QString& variantId,
              const QVariant& entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        throw refusal(QStringLiteral("Each recipe line must be a map."));
    const QVariantMap line = entry.toMap();
    const QString stockId = line.value(QStringLiteral("inventory_item_id")).toString().trimmed();
    const QString unit = line.value(QStringLiteral("unit")).toString().trimmed();
    bool numeric = false;
    const double quantity = line.value(QStringLiteral("quantity")).toDouble(&numeric);
    if (stockId.isEmpty() || unit.isEmpty() || !numeric || !std::isfinite(quantity) || quantity <= 0)
        throw refusal(QStringLiteral("Each recipe line needs a stock item, a quantity above 0 and a unit."));
    QString usage = line.value(QStringLiteral("usage_type")).toString().trimmed();
    QString appliesTo = line.value(QStringLiteral("applies_to")).toString().trimmed();
    if (usage.isEmpty())
        usage = QStringLiteral("ingredient");
    if (appliesTo.isEmpty())
        appliesTo = QStringLiteral("all");
    // The defaults are already filled in, so only a value that was really sent can fail here.
    if (!usageTypes.contains(usage))
        throw refusal(QStringLiteral("Unknown usage type %1.").arg(usage));
    if (!channels.contains(appliesTo))
        throw refusal(QStringLiteral("Unknown order channel %1.").arg(appliesTo));

    // The restaurant is part of the lookup, so a line cannot draw on another restaurant's stock. A
    // deleted stock item is not found either.
    StoreStatement stock = transaction.sql(
        QStringLiteral("SELECT name, base_unit FROM inventory_items WHERE id = ? AND restaurant_id = ? AND is_deleted = 0"),
        {stockId, restaurantId});
    if (!stock.next())
        throw refusal(QStringLiteral("Stock item not found."));
    const QString stockName = stock.value(0).toString();
    const QString baseUnit = stock.value(1).toString();
    // No value means that the unit does not convert to the stock item's own. The row below keeps
    // the quantity as entered beside the converted one.
    const std::optional<double> baseQuantity = convertStockUnit(quantity, unit, baseUnit);
    if (!baseQuantity)
        throw refusal(QStringLiteral("Unit %1 cannot be converted to %2 for %3.").arg(unit, baseUnit, stockName));

    const QString notes = line.value(QStringLiteral("notes")).toString().trimmed();
    // An empty variant id becomes null, which marks a line of the item itself. replaceRecipes
    // looks for those with IS NULL and would miss an empty string.
    return {{QStringLiteral("restaurant_id"), restaurantId},
            {QStringLiteral("menu_item_id"), itemId},
            {QStringLiteral("menu_variant_id"), variantId.isEmpty() ? QVariant() : QVariant(variantId)},
            {QStringLiteral("inventory_item_id"), stockId},
            {QStringLiteral("usage_type"), usage},
            {QStringLiteral("applies_to"), appliesTo},
            {QStringLiteral("quantity"), quantity},
            {QStringLiteral("unit"), unit},
            {QStringLiteral("base_quantity"), *baseQuantity},
            {QStringLiteral("base_unit"), baseUnit},
            {QStringLiteral("is_active"), true},
            {QStringLiteral("notes"), notes.isEmpty() ? QVariant() : QVariant(notes)}};
}

// Retires the active lines of exactly this target (the item's own lines when
// the variant is empty) and stores the new ones. Old lines stay, inactive, for
// the stock room's history.
void replaceRecipes(StoreTransaction& transaction, const QString& restaurantId, const QString& itemId, const QString& variantId,
                    const QVariantList& lines)
{
    // The new lines are checked before the table is touched, so a bad third line is refused while
    // the old recipe is still active.
    QList<Row> rows;
    rows.reserve(lines.size());
    for (const QVariant& line : lines)
        rows.append(recipeRow(transaction, restaurantId, itemId, variantId, line));
    // Through the store so that every retired line sends its change event.
    QStringList retired;
    // Runs before the new lines are inserted, or they would be retired with the old. In SQL "=
    // NULL" matches nothing, hence the separate statement for the item's own lines.
    StoreStatement active = variantId.isEmpty()
        ? transaction.sql(QStringLiteral("SELECT id FROM menu_inventory_recipes WHERE restaurant_id = ? AND menu_item_id = ? "
                                         "AND menu_variant_id IS NULL AND is_active = 1"),
                          {restaurantId, itemId})
        : transaction.sql(QStringLiteral("SELECT id FROM menu_inventory_recipes WHERE restaurant_id = ? AND menu_item_id = ? "
                                         "AND menu_variant_id = ? AND is_active = 1"),
                          {restaurantId, itemId, variantId});
    // The ids are collected first, so the table is not updated while it is still being read.
    while (active.next())
        retired.append(active.value(0).toString());
    for (const QString& id : std::as_const(retired))
        updateRows(transaction, QStringLiteral("menu_inventory_recipes"), {{QStringLiteral("is_active"), false}},
                   {{QStringLiteral("id"), id}});
    // With three active lines before and two sent, three are now inactive and two active. An empty
    // list leaves the target without an active line.
    for (const Row& row : std::as_const(rows))
        insertRow(transaction, QStringLiteral("menu_inventory_recipes"), row);
}

// Replaces the recipe of an existing item, or of one of its variants when p_menu_variant_id is
// given; the other targets of the same item keep their lines. An empty p_recipes clears the
// recipe.
QVariant replaceMenuInventoryRecipes(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_replace_menu_inventory_recipes"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_menu_item_id"), QStringLiteral("p_recipes")},
                    {QStringLiteral("p_menu_variant_id")});
    const QString restaurantId = textOf(params, QStringLiteral("p_restaurant_id"));
    const QString itemId = textOf(params, QStringLiteral("p_menu_item_id"));
    const QString variantId = textOf(params, QStringLiteral("p_menu_variant_id"));
    // Comes before the lookups, so a caller without the role does not learn which items exist.
    requireVelorEditor(transaction, restaurantId);
    // An item that is no longer active counts as not found, as does one of another restaurant.
    StoreStatement item = transaction.sql(
        QStringLiteral("SELECT 1 FROM menu_items WHERE id = ? AND restaurant_id = ? AND is_active = 1"), {itemId, restaurantId});
    if (itemId.isEmpty() || !item.next())
        throw refusal(QStringLiteral("Menu item not found."));
    if (!variantId.isEmpty()) {
        // The variant must belong to this very item, or the lines would join an item and a variant
        // that do not go together.
        StoreStatement variant = transaction.sql(
            QStringLiteral("SELECT 1 FROM menu_variants WHERE id = ? AND menu_item_id = ? AND restaurant_id = ?"),
            {variantId, itemId, restaurantId});
        if (!variant.next())
            throw refusal(QStringLiteral("Menu variant not found."));
    }
    replaceRecipes(transaction, restaurantId, itemId, variantId, listParameter(params, QStringLiteral("p_recipes")));
    return {};
}

// A new item with its variants and their recipe lines, all or nothing. The
// variant ids come back in the order the variants were sent (their sort
// order), so the caller never pairs them by guessing.
QVariant createMenuItem(StoreTransaction& transaction, const QVariantMap& params)
{
    // restaurant_id is left out and set below from the checked parameter, so the item lands in the
    // restaurant for which the role was tested.
    static const QSet<QString> itemColumns{
        QStringLiteral("category_id"), QStringLiteral("name"),         QStringLiteral("description"),
        QStringLiteral("image_url"),   QStringLiteral("base_price"),   QStringLiteral("stock_enabled"),
        QStringLiteral("stock_count"), QStringLiteral("is_available"), QStringLiteral("vavu_type"),
        QStringLiteral("sac_code"),    QStringLiteral("gst_percent"),  QStringLiteral("is_active"),
        QStringLiteral("sort_order")};
    // recipes is not stored on the variant row. It is listed so that pickColumns lets it through,
    // and taken out again before the insert.
    static const QSet<QString> variantColumns{QStringLiteral("name"), QStringLiteral("price"), QStringLiteral("is_available"),
                                              QStringLiteral("vavu_type"), QStringLiteral("sort_order"),
                                              QStringLiteral("recipes")};
    checkParameters(QStringLiteral("kobu_create_menu_item"), params, {QStringLiteral("p_restaurant_id"), QStringLiteral("p_item")},
                    {QStringLiteral("p_variants"), QStringLiteral("p_recipes")});
    const QString restaurantId = textOf(params, QStringLiteral("p_restaurant_id"));
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only Owner/Admin or Manager can add menu items."));
    Row itemRow = pickColumns(params.value(QStringLiteral("p_item")), itemColumns, QStringLiteral("The item"));
    if (itemRow.value(QStringLiteral("name")).toString().trimmed().isEmpty())
        throw refusal(QStringLiteral("Enter the item name."));
    checkEnteredFigures(QStringLiteral("menu_items"), itemRow);
    itemRow.insert(QStringLiteral("restaurant_id"), restaurantId);
    // Both lists are read before the first insert, so a wrong type is refused before anything is
    // written. The item's own lines are used only when no variants were sent.
    const QVariantList variants = listParameter(params, QStringLiteral("p_variants"));
    const QVariantList itemRecipes = listParameter(params, QStringLiteral("p_recipes"));

    // The item goes first because its variants and recipe lines carry the id that the insert gives
    // back.
    const QString itemId = insertRow(transaction, QStringLiteral("menu_items"), itemRow).value(QStringLiteral("id")).toString();
    QVariantList variantIds;
    for (const QVariant& entry : variants) {
        Row variantRow = pickColumns(entry, variantColumns, QStringLiteral("A variant"));
        // take also removes the lines from the row, which is inserted as it stands further down. A
        // variant sent without recipes gives an empty list.
        const QVariantList lines = variantRow.take(QStringLiteral("recipes")).toList();
        if (variantRow.value(QStringLiteral("name")).toString().trimmed().isEmpty())
            throw refusal(QStringLiteral("Enter a name for every variant you want to save."));
        checkEnteredFigures(QStringLiteral("menu_variants"), variantRow);
        variantRow.insert(QStringLiteral("restaurant_id"), restaurantId);
        variantRow.insert(QStringLiteral("menu_item_id"), itemId);
        const QString variantId =
            insertRow(transaction, QStringLiteral("menu_variants"), variantRow).value(QStringLiteral("id")).toString();
        // One id for each variant, in the order sent: the second id belongs to the second entry of
        // p_variants.
        variantIds.append(variantId);
        // A variant just inserted has no older lines to retire, so this checks and stores the new
        // ones.
        replaceRecipes(transaction, restaurantId, itemId, variantId, lines);
    }
    // Parent lines would be deducted on top of the variants' own.
    if (variants.isEmpty())
        replaceRecipes(transaction, restaurantId, itemId, {}, itemRecipes);
    return QVariantMap{{QStringLiteral("item_id"), itemId}, {QStringLiteral("variant_ids"), variantIds}};
}

} // namespace

// Each name also stands in its function's checkParameters call, so the two have to be changed
// together.
void registerMenuItemProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("kobu_replace_menu_inventory_recipes"), replaceMenuInventoryRecipes);
    backend.registerProcedure(QStringLiteral("kobu_create_menu_item"), createMenuItem);
}

} // namespace kobu
