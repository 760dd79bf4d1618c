#include "app/features/orders/orders_tab_state.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/shared/theme/ui/drag_scroll.h"
#include "app/shared/widgets/directional_view_switcher.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/support/pointer_gestures.h"
#include "tests/support/test_support.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace kobu::test {
namespace {

class OrdersScrollAndSlideTest : public OrdersPageFixture {
protected:
    static QScrollBar* barOf(QWidget* view) { return view->findChild<QScrollArea*>()->verticalScrollBar(); }

    // The card of that order shown now.
    OrdersListCard* shownCard(const QString& orderNumber) const
    {
        for (OrdersListCard* card : tab->listView()->cards()) {
            if (card->order().order_number == orderNumber && card->isVisibleTo(tab.get()))
                return card;
        }
        return nullptr;
    }
    // The first card whose top lies in the visible part of the list.
    OrdersListCard* firstCardInView() const
    {
        QScrollArea* area = tab->listView()->findChild<QScrollArea*>();
        for (OrdersListCard* card : tab->listView()->cards()) {
            const int top = card->mapTo(area->viewport(), QPoint(0, 0)).y();
            if (top >= 0 && top < area->viewport()->height() - card->height())
                return card;
        }
        return nullptr;
    }
};

// Accepting an order far down the board leaves the board where it was, so
// the next order is where the eye left it.
TEST_F(OrdersScrollAndSlideTest, TheBoardKeepsItsPlaceAfterAnAccept)
{
    const QDateTime start = manualClock->nowUtc().addSecs(-3600);
    for (int n = 1; n <= 30; ++n)
        seedOrder(n, QStringLiteral("pending"), start.addSecs(n));
    OrdersTabState& state = showTab(QStringLiteral("manager"));
    tab->resize(1200, 700);
    tab->listView()->finishCards();
    processEvents();
    QScrollBar* bar = barOf(tab->listView());
    ASSERT_GT(bar->maximum(), 1500);
    bar->setValue(1400);
    processEvents();

    OrdersListCard* card = firstCardInView();
    ASSERT_NE(card, nullptr);
    const QString id = card->order().id;
    const int events = eventsSeen;
    ASSERT_TRUE(clickStage(card, QStringLiteral("Accept")));
    processEvents();
    ASSERT_TRUE(waitUntil([&state] { return !state.isSaving(); }));
    processEvents();
    ASSERT_EQ(storedStatus(id), QStringLiteral("accepted"));
    EXPECT_EQ(bar->value(), 1400);
    // The echo of the write, held back while it ran, reloads the day once
    // the quiet window ends: the board shows its loading card meanwhile.
    awaitEvents(events + 1);
    bool reloading = false;
    QObject::connect(&state, &OrdersTabState::changed, tab.get(), [&] { reloading = reloading || state.isLoading(); });
    manualClock->advance(2000);
    manualClock->advance(900);
    ASSERT_TRUE(waitUntil([&] { return reloading && !state.isLoading(); }));
    processEvents();
    EXPECT_EQ(bar->value(), 1400);
}

// Choosing how an order is paid redraws the detail; the buttons stay under
// the pointer.
TEST_F(OrdersScrollAndSlideTest, TheDetailKeepsItsPlaceAfterAPaymentMethod)
{
    seedOne(QStringLiteral("restaurant_branding"),
            {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("upi_id"), QStringLiteral("lotus@upi")}});
    seedOrder(3, QStringLiteral("served"), manualClock->nowUtc(),
              {{QStringLiteral("order_completed"), true}, {QStringLiteral("grand_total"), 500.0}});
    OrdersTabState& state = showTab(QStringLiteral("admin"));
    tab->resize(1200, 600);
    click(shownCard(QStringLiteral("ORD-3")), QPoint(20, 10));
    ASSERT_EQ(tab->currentPage(), tab->detailView());
    processEvents();
    QScrollBar* bar = barOf(tab->detailView());
    ASSERT_TRUE(waitUntil([bar] { return bar->maximum() > 400; }));
    bar->setValue(bar->maximum());
    const int place = bar->value();

    // The payment QR is drawn again after the redraw, at its full height
    // only once its code is made.
    click(visibleButton(QStringLiteral("UPI")));
    ASSERT_TRUE(waitUntil([&state] { return !state.isSaving() && state.detailOrder()->payment_method == QStringLiteral("UPI"); }));
    ASSERT_TRUE(waitUntil([this] { return tab->detailView()->findChild<QWidget*>(QStringLiteral("orderUpiQrImage")) != nullptr; }));
    processEvents();
    EXPECT_EQ(bar->value(), place);
}

