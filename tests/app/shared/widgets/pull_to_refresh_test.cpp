#include "app/shared/theme/ui/drag_scroll.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "tests/support/pointer_gestures.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// Holds a reload open until the test triggers the gate.
QCoro::Task<> waitForGate(QAction* gate)
{
    co_await qCoro(gate, &QAction::triggered);
}

// A page in a scroll area under the window's drag scroll, with a button on
// it, and a reload that counts its runs and ends when the gate opens.
class PullToRefreshTest : public ClockFixture {
protected:
    void SetUp() override
    {
        ClockFixture::SetUp();
        installKobuTheme();
        window = new QWidget;
        new KobuDragScroll(window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(window);
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
        window->resize(400, 300);
    }
    void TearDown() override
    {
        delete window;
        ClockFixture::TearDown();
    }

    void fill(int lines)
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        button = new QPushButton(QStringLiteral("Open"), page);
        column->addWidget(button);
        for (int i = 0; i < lines; ++i)
            column->addWidget(new QLabel(QStringLiteral("Line %1").arg(i), page));
        column->addStretch(1);
        scroll->setWidget(page);
        pull = new KobuPullToRefresh(scroll, [this] {
            ++reloads;
            return waitForGate(&gate);
        });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void wheel(int notches)
    {
        const QPoint at = scroll->viewport()->rect().center();
        QWheelEvent event(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &event);
    }

    QWidget* window = nullptr;
    QScrollArea* scroll = nullptr;
    QPushButton* button = nullptr;
    KobuPullToRefresh* pull = nullptr;
    QAction gate;
    int reloads = 0;
};

// Scrolled down, a drag brings the page back to its top and then pulls it:
// past the threshold the ring turns and the reload runs once, until it ends.
TEST_F(PullToRefreshTest, ADragPastTheTopReloadsOnceOnRelease)
{
    fill(60);
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(150);
    QSignalSpy clicks(button, &QPushButton::clicked);

    pullDown(scroll, KobuPullToRefresh::kThreshold + 20, false);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(pull->indicator()->isVisible());
    EXPECT_GE(pull->indicator()->progress(), 1.0);
    EXPECT_EQ(reloads, 0) << "nothing runs before the release";
    releasePointer(scroll->viewport()->childAt(4, 6));
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(pull->isRefreshing());
    EXPECT_TRUE(pull->indicator()->isTurning());

    // Pulled again while it runs: nothing more.
    pullDown(scroll, KobuPullToRefresh::kThreshold + 20);
    EXPECT_EQ(reloads, 1);

    QSignalSpy refreshed(pull, &KobuPullToRefresh::refreshed);
    gate.trigger();
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() == 1; }));
    EXPECT_FALSE(pull->isRefreshing());
    EXPECT_FALSE(pull->indicator()->isVisible());
    EXPECT_EQ(clicks.count(), 0) << "the pressed button let go";
}

TEST_F(PullToRefreshTest, ShortPullsAndPullsTakenBackReloadNothing)
{
    struct Case {
        const char* name;
        int lines; // few: a page with nothing to scroll still pulls
        int down;
        int back;
    };
    const Case cases[] = {
        {"short of the threshold", 60, KobuPullToRefresh::kThreshold - 20, 0},
        {"past it, then back up", 60, KobuPullToRefresh::kThreshold + 30, -60},
        {"short page, short pull", 2, KobuPullToRefresh::kThreshold - 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.lines);
        pullDown(scroll, c.down, false);
        EXPECT_TRUE(pull->indicator()->isVisible());
        QWidget* pressed = scroll->viewport()->childAt(4, 6);
        if (c.back != 0)
            mouseDrag(pressed ? pressed : scroll->viewport(), QPoint(4, 6), QPoint(0, c.back));
        else
            releasePointer(pressed ? pressed : scroll->viewport());
        EXPECT_EQ(reloads, 0);
        EXPECT_FALSE(pull->indicator()->isVisible());
        delete pull;
    }
    // The short page does pull far enough.
    fill(2);
    ASSERT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    pullDown(scroll, KobuPullToRefresh::kThreshold + 10);
    EXPECT_EQ(reloads, 1);
}

// The wheel turned on at the top pushes the page down; enough notches
// reload once, however many more follow, until the wheel rests.
TEST_F(PullToRefreshTest, TheWheelPushedPastTheTopReloadsOncePerPush)
{
    fill(60);
    scroll->verticalScrollBar()->setValue(60);
    wheel(2); // back to the top: no pull yet
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(pull->indicator()->isVisible());

    const int notches = (KobuPullToRefresh::kThreshold + KobuPullToRefresh::kWheelNotch - 1) / KobuPullToRefresh::kWheelNotch;
    for (int i = 1; i < notches; ++i)
        wheel(1);
    EXPECT_TRUE(pull->indicator()->isVisible());
    EXPECT_EQ(reloads, 0);
    wheel(1);
    EXPECT_EQ(reloads, 1);
    for (int i = 0; i < 6; ++i)
        wheel(1);
    gate.trigger();
    ASSERT_TRUE(waitUntil([&] { return !pull->isRefreshing(); }));
    wheel(3);
    EXPECT_EQ(reloads, 1) << "the same push, still turning";

    clock.advance(KobuPullToRefresh::kWheelRestMs);
    wheel(1);
    clock.advance(KobuPullToRefresh::kWheelRestMs);
    EXPECT_FALSE(pull->indicator()->isVisible()) << "a push that stopped short goes back";
    for (int i = 0; i < notches; ++i)
        wheel(1);
    EXPECT_EQ(reloads, 2);
}

// A finger dragging down past the top reloads as the mouse does.
TEST_F(PullToRefreshTest, ATouchDragPastTheTopReloads)
{
    fill(60);
    QPointingDevice* screen = QTest::createTouchDevice();
    QWidget* under = scroll->viewport()->childAt(4, 6);
    QWidget* target = under ? under : scroll->viewport();
    const QPoint start = target->mapTo(window, target->mapFrom(scroll->viewport(), QPoint(4, 6)));
    QTest::touchEvent(window, screen).press(0, start, window);
    for (int i = 1; i <= 10; ++i)
        QTest::touchEvent(window, screen).move(0, start + QPoint(0, (KobuPullToRefresh::kThreshold + 30) * i / 10), window);
    QTest::touchEvent(window, screen).release(0, start + QPoint(0, KobuPullToRefresh::kThreshold + 30), window);
    EXPECT_EQ(reloads, 1);
}

} // namespace
} // namespace kobu::test
