/*
 * Checks the scaling feedback that KobuPressMotion puts around a button: the values chosen by kind
 * and layout, the pressed and hovered flags, and the size that is drawn. The tests send mouse
 * events to the button and enter and leave events to the wrapper, then read flags and scales back.
 * The window's width picks the layout: 500 and 600 give mobile, 1200 gives desktop. In a window
 * not yet shown the scale is expected at its end value right after the event; in a shown one it
 * runs over time, so a test reads the target or waits.
 */
#include "app/shared/theme/ui/press_motion.h"

#include <QGraphicsEffect>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kobu {
namespace {

// A window of the given width holding one wrapped button.
struct Wrapped {
    // The wrapper is built before the window gets its width, so the layout has to come from the
    // width in force later, not from the one at construction.
    explicit Wrapped(KobuPressKind kind, int windowWidth)
    {
        button = new QPushButton("Tap");
        motion = new KobuPressMotion(kind, button, true, &window);
        window.resize(windowWidth, 400);
        motion->setGeometry(10, 10, 200, 40);
    }
    QWidget window;
    QPushButton* button = nullptr;
    KobuPressMotion* motion = nullptr;
};

TEST(PressMotion, ValuesPerMemberAndLayout)
{
    struct Case {
        KobuPressKind kind;
        bool desktop;
        bool reacts;
        double pressed;
        std::optional<double> hover;
        int duration;
    };
    // Settings takes its values from the layout, 0.985 with hover on desktop and 0.97 without on
    // mobile, while AllPlatform gets the desktop values even with desktop false.
    const Case cases[] = {
        { KobuPressKind::WindowsButtonMotion, true, true, 0.985, 1.008, 145 },
        { KobuPressKind::WindowsButtonMotion, false, false, 1, std::nullopt, 0 },
        { KobuPressKind::AllPlatform, false, true, 0.985, 1.008, 145 },
        { KobuPressKind::Settings, true, true, 0.985, 1.008, 145 },
        { KobuPressKind::Settings, false, true, 0.97, std::nullopt, 120 },
        { KobuPressKind::Orders, false, true, 0.94, std::nullopt, 115 },
    };
    for (const Case& c : cases) {
        const auto values = kobuPressValues(c.kind, c.desktop);
        ASSERT_EQ(values.has_value(), c.reacts);
        if (!values)
            continue;
        EXPECT_EQ(values->pressedScale, c.pressed);
        EXPECT_EQ(values->hoverScale, c.hover);
        EXPECT_EQ(values->durationMs, c.duration);
    }
}

TEST(PressMotion, PressOnTheControlShrinksAndTheControlStillGetsTheClick)
{
    Wrapped w(KobuPressKind::Orders, 500);
    w.window.show();
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    // The press goes to the button, not the wrapper: the wrapper has to notice it without
    // consuming it, or the click counted below would be lost.
    QTest::mousePress(w.button, Qt::LeftButton);
    EXPECT_TRUE(w.motion->isPressed());
    // The window is shown, so the scale has just set off from 1; the target is already final.
    EXPECT_DOUBLE_EQ(w.motion->targetScale(), 0.94);
    EXPECT_EQ(w.motion->currentDurationMs(), 115);
    QTest::mouseRelease(w.button, Qt::LeftButton);
    EXPECT_FALSE(w.motion->isPressed());
    EXPECT_EQ(clicked.count(), 1);
}

TEST(PressMotion, MobileIgnoresHoverAndDesktopHoverGrows)
{
    Wrapped mobile(KobuPressKind::Orders, 500);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(mobile.motion, &enter);
    EXPECT_FALSE(mobile.motion->isHovered());
    EXPECT_DOUBLE_EQ(mobile.motion->targetScale(), 1);

    Wrapped desktop(KobuPressKind::Settings, 1200);
    QCoreApplication::sendEvent(desktop.motion, &enter);
    EXPECT_TRUE(desktop.motion->isHovered());
    EXPECT_DOUBLE_EQ(desktop.motion->targetScale(), 1.008);
    EXPECT_EQ(desktop.motion->cursor().shape(), Qt::PointingHandCursor);
}

TEST(PressMotion, AGrownWidgetStaysInsideItsParentWhereItSitsFlushWithAnEdge)
{
    // Painting beyond the parent is clipped, which cut the corner off cards in
    // a grid's last column. Where (x, y) places the control in a 1200 x 400
    // window, whose width makes hover grow it by 0.8 %.
    struct Case {
        int x;
        int y;
        int shiftX; // -1 grows leftwards, 1 rightwards, 0 about its centre
        int shiftY;
    };
    // A side is flush when position plus size reaches the window's: 1000 + 200 = 1200 on the
    // right, 360 + 40 = 400 at the bottom. The last case touches no edge and must grow about its
    // centre.
    for (const Case c : {Case{1000, 10, -1, 0}, Case{0, 10, 1, 0}, Case{500, 360, 0, -1}, Case{500, 0, 0, 1},
                         Case{1000, 360, -1, -1}, Case{500, 100, 0, 0}}) {
        Wrapped w(KobuPressKind::Settings, 1200);
        w.motion->setGeometry(c.x, c.y, 200, 40);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(w.motion, &enter);
        ASSERT_DOUBLE_EQ(w.motion->currentScale(), 1.008);
        // The effect reports its bounds in the widget's own coordinates, so they are moved by the
        // widget's position before being compared with the window.
        const QRectF drawn = w.motion->graphicsEffect()->boundingRect().translated(w.motion->pos());
        const QRectF own = QRectF(w.motion->geometry());
        EXPECT_TRUE(QRectF(w.window.rect()).contains(drawn)) << c.x << "," << c.y;
        EXPECT_NEAR(drawn.width(), 201.6, 0.01);
        const double centreShiftX = drawn.center().x() - own.center().x();
        const double centreShiftY = drawn.center().y() - own.center().y();
        // Growth of 1.6 across and 0.32 down moves the centre by half of that when one edge is
        // held: 0.8 or 0.16, both well above the 0.01 allowed for rounding.
        EXPECT_EQ(centreShiftX > 0.01 ? 1 : (centreShiftX < -0.01 ? -1 : 0), c.shiftX) << c.x << "," << c.y;
        EXPECT_EQ(centreShiftY > 0.01 ? 1 : (centreShiftY < -0.01 ? -1 : 0), c.shiftY) << c.x << "," << c.y;
    }
}

TEST(PressMotion, LeavingOrDisablingClearsBothFlags)
{
    Wrapped w(KobuPressKind::Settings, 1200);
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w.motion, &enter);
    QTest::mousePress(w.button, Qt::LeftButton);
    EXPECT_TRUE(w.motion->isPressed());
    QCoreApplication::sendEvent(w.motion, &leave);
    EXPECT_FALSE(w.motion->isPressed());
    EXPECT_FALSE(w.motion->isHovered());
    QTest::mouseRelease(w.button, Qt::LeftButton);

