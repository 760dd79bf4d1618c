/*
 * Answers the menu calls of the embedded backend: listing items, switching one on or off, deleting
 * items and categories, naming the in-house category and importing a whole menu. Each procedure
 * takes the open transaction and a parameter map, checks the parameter names first, tests the
 * caller's role before it reads or writes the store, and turns a call down by throwing a refusal.
 * The procedures share one idea of the in-house category, found by its mark or its default name,
 * where items without stock tracking belong. Items that orders name keep their row and are only
 * marked as deleted; the clearing code sorts items into lists first and writes afterwards, so the
 * order of those steps matters.
 */
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/menu_store_support.h"
#include "backend/embedded/packed_answer.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "backend/embedded/store_figures.h"

#include <QHash>
#include <QSet>

namespace kobu {

namespace {

// Below zero, so a category given this value meets inHouseCondition, and it sorts ahead of the
// positive numbers that importMenuCsv hands to new categories.
constexpr qint64 inHouseSortOrder = -999999;
// Compared case-sensitively, and in most places against a normalizedName, so it must itself stay
// free of double, leading or trailing blanks.
const QString defaultInHouseName = QStringLiteral("In house facilities");
// A category counts as the in-house one by either mark; the Menu tab writes
// only the negative sort order.
const QString inHouseCondition = QStringLiteral("(c.sort_order < 0 OR c.is_in_house = 1)");

// A missing parameter gives an empty string, not an error, so callers that need an id have to deal
// with the empty case themselves.
QString textParameter(const QVariantMap& params, const QString& name)
{
    return params.value(name).toString().trimmed();
}

// Trimmed with runs of white space as one blank, as the Menu tab names them.
QString normalizedName(const QString& name)
{
    // For example, "  In   house facilities " becomes "In house facilities". Case is kept, so
    // "Drinks" and "drinks" remain two different names.
    return name.simplified();
}

// Throws unless the caller is an admin or manager of this very restaurant. The bulk helpers below
// test no role, so a procedure must call this before it uses them.
void requireMenuEditor(StoreTransaction& transaction, const QString& restaurantId, const QString& refusalText)
{
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw refusal(refusalText);
}

// Deletes rows of the restaurant whose column is one of the values; the
// store records one change event per row.
void deleteWhereIn(StoreTransaction& transaction, const QString& table, const QString& restaurantId, const QString& column,
                   const QVariantList& values)
{
    // With nothing to match there is nothing to do; returning here lets callers pass lists
    // unchecked and keeps an In filter without values from reaching the store.
    if (values.isEmpty())
        return;
    QueryRequest request;
    request.kind = QueryRequest::Kind::Delete;
    request.table = table;
    request.filters = {queryFilter(QueryFilter::Op::Eq, QStringLiteral("restaurant_id"), restaurantId),
                       queryFilter(QueryFilter::Op::In, column, values)};
    transaction.runAsService(request);
}

// The counterpart of deleteWhereIn: sets the patch on the rows of this restaurant whose column is
// one of the values. The restaurant filter stays even when the values are ids, so an id of another
// restaurant matches nothing.
void updateWhereIn(StoreTransaction& transaction, const QString& table, const Row& patch, const QString& restaurantId,
                   const QString& column, const QVariantList& values)
{
    if (values.isEmpty())
        return;
    QueryRequest request;
    request.kind = QueryRequest::Kind::Update;
    request.table = table;
    request.patch = patch;
    request.filters = {queryFilter(QueryFilter::Op::Eq, QStringLiteral("restaurant_id"), restaurantId),
                       queryFilter(QueryFilter::Op::In, column, values)};
    transaction.runAsService(request);
}

// Items that orders name (kept) stay as deleted items with their recipe
// lines stopped, so their history stays readable; the others go with their
// variants and recipe lines.
void removeMenuItems(StoreTransaction& transaction, const QString& restaurantId, const QVariantList& kept,
                     const QVariantList& removed, Row retiredPatch = {})
{
    // The caller's patch is extended, not replaced: deleteMenuCategory uses it to clear
    // category_id as well, while clearRegularMenu passes none and so leaves each kept item in its
    // category.
    retiredPatch.insert(QStringLiteral("is_active"), false);
    retiredPatch.insert(QStringLiteral("is_available"), false);
    retiredPatch.insert(QStringLiteral("deleted_at"), transaction.now());
    updateWhereIn(transaction, QStringLiteral("menu_items"), retiredPatch, restaurantId, QStringLiteral("id"), kept);
    updateWhereIn(transaction, QStringLiteral("menu_inventory_recipes"), {{QStringLiteral("is_active"), false}}, restaurantId,
                  QStringLiteral("menu_item_id"), kept);
    // Rows that point at an item go before the item itself, so no recipe line or variant is left
    // naming an id that is gone.
    deleteWhereIn(transaction, QStringLiteral("menu_inventory_recipes"), restaurantId, QStringLiteral("menu_item_id"), removed);
    deleteWhereIn(transaction, QStringLiteral("menu_variants"), restaurantId, QStringLiteral("menu_item_id"), removed);
    deleteWhereIn(transaction, QStringLiteral("menu_items"), restaurantId, QStringLiteral("id"), removed);
}

// Reads the first column of each row into a list, in query order. The result is complete before
// the caller starts writing, so later changes to the same table cannot disturb the reading.
QVariantList columnValues(StoreTransaction& transaction, const QString& text, const QVariantList& binds)
{
    QVariantList values;
    StoreStatement statement = transaction.sql(text, binds);
    while (statement.next())
        values.append(statement.value(0));
    return values;
}

// The active item of this restaurant, or a refusal.
Row activeMenuItem(StoreTransaction& transaction, const QString& itemId, const QString& restaurantId)
{
    // inHouseCondition refers to the alias c, so each query that splices it in has to name
    // menu_categories that way. The left join keeps items without a category in the result; they
    // count as not in-house.
    StoreStatement item = transaction.sql(
        QStringLiteral("SELECT m.name, m.stock_enabled, m.stock_count, m.is_available, "
                       "CASE WHEN c.id IS NOT NULL AND %1 THEN 1 ELSE 0 END "
                       "FROM menu_items m LEFT JOIN menu_categories c ON c.id = m.category_id "
                       "WHERE m.id = ? AND m.restaurant_id = ? AND m.is_active = 1")
            .arg(inHouseCondition),
        {itemId, restaurantId});
    // An empty id and an id of another restaurant get the same answer as an unknown one. An item
    // already soft-deleted is also not found, because the query asks for is_active = 1.
    if (itemId.isEmpty() || !item.next())
        throw refusal(QStringLiteral("Menu item not found."));
    // "tracked" is narrower than stock_enabled: an item in the in-house category is untracked
    // whatever its own flag says. With stock_enabled 1 and a category sort order of -999999 it
    // comes out false, so a stock_count of 0 does not hold the item back.
    return {{QStringLiteral("name"), item.value(0)},
            {QStringLiteral("tracked"), item.value(1).toLongLong() == 1 && item.value(4).toLongLong() == 0},
            {QStringLiteral("stock_count"), item.value(2).toLongLong()}};
}

// Every item of the restaurant in the procedure's order: by sort order, then
// by age. Soft-deleted items are left out.
QVariant getMenuItemsSafe(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("get_menu_items_safe"), params, {QStringLiteral("p_restaurant_id")});
    const QString restaurantId = textParameter(params, QStringLiteral("p_restaurant_id"));
    // Reading the menu takes only membership of the restaurant, unlike the procedures below, which
    // ask for particular roles.
    if (!callerHolds(transaction.caller(), restaurantId, role::member))
        throw notMemberRefusal();
    QueryRequest request;
    request.table = QStringLiteral("menu_items");
    request.columns = QStringLiteral("id, category_id, name, description, base_price, is_available, stock_enabled, "
                                     "stock_count, image_url, vavu_type, sac_code, gst_percent");
    request.filters = {queryFilter(QueryFilter::Op::Eq, QStringLiteral("restaurant_id"), restaurantId),
                       queryFilter(QueryFilter::Op::Eq, QStringLiteral("is_active"), true)};
    request.orders = {{QStringLiteral("sort_order"), true, {}}, {QStringLiteral("created_at"), true, {}}};
    // Packed here, unpacked on the caller's thread: a menu is thousands of rows.
    PackedRows rows;
    // The request runs as the service, so the membership test above and the restaurant filter are
    // what limit the answer to the caller's own menu.
    transaction.runPackedAsService(request, rows);
    return packedAnswer(std::move(rows));
}

QVariant setMenuItemAvailability(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("set_menu_item_availability"), params,
                    {QStringLiteral("target_item_id"), QStringLiteral("target_restaurant_id"), QStringLiteral("next_available")});
    const QString itemId = textParameter(params, QStringLiteral("target_item_id"));
    const QString restaurantId = textParameter(params, QStringLiteral("target_restaurant_id"));
    const QVariant next = params.value(QStringLiteral("next_available"));
    // The type is tested, not the truth of the value: toBool would turn a missing value into false
    // and switch the item off. The text "true" or the number 1 is refused too.
    if (next.typeId() != QMetaType::Bool)
        throw refusal(QStringLiteral("next_available must be true or false."));
    // Cooks may switch items on and off here, though requireMenuEditor keeps them from deleting or
    // importing.
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager | role::cook))
        throw refusal(QStringLiteral("Your role cannot switch menu items on or off."));
    // Also the existence check: it throws before anything is written if the item is unknown,
    // deleted or belongs to another restaurant.
    const Row item = activeMenuItem(transaction, itemId, restaurantId);
    // The same rule as the Menu tab: a tracked item sells only with stock.
    if (next.toBool() && item.value(QStringLiteral("tracked")).toBool() && item.value(QStringLiteral("stock_count")).toLongLong() <= 0)
        throw refusal(QStringLiteral("This item has zero stock. Restock before making it available."));
    updateRows(transaction, QStringLiteral("menu_items"), {{QStringLiteral("is_available"), next.toBool()}},
               {{QStringLiteral("id"), itemId}, {QStringLiteral("restaurant_id"), restaurantId}});
    return {};
}

