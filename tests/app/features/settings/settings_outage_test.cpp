// The Settings tab of a terminal whose kobu-server (on 127.0.0.1) stops and
// starts again.
#include "app/features/stock_room/stock_room_work.h"
#include "tests/support/settings_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

class SettingsOutageTest : public SettingsFixture {
protected:
    bool servesThroughServer() const override { return true; }
    QStringList stockItemNames() const
    {
        QStringList names;
        for (const InventoryItemSummary& item : state->tool<SettingsStockRoomWork>()->items())
            names << item.name;
        return names;
    }
};

// Loaded while the server was away, the stock page shown loads again as
// soon as it is back; the stored settings load once the user is back on the
// main page, so nothing typed on another page is overwritten.
TEST_F(SettingsOutageTest, BackFromAnOutageTheStockPageShownReloadsAndTheSettingsOnceOnTheMainPage)
{
    SettingsTabState& tab = openState(QStringLiteral("admin"));
    int loads = 0;
    bool wasLoading = false;
    QObject::connect(&tab, &SettingsFrame::changed, &tab, [&] {
        if (tab.isLoading() && !wasLoading)
            ++loads;
        wasLoading = tab.isLoading();
    });
    SettingsStockRoomWork& stock = *tab.tool<SettingsStockRoomWork>();
    ASSERT_TRUE(stopServer());
    await(tab.refreshFromShell());
    EXPECT_EQ(errors.value(0), QStringLiteral("Could not load settings: the Kobu server at %1 cannot be reached, so nothing could "
                                              "be loaded. Try again once the server is back.")
                                   .arg(served()->server().url()));
    stock.openStockRoom();
    EXPECT_FALSE(await(stock.loadStockRoomData()));

    // Meanwhile, past the server: an ingredient added, the closing time moved.
    await(store().service().from(QStringLiteral("inventory_items")).insert({{"restaurant_id", restaurantId}, {"name", "Rice"}, {"category", "dry_ration"}, {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 5.0}}));
    await(store().service().from(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurantId).update({{"closing_time", "23:30"}}));
    const int loadsBefore = loads;

    ASSERT_TRUE(startServer());
    ASSERT_TRUE(waitUntil([&] { return stockItemNames() == QStringList{QStringLiteral("Rice")}; }));
    processEvents();
    EXPECT_EQ(tab.currentView(), SettingsStockRoomWork::kStockRoomView);
    EXPECT_EQ(loads, loadsBefore);
    EXPECT_EQ(tab.values().restaurant.closingTime, QStringLiteral("21:00"));

    tab.resetToMainPageFromFooter();
    ASSERT_TRUE(waitUntil([&] { return !tab.isLoading() && tab.values().restaurant.closingTime == QStringLiteral("23:30"); }));
    processEvents();
    EXPECT_EQ(loads, loadsBefore + 1);
}

} // namespace
} // namespace kobu::test