    QTest::mousePress(w.button, Qt::LeftButton);
    // Turned off in mid-press: flag, scale and cursor must fall back at once, without waiting for
    // the release.
    w.motion->setFeedbackEnabled(false);
    EXPECT_FALSE(w.motion->isPressed());
    EXPECT_DOUBLE_EQ(w.motion->currentScale(), 1);
    EXPECT_EQ(w.motion->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseRelease(w.button, Qt::LeftButton);
    QTest::mousePress(w.button, Qt::LeftButton);
    EXPECT_FALSE(w.motion->isPressed()); // disabled: no reaction at all
    QTest::mouseRelease(w.button, Qt::LeftButton);
}

TEST(PressMotion, HidingThePageUnderThePointerClearsTheGrowth)
{
    Wrapped w(KobuPressKind::Settings, 1200);
    w.window.show();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(w.motion, &enter);
    QTest::mousePress(w.button, Qt::LeftButton);
    ASSERT_TRUE(w.motion->isPressed());
    // The tap opens another page: this one is hidden with no leave event.
    w.window.hide();
    EXPECT_FALSE(w.motion->isHovered());
    EXPECT_FALSE(w.motion->isPressed());
    EXPECT_DOUBLE_EQ(w.motion->currentScale(), 1);
    // The release comes after the hide and must not bring any growth back when the page is shown
    // again.
    QTest::mouseRelease(w.button, Qt::LeftButton);
    w.window.show();
    EXPECT_DOUBLE_EQ(w.motion->currentScale(), 1);
    EXPECT_DOUBLE_EQ(w.motion->targetScale(), 1);
}

TEST(PressMotion, WindowsButtonMotionNeverScalesOnMobile)
{
    // 600 is below the desktop width, and this kind has no mobile values, so even the pressed flag
    // stays off.
    Wrapped w(KobuPressKind::WindowsButtonMotion, 600);
    QTest::mousePress(w.button, Qt::LeftButton);
    EXPECT_FALSE(w.motion->isPressed());
    EXPECT_DOUBLE_EQ(w.motion->currentScale(), 1);
    QTest::mouseRelease(w.button, Qt::LeftButton);
}

TEST(PressMotion, ScaleAnimatesToTheTarget)
{
    Wrapped w(KobuPressKind::Orders, 1200);
    w.window.show();
    QTest::mousePress(w.button, Qt::LeftButton);
    // Runs the event loop until the scale arrives and goes on as soon as it does; the 20 seconds
    // are a ceiling, not a wait. At 1200 wide Orders shrinks to 0.985, not to its mobile 0.94.
    QTRY_COMPARE_WITH_TIMEOUT(w.motion->currentScale(), 0.985, 20000);
    QTest::mouseRelease(w.button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.motion->currentScale(), 1.0, 20000);
}

} // namespace
} // namespace kobu