QVariant softDeleteMenuItem(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("soft_delete_menu_item"), params,
                    {QStringLiteral("target_item_id"), QStringLiteral("target_restaurant_id")});
    const QString itemId = textParameter(params, QStringLiteral("target_item_id"));
    const QString restaurantId = textParameter(params, QStringLiteral("target_restaurant_id"));
    requireMenuEditor(transaction, restaurantId, QStringLiteral("Only Owner/Admin or Manager can delete menu items."));
    // Called for its refusal alone. Deleting the same item a second time stops here, so the first
    // deleted_at is not overwritten.
    activeMenuItem(transaction, itemId, restaurantId);
    // The row stays for the orders and reports that name it.
    updateRows(transaction, QStringLiteral("menu_items"),
               {{QStringLiteral("is_active"), false}, {QStringLiteral("is_available"), false},
                {QStringLiteral("deleted_at"), transaction.now()}},
               {{QStringLiteral("id"), itemId}, {QStringLiteral("restaurant_id"), restaurantId}});
    // Only lines still active are matched, so recipe lines stopped earlier are not written again.
    updateRows(transaction, QStringLiteral("menu_inventory_recipes"), {{QStringLiteral("is_active"), false}},
               {{QStringLiteral("menu_item_id"), itemId}, {QStringLiteral("restaurant_id"), restaurantId},
                {QStringLiteral("is_active"), true}});
    return {};
}

