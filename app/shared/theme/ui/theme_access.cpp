/*
 * Answers what colours, shadows, padding and icon sizes a widget should use. The colour functions
 * ignore the widget they are given and read the current theme, so null will do, and a colour kept
 * by the caller does not follow a later theme change. The layout functions compare the width of
 * the widget's window with the desktop minimum.
 */
#include "app/shared/theme/ui/theme_access.h"

#include "app/shared/theme/ui/theme_controller.h"

#include <QWidget>

#include <cmath>

namespace kobu {

const KobuThemeColors& kobuColors(const QWidget*) { return kobuColors(kobuCurrentTheme()); }
bool kobuIsDark(const QWidget*) { return kobuIsDark(kobuCurrentTheme()); }
QColor kobuSurface(const QWidget* c) { return kobuColors(c).surface; }
QColor kobuSurfaceSoft(const QWidget* c) { return kobuColors(c).surfaceSoft; }
QColor kobuSurfaceMuted(const QWidget* c) { return kobuColors(c).surfaceMuted; }
QColor kobuBorder(const QWidget* c) { return kobuColors(c).border; }
QColor kobuBorderSoft(const QWidget* c) { return kobuColors(c).borderSoft; }
QColor kobuTextStrong(const QWidget* c) { return kobuColors(c).textStrong; }
QColor kobuText(const QWidget* c) { return kobuColors(c).text; }
QColor kobuTextMuted(const QWidget*) { return kobuTextMuted(kobuCurrentTheme()); }
QColor kobuTextFaint(const QWidget*) { return kobuTextFaint(kobuCurrentTheme()); }
QColor kobuPrimary(const QWidget* c) { return kobuColors(c).primary; }
QColor kobuOnPrimary(const QWidget* c) { return kobuColors(c).onPrimary; }
QColor kobuHeroBackground(const QWidget* c) { return kobuColors(c).heroBackground; }
QColor kobuHeroTextStrong(const QWidget* c) { return kobuColors(c).heroTextStrong; }
QColor kobuHeroText(const QWidget* c) { return kobuColors(c).heroText; }
QColor kobuHeroTextMuted(const QWidget* c) { return kobuColors(c).heroTextMuted; }
QColor kobuPageBackground(const QWidget*) { return kobuCurrentTheme().scaffoldBackground; }

bool kobuIsDesktopWidth(double logicalWidth) { return logicalWidth >= kKobuDesktopMinWidth; }

// The width of the whole window counts, so a narrow widget in a wide window is still on the
// desktop layout. No widget counts as desktop.
bool kobuIsDesktopLayout(const QWidget* context)
{
    if (!context)
        return true;
    return kobuIsDesktopWidth(context->window()->width());
}

// A dark theme gets one shadow in its own shadow colour; otherwise two fixed ones are stacked, 14
// and 2 below.
QList<KobuBoxShadow> kobuSoftShadow(const KobuTheme& theme)
{
    if (kobuIsDark(theme))
        return { { kobuColors(theme).shadow, QPointF(0, 10), 18 } };
    return { { kobuArgb(0x1A000000), QPointF(0, 14), 28 }, { kobuArgb(0x0A000000), QPointF(0, 2), 8 } };
}

QList<KobuBoxShadow> kobuSoftShadow(const QWidget*) { return kobuSoftShadow(kobuCurrentTheme()); }

QList<KobuBoxShadow> kobuWindowsCardShadow(const QWidget* context, const QList<KobuBoxShadow>& mobileShadow)
{
    return kobuIsDesktopLayout(context) ? kobuSoftShadow(context) : mobileShadow;
}

// Only the bottom margin depends on the layout.
QMargins kobuPageListPadding(bool desktop) { return QMargins(16, 8, 16, desktop ? 28 : 24); }

QMargins kobuPageListPadding(const QWidget* context)
{
    return kobuPageListPadding(kobuIsDesktopLayout(context));
}

// Whole sizes on the desktop, with halves going up: 21.5 becomes 22. Elsewhere 21.5 stays as it
// is.
double kobuWindowsSnapIconSize(bool desktop, double size)
{
    return desktop ? std::round(size) : size;
}

double kobuWindowsSnapIconSize(const QWidget* context, double size)
{
    return kobuWindowsSnapIconSize(kobuIsDesktopLayout(context), size);
}

} // namespace kobu
