/*
 * Pictures the stock ledger, its report pages and the velor pages for the gallery, all from one
 * week of seeded kitchen data. SetUp writes the ingredients, a recipe, manual movements, two
 * reversed mistakes and three served orders before a scene runs. Each scene then shows the tab for
 * one role, moves between pages with openPage, which waits for the stock data, and hands the tab
 * to shoot under a stock-reports name. Rows that a scene adds itself have to be seeded before it
 * opens its page.
 */
#include "app/features/settings/settings_tab_state.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/stock_room/ui/stock_report_pages.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/gallery/stock_scenes_fixture.h"
#include "tests/support/test_support.h"

#include <cmath>

namespace kobu::gallery {
namespace {

// A week of a small kitchen: rice and oil bought and used by hand, and a
// biryani with both in its recipe completed three times today.
class StockReportScenes : public StockScenesFixture {
protected:
    void SetUp() override
    {
        // The rows below carry restaurantId and go through inherited helpers, so the inherited
        // set-up runs first.
        StockScenesFixture::SetUp();
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus by the Lake"}});
        rice = item("Basmati Rice", "dry_ration", "kg", 40, 92, "1006");
        oil = item("Sunflower Oil", "ingredients", "L", 12, 165, "1512");
        // Paneer holds 1.5 kg against a low mark of 3; rice and oil keep the default mark of 0.
        item("Paneer", "ingredients", "kg", 1.5, 340, "0406", 3);
        const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Veg Biryani"}, {"base_price", 220.0}})
                                 .value("id")
                                 .toString();
        // The recipe is in g and ml while the stock is in kg and L. Taken per serving, the 2 + 1 +
        // 4 servings below come to 7 x 180 g = 1.26 kg of rice and 7 x 40 ml = 0.28 L of oil.
        seed(QStringLiteral("menu_inventory_recipes"),
             {Row{{"restaurant_id", restaurantId}, {"menu_item_id", dish}, {"inventory_item_id", rice}, {"quantity", 180.0}, {"unit", "g"}},
              Row{{"restaurant_id", restaurantId}, {"menu_item_id", dish}, {"inventory_item_id", oil}, {"quantity", 40.0}, {"unit", "ml"}}});
        const QDateTime now = QDateTime::currentDateTimeUtc();
        seed(QStringLiteral("inventory_movements"),
             {entry(rice, "purchase", 10, 920, now.addDays(-5), "Weekly market run"), entry(rice, "reduce", 1.5, 0, now.addDays(-3), "Staff meal"),
              entry(oil, "wastage", 0.5, 80, now.addDays(-2), "Spilled while frying"), entry(oil, "purchase", 5, 800, now.addDays(-1), "Wholesale")});
        // A purchase entered twice and wastage recorded on the wrong
        // ingredient, both reversed in full, count in no total.
        reversed(entry(rice, "purchase", 2, 720, now.addDays(-1), "Entered twice"), 38, 40, now.addSecs(-20 * 3600));
        // The stock goes from 38 to 36.5 and, an hour later, back to 38, so the pair leaves no net
        // change.
        reversed(entry(rice, "wastage", 1.5, 138, now.addSecs(-10 * 3600), "Wrong ingredient"), 38, 36.5, now.addSecs(-9 * 3600));
        // Incremented before use, so the orders are numbered 141, 142 and 143.
        int number = 140;
        for (int servings : {2, 1, 4}) {
            const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"order_number", ++number},
                                                                     {"order_type", "dine_in"}, {"status", "ready"}})
                                      .value("id")
                                      .toString();
            seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", order}, {"menu_item_id", dish},
                                                     {"item_name", "Veg Biryani"}, {"quantity", servings}, {"unit_price", 220.0}});
            // The order is stored as ready, gets its line, and only then becomes served.
            // Completion is thus a change to an existing order whose dish and quantity are already
            // in place; seeding it as served would skip that change.
            test::await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "served"}, {"order_completed", true}}));
        }
    }
    // Returns the id of the new row, which recipes and movements refer to. Only the unit "L" is
    // stored as volume; any other unit becomes weight.
    QString item(const char* name, const char* category, const char* unit, double quantity, double cost, const char* hsn, double low = 0)
    {
        return seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", name}, {"category", category},
                                                          {"unit_type", QLatin1String(unit) == QLatin1String("L") ? "volume" : "weight"},
                                                          {"base_unit", unit}, {"current_quantity", quantity}, {"average_unit_cost", cost},
                                                          {"hsn_code", hsn}, {"low_stock_quantity", low}})
            .value("id")
            .toString();
    }
    // The entry, moving the stock from `before` to `after`, and its reversal.
    void reversed(Row wrong, double before, double after, const QDateTime& at)
    {
        wrong.insert("previous_quantity", before);
        wrong.insert("new_quantity", after);
        // The quantity is the size of the change without its sign: 38 to 36.5 gives 1.5, as 38 to
        // 40 gives 2. The direction lies in the previous and new quantities, which are swapped for
        // the reversal.
        Row reversal = entry(wrong.value("inventory_item_id").toString(), "correction", std::abs(after - before), 0, at, "Reverse full entry");
        // The mistaken entry is stored first, because the reversal has to hold its id.
        reversal.insert("corrects_movement_id", seedOne(QStringLiteral("inventory_movements"), wrong).value("id"));
        reversal.insert("previous_quantity", after);
        reversal.insert("new_quantity", before);
        seedOne(QStringLiteral("inventory_movements"), reversal);
    }
    // Builds a manual movement without storing it, so that callers can add fields or seed several
    // at once. The unit depends on comparing the id with `oil`, so that member must be set before
    // the first call.
    Row entry(const QString& itemId, const char* type, double quantity, double cost, const QDateTime& at, const char* reason)
    {
        Row row{{"restaurant_id", restaurantId}, {"inventory_item_id", itemId}, {"movement_type", type}, {"source_type", "manual"},
                {"entered_quantity", quantity}, {"entered_unit", itemId == oil ? "L" : "kg"}, {"reason", reason}, {"created_at", at.toString(Qt::ISODateWithMs)}};
        // A cost of 0 leaves the key out instead of storing a zero.
        if (cost > 0)
            row.insert("total_cost", cost);
        return row;
    }
    QString rice;
    QString oil;
};

