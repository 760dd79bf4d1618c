/*
 * Writes menu rows through the fixture and hands back their ids, so that a test can build a menu
 * from the top down. The id of a category goes into seedMenuItem, and the id of an item into
 * seedMenuVariant. All three end in seededId, which reads the id from the row that seedOne
 * returns.
 */
#include "tests/support/menu_seeding.h"

#include "app/shared/utils/row_values.h"

namespace kobu::test {

namespace {

QString seededId(BackendFixture& fixture, const QString& table, const Row& row)
{
    return stringValue(fixture.seedOne(table, row).value(QStringLiteral("id")));
}

} // namespace

QString seedMenuCategory(BackendFixture& fixture, const QString& restaurantId, const QString& name, qint64 sortOrder, bool active)
{
    return seededId(fixture, QStringLiteral("menu_categories"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                                 {QStringLiteral("name"), name},
                                                                 {QStringLiteral("sort_order"), sortOrder},
                                                                 {QStringLiteral("is_active"), active}});
}

QString seedMenuItem(BackendFixture& fixture, const QString& restaurantId, const QString& name, const QString& categoryId,
                     double price, qint64 stock, const Row& extra)
{
    // An empty category id is stored as a null value, not as an empty string. The price goes into
    // base_price here, but into price for a variant.
    Row row{{QStringLiteral("restaurant_id"), restaurantId},
            {QStringLiteral("category_id"), categoryId.isEmpty() ? QVariant() : QVariant(categoryId)},
            {QStringLiteral("name"), name},
            {QStringLiteral("base_price"), price},
            {QStringLiteral("stock_count"), stock},
            {QStringLiteral("stock_enabled"), true},
            {QStringLiteral("is_available"), true}};
    // Applied after the defaults, so a value in extra wins: stock_enabled set to false there
    // replaces the true above, and a column not listed above is added.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return seededId(fixture, QStringLiteral("menu_items"), row);
}

QString seedMenuVariant(BackendFixture& fixture, const QString& restaurantId, const QString& itemId, const QString& name,
                        double price, bool available)
{
    return seededId(fixture, QStringLiteral("menu_variants"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                               {QStringLiteral("menu_item_id"), itemId},
                                                               {QStringLiteral("name"), name},
                                                               {QStringLiteral("price"), price},
                                                               {QStringLiteral("is_available"), available}});
}

} // namespace kobu::test
