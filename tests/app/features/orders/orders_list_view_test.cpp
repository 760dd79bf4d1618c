/*
 * Drives the orders tab as real widgets: it seeds orders, shows the tab for a role, clicks buttons
 * and cards, and checks labels, fills, pages and stored rows. The fixture signs in, builds the tab
 * and waits for its load and realtime channel; orders seeded later come in through reload(). A
 * click starts a write that ends later, so the tests wait for isSaving() to fall, process events
 * and then look the card up again, because a changed order gets a new card. Theme and link
 * launcher are shared by the process and must be put back.
 */
#include "app/features/orders/ui/order_document_menu.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/features/orders/ui/orders_tab.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "platform/url_launcher.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace kobu::test {
namespace {

// Works with a complete OrdersTab and the state inside it. The tab has to be shown by show()
// before any of the card helpers is called.
class OrdersListViewTest : public OrdersFixture {
protected:
    // The notice and the tab go first, while what the base fixture set up for them still exists.
    void TearDown() override
    {
        hideKobuTopActivitySnack();
        tab.reset();
        OrdersFixture::TearDown();
    }

    // The returned state belongs to the tab, so the reference is dead after tab.reset() or another
    // show().
    OrdersTabState& show(const QString& role)
    {
        const UserAccess access = signInAs(role);
        tab = std::make_unique<OrdersTab>(restaurantSummary(), access, [](const RestaurantSummary&) {}, true,
                                          [this] { ++viewChanges; });
        tab->resize(1200, 900);
        tab->show();
        // Waits for the realtime channel as well as the load, so that a test starts from a tab
        // that is fully connected.
        EXPECT_TRUE(waitUntil([this] { return !tab->state()->isLoading() && tab->state()->ordersChannel(); }));
        return *tab->state();
    }
    // The load is awaited first; processing events afterwards lets the list finish its queued work
    // before cards are looked up.
    void reload()
    {
        await(tab->state()->resetOrdersToToday());
        processEvents();
    }
    QList<OrdersListCard*> cards() const { return tab->listView()->cards(); }
    // Gives null when the list shows no card for that number, for instance under a filter. Do not
    // keep the pointer across a change to the order, because its card is then replaced.
    OrdersListCard* card(const QString& orderNumber) const
    {
        for (OrdersListCard* c : cards()) {
            if (c->order().order_number == orderNumber)
                return c;
        }
        return nullptr;
    }
    // "Label" for a shown button, "Label*" when it is enabled.
    static QStringList buttons(const OrdersListCard* c)
    {
        QStringList shown;
        for (const char* label : {"Accept", "Preparing", "Ready", "Served", "Owner Tab"}) {
            // A button the role does not have comes back as null and is left out, so the text
            // tells missing, shut and enabled apart. The labels come out in the order of the loop,
            // which the expected strings must follow.
            if (QPushButton* button = c->actionButton(QLatin1String(label)))
                shown << QLatin1String(label) + (button->isEnabled() ? QStringLiteral("*") : QString());
        }
        return shown;
    }

