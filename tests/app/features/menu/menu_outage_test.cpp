// The Menu tab of a terminal whose kobu-server (on 127.0.0.1) stops and
// starts again.
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

class MenuOutageTest : public MenuFixture {
protected:
    bool servesThroughServer() const override { return true; }
};

// A change the tab could not hear while the server was away shows once it
// is back, after one reload.
TEST_F(MenuOutageTest, AChangeUnheardWhileTheServerWasAwayShowsAfterOneReload)
{
    const QString tea = seedItem(QStringLiteral("Tea"), seedCategory(QStringLiteral("Drinks")), 20, 10);
    AdminMenuTabState& menu = openTab(QStringLiteral("admin"));
    const quint64 loadsBefore = menu.loadCount();

    ASSERT_TRUE(stopServer());
    // Written past the server, as another server on the same database would.
    await(store().service().from(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).update({{QStringLiteral("name"), QStringLiteral("Masala Tea")}, {QStringLiteral("base_price"), 25.0}}));
    processEvents();
    EXPECT_EQ(shownItem(tea)->name, QStringLiteral("Tea"));

    ASSERT_TRUE(startServer());
    ASSERT_TRUE(waitUntil([&] { return shownItem(tea) && shownItem(tea)->name == QStringLiteral("Masala Tea"); }));
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(shownItem(tea)->base_price, 25);
    EXPECT_EQ(menu.loadCount(), loadsBefore + 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

} // namespace
} // namespace kobu::test
