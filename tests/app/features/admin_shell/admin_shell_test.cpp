/*
 * Drives a whole AdminShell against the fixture's store and checks what a user would see after
 * switches, renames, resizes, refreshes, notices and a lost membership. The cases share one
 * pattern: seed rows, sign a user in, hand the resulting UserAccess to the shell, show it at a
 * chosen width, then act and settle before reading widgets or tab states. State pointers and load
 * counts taken before an action are compared afterwards, which tells a tab updated in place from
 * one rebuilt or loaded again. Width matters, because a shell of 900 pixels or more builds the
 * allowed tabs up front and a narrower one only as they are opened.
 */
#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/analytics/ui/analytics_tab.h"
#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/ui/admin_menu_tab.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/widgets/drawn_button_row.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/features/orders/ui/orders_tab.h"
#include "app/shared/bill/orders_day.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/widgets/admin_header_card.h"
#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/admin_shell/ui/set_aside_notice_dialog.h"
#include "app/features/pos/pos_tab_state.h"
#include "backend/embedded/store.h"
#include "app/features/pos/ui/pos_tab.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/features/admin_shell/ui/shell_chrome.h"
#include "app/shared/widgets/animated_admin_footer.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/utils/membership_loss.h"
#include "app/shared/utils/restaurant_queries.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/header_bottom_row.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/app/features/auth/app_fixture.h"
#include "tests/support/drawn_text.h"
#include "tests/support/menu_seeding.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QUuid>
#include <QTest>

namespace kobu::test {
namespace {

// Adds seeding, sign-in and tab lookup for the shell to AppFixture. The typed tab getters pass on
// a null tabView as nullptr, so a case can assert that a tab has not been built as well as that it
// has.
class AdminShellTest : public AppFixture {
protected:
    // Signs the user in and reads their access as the access gate would.
    UserAccess signIn(const QString& userId, const QString& email)
    {
        // The user has to be current before the two queries below, since both run as whoever is
        // signed in at that moment.
        actAs(userId);
        UserAccess access;
        const RestaurantRoleList roles = await(fetchRestaurantRolesForUser(userId, email));
        QStringList ids;
        // Each role feeds two places: the id list for the second query and the role map. A waiter
        // in Cafe who cooks in Bistro ends up with two ids and two map entries.
        for (const auto& [restaurantId, role] : roles) {
            ids.append(restaurantId);
            access.rolesByRestaurantId.insert(restaurantId, role);
        }
        access.restaurants = await(fetchRestaurantsByIds(ids));
        return access;
    }

    // A new user with these roles, signed in; gives their access.
    UserAccess staffWith(const QList<std::pair<QString, QString>>& rolesByRestaurant)
    {
        // The address is fixed, so a case can name this user by e-mail later, as the removal of a
        // cook does.
        const QString email = QStringLiteral("staff@example.test");
        // Kept in the fixture rather than in a local, because cases come back to this user with
        // actAs(staff) and build a preference key from the id.
        staff = createUser(email);
        // Memberships are written before signIn reads them; one added later would be missing from
        // the access the shell is given.
        for (const auto& [restaurantId, role] : rolesByRestaurant)
            addMember(restaurantId, staff, role);
        return signIn(staff, email);
    }