// The restaurant's in-house category: the first active one marked so, else a
// new one.
QString inHouseCategoryId(StoreTransaction& transaction, const QString& restaurantId)
{
    const QVariantList found = columnValues(
        transaction,
        QStringLiteral("SELECT c.id FROM menu_categories c WHERE c.restaurant_id = ? AND c.is_active = 1 AND %1 "
                       "ORDER BY c.sort_order, c.rowid LIMIT 1")
            .arg(inHouseCondition),
        {restaurantId});
    if (!found.isEmpty())
        return found.first().toString();
    // Here the name is matched exactly in SQL, without normalizing. A match is given the in-house
    // sort order, so the first query finds it on the next call.
    const QVariantList named = columnValues(
        transaction,
        QStringLiteral("SELECT id FROM menu_categories WHERE restaurant_id = ? AND is_active = 1 AND name = ? "
                       "ORDER BY sort_order, rowid LIMIT 1"),
        {restaurantId, defaultInHouseName});
    if (!named.isEmpty()) {
        updateRows(transaction, QStringLiteral("menu_categories"), {{QStringLiteral("sort_order"), inHouseSortOrder}},
                   {{QStringLiteral("id"), named.first()}});
        return named.first().toString();
    }
    // insertRow returns the stored row, and the id is read from that because the values passed in
    // hold none.
    return insertRow(transaction, QStringLiteral("menu_categories"),
                     {{QStringLiteral("restaurant_id"), restaurantId},
                      {QStringLiteral("name"), defaultInHouseName},
                      {QStringLiteral("sort_order"), inHouseSortOrder},
                      {QStringLiteral("is_active"), true}})
        .value(QStringLiteral("id"))
        .toString();
}

