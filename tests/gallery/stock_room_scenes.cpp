/*
 * Pictures the stock room hub, the ledger, the ingredient list and the stock dialogs for the
 * gallery. SetUp stores four ingredients, and enter() adds movements for the rice on top of them.
 * A scene first shows the tab for a role, makes its entries, and then opens a page, because
 * openPage loads the data that the pages and dialogs draw. The dialogs are built directly on the
 * tab's stock room work object instead of being reached through buttons.
 */
#include "app/features/settings/settings_tab_state.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/stock_room/ui/stock_room_dialogs.h"
#include "app/features/stock_room/ui/stock_room_pages.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/gallery/stock_scenes_fixture.h"
#include "tests/support/test_support.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace kobu::gallery {
namespace {

// A stock room with a few ingredients, one of them low, and some entries.
class StockRoomScenes : public StockScenesFixture {
protected:
    void SetUp() override
    {
        StockScenesFixture::SetUp();
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus by the Lake"}});
        // The id is kept because enter(), the expanded cards and the dialogs all use this
        // ingredient.
        rice = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Basmati Rice"}, {"category", "dry_ration"},
                                                           {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 24.5},
                                                           {"low_stock_quantity", 5.0}, {"hsn_code", "1006"}, {"average_unit_cost", 92.0}})
                   .value("id")
                   .toString();
        // Chicken is the low one: 1.5 kg in stock against a mark of 4.
        seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Chicken"}, {"category", "meat_fish"},
                                                    {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 1.5},
                                                    {"low_stock_quantity", 4.0}, {"average_unit_cost", 240.0}});
        // The ingredients differ in which costs they have: this one has none, the boxes below have
        // only a last purchase cost, and rice and chicken have an average.
        seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "LPG Cylinder"}, {"category", "fuel_utility"},
                                                    {"unit_type", "fuel"}, {"base_unit", "cylinder"}, {"current_quantity", 2.0},
                                                    {"low_stock_quantity", 1.0}});
        seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Takeaway Boxes"}, {"category", "packaging"},
                                                    {"unit_type", "count"}, {"base_unit", "pcs"}, {"current_quantity", 180.0},
                                                    {"low_stock_quantity", 50.0}, {"last_purchase_unit_cost", 4.5}});
    }
    // Stores one movement of the rice through the backend and waits until the insert is done, so a
    // page opened afterwards can load it. The unit may differ from the ingredient's own: the 500 g
    // of wastage in the first scene is 0.5 kg of an item kept in kg.
    void enter(const QString& type, double quantity, const QString& unit, double cost = 0)
    {
        Row row{{"restaurant_id", restaurantId}, {"inventory_item_id", rice}, {"movement_type", type}, {"entered_quantity", quantity},
                {"entered_unit", unit}, {"reason", "Weekly market run"}};
        // An adjustment names the counted stock rather than a difference, so the same number is
        // also stored as its target.
        if (type == QLatin1String("adjustment"))
            row.insert("adjustment_target_quantity", quantity);
        // Without a cost the key is left out, as for wastage and reduce entries.
        if (cost > 0)
            row.insert("total_cost", cost);
        test::await(backend().from(QStringLiteral("inventory_movements")).insert(row));
    }
    QString rice;
};

TEST_F(StockRoomScenes, HubLedgerAndIngredients)
{
    showTab(QStringLiteral("admin"));
    enter(QStringLiteral("purchase"), 10, QStringLiteral("kg"), 900);
    enter(QStringLiteral("wastage"), 500, QStringLiteral("g"));
    openPage(QStringLiteral("stockRoom"));
    shoot(tab.get(), QStringLiteral("stock-room/hub-admin"), {.height = 1500});
    openPage(QStringLiteral("stockLedger"));
    shoot(tab.get(), QStringLiteral("stock-room/ledger-admin"), {.height = 1100});
    openPage(QStringLiteral("stockIngredients"));
    auto* page = qobject_cast<StockIngredientsPage*>(tab->currentPage());
    // The cast gives null when another page is current; the scene then ends here instead of using
    // the pointer.
    ASSERT_NE(page, nullptr);
    page->setExpanded(rice, true);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("stock-room/ingredients-admin"), {.height = 1300});
}

TEST_F(StockRoomScenes, CookAndWaiterIngredients)
{
    // Both roles take the same path through hub and ledger, but only the ingredients page is
    // pictured. The role goes into the picture's name, which keeps the two results apart.
    for (const char* role : {"cook", "waiter"}) {
        showTab(QLatin1String(role));
        openPage(QStringLiteral("stockRoom"));
        openPage(QStringLiteral("stockLedger"));
        openPage(QStringLiteral("stockIngredients"));
        auto* page = qobject_cast<StockIngredientsPage*>(tab->currentPage());
        ASSERT_NE(page, nullptr);
        page->setExpanded(rice, true);
        test::processEvents();
        shoot(tab.get(), QStringLiteral("stock-room/ingredients-%1").arg(QLatin1String(role)), {.height = 1100});
        // Drops this role's tab, and with it the page pointer taken above, so that the next role
        // starts without it.
        tab.reset();
    }
}

TEST_F(StockRoomScenes, Dialogs)
{
    showTab(QStringLiteral("admin"));
    enter(QStringLiteral("purchase"), 10, QStringLiteral("kg"), 900);
    enter(QStringLiteral("reduce"), 2, QStringLiteral("kg"));
    openPage(QStringLiteral("stockIngredients"));
    auto* work = tab->state()->tool<SettingsStockRoomWork>();
    // Copied out of the loaded list, which is why the page is opened first. Without a matching id
    // it would stay a default summary.
    InventoryItemSummary item;
    for (const InventoryItemSummary& candidate : work->items()) {
        if (candidate.id == rice)
            item = candidate;
    }
    const auto show = [](QDialog* dialog, const QString& name) { shootDialog(dialog, QStringLiteral("stock-room/") + name); };
    show(new StockMovementDialog(*work, item, QStringLiteral("purchase"), tab.get()), QStringLiteral("purchase-dialog"));
    show(new StockMovementDialog(*work, item, QStringLiteral("adjustment"), tab.get()), QStringLiteral("count-dialog"));
    auto* correction = new StockCorrectionDialog(*work, item, tab.get());
    // The click goes through the button's own signals, so whatever the dialog ties to this choice
    // has happened before the picture.
    correction->correctedChoice()->click();
    show(correction, QStringLiteral("correction-dialog"));
    show(new StockLowStockDialog(*work, item, tab.get()), QStringLiteral("low-stock-dialog"));
    // The same form serves both cases: a null item gives the add form, and a pointer to the rice
    // gives the edit form.
    show(new StockItemFormDialog(*work, nullptr, tab.get()), QStringLiteral("add-item-dialog"));
    show(new StockItemFormDialog(*work, &item, tab.get()), QStringLiteral("edit-item-dialog"));
    show(new StockDeleteItemDialog(*work, item, tab.get()), QStringLiteral("delete-dialog"));

    // The range card is a plain widget while `show` takes a dialog, so it gets a dialog of its own
    // with a fixed size. The tab is the holder's parent and the holder the card's, so Qt deletes
    // them together.
    auto* holder = new QDialog(tab.get());
    auto* column = new QVBoxLayout(holder);
    column->addWidget(new StockRoomReportRangeCard(*work, holder));
    holder->resize(620, 160);
    show(holder, QStringLiteral("report-range-card"));
}

} // namespace
} // namespace kobu::gallery