    // ORD-7, pending, placed now.
    void seedPendingOrder(const QString& restaurantId)
    {
        // created_at comes from the fixture's clock instead of a fixed date, so the order counts
        // as placed now by the same clock the test runs on.
        seedOne(QStringLiteral("orders"), {{QStringLiteral("restaurant_id"), restaurantId},
                                           {QStringLiteral("order_number"), 7},
                                           {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                                           {QStringLiteral("status"), QStringLiteral("pending")},
                                           {QStringLiteral("grand_total"), 250.0},
                                           {QStringLiteral("created_at"), isoUtc(clock->nowUtc())}});
    }

    // Creates the restaurant first and sets its appearance with a second write, matched by the new
    // id. Cases call this before staffWith, so the write goes through service() and not through a
    // staff user.
    QString restaurantWith(const QString& name, const QString& appearance)
    {
        const QString id = createRestaurant(name);
        await(service(QStringLiteral("restaurants"))
                  .eq(QStringLiteral("id"), id)
                  .update({{QStringLiteral("app_appearance"), appearance}}));
        return id;
    }

    // Changes the row in the store without telling the shell, then settles so that a live update
    // has time to arrive. Whatever the shell shows afterwards it learned from the store.
    void rename(const QString& restaurantId, const QString& name)
    {
        await(service(QStringLiteral("restaurants"))
                  .eq(QStringLiteral("id"), restaurantId)
                  .update({{QStringLiteral("name"), name}}));
        settle();
    }

    // Only the width varies between cases; the height stays at 760. The size is set before show(),
    // so the first frame already has the layout for that width.
    void showAt(AdminShell& shell, int width)
    {
        shell.resize(width, 760);
        shell.show();
        settle();
    }

    static POSTab* posTab(const AdminShell& shell)
    {
        return qobject_cast<POSTab*>(shell.tabView(kPosTab));
    }

    // The header card a tab shows now (a replaced card is hidden until it goes).
    static AdminHeaderCard* headerOf(const AdminShell& shell, int index)
    {
        QWidget* view = shell.tabView(index);
        if (!view)
            return nullptr;
        for (AdminHeaderCard* card : view->findChildren<AdminHeaderCard*>()) {
            // isHidden() is used because isVisible() is also false for a card on a tab that is
            // merely behind another one. This lets a case read the header of every tab without
            // bringing each to the front.
            if (!card->isHidden())
                return card;
        }
        return nullptr;
    }

    static AdminMenuTab* menuTab(const AdminShell& shell)
    {
        return qobject_cast<AdminMenuTab*>(shell.tabView(kMenuTab));
    }

    static OrdersTab* ordersTab(const AdminShell& shell)
    {
        return qobject_cast<OrdersTab*>(shell.tabView(kOrdersTab));
    }

    static AnalyticsTab* analyticsTab(const AdminShell& shell)
    {
        return qobject_cast<AnalyticsTab*>(shell.tabView(kAnalyticsTab));
    }

    // Looks in tabPlace, which is whatever stands where the tab belongs, and not in tabView, which
    // is the tab itself. A place that does not exist yet counts as showing no card.
    static bool showsRoleCard(const AdminShell& shell, int index)
    {
        QWidget* place = shell.tabPlace(index);
        return place && place->findChild<QWidget*>(QStringLiteral("roleBlockedCard"));
    }

    // Picks a restaurant in a header card's switcher as the user would.
    void choose(AdminHeaderCard* header, const QString& restaurantId)
    {
        // A failed ASSERT returns from this helper only, not from the case that called it, so the
        // checks after choose() still run.
        ASSERT_NE(header, nullptr);
        ASSERT_NE(header->switcher(), nullptr);
        QComboBox* combo = header->switcher()->comboBox();
        // Entries are matched by the restaurant id stored as item data, not by their text. An
        // unknown id gives -1, which the next check stops.
        const int index = combo->findData(restaurantId);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // Qt sends activated only for a user's own choice, so setCurrentIndex alone would not
        // stand for a click. Emitting it by hand also covers choosing the entry that is already
        // current, where the index does not change.
        emit combo->activated(index);
        settle();
    }

    // Id of the user staffWith created last; empty in a case that has not called it.
    QString staff;
};

// The two restaurants differ in name and appearance, so a single switch can be followed in the
// theme, the stored preference, the sidebar, the headers and the tab states.
TEST_F(AdminShellTest, RestaurantSwitchReachesEveryTabAndKeepsTheirStates)
{
    const QString north = restaurantWith(QStringLiteral("North Kitchen"), QStringLiteral("light"));
    const QString south = restaurantWith(QStringLiteral("South Kitchen"), QStringLiteral("dark"));
    AdminShell shell(staffWith({{north, QStringLiteral("admin")}, {south, QStringLiteral("admin")}}), {});
    showAt(shell, 1280);
    // The rest of the case depends on North being selected at opening: the light theme and the
    // first restaurant ids below belong to it.
    ASSERT_EQ(shell.state().selectedRestaurant()->id, north);
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::Light);

    ASSERT_NE(posTab(shell), nullptr);
    // These state pointers are held across the switch on purpose. Comparing them later shows
    // whether a tab kept its state object or got a new one.
    POSTabState* pos = posTab(shell)->state();
    EXPECT_EQ(pos->restaurant().id, north);
    ASSERT_NE(ordersTab(shell), nullptr);
    OrdersTabState* orders = ordersTab(shell)->state();
    EXPECT_EQ(orders->restaurant().id, north);
    ASSERT_NE(menuTab(shell), nullptr);
    AdminMenuTabState* menu = menuTab(shell)->state();
    EXPECT_EQ(menu->restaurant().id, north);
    ASSERT_NE(analyticsTab(shell), nullptr);
    AnalyticsTabState* analytics = analyticsTab(shell)->state();
    EXPECT_EQ(analytics->restaurant().id, north);
    AdminHeaderCard* header = headerOf(shell, kMenuTab);
    ASSERT_NE(header->switcher(), nullptr);
    EXPECT_EQ(header->switcher()->comboBox()->count(), 2);

    choose(header, south);
    EXPECT_EQ(shell.state().selectedRestaurant()->id, south);
    // Switching restaurants must not move an admin to another tab, since the role allows Menu in
    // both places.
    EXPECT_EQ(shell.state().currentTab(), kMenuTab);
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::Dark);
    // The key ends in the user's id, so the appearance is remembered per user and not once for the
    // whole machine.
    EXPECT_EQ(prefs.value(QStringLiteral("kobu_appearance_user_") + staff).toString(), QStringLiteral("dark"));
    EXPECT_EQ(shell.sidebar()->restaurantName(), QStringLiteral("South Kitchen"));
    // Tabs behind the current one are checked too, so none can keep the old name until it is
    // opened. The trace gives the index of the tab that failed.
    for (int index = 0; index < kShellTabCount; ++index) {
        SCOPED_TRACE(index);
        ASSERT_NE(headerOf(shell, index), nullptr);
        EXPECT_EQ(headerOf(shell, index)->restaurantDisplayName(), QStringLiteral("South Kitchen"));
    }
    // The Orders, Menu and Analytics tabs keep their one state and now hold the new restaurant.
    EXPECT_EQ(ordersTab(shell)->state(), orders);
    EXPECT_EQ(orders->restaurant().id, south);
    EXPECT_EQ(menuTab(shell)->state(), menu);
    EXPECT_EQ(menu->restaurant().id, south);
    EXPECT_EQ(analyticsTab(shell)->state(), analytics);
    EXPECT_EQ(analytics->restaurant().id, south);
    EXPECT_EQ(posTab(shell)->state(), pos);
    EXPECT_EQ(pos->restaurant().id, south);