// A regular category goes with its stock-tracked items. Untracked items are
// in-house facilities and move to that category instead; items that orders
// name are kept as deleted items so their history stays readable.
QVariant deleteMenuCategory(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_delete_menu_category"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_category_id")});
    const QString restaurantId = textParameter(params, QStringLiteral("p_restaurant_id"));
    const QString categoryId = textParameter(params, QStringLiteral("p_category_id"));
    requireMenuEditor(transaction, restaurantId, QStringLiteral("Only Owner/Admin or Manager can delete categories."));
    // The category is read whether or not it is active, so a retired one can be deleted as well.
    // The in-house mark is worked out in the same query, so one read answers both refusals below.
    StoreStatement category = transaction.sql(
        QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END FROM menu_categories c WHERE c.id = ? AND c.restaurant_id = ?")
            .arg(inHouseCondition),
        {categoryId, restaurantId});
    if (categoryId.isEmpty() || !category.next())
        throw refusal(QStringLiteral("Category not found."));
    if (category.value(0).toLongLong() == 1)
        throw refusal(QStringLiteral("The fixed category cannot be deleted."));

    // These are read and moved first because the lists further down pick items by category_id. An
    // item still filed here at that point would be treated as part of the category and retired or
    // deleted with it.
    const QVariantList untracked = columnValues(
        transaction,
        QStringLiteral("SELECT id FROM menu_items WHERE restaurant_id = ? AND category_id = ? AND stock_enabled = 0 ORDER BY rowid"),
        {restaurantId, categoryId});
    // updateWhereIn ignores an empty list, but its arguments are evaluated before it can do so.
    // Without this test inHouseCategoryId could create or mark a category that no item needs.
    if (!untracked.isEmpty())
        updateWhereIn(transaction, QStringLiteral("menu_items"),
                      {{QStringLiteral("category_id"), inHouseCategoryId(transaction, restaurantId)}}, restaurantId,
                      QStringLiteral("id"), untracked);

    // Splits the items left in the category by whether an order line names them: the text put in
    // for %1 is empty or NOT, so an item falls into exactly one of the two lists. Items deleted
    // earlier are not filtered out and are sorted in the same way.
    const auto itemsNamedByOrders = [&](bool named) {
        return columnValues(transaction,
                            QStringLiteral("SELECT m.id FROM menu_items m WHERE m.restaurant_id = ? AND m.category_id = ? "
                                           "AND %1 EXISTS (SELECT 1 FROM order_items o WHERE o.restaurant_id = m.restaurant_id "
                                           "AND o.menu_item_id = m.id) ORDER BY m.rowid")
                                .arg(QLatin1String(named ? "" : "NOT")),
                            {restaurantId, categoryId});
    };
    const QVariantList kept = itemsNamedByOrders(true);
    const QVariantList removed = itemsNamedByOrders(false);
    // Kept items get a null category_id because the category row is deleted next, and they must
    // not go on pointing at it.
    removeMenuItems(transaction, restaurantId, kept, removed, {{QStringLiteral("category_id"), QVariant()}});
    deleteWhereIn(transaction, QStringLiteral("menu_categories"), restaurantId, QStringLiteral("id"), {categoryId});
    // removed_items includes the kept ones. With 3 untracked items and 7 tracked ones, 2 of them
    // in orders, the answer is removed_items 7, kept_as_deleted 2 and moved_to_in_house 3.
    return QVariantMap{{QStringLiteral("removed_items"), qint64(kept.size() + removed.size())},
                       {QStringLiteral("kept_as_deleted"), qint64(kept.size())},
                       {QStringLiteral("moved_to_in_house"), qint64(untracked.size())}};
}

// An active category as saveInHouseCategory compares it. The name is held in normalized form, so
// it can be tested directly against the normalized parameters.
struct CategoryEntry {
    QString id;
    QString name;
    bool inHouse = false;
};

