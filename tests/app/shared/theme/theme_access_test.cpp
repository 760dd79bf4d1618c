/*
 * Checks the lookups that widgets use to style themselves: desktop or mobile layout by width,
 * paddings, icon sizes, palette colours, shadows, and the switch between light and dark. The
 * layout and palette tests call functions on values and widgets they build themselves. The
 * ThemeModeTest ones install the theme first and work on application-wide state: the mode
 * notifier, the palette and the style sheet.
 */
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"

#include <QApplication>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace kobu {
namespace {

// The mode is shared by the whole process, so TearDown puts System back; otherwise a test that
// ends in Dark would colour the ones that run after it.
class ThemeModeTest : public ::testing::Test {
protected:
    void SetUp() override { installKobuTheme(); }
    void TearDown() override { koBuThemeModeNotifier().setValue(ThemeMode::System); }
};

TEST(DesktopLayout, NineHundredLogicalPixelsIsDesktop)
{
    struct Case {
        double width;
        bool desktop;
    };
    for (const Case& c : { Case { 900, true }, Case { 899.5, false }, Case { 1440, true }, Case { 0, false } })
        EXPECT_EQ(kobuIsDesktopWidth(c.width), c.desktop) << c.width;

    QWidget window;
    auto* child = new QWidget(&window);
    window.resize(900, 600);
    EXPECT_TRUE(kobuIsDesktopLayout(child));
    // The child's own size is not set: the width that counts is its window's, and 899 is one pixel
    // short.
    window.resize(899, 600);
    EXPECT_FALSE(kobuIsDesktopLayout(child));
}

TEST(DesktopLayout, PagePaddingAndIconSnapping)
{
    EXPECT_EQ(kobuPageListPadding(true), QMargins(16, 8, 16, 28));
    EXPECT_EQ(kobuPageListPadding(false), QMargins(16, 8, 16, 24));
    struct Case {
        bool desktop;
        double size, expected;
    };
    // On desktop a half rounds up, 21.5 to 22, and 21.4 goes down to 21; on mobile 21.5 passes
    // through unrounded.
    for (const Case& c : { Case { true, 21.5, 22 }, Case { true, 21.4, 21 }, Case { true, 22, 22 },
             Case { false, 21.5, 21.5 } })
        EXPECT_EQ(kobuWindowsSnapIconSize(c.desktop, c.size), c.expected);
}

TEST(Palette, MutedAndFaintTextAreDarkerInLightMode)
{
    const KobuTheme light = buildKobuLightTheme();
    const KobuTheme dark = buildKobuDarkTheme();
    EXPECT_EQ(kobuColors(light).textMuted, kobuArgb(0xFF74747D));
    // The light palette's own muted colour, 74747D, is what faint text gets here; muted text is
    // set darker, at 55555F.
    EXPECT_EQ(kobuTextMuted(light), kobuArgb(0xFF55555F));
    EXPECT_EQ(kobuTextFaint(light), kobuArgb(0xFF74747D));
    EXPECT_EQ(kobuTextMuted(dark), kobuArgb(0xFFA4A9B4));
    EXPECT_EQ(kobuTextFaint(dark), kobuArgb(0xFF747B88));
}

TEST(Palette, ThemeWithoutExtensionFallsBackByBrightness)
{
    KobuTheme dark = buildKobuDarkTheme();
    // The colours are optional in a theme; with none set, the lookup has to go by the theme's
    // brightness.
    dark.colors.reset();
    EXPECT_EQ(kobuColors(dark), KobuThemeColors::dark());
    KobuTheme light = buildKobuLightTheme();
    light.colors.reset();
    EXPECT_EQ(kobuColors(light), KobuThemeColors::light());
}

TEST(Palette, LerpRunsChannelByChannel)
{
    const KobuThemeColors& light = KobuThemeColors::light();
    const KobuThemeColors& dark = KobuThemeColors::dark();
    EXPECT_EQ(light.lerp(&dark, 0), light);
    EXPECT_EQ(light.lerp(&dark, 1), dark);
    EXPECT_EQ(light.lerp(nullptr, 0.5), light);
    // For the shadow's alpha, 0x1A is 26 and 0x99 is 153; halfway is 89.5, which rounds up to 90,
    // or 0x5A.
    const KobuThemeColors half = light.lerp(&dark, 0.5);
    // shadow: alpha 0x1A to 0x99
    EXPECT_EQ(half.shadow.alpha(), 0x5A);
    EXPECT_EQ(half.surface, QColor(0x88, 0x89, 0x8B));
    // t beyond the range clamps each channel
    EXPECT_EQ(light.lerp(&dark, 3).surface, QColor(0, 0, 0));
}

TEST(Palette, SoftShadowDependsOnMode)
{
    const auto light = kobuSoftShadow(buildKobuLightTheme());
    ASSERT_EQ(light.size(), 2);
    EXPECT_EQ(light[0], (KobuBoxShadow { kobuArgb(0x1A000000), QPointF(0, 14), 28 }));
    EXPECT_EQ(light[1], (KobuBoxShadow { kobuArgb(0x0A000000), QPointF(0, 2), 8 }));
    const auto dark = kobuSoftShadow(buildKobuDarkTheme());
    ASSERT_EQ(dark.size(), 1);
    EXPECT_EQ(dark[0], (KobuBoxShadow { kobuArgb(0x99000000), QPointF(0, 10), 18 }));

    QWidget window;
    window.resize(600, 400);
    const QList<KobuBoxShadow> mobile { { Qt::black, QPointF(1, 1), 2 } };
    // Below the desktop width the caller's own list comes back, empty by default; at 1000 wide the
    // soft shadow takes its place.
    EXPECT_TRUE(kobuWindowsCardShadow(&window).isEmpty());
    EXPECT_EQ(kobuWindowsCardShadow(&window, mobile), mobile);
    window.resize(1000, 400);
    EXPECT_EQ(kobuWindowsCardShadow(&window).size(), kobuSoftShadow(&window).size());
}

TEST_F(ThemeModeTest, ModeChangeRestylesTheWholeApplication)
{
    QSignalSpy changed(&KobuThemeController::instance(), &KobuThemeController::changed);
    koBuThemeModeNotifier().setValue(ThemeMode::Light);
    koBuThemeModeNotifier().setValue(ThemeMode::Light);
    // The first call may or may not signal, depending on what was in force before; the second must
    // add nothing, so one is the most allowed.
    EXPECT_LE(changed.count(), 1); // an unchanged mode wakes nobody
    EXPECT_EQ(kobuPrimary(), kobuArgb(0xFF141417));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), kobuArgb(0xFFF6F7F9));

    const int before = changed.count();
    koBuThemeModeNotifier().setValue(ThemeMode::Dark);
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_TRUE(kobuIsDark());
    EXPECT_EQ(kobuPrimary(), kobuArgb(0xFFF8FAFC));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), kobuArgb(0xFF050506));
    // The same colour as the primary above: F8, FA, FC are 248, 250, 252.
    EXPECT_TRUE(qApp->styleSheet().contains("rgba(248, 250, 252, 255)"));
}

TEST_F(ThemeModeTest, BundledFontsAndIconsAreAvailable)
{
    EXPECT_TRUE(QFontDatabase::families().contains("Inter"));
    for (const QString& icon : { kKobuIconInbox, kKobuIconBrokenImage, kKobuIconArrowDown, kKobuIconChevronRight })
        EXPECT_FALSE(kobuSvgPixmap(icon, QSizeF(24, 24), QColor(Qt::red), 1).isNull()) << icon.toStdString();
    const QImage tinted = kobuSvgPixmap(kKobuIconBrokenImage, QSizeF(24, 24), QColor(Qt::red), 1).toImage();
    // Samples one point that the icon's shape covers; full red there shows that the requested
    // colour is used undiluted.
    EXPECT_EQ(tinted.pixelColor(12, 6), QColor(Qt::red));
}

} // namespace
} // namespace kobu