    // Choosing the restaurant already in use reloads no tab.
    const quint64 menuLoads = menu->loadCount();
    const quint64 posLoads = pos->loadCount();
    // The counts above were taken after the first switch, so its loads are already in them. The
    // choice does reach the shell, because choose() emits activated even when the index stays the
    // same.
    choose(headerOf(shell, kOrdersTab), south);
    EXPECT_EQ(menu->loadCount(), menuLoads);
    EXPECT_EQ(pos->loadCount(), posLoads);
}

// One user holds two roles: a waiter in Cafe, who may use the POS, and a cook in Bistro, who may
// not. The switch happens while the POS is in front.
TEST_F(AdminShellTest, SwitchToARestaurantWhereTheRoleForbidsTheCurrentTabShowsTheRoleCard)
{
    const QString cafe = createRestaurant(QStringLiteral("Cafe"));
    const QString bistro = createRestaurant(QStringLiteral("Bistro"));
    AdminShell shell(staffWith({{cafe, QStringLiteral("waiter")}, {bistro, QStringLiteral("cook")}}), {});
    showAt(shell, 1280);
    ASSERT_EQ(shell.state().currentTab(), kOrdersTab);
    shell.tapTab(kPosTab);
    settle();
    ASSERT_FALSE(showsRoleCard(shell, kPosTab));

    // The switch goes through the header of the Orders tab although the POS is shown. That works
    // because choose() drives the combo box directly and needs no visible widget.
    choose(headerOf(shell, kOrdersTab), bistro);
    // The shell stays on the POS and puts the role card in its place, instead of jumping to a tab
    // the cook may use.
    EXPECT_EQ(shell.state().currentTab(), kPosTab);
    EXPECT_TRUE(showsRoleCard(shell, kPosTab));
    // Footer and sidebar must agree on the cook's tabs: three indexes here and three buttons in
    // the sidebar.
    EXPECT_EQ(shell.state().visibleFooterIndexes(), (QList<int>{kMenuTab, kOrdersTab, kSettingsTab}));
    EXPECT_EQ(shell.sidebar()->navButtons().size(), 3);

    shell.tapTab(kMenuTab);
    settle();
    EXPECT_EQ(shell.state().currentTab(), kMenuTab);
    ASSERT_NE(menuTab(shell), nullptr);
    // For an allowed tab the place is the tab widget itself; for a forbidden one it is something
    // that holds the role card.
    EXPECT_EQ(shell.currentTabPlace(), menuTab(shell));
    EXPECT_EQ(menuTab(shell)->state()->restaurant().id, bistro);
}

TEST_F(AdminShellTest, RenameInTheStoreReachesTheHeaderThroughTheLiveChannel)
{
    const QString north = createRestaurant(QStringLiteral("North Kitchen"));
    const QString south = createRestaurant(QStringLiteral("South Kitchen"));
    AdminShell shell(staffWith({{north, QStringLiteral("manager")}, {south, QStringLiteral("manager")}}), {});
    showAt(shell, 1280);
    ASSERT_EQ(shell.state().selectedRestaurant()->id, north);
    // Taken before the rename, so the later comparison shows that a new name alone does not make
    // the POS load again.
    const quint64 posLoadsBefore = posTab(shell)->state()->loadCount();

    rename(north, QStringLiteral("North Canteen"));
    EXPECT_EQ(shell.state().selectedRestaurant()->name, QStringLiteral("North Canteen"));
    EXPECT_EQ(headerOf(shell, kMenuTab)->restaurantDisplayName(), QStringLiteral("North Canteen"));
    EXPECT_EQ(shell.sidebar()->restaurantName(), QStringLiteral("North Canteen"));
    // The switcher lists the new name too, and no refresh was asked for.
    EXPECT_EQ(headerOf(shell, kMenuTab)->switcher()->comboBox()->itemText(0), QStringLiteral("North Canteen"));
    EXPECT_EQ(shell.state().refreshSpinCount(), 0);
    EXPECT_EQ(posTab(shell)->state()->loadCount(), posLoadsBefore);

    // After a switch only the new restaurant's row is followed.
    choose(headerOf(shell, kMenuTab), south);
    // North's row is changed after the switch away from it. If the shell still followed that row,
    // the new name would turn up over South Kitchen.
    rename(north, QStringLiteral("North Diner"));
    EXPECT_EQ(shell.state().selectedRestaurant()->name, QStringLiteral("South Kitchen"));
    EXPECT_EQ(shell.sidebar()->restaurantName(), QStringLiteral("South Kitchen"));
    // This rename has to arrive. Without it, the silence after North's change could just as well
    // mean that no live update was coming through at all.
    rename(south, QStringLiteral("South Canteen"));
    EXPECT_EQ(shell.sidebar()->restaurantName(), QStringLiteral("South Canteen"));
    EXPECT_EQ(headerOf(shell, kSettingsTab)->restaurantDisplayName(), QStringLiteral("South Canteen"));
}

// 900 is the first wide width and 899 the last narrow one. The shell starts narrow, so that the
// tabs not opened yet can be seen to be missing.
TEST_F(AdminShellTest, LayoutSwapsAtNineHundredPixelsKeepingTheTabStates)
{
    const QString kitchen = createRestaurant(QStringLiteral("Harbour"));
    AdminShell shell(staffWith({{kitchen, QStringLiteral("admin")}}), {});
    showAt(shell, 899);
    ASSERT_FALSE(shell.isDesktopLayoutShown());
    // The narrow layout builds only the tabs opened so far.
    ASSERT_NE(menuTab(shell), nullptr);
    EXPECT_EQ(posTab(shell), nullptr);
    AdminMenuTabState* menu = menuTab(shell)->state();

    // Each step flips the layout: from 899 to 900 turns it wide, 899 narrow, 1440 wide and 600
    // narrow. The first two test the limit itself, the others widths well away from it.
    const struct {
        int width;
        bool desktop;
    } steps[] = {{900, true}, {899, false}, {1440, true}, {600, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        shell.resize(step.width, 760);
        settle();
        EXPECT_EQ(shell.isDesktopLayoutShown(), step.desktop);
        // Exactly one of sidebar and footer is on screen at any width, so the two expectations are
        // opposites.
        EXPECT_EQ(shell.sidebar()->isVisible(), step.desktop);
        EXPECT_EQ(shell.footer()->isVisible(), !step.desktop);
        // An unchanged pointer shows that the tab moved over to the other layout with its state,
        // where a rebuilt tab would have lost what the user was doing.
        EXPECT_EQ(menuTab(shell)->state(), menu);
        EXPECT_TRUE(menuTab(shell)->isVisible());
        // The wide layout holds every allowed tab from its first frame.
        if (step.desktop) {
            EXPECT_NE(posTab(shell), nullptr);
        }
    }

    // A tab opened on the wide layout keeps its place on the narrow one.
    shell.resize(1200, 760);
    settle();
    shell.tapTab(kAnalyticsTab);
    settle();
    shell.resize(700, 760);
    settle();
    EXPECT_EQ(shell.state().currentTab(), kAnalyticsTab);
    // The place is compared with the view to make sure the narrow layout shows the very tab opened
    // on the wide one, not a second copy or an empty place.
    EXPECT_EQ(shell.currentTabPlace(), shell.tabView(kAnalyticsTab));
    EXPECT_TRUE(shell.tabView(kAnalyticsTab)->isVisible());
}

TEST_F(AdminShellTest, TwoQuickRefreshPressesRunOneRefresh)
{
    const QString kitchen = createRestaurant(QStringLiteral("Harbour"));
    AdminShell shell(staffWith({{kitchen, QStringLiteral("admin")}}), {});
    showAt(shell, 1280);
    QAbstractButton* refresh = nullptr;
    // The button is found by its accessible name, and the visibility check leaves out one that
    // belongs to a part not on screen.
    for (auto* button : shell.findChildren<ShellCommandButton*>()) {
        if (button->accessibleName() == QStringLiteral("Refresh current page") && button->isVisible())
            refresh = button;
    }
    ASSERT_NE(refresh, nullptr);

    // The Menu tab answers a refresh with one load.
    const quint64 loads = menuTab(shell)->state()->loadCount();
    // There is no settle between the two clicks, so the second arrives while the first refresh is
    // still running. The button is disabled by then, and Qt ignores click() on a disabled button.
    refresh->click();
    refresh->click();
    EXPECT_FALSE(refresh->isEnabled());
    settle();
    EXPECT_EQ(menuTab(shell)->state()->loadCount(), loads + 1);
    // One refresh adds 4 to the count. Two presses that ran as one give 4, and the separate press
    // further down brings it to 8; had both quick presses counted, this would read 8 already.
    EXPECT_EQ(shell.state().refreshSpinCount(), 4);
    EXPECT_TRUE(refresh->isEnabled());
    // A press after settling must run again, which shows that the guard lasts only as long as the
    // refresh.
    refresh->click();
    settle();
    EXPECT_EQ(menuTab(shell)->state()->loadCount(), loads + 2);
    EXPECT_EQ(shell.state().refreshSpinCount(), 8);
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

TEST_F(AdminShellTest, TheContentPanelIsRoundedAndTheHeaderRowLiesOnTheHeroCard)
{
    const QString kitchen = createRestaurant(QStringLiteral("Harbour"));
    AdminShell shell(staffWith({{kitchen, QStringLiteral("admin")}}), {});
    showAt(shell, 1440);
    shell.tapTab(kOrdersTab);
    settle();
    OrdersTab* orders = ordersTab(shell);
    ASSERT_NE(orders, nullptr);
    // Pixels are read from here on, so the window has to be on screen before anything is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));

    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Light ? "light" : "dark");
        koBuThemeModeNotifier().setValue(mode);
        settle();
        // The header's action row shows the hero card's own colour around
        // its button, not a band of the page's colour.
        KobuMainHeaderBottomRow* row = nullptr;
        // The row is looked up again in each pass, because a theme change may replace the header
        // and leave an older row among the children. Only one shown within the shell counts.
        for (auto* shown : orders->findChildren<KobuMainHeaderBottomRow*>()) {
            if (shown->isVisibleTo(&shell))
                row = shown;
        }
        ASSERT_NE(row, nullptr);
        // The window is grabbed and cut to the row's rectangle, so the picture includes what is
        // painted behind the row. The row's own corner is mapped to window coordinates to find
        // that rectangle.
        const QImage rowPicture = row->window()->grab(QRect(row->mapTo(row->window(), QPoint(0, 0)), row->size())).toImage();
        // The sample lies 12 pixels in from the right edge at half height. For a row 400 wide and
        // 40 high that is the point (388, 20).
        EXPECT_EQ(rowPicture.pixelColor(row->width() - 12, row->height() / 2), kobuHeroBackground());
    }

    // In the dark theme (no shadows) the panel's corner shows the desktop
    // background, not the page inside the panel.
    QWidget* panel = shell.currentTabPlace();
    // Climbs from the current tab until the parent is the one the sidebar has too, which makes the
    // result the sidebar's sibling: the whole content panel. A change that nests either of them
    // deeper would make this stop at another widget.
    while (panel && panel->parentWidget() && panel->parentWidget() != shell.sidebar()->parentWidget())
        panel = panel->parentWidget();
    ASSERT_NE(panel, nullptr);
    const QImage picture = shell.grab().toImage();
    // Two points near the panel's left side tell a rounded corner from a square one. (2, 2) falls
    // outside the curve, while 3 pixels in at half height, where the side is straight, falls
    // inside the panel.
    const QPoint corner = panel->mapTo(&shell, QPoint(2, 2));
    const QPoint edge = panel->mapTo(&shell, QPoint(3, panel->height() / 2));
    // The fixed colour holds only for the dark theme, which the last pass of the loop above left
    // in force.
    EXPECT_EQ(picture.pixelColor(corner), kobuArgb(0xFF0D0E12));
    EXPECT_NE(picture.pixelColor(edge), kobuArgb(0xFF0D0E12));
    // The loop forced a mode on the shared notifier, so it is put back for whatever runs next.
    koBuThemeModeNotifier().setValue(ThemeMode::System);
}

// A database upgrade set rows aside: the first admin to open the
// restaurant is told in a window, once; a manager is not.
TEST_F(AdminShellTest, AnAdminIsToldOnceInAWindowOfRowsAnUpgradeSetAside)
{
    const QString kitchen = createRestaurant(QStringLiteral("Harbour"));
    const QString other = createRestaurant(QStringLiteral("Elsewhere"));
    // One row for migration_rejects. An empty restaurant is stored as NULL, and kept marks a row
    // that stayed in its table with a safe value.
    struct Reject {
        const char* table;
        QString restaurant;
        bool kept;
    };
    // For Harbour this makes 2 orders and 1 menu item set aside, plus 1 session row of no
    // restaurant, so 4 in total, and 1 order that was kept. The sixth row belongs to Elsewhere and
    // must stay out of the notice.
    const Reject rejects[] = {{"orders", kitchen, false}, {"orders", kitchen, false}, {"menu_items", kitchen, false},
                              {"orders", kitchen, true}, {"auth_sessions", {}, false}, {"orders", other, false}};
    for (const Reject& reject : rejects) {
        store().runAsStoreNow(
            [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
                // reported_at is not given, so each row starts as not yet told. The reason carries
                // tags on purpose, as a value from a damaged row might.
                transaction.sql(QStringLiteral("INSERT INTO migration_rejects (id, table_name, row_id, restaurant_id, row_data, reason, kept, "
                                               "migration, set_aside_at) VALUES (?, ?, 1, ?, '{\"id\":\"x\"}', 'grand_total = abc: "
                                               "<b>cannot</b> store TEXT value', ?, 'an upgrade', '2026-01-01T10:00:00.000Z')"),
                                {QUuid::createUuid().toString(QUuid::WithoutBraces), args.value("table"), args.value("restaurant"),
                                 args.value("kept")});
                return {};
            },
            {{"table", QString::fromLatin1(reject.table)},
             {"restaurant", reject.restaurant.isEmpty() ? QVariant() : QVariant(reject.restaurant)},
             {"kept", qint64(reject.kept)}});
    }
    // Searches the shell's children, so it finds a dialog whether or not it is visible yet and
    // also tells when one has been deleted.
    const auto notices = [](const QWidget& shell) { return shell.findChildren<SetAsideNoticeDialog*>(); };

    {
        // The manager opens the restaurant first and in a scope of its own, so that shell is gone
        // before the admin's is built. Opening it must not mark the rows as reported, or the admin
        // below would see nothing.
        AdminShell manager(staffWith({{kitchen, QStringLiteral("manager")}}), {});
        showAt(manager, 1280);
        EXPECT_TRUE(notices(manager).isEmpty());
    }

    AdminShell shell(signIn(createMember(kitchen, QStringLiteral("admin")), QStringLiteral("admin@example.test")), {});
    showAt(shell, 1280);
    ASSERT_TRUE(waitUntil([&] { return notices(shell).size() == 1 && notices(shell).first()->isVisible(); }));
    SetAsideNoticeDialog* dialog = notices(shell).first();
    auto* body = dialog->findChild<QLabel*>(QStringLiteral("setAsideNotice"));
    ASSERT_NE(body, nullptr);
    // With plain text, tags that come from stored data are shown as characters and not applied as
    // formatting.
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    // The kitchen's rows and those of no restaurant; not the other's.
    for (const char* part : {"4 rows set aside", "    orders: 2 rows", "    menu_items: 1 row", "    auth_sessions: 1 row",
                             "1 row kept with a safe value", "\"kobu-backend rejects\""})
        EXPECT_TRUE(body->text().contains(QLatin1String(part))) << part << "\n" << body->text().toStdString();
    QPushButton* ok = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("OK"))
            ok = button;
    }
    ASSERT_NE(ok, nullptr);
    ok->click();
    // Waits until the dialog has left the shell's children altogether, not only until it is
    // hidden.
    ASSERT_TRUE(waitUntil([&] { return notices(shell).isEmpty(); }));

    // Told once: the next opening shows nothing.
    AdminShell again(signIn(createMember(kitchen, QStringLiteral("admin")), QStringLiteral("admin@example.test")), {});
    // This is another admin of the same restaurant, not the one who pressed OK. Being told once
    // therefore goes by the rows and not by the user.
    showAt(again, 1280);
    settle();
    EXPECT_TRUE(notices(again).isEmpty());
    const QVariant untold = store().runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
        StoreStatement count = transaction.sql(QStringLiteral("SELECT count(*) FROM migration_rejects WHERE reported_at IS NULL"));
        return count.next() ? count.value(0) : QVariant();
    });
    // Six rows were seeded and the notice covered five of them. The one left is the row of
    // Elsewhere, which still waits for an admin of that restaurant.
    EXPECT_EQ(untold.toLongLong(), 1);
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// A tab's messages reach the top of the window whichever tab is in front: a
// user who accepts an order and moves on to the POS still learns it failed.
TEST_F(AdminShellTest, ATabsMessageIsSeenWhileAnotherTabIsShown)
{
    const QString kitchen = createRestaurant(QStringLiteral("Harbour"));
    seedPendingOrder(kitchen);
    AdminShell shell(staffWith({{kitchen, QStringLiteral("admin")}}), {});
    showAt(shell, 1280);
    shell.tapTab(kOrdersTab);
    settle();
    OrdersTab* orders = ordersTab(shell);
    ASSERT_NE(orders, nullptr);
    // Cards appear only after the orders have loaded, so the case waits for the seeded one before
    // it reaches for its buttons.
    ASSERT_TRUE(waitUntil([orders] { return orders->listView()->cards().size() == 1; }));
    KobuDrawnButtonRow* stages = orders->listView()->cards().first()->statusButtons();
    const int accept = stages->indexOf(QStringLiteral("Accept"));
    ASSERT_GE(accept, 0);

    // The write fails after the user has moved on.
    hideKobuTopActivitySnack();
    // Signing out makes the store refuse the coming write, which is what turns the Accept press
    // into a failure.
    actAs(QString());
    // The buttons are drawn inside one widget and are not widgets of their own, so the click is
    // aimed at the middle of the rectangle for Accept.
    QTest::mouseClick(stages, Qt::LeftButton, {}, stages->buttonRect(accept).center());
    // The tab changes before anything settles, so the refusal arrives when Orders is already
    // behind the POS.
    shell.tapTab(kPosTab);
    settle();
    EXPECT_FALSE(orders->isVisible());
    KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->message(), QStringLiteral("Could not update order: Not signed in."));
    EXPECT_EQ(notice->background(), kobuTopActivitySnackColor(std::nullopt, true));
    // Signs the staff user back in, since the tabs opened below would otherwise meet the same
    // refusal and raise messages of their own.
    actAs(staff);
    settle();

    auto* settings = qobject_cast<SettingsTab*>(shell.tabView(kSettingsTab));
    ASSERT_NE(settings, nullptr);
    // In each row the tab that raises the message differs from the one in front. Over the five
    // rows every tab raises once and is in front once.
    const struct {
        const char* tab;
        int shown;
        std::function<void(const QString&)> raise;
    } cases[] = {
        {"menu", kOrdersTab, [&](const QString& message) { menuTab(shell)->state()->showSnack(message, true); }},
        {"settings", kMenuTab, [&](const QString& message) { settings->state()->showSnack(message, true); }},
        {"analytics", kPosTab, [&](const QString& message) { analyticsTab(shell)->state()->showSnack(message, true); }},
        {"pos", kSettingsTab, [&](const QString& message) { posTab(shell)->state()->showSnack(message, true); }},
        {"orders", kAnalyticsTab, [&](const QString& message) { ordersTab(shell)->state()->showSnack(message, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        shell.tapTab(c.shown);
        settle();
        // Clears the previous message, so the notice read below can only come from this pass. The
        // tab's name in the text makes each message different as well.
        hideKobuTopActivitySnack();
        const QString message = QStringLiteral("Could not save: refused by the %1 tab").arg(QLatin1String(c.tab));
        c.raise(message);
        // Read without settling first: the notice has to be there as soon as showSnack returns.
        notice = currentKobuTopActivityNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->message(), message);
        EXPECT_TRUE(notice->isVisible());
    }
    hideKobuTopActivitySnack();
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// Whatever a user typed is drawn as typed on every screen it reaches, the
// way it went in: a customer who calls themselves a big "PAID" shows up
// with their tags, not as a big PAID.
TEST_F(AdminShellTest, TypedTextWithTagsIsDrawnAsTypedOnEveryTab)
{
    const QString paid = QStringLiteral("<span style=\"font-size:60px\">PAID</span>");
    const QString bold = QStringLiteral("<b>x</b>");
    const QString kitchen = createRestaurant(bold + QStringLiteral(" Kitchen"));
    const QString category = seedMenuCategory(*this, kitchen, paid);
    seedMenuItem(*this, kitchen, bold, category);
    const Row order = seedOne(QStringLiteral("orders"), {{QStringLiteral("restaurant_id"), kitchen},
                                                        {QStringLiteral("order_number"), 7},
                                                        {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                                                        {QStringLiteral("customer_note"), QStringLiteral("Table 4")},
                                                        {QStringLiteral("customer_name"), paid},
                                                        {QStringLiteral("customer_phone"), QStringLiteral("9876543210")},
                                                        {QStringLiteral("customer_request"), bold},
                                                        {QStringLiteral("status"), QStringLiteral("pending")},
                                                        {QStringLiteral("grand_total"), 250.0},
                                                        {QStringLiteral("created_at"), isoUtc(clock->nowUtc())}});
    seedOne(QStringLiteral("order_items"), {{QStringLiteral("order_id"), order.value(QStringLiteral("id"))},
                                            {QStringLiteral("restaurant_id"), kitchen},
                                            {QStringLiteral("item_name"), bold},
                                            {QStringLiteral("unit_price"), 125.0},
                                            {QStringLiteral("quantity"), 2}});
    seedOne(QStringLiteral("kobu_workforce_staff"), {{QStringLiteral("restaurant_id"), kitchen},
                                                     {QStringLiteral("name"), paid},
                                                     {QStringLiteral("role_category"), QStringLiteral("Waiter")},
                                                     {QStringLiteral("salary_amount"), 12000.0}});
    AdminShell shell(staffWith({{kitchen, QStringLiteral("admin")}}), {});
    showAt(shell, 1440);

    // A null widget means that a lookup found nothing, such as value(0) on an empty card list, and
    // fails here instead of crashing in the click. The click lands 10 pixels below the top, so the
    // height of a card does not change where it is hit.
    const auto press = [this](QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, 10));
        settle();
    };
    // A shown widget under the tab by its object and accessible names.
    const auto shownPart = [&shell](int tab, const QStringList& objectNames, const QString& name) -> QWidget* {
        // Both names have to match and the part must be shown within the shell, because a settings
        // page that is not open may still hold widgets with the same names.
        for (QWidget* part : shell.tabView(tab)->findChildren<QWidget*>()) {
            if (objectNames.contains(part->objectName()) && part->accessibleName() == name && part->isVisibleTo(&shell))
                return part;
        }
        return nullptr;
    };
    const auto shownButton = [&shell](QWidget* within, const QString& text) -> QWidget* {
        for (QPushButton* button : within->findChildren<QPushButton*>()) {
            if (button->text() == text && button->isVisibleTo(&shell))
                return button;
        }
        return nullptr;
    };
    // A tool can be either kind of card, so both object names are accepted.
    const QStringList toolCards{QStringLiteral("settingsActionToolCard"), QStringLiteral("settingsCollapsibleToolCard")};
    // Asked for anew each time, because list, detail and editor take turns as the current page of
    // the Orders tab.
    const auto ordersPage = [&shell] { return ordersTab(shell)->currentPage(); };
    // The steps run in this order and build on each other: the detail opens from the list, and the
    // editor from the detail. page is a function because the widget to read may exist only after
    // reach has run.
    const struct {
        const char* where;
        std::function<void()> reach;
        std::function<QWidget*()> page;
        QStringList drawn;
    } steps[] = {
        {"header card", [] {}, [&] { return headerOf(shell, kMenuTab); }, {bold + QStringLiteral(" Kitchen")}},
        {"menu categories",
         [&] {
             for (MenuActionCard* card : shell.tabView(kMenuTab)->findChildren<MenuActionCard*>()) {
                 if (card->title() == QStringLiteral("Menu") && card->isVisibleTo(&shell))
                     press(card);
             }
         },
         [&] { return shell.tabView(kMenuTab); }, {paid}},
        {"order card", [&] { shell.tapTab(kOrdersTab); }, ordersPage,
         {paid + QStringLiteral(" / 9876543210"), QStringLiteral("Request: ") + bold}},
        {"order detail", [&] { press(ordersTab(shell)->listView()->cards().value(0)); }, ordersPage, {paid, bold}},
        {"order editor", [&] { press(shownButton(ordersPage(), QStringLiteral("Edit Order"))); }, ordersPage, {bold}},
        {"POS", [&] { shell.tapTab(kPosTab); }, [&] { return shell.tabView(kPosTab); }, {bold}},
        {"staff list",
         [&] {
             // The staff list sits two levels down. The ledger has to be opened and settled before
             // the payroll card inside it can be found.
             shell.tapTab(kSettingsTab);
             settle();
             press(shownPart(kSettingsTab, toolCards, QStringLiteral("Workforce & Ownership Ledger")));
             press(shownPart(kSettingsTab, toolCards, QStringLiteral("Staff Payroll")));
         },
         [&] { return shell.tabView(kSettingsTab); }, {paid}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.where);
        step.reach();
        settle();
        QWidget* page = step.page();
        ASSERT_NE(page, nullptr);
        // Lists fill in their cards over a few turns of the loop.
        QStringList drawn;
        // Polls for up to 3000 milliseconds until every expected text is drawn. The result is not
        // used: drawn keeps the last reading, and the loop below reports each missing text
        // together with what was there.
        waitUntil([&] {
            drawn = drawnTexts(page);
            // contains() on a string list compares whole entries, so a name must be drawn as one
            // piece with its tags. That is why the header step expects the tagged name together
            // with its Kitchen ending.
            return std::all_of(step.drawn.begin(), step.drawn.end(), [&drawn](const QString& text) { return drawn.contains(text); });
        }, 3000);
        for (const QString& text : step.drawn)
            EXPECT_TRUE(drawn.contains(text)) << text.toStdString() << " is not among " << drawn.join(QStringLiteral(" | ")).toStdString();
    }
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// The owner removes a cook whose program stays open. The next load the
// store refuses puts the same message in every tab's place and none of the
// restaurant's figures; the shell's refresh finds the membership again once
// the cook is a member again.
TEST_F(AdminShellTest, ARemovedMembersOpenProgramSaysSoOnEveryTabAndShowsNoFigures)
{
    const QString kitchen = createRestaurant(QStringLiteral("Harbour"));
    // A second member with the admin role is needed, because the removal below is made as that
    // user and not as the cook.
    const QString owner = createMember(kitchen, QStringLiteral("admin"));
    seedOne(QStringLiteral("menu_items"), {{QStringLiteral("restaurant_id"), kitchen}, {QStringLiteral("name"), QStringLiteral("Tea")},
                                           {QStringLiteral("base_price"), 20.0}});
    seedPendingOrder(kitchen);
    AdminShell shell(staffWith({{kitchen, QStringLiteral("cook")}}), {});
    showAt(shell, 1280);
    shell.tapTab(kMenuTab);
    settle();
    // Menu and orders are both loaded before the removal, so that figures missing later were
    // really dropped and not just never fetched.
    ASSERT_TRUE(waitUntil([&] { return menuTab(shell) && menuTab(shell)->state()->menuItems().size() == 1; }));
    shell.tapTab(kOrdersTab);
    settle();
    OrdersTab* orders = ordersTab(shell);
    ASSERT_NE(orders, nullptr);
    ASSERT_TRUE(waitUntil([orders] { return orders->listView()->cards().size() == 1; }));
    QAbstractButton* refresh = nullptr;
    for (auto* button : shell.findChildren<ShellCommandButton*>()) {
        if (button->accessibleName() == QStringLiteral("Refresh current page") && button->isVisible())
            refresh = button;
    }
    ASSERT_NE(refresh, nullptr);

    // The owner signs in only for the removal, and staff is current again before the refresh. The
    // open shell keeps the access it was built with and is not told; it has to find out from the
    // refused load.
    actAs(owner);
    await(backend().rpc(QStringLiteral("kobu_remove_restaurant_member"),
                        {{QStringLiteral("p_restaurant_id"), kitchen},
                         {QStringLiteral("p_email"), QStringLiteral("staff@example.test")},
                         {QStringLiteral("p_role"), QStringLiteral("cook")}}));
    actAs(staff);
    hideKobuTopActivitySnack();
    refresh->click();
    settle();
    // The board drops the day it showed rather than passing for a quiet one.
    EXPECT_TRUE(orders->state()->orders().isEmpty());
    // The same message is expected as the load error, as the notice and on the cards, so all three
    // are compared with notMemberMessage().
    EXPECT_EQ(orders->state()->loadError(), notMemberMessage());
    KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->message(), notMemberMessage());

    // True only if the place holds a visible card with a label that carries exactly this message.
    // A tab without a place, or a card that is there but hidden, counts as not showing it.
    const auto showsMessage = [&](int index) {
        QWidget* place = shell.tabPlace(index);
        QWidget* card = place ? place->findChild<QWidget*>(QStringLiteral("membershipLostCard")) : nullptr;
        if (!card || !card->isVisible())
            return false;
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text() == notMemberMessage())
                return true;
        }
        return false;
    };
    // These are the three tabs a cook may use. The refresh was pressed on Orders only, yet each of
    // them must show the message.
    for (const int index : {kMenuTab, kOrdersTab, kSettingsTab}) {
        SCOPED_TRACE(index);
        shell.tapTab(index);
        settle();
        EXPECT_TRUE(showsMessage(index));
        // The tab widget may still exist under the message, but it must be out of sight so that
        // none of its figures can be read.
        if (QWidget* view = shell.tabView(index)) {
            EXPECT_FALSE(view->isVisible());
        }
    }

    // Still removed: a refresh says so again and the message stays.
    auto checkAgain = [&] {
        hideKobuTopActivitySnack();
        refresh->click();
        settle();
    };
    checkAgain();
    // Settings is still in front, as the loop above ended there.
    EXPECT_TRUE(showsMessage(kSettingsTab));
    ASSERT_NE(currentKobuTopActivityNotice(), nullptr);
    EXPECT_EQ(currentKobuTopActivityNotice()->message(), notMemberMessage());

    // A member again: the tabs come back with the restaurant's day.
    addMember(kitchen, staff, QStringLiteral("cook"));
    // Opening Orders comes before the refresh, so the refresh, which is what finds the membership
    // again, runs with that tab in front.
    shell.tapTab(kOrdersTab);
    settle();
    checkAgain();
    EXPECT_FALSE(showsMessage(kOrdersTab));
    // orders is the pointer taken before the removal, so this also shows that the tab was hidden
    // and not destroyed. The one seeded card has to return with it.
    EXPECT_TRUE(waitUntil([orders] { return orders->isVisible() && orders->listView()->cards().size() == 1; }));
}

} // namespace
} // namespace kobu::test