// Names the in-house category and gathers every untracked item under it.
// The target is a category already carrying the name, else the current
// in-house category, else a new one; the other in-house candidates retire
// and hand all their items to the target.
QVariant saveInHouseCategory(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_save_in_house_category"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_name"), QStringLiteral("p_previous_name")});
    const QString restaurantId = textParameter(params, QStringLiteral("p_restaurant_id"));
    requireMenuEditor(transaction, restaurantId, QStringLiteral("Only Owner/Admin or Manager can rename the in-house category."));
    const QString name = normalizedName(params.value(QStringLiteral("p_name")).toString());
    const QString previous = normalizedName(params.value(QStringLiteral("p_previous_name")).toString());
    if (name.isEmpty())
        throw refusal(QStringLiteral("Enter a category name."));

    // One category can be in both lists. Matches already carry the wanted name; candidates are
    // marked in-house, or carry the previous or the default name. Both follow sort order and then
    // age, so the first entry of each is the preferred one.
    QList<CategoryEntry> matches;
    QList<CategoryEntry> candidates;
    StoreStatement rows = transaction.sql(
        QStringLiteral("SELECT c.id, c.name, CASE WHEN %1 THEN 1 ELSE 0 END FROM menu_categories c "
                       "WHERE c.restaurant_id = ? AND c.is_active = 1 ORDER BY c.sort_order, c.rowid")
            .arg(inHouseCondition),
        {restaurantId});
    while (rows.next()) {
        const CategoryEntry entry{rows.value(0).toString(), normalizedName(rows.value(1).toString()), rows.value(2).toLongLong() == 1};
        if (entry.name == name)
            matches.append(entry);
        if (entry.inHouse || entry.name == previous || entry.name == defaultInHouseName)
            candidates.append(entry);
    }
    // When the name is unchanged every match is also a candidate through its previous name, so
    // there is nothing to refuse.
    if (name != previous) {
        for (const CategoryEntry& match : std::as_const(matches)) {
            const bool candidate = std::any_of(candidates.cbegin(), candidates.cend(),
                                               [&](const CategoryEntry& c) { return c.id == match.id; });
            // A foreign category may be taken over only if it holds no active stock-tracked item.
            // Renaming to "Rooms" is refused while a regular "Rooms" sells tracked items, but if
            // that category holds only untracked ones it becomes the target.
            const QVariantList tracked = columnValues(
                transaction,
                QStringLiteral("SELECT 1 FROM menu_items WHERE category_id = ? AND stock_enabled = 1 AND is_active = 1 LIMIT 1"),
                {match.id});
            if (!candidate && !tracked.isEmpty())
                throw refusal(QStringLiteral("That name is already used by a regular menu category."));
        }
    }

    QString targetId;
    if (!matches.isEmpty())
        targetId = matches.first().id;
    else if (!candidates.isEmpty())
        targetId = candidates.first().id;
    // The negative sort order is written along with the name, so the target counts as in-house
    // from now on even if it was found by name alone.
    const Row settled{{QStringLiteral("name"), name}, {QStringLiteral("sort_order"), inHouseSortOrder}, {QStringLiteral("is_active"), true}};
    if (targetId.isEmpty()) {
        Row row = settled;
        row.insert(QStringLiteral("restaurant_id"), restaurantId);
        targetId = insertRow(transaction, QStringLiteral("menu_categories"), row).value(QStringLiteral("id")).toString();
    } else {
        updateRows(transaction, QStringLiteral("menu_categories"), settled,
                   {{QStringLiteral("id"), targetId}, {QStringLiteral("restaurant_id"), restaurantId}});
    }

    // The candidates that were not chosen. Leaving them active would give the restaurant more than
    // one category that reads as in-house.
    QVariantList retired;
    for (const CategoryEntry& candidate : std::as_const(candidates)) {
        if (candidate.id != targetId && !retired.contains(candidate.id))
            retired.append(candidate.id);
    }
    // Not limited to the candidates: untracked items from every category of the restaurant move to
    // the target, including those already deleted, since is_active is not part of the filter.
    updateRows(transaction, QStringLiteral("menu_items"), {{QStringLiteral("category_id"), targetId}},
               {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("stock_enabled"), false}});
    // Takes along the tracked items that the update above passed over, so no item stays behind in
    // a category that is about to become inactive.
    updateWhereIn(transaction, QStringLiteral("menu_items"), {{QStringLiteral("category_id"), targetId}}, restaurantId,
                  QStringLiteral("category_id"), retired);
    updateWhereIn(transaction, QStringLiteral("menu_categories"), {{QStringLiteral("is_active"), false}}, restaurantId,
                  QStringLiteral("id"), retired);
    return QVariantMap{{QStringLiteral("category_id"), targetId},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("retired_category_ids"), retired}};
}

// keptAsDeleted is a part of removedItems, not an addition to it: 7 removed with 2 kept means that
// 5 rows were really deleted.
struct RegularMenuClearing {
    qint64 removedItems = 0;
    qint64 keptAsDeleted = 0;
};