    std::unique_ptr<OrdersTab> tab;
    int viewChanges = 0;
};

TEST_F(OrdersListViewTest, EachRoleSeesItsOwnStatusButtons)
{
    struct Case {
        const char* role;
        const char* pending;
        const char* ready;
        const char* paid;
    };
    // The paid column differs from the ready one for the manager alone, whose Owner Tab button
    // stays visible but shut after payment. Admins have no such button at all. A waiter sees
    // Served on a pending order, but shut until the order is ready.
    const Case cases[] = {
        {"admin", "Accept* Preparing* Ready* Served*", "Accept Preparing Ready* Served*", "Accept Preparing Ready* Served*"},
        {"manager", "Accept* Preparing* Ready* Served* Owner Tab*", "Accept Preparing Ready* Served* Owner Tab*",
         "Accept Preparing Ready* Served* Owner Tab"},
        {"waiter", "Accept* Served", "Accept Served*", "Accept Served*"},
        {"cook", "Preparing* Ready*", "Preparing Ready*", "Preparing Ready*"},
    };
    // Seeded once, before the first tab opens. No case changes an order, so all four roles look at
    // the same three.
    seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc());
    seedOrder(2, QStringLiteral("ready"), manualClock->nowUtc());
    seedOrder(3, QStringLiteral("ready"), manualClock->nowUtc(), {{QStringLiteral("payment_completed"), true}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        show(QLatin1String(c.role));
        ASSERT_EQ(cards().size(), 3);
        EXPECT_EQ(buttons(card(QStringLiteral("ORD-1"))).join(QLatin1Char(' ')), QLatin1String(c.pending));
        EXPECT_EQ(buttons(card(QStringLiteral("ORD-2"))).join(QLatin1Char(' ')), QLatin1String(c.ready));
        EXPECT_EQ(buttons(card(QStringLiteral("ORD-3"))).join(QLatin1Char(' ')), QLatin1String(c.paid));
        // Closes this role's tab before show() signs in as the next one.
        tab.reset();
    }
}

class LinkRecorder : public UrlLauncher {
public:
    QStringList opened;
    // Reports success, so the caller has no reason to try a second link.
    bool openUrl(const QUrl& url) override
    {
        opened << url.toString();
        return true;
    }
};

// Admins and managers get call and chat buttons beside the customer's
// phone; a tap on one calls and leaves the card closed.
TEST_F(OrdersListViewTest, ContactButtonsBesideThePhoneForAdminsAndManagers)
{
    LinkRecorder links;
    setUrlLauncher(&links);
    seedOrder(7, QStringLiteral("pending"), manualClock->nowUtc(),
              {{QStringLiteral("customer_name"), QStringLiteral("Asha")}, {QStringLiteral("customer_phone"), QStringLiteral("98765 43210")}});
    // An order without a phone is the counter-example: it must have no contact buttons, not even
    // for an admin.
    seedOrder(8, QStringLiteral("pending"), manualClock->nowUtc(), {{QStringLiteral("customer_name"), QStringLiteral("Ravi")}});
    for (const char* role : {"admin", "manager", "waiter", "cook"}) {
        SCOPED_TRACE(role);
        OrdersTabState& state = show(QLatin1String(role));
        const bool contact = QLatin1String(role) == QLatin1String("admin") || QLatin1String(role) == QLatin1String("manager");
        const auto tools = [](OrdersListCard* c) {
            QStringList tips;
            // Collects the contact buttons by the end of their tooltip, so other tool buttons on
            // the card do not matter.
            for (QToolButton* button : c->findChildren<QToolButton*>()) {
                if (button->toolTip().endsWith(QStringLiteral("customer")))
                    tips << button->toolTip();
            }
            return tips;
        };
        EXPECT_EQ(tools(card(QStringLiteral("ORD-7"))),
                  contact ? QStringList({QStringLiteral("Call customer"), QStringLiteral("WhatsApp customer")}) : QStringList());
        EXPECT_TRUE(tools(card(QStringLiteral("ORD-8"))).isEmpty()) << "no phone, no buttons";
        if (contact) {
            for (QToolButton* button : card(QStringLiteral("ORD-7"))->findChildren<QToolButton*>()) {
                if (button->toolTip() == QStringLiteral("Call customer"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
            // Taking the link out of the list keeps it from satisfying the check for the next
            // role. The stored "98765 43210" is dialled with the country code in front.
            EXPECT_EQ(links.opened.takeLast(), QStringLiteral("tel:+919876543210"));
            EXPECT_EQ(state.currentView(), QStringLiteral("list"));
        }
        tab.reset();
    }
    // The recorder lives on this function's stack, so it must be withdrawn before the test
    // returns.
    setUrlLauncher(nullptr);
}

TEST_F(OrdersListViewTest, AStatusButtonMovesTheOrderWithoutOpeningItAndACardClickOpensIt)
{
    OrdersTabState& state = show(QStringLiteral("cook"));
    const Row order = seedOrder(4, QStringLiteral("accepted"), manualClock->nowUtc());
    reload();

    QTest::mouseClick(card(QStringLiteral("ORD-4"))->actionButton(QStringLiteral("Preparing")), Qt::LeftButton);
    // The click returns while the write is still under way, so its result can be checked only
    // after the save has ended.
    ASSERT_TRUE(waitUntil([&state] { return !state.isSaving(); }));
    processEvents();
    EXPECT_EQ(storedStatus(order.value(QStringLiteral("id")).toString()), QStringLiteral("preparing"));
    EXPECT_EQ(state.currentView(), QStringLiteral("list"));
    // Looked up afresh, since the card that was clicked has been replaced by one for the changed
    // order.
    EXPECT_EQ(card(QStringLiteral("ORD-4"))->findChild<StatusPill*>()->label(), QStringLiteral("Preparing"));
    // Pressing a status button must not count as opening the order. The click on the card below
    // raises this to 1.
    EXPECT_EQ(viewChanges, 0);

    QTest::mouseClick(card(QStringLiteral("ORD-4")), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(state.currentView(), QStringLiteral("detail"));
    EXPECT_EQ(tab->currentPage()->objectName(), QStringLiteral("orders-detail-view"));
    EXPECT_EQ(viewChanges, 1);
    state.handleShellBackButton();
    // Going back shows the same list widget again, not a newly built one.
    EXPECT_EQ(tab->currentPage(), tab->listView());
}

// Cards of orders that did not change are kept across rebuilds; a changed
// order gets a fresh card, and while a write runs every card is shut.
TEST_F(OrdersListViewTest, ARebuildReplacesOnlyTheCardsOfChangedOrders)
{
    OrdersTabState& state = show(QStringLiteral("admin"));
    seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc());
    seedOrder(2, QStringLiteral("pending"), manualClock->nowUtc());
    reload();
    // A QPointer turns null once its widget is deleted, which lets the test tell a kept card from
    // a replaced one.
    QPointer<OrdersListCard> first = card(QStringLiteral("ORD-1"));
    QPointer<OrdersListCard> second = card(QStringLiteral("ORD-2"));
    ASSERT_TRUE(first && second);
    // Nothing has changed, so this rebuild must hand back the very same card objects.
    tab->listView()->rebuild();
    EXPECT_EQ(card(QStringLiteral("ORD-1")), first.data());
    EXPECT_EQ(card(QStringLiteral("ORD-2")), second.data());

    QTest::mouseClick(first->actionButton(QStringLiteral("Accept")), Qt::LeftButton);
    // Checked with no wait after the click: saving has to be on at once, so that a second press
    // cannot slip in before the write ends.
    ASSERT_TRUE(state.isSaving());
    // The other order did not change, yet its card is shut during the write. It is updated in
    // place, and the same object opens again further down.
    EXPECT_EQ(buttons(second).join(QLatin1Char(' ')), QStringLiteral("Accept Preparing Ready Served"));
    ASSERT_TRUE(waitUntil([&state] { return !state.isSaving(); }));
    processEvents();
    // processEvents() does not carry out deleteLater() requests made at this level, so they are
    // sent here. Without this the old card would still exist and the null check would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(first.isNull()) << "the accepted order's old card is gone";
    ASSERT_NE(card(QStringLiteral("ORD-1")), nullptr);
    EXPECT_EQ(card(QStringLiteral("ORD-1"))->findChild<StatusPill*>()->label(), QStringLiteral("Accepted"));
    EXPECT_EQ(card(QStringLiteral("ORD-2")), second.data());
    EXPECT_EQ(buttons(second).join(QLatin1Char(' ')), QStringLiteral("Accept* Preparing* Ready* Served*"));
    EXPECT_TRUE(second->documentMenu(QStringLiteral("Print"))->isActive());

    // A filter removes cards from view without dropping the orders, so going back to All shows
    // both again.
    state.setStatusFilter(QStringLiteral("Cancelled"));
    EXPECT_TRUE(cards().isEmpty());
    state.setStatusFilter(QStringLiteral("All"));
    EXPECT_EQ(cards().size(), 2);
}

TEST_F(OrdersListViewTest, AFailedWritePutsThePreviousStageBackOnTheCard)
{
    OrdersTabState& state = show(QStringLiteral("waiter"));
    seedOrder(5, QStringLiteral("ready"), manualClock->nowUtc());
    reload();
    // Signed out after loading, so the button is still enabled and the failure comes from the
    // write itself.
    actAs(QString());

    QTest::mouseClick(card(QStringLiteral("ORD-5"))->actionButton(QStringLiteral("Served")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&state] { return !state.isSaving(); }));
    processEvents();
    OrdersListCard* shown = card(QStringLiteral("ORD-5"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->findChild<StatusPill*>()->label(), QStringLiteral("Ready"));
    // The button must be usable again, so the waiter can repeat the press.
    EXPECT_TRUE(shown->actionButton(QStringLiteral("Served"))->isEnabled());
    ASSERT_NE(currentKobuTopActivityNotice(), nullptr);
    // The reason for the failure reaches the user as a notice at the top of the screen.
    EXPECT_EQ(currentKobuTopActivityNotice()->message(), QStringLiteral("Could not update order: Not signed in."));
}

TEST_F(OrdersListViewTest, AFilterWithNothingToShowKeepsTheDaysCounts)
{
    OrdersTabState& state = show(QStringLiteral("admin"));
    seedOrder(1, QStringLiteral("served"), manualClock->nowUtc());
    seedOrder(2, QStringLiteral("tabbed"), manualClock->nowUtc(), {{QStringLiteral("order_completed"), true}});
    seedOrder(3, QStringLiteral("pending"), manualClock->nowUtc());
    reload();
    // The count of 3 takes in the served, the completed tabbed and the pending order alike.
    EXPECT_EQ(state.dayCounts().active, 3);

    state.setStatusFilter(QStringLiteral("Cancelled"));
    EXPECT_TRUE(cards().isEmpty());
    // The page replaced by the filter goes once its events are handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(tab->listView()->findChild<EmptyStateCard*>(), nullptr);
    QStringList metricValues;
    // The value is read as the last label inside each metric card, so adding a label after it
    // would break this check.
    for (MetricCard* metric : tab->listView()->findChildren<MetricCard*>())
        metricValues << metric->findChildren<QLabel*>().last()->text();
    // The figures stay at 3, 1 and 0 while the list is empty, so they come from the day's orders
    // and not from the filtered ones.
    EXPECT_EQ(metricValues, (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("0")}));

    state.setStatusFilter(QStringLiteral("Tabbed"));
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards().first()->order().order_number, QStringLiteral("ORD-2"));
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// The colour a widget is filled with, read from its picture a few pixels in
// from its left edge, halfway down (clear of its border and its text).
QColor fillOf(QWidget* widget)
{
    // grab() paints the widget into a picture, so this is the colour actually drawn and not one
    // read from a setting. The widget must be wider than 5 pixels.
    return widget->grab().toImage().pixelColor(5, widget->height() / 2);
}

QPushButton* shownChip(const QWidget* within, const QString& text)
{
    for (QPushButton* chip : within->findChildren<QPushButton*>(QStringLiteral("statusChip"))) {
        // Passes over chips with the same text that are hidden, such as those on a page not being
        // shown. The result is null when none is visible.
        if (chip->text() == text && chip->isVisibleTo(within->window()))
            return chip;
    }
    return nullptr;
}

TEST_F(OrdersListViewTest, TheChosenChipAndACompletedOrdersStageStayMarkedInBothThemes)
{
    OrdersTabState& state = show(QStringLiteral("manager"));
    seedOrder(1, QStringLiteral("served"), manualClock->nowUtc(), {{QStringLiteral("order_completed"), true}});
    seedOrder(2, QStringLiteral("pending"), manualClock->nowUtc());
    reload();
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Light ? "light" : "dark");
        koBuThemeModeNotifier().setValue(mode);
        // The round before ended on the Served filter, so each theme starts again from All.
        state.setStatusFilter(QStringLiteral("All"));
        processEvents();
        // Read after the theme was set, because the primary colour may differ between light and
        // dark.
        const QColor primary = kobuPrimary();
        QPushButton* all = shownChip(tab.get(), QStringLiteral("All"));
        QPushButton* served = shownChip(tab.get(), QStringLiteral("Served"));
        ASSERT_TRUE(all && served);
        EXPECT_TRUE(all->isChecked());
        EXPECT_EQ(fillOf(all), primary);
        EXPECT_NE(fillOf(served), primary);

        QTest::mouseClick(served, Qt::LeftButton);
        processEvents();
        EXPECT_EQ(state.statusFilter(), QStringLiteral("Served"));
        // Both chips are looked up again, since choosing a filter may have rebuilt them and left
        // the old pointers useless.
        served = shownChip(tab.get(), QStringLiteral("Served"));
        all = shownChip(tab.get(), QStringLiteral("All"));
        EXPECT_TRUE(served->isChecked());
        EXPECT_EQ(fillOf(served), primary);
        EXPECT_NE(fillOf(all), primary);

        // A completed order's stage cannot be pressed but stays marked, as
        // in the detail view; the stages it is not at look plain.
        QPushButton* stage = card(QStringLiteral("ORD-1"))->actionButton(QStringLiteral("Served"));
        ASSERT_NE(stage, nullptr);
        // The order is completed, so its Served button is shut even for a manager, yet it must
        // keep the primary fill.
        EXPECT_FALSE(stage->isEnabled());
        EXPECT_EQ(fillOf(stage), primary);
        EXPECT_NE(fillOf(card(QStringLiteral("ORD-1"))->actionButton(QStringLiteral("Ready"))), primary);
    }
    // The theme setting outlives this test, so it is put back for those that run later.
    koBuThemeModeNotifier().setValue(ThemeMode::System);
}

TEST_F(OrdersListViewTest, PillsShowTheirWholeStatusAndTheEntriesCarryIcons)
{
    show(QStringLiteral("manager"));
    const char* statuses[] = {"pending", "accepted", "preparing", "ready", "served", "cancelled"};
    // Each order is placed a minute before the previous one, so the six have distinct times.
    for (int i = 0; i < 6; ++i)
        seedOrder(i + 1, QLatin1String(statuses[i]), manualClock->nowUtc().addSecs(-60 * i));
    reload();
    // One wide and one narrow window: the pills must have room for their text in both.
    for (int width : {1440, 800}) {
        tab->resize(width, 900);
        processEvents();
        for (OrdersListCard* shown : cards()) {
            auto* pill = shown->findChild<StatusPill*>();
            // The drawn text equals the label just when nothing was cut off to make it fit.
            EXPECT_EQ(pill->displayedText(), pill->label()) << width;
        }
    }
    for (const char* entry : {"Merge Orders", "Merged Orders (0)", "Show Orders"}) {
        QPushButton* button = nullptr;
        for (QPushButton* candidate : tab->findChildren<QPushButton*>()) {
            // The text must match exactly, including the count of 0 merged orders, and hidden
            // buttons with the same text are ignored.
            if (candidate->text() == QLatin1String(entry) && candidate->isVisibleTo(tab.get()))
                button = candidate;
        }
        ASSERT_NE(button, nullptr) << entry;
        EXPECT_FALSE(button->icon().isNull()) << entry;
    }
}

} // namespace
} // namespace kobu::test
