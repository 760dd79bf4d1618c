/*
 * Prepares one restaurant, a manual clock and in-memory preferences for each test, then seeds
 * rows, signs members in and drives widgets. SetUp must run first, since the helpers fall back on
 * its restaurantId when given no id. Signing in also records userId. The widget helpers deliver
 * events themselves, so a test can check the result after they return.
 */
#include "tests/support/menu_tab_fixture.h"

#include "tests/support/member_access.h"
#include "tests/support/menu_seeding.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

namespace kobu::test {

void MenuTabFixture::SetUp()
{
    BackendFixture::SetUp();
    setPreferences(&prefs);
    manualClock = &useManualClock();
    restaurantId = createRestaurant(QStringLiteral("Lotus Kitchen"));
}

void MenuTabFixture::TearDown()
{
    BackendFixture::TearDown();
    // The global setting points at a member of this fixture, so it is cleared before the fixture
    // goes away.
    setPreferences(nullptr);
}

UserAccess MenuTabFixture::signInAs(const QString& role, const QString& id)
{
    SignedInMember member = signInNewMember(*this, id.isEmpty() ? restaurantId : id, role);
    userId = member.userId;
    return member.access;
}

RestaurantSummary MenuTabFixture::restaurantSummary(const QString& id)
{
    return storedRestaurantSummary(*this, id.isEmpty() ? restaurantId : id);
}

QString MenuTabFixture::seedCategory(const QString& name, qint64 sortOrder, bool active, const QString& id)
{
    return seedMenuCategory(*this, id.isEmpty() ? restaurantId : id, name, sortOrder, active);
}

QString MenuTabFixture::seedItem(const QString& name, const QString& categoryId, double price, qint64 stock, const Row& extra,
                                 const QString& id)
{
    return seedMenuItem(*this, id.isEmpty() ? restaurantId : id, name, categoryId, price, stock, extra);
}

QString MenuTabFixture::seedVariant(const QString& itemId, const QString& name, double price, bool available)
{
    return seedMenuVariant(*this, restaurantId, itemId, name, price, available);
}

Row MenuTabFixture::storedItem(const QString& itemId)
{
    return await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), itemId).maybeSingle()).value_or(Row());
}

// Points into the caller's list, so it holds only while that list lives unchanged; null when no
// item has the id.
const MenuItemSummary* MenuTabFixture::itemIn(const QList<MenuItemSummary>& items, const QString& itemId)
{
    for (const MenuItemSummary& item : items) {
        if (item.id == itemId)
            return &item;
    }
    return nullptr;
}

bool MenuTabFixture::waitUntil(const std::function<bool()>& condition)
{
    // The qualifier picks the free function; without it this method would call itself.
    return test::waitUntil(condition);
}

bool MenuTabFixture::settleWhile(const std::function<bool()>& busy)
{
    // Work queued by the last action has to start first, or busy could still be false and the wait
    // would end too soon.
    drainEvents();
    const bool settled = waitUntil([&busy] { return !busy(); });
    drainEvents();
    return settled;
}

void MenuTabFixture::showActive(QWidget* tab, int width, int height)
{
    tab->resize(width, height);
    tab->show();
    QApplication::setActiveWindow(tab);
    EXPECT_TRUE(QTest::qWaitForWindowActive(tab));
}

void MenuTabFixture::click(QWidget* widget)
{
    // Leaves only this helper when it fails; the test itself goes on.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    processEvents();
}

QDialog* MenuTabFixture::waitForDialog(const QString& title)
{
    QDialog* found = nullptr;
    // The result can be ignored, because a timeout leaves found null.
    waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible() && dialog->windowTitle() == title)
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

} // namespace kobu::test