// Retires the regular menu: every active stock-tracked item outside the
// in-house category and every other active category. Items that orders
// name stay as deleted items, and deleted items stay, each in the category
// its history shows: a category still named by such items is retired (kept,
// inactive) rather than deleted, so reports read it as before. Only the
// untracked active items of a removed category (in-house facilities) move
// to the in-house category.
RegularMenuClearing clearRegularMenu(StoreTransaction& transaction, const QString& restaurantId)
{
    // Ids of categories with an in-house mark go to house, and ids of unmarked ones with the
    // default name to houseNamed. What houseNamed means is settled only after the loop, when it is
    // known whether any mark exists.
    QSet<QString> house;
    QSet<QString> houseNamed;
    QVariantList removedCategories;
    StoreStatement categories = transaction.sql(
        QStringLiteral("SELECT c.id, c.name, CASE WHEN %1 THEN 1 ELSE 0 END FROM menu_categories c "
                       "WHERE c.restaurant_id = ? AND c.is_active = 1 ORDER BY c.sort_order, c.rowid")
            .arg(inHouseCondition),
        {restaurantId});
    QList<std::pair<QString, QString>> regularCategories;
    while (categories.next()) {
        const QString id = categories.value(0).toString();
        if (categories.value(2).toLongLong() == 1)
            house.insert(id);
        else if (normalizedName(categories.value(1).toString()) == defaultInHouseName)
            houseNamed.insert(id);
        else
            regularCategories.append({id, categories.value(1).toString()});
    }
    // Without a marked category, the one carrying the default name is the
    // in-house one, as the Menu tab reads it.
    if (house.isEmpty())
        house = houseNamed;
    else
        for (const QString& id : std::as_const(houseNamed))
            removedCategories.append(id);
    for (const auto& category : std::as_const(regularCategories))
        removedCategories.append(category.first);
    QSet<QString> removedSet;
    for (const QVariant& id : std::as_const(removedCategories))
        removedSet.insert(id.toString());

    // The loop below only fills these lists; writing starts once each item has been judged. kept
    // and removed take the regular items, refiled the facilities that must move, and stillNamed
    // the categories that must not be deleted.
    QVariantList kept;
    QVariantList removed;
    QVariantList refiled;
    QSet<QString> stillNamed;
    StoreStatement items = transaction.sql(
        QStringLiteral("SELECT m.id, m.category_id, m.stock_enabled, m.is_active, CASE WHEN EXISTS (SELECT 1 FROM order_items o "
                       "WHERE o.restaurant_id = m.restaurant_id AND o.menu_item_id = m.id) THEN 1 ELSE 0 END "
                       "FROM menu_items m WHERE m.restaurant_id = ? ORDER BY m.rowid"),
        {restaurantId});
    while (items.next()) {
        const QString id = items.value(0).toString();
        const QString categoryId = items.value(1).toString();
        const bool active = items.value(3).toLongLong() == 1;
        const bool tracked = items.value(2).toLongLong() == 1;
        const bool named = items.value(4).toLongLong() == 1;
        // An item without a category, or in an inactive one, also counts as regular, because its
        // category id is not in house.
        const bool regular = active && tracked && !house.contains(categoryId);
        if (regular)
            (named ? kept : removed).append(id);
        // From here on only the fate of the categories being removed is decided; items filed
        // elsewhere have no say in it.
        if (!removedSet.contains(categoryId))
            continue;
        // An active tracked item that no order names reaches neither branch: its row is deleted,
        // so it does not hold its category. If "Drinks" has one sold and one unsold tracked item,
        // the sold one alone puts it in stillNamed; with only the unsold one the category can be
        // deleted.
        if (active && !tracked)
            refiled.append(id);
        else if (!active || named)
            stillNamed.insert(categoryId);
    }
    // No extra patch is passed, so kept items hold on to their category_id. That is why their
    // categories must be retired below and not deleted.
    removeMenuItems(transaction, restaurantId, kept, removed);
    if (!refiled.isEmpty()) {
        // If house is empty, no active category has a mark or the default name, so the call adds a
        // new one. As in deleteMenuCategory, it runs only when there is something to move.
        const QString houseId = house.isEmpty() ? inHouseCategoryId(transaction, restaurantId) : *house.cbegin();
        updateWhereIn(transaction, QStringLiteral("menu_items"), {{QStringLiteral("category_id"), houseId}}, restaurantId,
                      QStringLiteral("id"), refiled);
    }
    QVariantList retiredCategories;
    QVariantList deletedCategories;
    for (const QVariant& id : std::as_const(removedCategories))
        (stillNamed.contains(id.toString()) ? retiredCategories : deletedCategories).append(id);
    updateWhereIn(transaction, QStringLiteral("menu_categories"), {{QStringLiteral("is_active"), false}}, restaurantId,
                  QStringLiteral("id"), retiredCategories);
    // Comes last, after the items of these categories have been deleted or refiled, so that no
    // item is left pointing at a deleted category.
    deleteWhereIn(transaction, QStringLiteral("menu_categories"), restaurantId, QStringLiteral("id"), deletedCategories);
    return {qint64(kept.size() + removed.size()), qint64(kept.size())};
}