TEST_F(StockReportScenes, LedgerReportAndComparison)
{
    showTab(QStringLiteral("admin"));
    openPage(QStringLiteral("stockRoom"));
    shoot(tab.get(), QStringLiteral("stock-reports/hub-with-comparison"), {.height = 1700});
    openPage(QStringLiteral("stockLedger"));
    shoot(tab.get(), QStringLiteral("stock-reports/ledger-with-report"), {.height = 1900});
    openPage(QStringLiteral("stockLedgerReport"));
    shoot(tab.get(), QStringLiteral("stock-reports/ledger-report"), {.height = 1500});
    openPage(QStringLiteral("stockRoomComparisonReport"));
    shoot(tab.get(), QStringLiteral("stock-reports/comparison"), {.height = 1400});
}

TEST_F(StockReportScenes, VelorPages)
{
    showTab(QStringLiteral("manager"));
    openPage(QStringLiteral("velor"));
    shoot(tab.get(), QStringLiteral("stock-reports/velor-home"), {.height = 1700});
    openPage(QStringLiteral("velorIngredients"));
    auto* mirror = qobject_cast<VelorIngredientsPage*>(tab->currentPage());
    ASSERT_NE(mirror, nullptr);
    mirror->setExpanded(rice, true);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("stock-reports/velor-ingredients"), {.height = 1500});
    openPage(QStringLiteral("velorDeductions"));
    auto* deductions = qobject_cast<VelorDeductionsPage*>(tab->currentPage());
    ASSERT_NE(deductions, nullptr);
    for (QWidget* card : deductions->findChildren<QWidget*>()) {
        if (card->objectName().startsWith(QLatin1String("velor-deduction-order-item-"))) {
            // Drops the four fixed words and the last part of the name, and keeps dashes inside
            // the id: "velor-deduction-order-item-ab-cd-0" gives "ab-cd". One expanded card is
            // enough for the picture, and stopping here avoids using the collected pointers after
            // the page has changed.
            deductions->setExpanded(card->objectName().section(QLatin1Char('-'), 4, -2), true);
            break;
        }
    }
    test::processEvents();
    shoot(tab.get(), QStringLiteral("stock-reports/velor-deductions"), {.height = 1300});
    openPage(QStringLiteral("velorReport"));
    shoot(tab.get(), QStringLiteral("stock-reports/velor-report"), {.height = 1100});
}

TEST_F(StockReportScenes, LedgerPastTheMovementCap)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Rows more;
    // Entries lie 40 minutes apart, the newest 30 minutes old and the last 30 + 40 x 999 = 39990
    // minutes, nearly 28 days. With the eight movements seeded in SetUp, the total passes 1000.
    for (int i = 0; i < 1000; ++i)
        more << entry(oil, "purchase", 1, 160, now.addSecs(-60 * (30 + 40 * i)), "Daily top-up");
    seed(QStringLiteral("inventory_movements"), more);
    showTab(QStringLiteral("admin"));
    openPage(QStringLiteral("stockLedger"));
    shoot(tab.get(), QStringLiteral("stock-reports/ledger-capped"), {.height = 1900});
}

TEST_F(StockReportScenes, CookSeesDimmedReportButtons)
{
    showTab(QStringLiteral("cook"));
    openPage(QStringLiteral("stockLedgerReport"));
    shoot(tab.get(), QStringLiteral("stock-reports/ledger-report-cook"), {.height = 1500, .atBothWidths = false});
}

} // namespace
} // namespace kobu::gallery
