#pragma once

#include "app/shared/models/menu_records.h"
#include "app/shared/models/user_access.h"
#include "platform/preferences.h"
#include "tests/support/backend_fixture.h"

#include <QList>

#include <functional>

class QDialog;
class QWidget;

namespace kobu::test {

// What the Menu and POS tabs' tests stand on: one restaurant with a
// signed-in member of the chosen role, a manual clock, in-memory preferences,
// and seeding helpers for the menu tables.
class MenuTabFixture : public BackendFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    UserAccess signInAs(const QString& role, const QString& restaurantId = {});
    RestaurantSummary restaurantSummary(const QString& restaurantId = {});

    QString seedCategory(const QString& name, qint64 sortOrder = 1, bool active = true, const QString& restaurantId = {});
    // A stock-tracked, available item unless extra says otherwise.
    QString seedItem(const QString& name, const QString& categoryId, double price = 100, qint64 stock = 10,
                     const Row& extra = {}, const QString& restaurantId = {});
    QString seedVariant(const QString& itemId, const QString& name, double price, bool available = true);
    Row storedItem(const QString& itemId);
    static const MenuItemSummary* itemIn(const QList<MenuItemSummary>& items, const QString& itemId);

    // False after twenty real seconds.
    bool waitUntil(const std::function<bool()>& condition);
    // Until the tab is no longer busy (the store answers from its own
    // thread), with the events before and after delivered; false after
    // twenty real seconds.
    bool settleWhile(const std::function<bool()>& busy);
    // Shows the tab offscreen at this size as the active window.
    void showActive(QWidget* tab, int width, int height);
    void click(QWidget* widget);
    // The open dialog with this window title, once it is shown.
    QDialog* waitForDialog(const QString& title);

    ManualClock* manualClock = nullptr;
    MemoryPreferences prefs;
    QString restaurantId;
    QString userId;
};

} // namespace kobu::test