// A menu read from a CSV file, written whole or not at all: with p_replace
// the regular menu is retired first, in the same transaction. Each entry
// names its category; a missing regular category is created.
QVariant importMenuCsv(StoreTransaction& transaction, const QVariantMap& params)
{
    // What an entry may set on an item. restaurant_id and category_id are left out on purpose of
    // the sets: both are filled in below from the checked restaurant and the category that was
    // looked up.
    static const QSet<QString> itemColumns{
        QStringLiteral("name"),         QStringLiteral("description"), QStringLiteral("image_url"),
        QStringLiteral("base_price"),   QStringLiteral("stock_enabled"), QStringLiteral("stock_count"),
        QStringLiteral("is_available"), QStringLiteral("vavu_type"),   QStringLiteral("sac_code"),
        QStringLiteral("gst_percent"),  QStringLiteral("is_active"),   QStringLiteral("sort_order")};
    static const QSet<QString> variantColumns{QStringLiteral("name"), QStringLiteral("price"), QStringLiteral("is_available"),
                                              QStringLiteral("vavu_type"), QStringLiteral("sort_order")};
    static const QSet<QString> entryKeys{QStringLiteral("category"), QStringLiteral("item"), QStringLiteral("variants")};
    checkParameters(QStringLiteral("kobu_import_menu_csv"), params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_replace"), QStringLiteral("p_items")});
    const QString restaurantId = textParameter(params, QStringLiteral("p_restaurant_id"));
    requireMenuEditor(transaction, restaurantId, QStringLiteral("Only Owner/Admin or Manager can import the menu."));
    const QVariant replace = params.value(QStringLiteral("p_replace"));
    if (replace.typeId() != QMetaType::Bool)
        throw refusal(QStringLiteral("p_replace must be true or false."));
    const QVariantList entries = menu_store::listParameter(params, QStringLiteral("p_items"));
    // Tested before the clearing, so an empty list sent with p_replace cannot wipe the existing
    // menu.
    if (entries.isEmpty())
        throw refusal(QStringLiteral("No valid menu items to import."));

    // Must come before the categories are read: those retired or deleted here then drop out of the
    // lookup, and an imported name of theirs gets a fresh category. A refusal thrown later in the
    // loop depends on the transaction to undo this step too.
    const RegularMenuClearing clearing = replace.toBool() ? clearRegularMenu(transaction, restaurantId) : RegularMenuClearing();

    // Maps a normalized name to the id of the regular category that takes its items. If two active
    // categories share a name, the first by sort order wins.
    QHash<QString, QString> categoryIds;
    QSet<QString> houseNames;
    qint64 categoryCount = 0;
    StoreStatement categories = transaction.sql(
        QStringLiteral("SELECT c.id, c.name, CASE WHEN %1 THEN 1 ELSE 0 END FROM menu_categories c "
                       "WHERE c.restaurant_id = ? AND c.is_active = 1 ORDER BY c.sort_order, c.rowid")
            .arg(inHouseCondition),
        {restaurantId});
    while (categories.next()) {
        // Counts in-house categories too, as it only serves to number new ones at the end: with 5
        // active categories the first one created gets sort order 6, the next 7.
        ++categoryCount;
        const QString name = normalizedName(categories.value(1).toString());
        if (categories.value(2).toLongLong() == 1)
            houseNames.insert(name);
        else if (!categoryIds.contains(name))
            categoryIds.insert(name, categories.value(0).toString());
    }

    QVariantList itemIds;
    QVariantList createdCategories;
    qint64 variantCount = 0;
    for (const QVariant& entry : entries) {
        if (entry.typeId() != QMetaType::QVariantMap)
            throw refusal(QStringLiteral("Each imported item must be a map."));
        const QVariantMap fields = entry.toMap();
        // An unknown key refuses the whole import, so a misspelt "variants" is reported and its
        // content is not silently dropped.
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
            if (!entryKeys.contains(it.key()))
                throw refusal(QStringLiteral("An imported item cannot set %1.").arg(it.key()));
        }
        const QString categoryName = normalizedName(fields.value(QStringLiteral("category")).toString());
        if (categoryName.isEmpty())
            throw refusal(QStringLiteral("Category name is empty."));
        if (houseNames.contains(categoryName))
            throw refusal(QStringLiteral("Use Add In House Facility for the fixed in-house category."));
        QString categoryId = categoryIds.value(categoryName);
        if (categoryId.isEmpty()) {
            categoryId = insertRow(transaction, QStringLiteral("menu_categories"),
                                   {{QStringLiteral("restaurant_id"), restaurantId},
                                    {QStringLiteral("name"), categoryName},
                                    {QStringLiteral("sort_order"), ++categoryCount},
                                    {QStringLiteral("is_active"), true}})
                             .value(QStringLiteral("id"))
                             .toString();
            // Remembered at once, so later entries with the same category name reuse this row and
            // do not create another.
            categoryIds.insert(categoryName, categoryId);
            createdCategories.append(QVariantMap{{QStringLiteral("id"), categoryId}, {QStringLiteral("name"), categoryName}});
        }
        Row itemRow = menu_store::pickColumns(fields.value(QStringLiteral("item")), itemColumns, QStringLiteral("The item"));
        // The name is tested in trimmed form but stored as pickColumns gave it.
        if (itemRow.value(QStringLiteral("name")).toString().trimmed().isEmpty())
            throw refusal(QStringLiteral("Enter the item name."));
        checkEnteredFigures(QStringLiteral("menu_items"), itemRow);
        // Set after the picked columns, so these two values come from this procedure and not from
        // the entry.
        itemRow.insert(QStringLiteral("restaurant_id"), restaurantId);
        itemRow.insert(QStringLiteral("category_id"), categoryId);
        const QString itemId = insertRow(transaction, QStringLiteral("menu_items"), itemRow).value(QStringLiteral("id")).toString();
        itemIds.append(itemId);
        // Variants are written after their item because each needs the id that the insert
        // returned.
        for (const QVariant& variant : menu_store::listParameter(fields, QStringLiteral("variants"))) {
            Row variantRow = menu_store::pickColumns(variant, variantColumns, QStringLiteral("A variant"));
            if (variantRow.value(QStringLiteral("name")).toString().trimmed().isEmpty())
                throw refusal(QStringLiteral("Enter a name for every variant you want to save."));
            checkEnteredFigures(QStringLiteral("menu_variants"), variantRow);
            variantRow.insert(QStringLiteral("restaurant_id"), restaurantId);
            variantRow.insert(QStringLiteral("menu_item_id"), itemId);
            insertRow(transaction, QStringLiteral("menu_variants"), variantRow);
            ++variantCount;
        }
    }
    // item_ids has one id per entry, in the order of p_items, so the caller can match the rows it
    // sent with those created. The two removal figures are 0 when p_replace was false.
    return QVariantMap{{QStringLiteral("item_ids"), itemIds},
                       {QStringLiteral("variant_count"), variantCount},
                       {QStringLiteral("created_categories"), createdCategories},
                       {QStringLiteral("removed_items"), clearing.removedItems},
                       {QStringLiteral("kept_as_deleted"), clearing.keptAsDeleted}};
}

} // namespace

// Binds the procedure names to the functions above. Apart from the group added by the last call,
// each name is also the literal that its function hands to checkParameters, so the two have to be
// changed together.
void registerMenuProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("get_menu_items_safe"), getMenuItemsSafe);
    backend.registerProcedure(QStringLiteral("set_menu_item_availability"), setMenuItemAvailability);
    backend.registerProcedure(QStringLiteral("soft_delete_menu_item"), softDeleteMenuItem);
    backend.registerProcedure(QStringLiteral("kobu_delete_menu_category"), deleteMenuCategory);
    backend.registerProcedure(QStringLiteral("kobu_save_in_house_category"), saveInHouseCategory);
    backend.registerProcedure(QStringLiteral("kobu_import_menu_csv"), importMenuCsv);
    registerMenuItemProcedures(backend);
}

} // namespace kobu