// Each view pulled down on a past day: the detail and the merge view load
// that day again, the list and the merged bills go back to today. One pull
// is one load.
TEST_F(OrdersScrollAndSlideTest, APullReloadsWhatEachViewShows)
{
    struct Case {
        const char* view;
        const char* opener; // the button that opens it from the list, or none
        bool staysOnTheDay;
    };
    const Case cases[] = {
        {"list", nullptr, false},
        {"detail", nullptr, true},
        {"merge", "Merge Orders", true},
        {"merged", "Merged Orders (0)", false},
    };
    const QDate today = manualClock->nowLocal().date();
    const QDate yesterday = today.addDays(-1);
    const QDateTime yesterdayNoon = QDateTime(yesterday, QTime(12, 0)).toUTC();
    qint64 number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        const Row shown = seedOrder(++number, QStringLiteral("pending"), yesterdayNoon);
        OrdersTabState& state = showTab(QStringLiteral("admin"));
        new KobuDragScroll(tab.get());
        await(state.loadOrders(yesterday));
        processEvents();
        if (c.opener)
            click(visibleButton(QLatin1String(c.opener)));
        else if (QLatin1String(c.view) == QLatin1String("detail"))
            click(shownCard(QStringLiteral("ORD-%1").arg(number)), QPoint(20, 10));
        ASSERT_EQ(state.currentView(), QLatin1String(c.view));

        // Meanwhile another terminal moves the order and takes two more, one
        // of that day and one of today.
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), shown.value(QStringLiteral("id"))).update({{"status", "accepted"}}));
        const Row sameDay = seedOrder(++number, QStringLiteral("pending"), yesterdayNoon.addSecs(60));
        const Row ofToday = seedOrder(++number, QStringLiteral("pending"), manualClock->nowUtc());

        int loads = 0;
        QObject::connect(&state, &OrdersTabState::changed, tab.get(), [&state, &loads, loading = false]() mutable {
            if (state.isLoading() && !loading)
                ++loads;
            loading = state.isLoading();
        });
        auto* area = tab->currentPage()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(area, nullptr);
        pullDown(area, KobuPullToRefresh::kThreshold + 20);
        ASSERT_TRUE(waitUntil([&state] { return !state.isLoading(); }));
        processEvents();

        EXPECT_EQ(loads, 1);
        EXPECT_EQ(state.currentView(), QLatin1String(c.view));
        EXPECT_EQ(state.historyDate(), c.staysOnTheDay ? std::optional<QDate>(yesterday) : std::nullopt);
        const auto listed = [&state](const Row& order) {
            for (const OrderSummary& loaded : state.orders()) {
                if (loaded.id == order.value(QStringLiteral("id")).toString())
                    return true;
            }
            return false;
        };
        EXPECT_EQ(listed(sameDay), c.staysOnTheDay);
        EXPECT_EQ(listed(ofToday), !c.staysOnTheDay);
        if (QLatin1String(c.view) == QLatin1String("detail"))
            EXPECT_EQ(state.detailOrder()->status, QStringLiteral("Accepted"));
        tab.reset();
    }
}

// The inner views slide in from the side of the move: opening from the
// right, closing back from the left.
TEST_F(OrdersScrollAndSlideTest, InnerViewsSlideInFromTheSideOfTheMove)
{
    seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc());
    OrdersTabState& state = showTab(QStringLiteral("admin"));
    KobuDirectionalViewSwitcher* switcher = tab->switcher();
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* view;
        int side;
    };
    const Step steps[] = {
        {"a card opens the detail", [this] { QTest::mouseClick(shownCard(QStringLiteral("ORD-1")), Qt::LeftButton, {}, QPoint(20, 10)); },
         "detail", 1},
        {"Edit Order", [this] { QTest::mouseClick(visibleButton(QStringLiteral("Edit Order")), Qt::LeftButton); }, "edit", 1},
        {"back to the detail", [&state] { state.handleShellBackButton(); }, "detail", -1},
        {"back to the list", [&state] { state.handleShellBackButton(); }, "list", -1},
        {"Merge Orders", [this] { QTest::mouseClick(visibleButton(QStringLiteral("Merge Orders")), Qt::LeftButton); }, "merge", 1},
        {"the footer", [&state] { state.resetToMainPageFromFooter(); }, "list", -1},
        {"merged bills", [this] { QTest::mouseClick(visibleButton(QStringLiteral("Merged Orders (0)")), Qt::LeftButton); }, "merged", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Read right after the step, before the slide moves on.
        step.act();
        EXPECT_EQ(switcher->viewKey(), QLatin1String(step.view));
        EXPECT_TRUE(tab->currentPage()->isVisible());
        ASSERT_TRUE(switcher->isSliding());
        EXPECT_EQ(switcher->currentShift(), step.side * switcher->width() / 10);
        ASSERT_TRUE(waitUntil([switcher] { return !switcher->isSliding(); }));
        EXPECT_EQ(switcher->currentShift(), 0);
    }
}

} // namespace
} // namespace kobu::test
