/*
 * Drives the short notice shown at the top of a window: how long it lives, its colour, its size,
 * its text, and that clicks pass through it. There is one current notice for the whole program, so
 * tests show one through a free function and then read it back with
 * currentKobuTopActivityNotice(). Time comes from the fixture's clock and moves only when a test
 * advances it, which lets expiry be checked to the millisecond.
 */
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/test_support.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace kobu {
namespace {

class TopActivitySnackTest : public test::ClockFixture {
protected:
    void SetUp() override
    {
        ClockFixture::SetUp();
        installKobuTheme();
        window.resize(1200, 800);
        window.show();
    }
    // The notice and the theme mode outlive a single test, so both are put back here. The notice
    // goes while the window it was shown on still exists, and the base fixture is torn down last.
    void TearDown() override
    {
        hideKobuTopActivitySnack();
        koBuThemeModeNotifier().setValue(ThemeMode::System);
        ClockFixture::TearDown();
    }
    QWidget window;
};

TEST_F(TopActivitySnackTest, NewestReplacesOlderAndEachLivesThreeSecondsFromItsStart)
{
    showKobuTopActivitySnack(&window, "Order saved");
    // A QPointer turns null when its object is deleted, so it tells a destroyed notice from one
    // that is merely no longer current.
    QPointer<KobuTopActivityNotice> first = currentKobuTopActivityNotice();
    ASSERT_TRUE(first);
    clock.advance(1000);
    showKobuTopActivitySnack(&window, "Printed");
    EXPECT_FALSE(first); // gone at once
    QPointer<KobuTopActivityNotice> second = currentKobuTopActivityNotice();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message(), "Printed");
    // The second notice starts at 1000 and is due at 4000. This stops at 3999, past the 3000 at
    // which the first was due, so a leftover timer of the first would show by closing the second
    // early.
    clock.advance(2999); // the first notice's timer would have fired here
    EXPECT_TRUE(second);
    clock.advance(1);
    EXPECT_FALSE(second);
    EXPECT_EQ(currentKobuTopActivityNotice(), nullptr);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(TopActivitySnackTest, ColourFromCallerElseErrorRedElseNearBlack)
{
    struct Case {
        std::optional<QColor> background;
        bool isError;
        QColor expected;
    };
    // The first row sets both a colour and the error flag to show that the caller's colour wins.
    const Case cases[] = {
        { QColor(Qt::blue), true, QColor(Qt::blue) },
        { std::nullopt, true, kobuArgb(0xFFB91C1C) },
        { std::nullopt, false, kobuArgb(0xFF141417) },
    };
    for (const Case& c : cases) {
        showKobuTopActivitySnack(&window, "Message", c.background, c.isError);
        ASSERT_TRUE(currentKobuTopActivityNotice());
        EXPECT_EQ(currentKobuTopActivityNotice()->background(), c.expected);
    }
    // The neutral colour follows the theme: near black in the light rows above, near white once
    // the mode is dark.
    koBuThemeModeNotifier().setValue(ThemeMode::Dark);
    showLaunchSnack(&window, "No phone number for this customer.");
    EXPECT_EQ(currentKobuTopActivityNotice()->background(), kobuArgb(0xFFF8FAFC));
}

TEST_F(TopActivitySnackTest, WidthIsCappedAndCentred)
{
    struct Case {
        int windowWidth;
        // Top and height are left at 0 and not compared; the top is checked by itself below.
        QRect horizontal; // left and width
    };
    // At 300 a margin of 16 on each side leaves 268. At 1200 the box stops at 430 and is centred:
    // (1200 - 430) / 2 = 385.
    for (const Case& c : { Case { 300, QRect(16, 0, 268, 0) }, Case { 1200, QRect(385, 0, 430, 0) } }) {
        window.resize(c.windowWidth, 600);
        showKobuTopActivitySnack(&window, "Saved");
        const QRect box = currentKobuTopActivityNotice()->boxRect();
        EXPECT_EQ(box.left(), c.horizontal.left()) << c.windowWidth;
        EXPECT_EQ(box.width(), c.horizontal.width()) << c.windowWidth;
        EXPECT_EQ(box.top(), 12);
    }
}

TEST_F(TopActivitySnackTest, LongMessagesStopAtFourLinesWithAnEllipsis)
{
    showKobuTopActivitySnack(&window, "one\ntwo\nthree\nfour\nfive\nsix");
    const QStringList lines = currentKobuTopActivityNotice()->displayedLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "one");
    EXPECT_TRUE(lines[3].startsWith("four"));
    // The fourth line takes all the remaining text with its breaks turned into spaces. Whether
    // that needs an ellipsis depends on the font's width, so both outcomes pass.
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("…")) || lines[3] == "four five six");
}

TEST_F(TopActivitySnackTest, ClicksReachTheControlBeneath)
{
    auto* button = new QPushButton("Beneath", &window);
    button->setGeometry(500, 10, 200, 40);
    button->show();
    showKobuTopActivitySnack(&window, "Saved");
    // Makes sure the point lies under the notice as well as on the button; without that the click
    // would prove nothing.
    ASSERT_TRUE(currentKobuTopActivityNotice()->boxRect().contains(QPoint(600, 30)));
    QSignalSpy clicked(button, &QPushButton::clicked);
    EXPECT_EQ(window.childAt(600, 30), button);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The click goes to the native window, not to the button, so Qt has to find the receiver
    // itself. That needs the window to be exposed first.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(600, 30));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(TopActivitySnackTest, ClosedScreenShowsNothingAndHidingNothingIsHarmless)
{
    hideKobuTopActivitySnack();
    auto* screen = new QWidget(&window);
    screen->show();
    // A hidden widget plays the closed screen: it still exists, but nothing may be shown on it.
    screen->hide();
    showKobuTopActivitySnack(screen, "Too late");
    EXPECT_EQ(currentKobuTopActivityNotice(), nullptr);
    showKobuTopActivitySnack(nullptr, "No screen");
    EXPECT_EQ(currentKobuTopActivityNotice(), nullptr);
    hideKobuTopActivitySnack();
    // A refused notice must not leave a timer behind either.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace kobu
