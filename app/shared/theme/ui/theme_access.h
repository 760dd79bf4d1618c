#pragma once

#include "app/shared/theme/kobu_theme.h"

#include <QList>
#include <QMargins>
#include <QPointF>

class QWidget;

namespace kobu {

// Screens read colours through these, passing themselves as the context.
// The application has one theme at a time, so the context only matters for
// the layout test.
const KobuThemeColors& kobuColors(const QWidget* context = nullptr);
bool kobuIsDark(const QWidget* context = nullptr);
QColor kobuSurface(const QWidget* context = nullptr);
QColor kobuSurfaceSoft(const QWidget* context = nullptr);
QColor kobuSurfaceMuted(const QWidget* context = nullptr);
QColor kobuBorder(const QWidget* context = nullptr);
QColor kobuBorderSoft(const QWidget* context = nullptr);
QColor kobuTextStrong(const QWidget* context = nullptr);
QColor kobuText(const QWidget* context = nullptr);
QColor kobuTextMuted(const QWidget* context = nullptr);
QColor kobuTextFaint(const QWidget* context = nullptr);
QColor kobuPrimary(const QWidget* context = nullptr);
QColor kobuOnPrimary(const QWidget* context = nullptr);
QColor kobuHeroBackground(const QWidget* context = nullptr);
QColor kobuHeroTextStrong(const QWidget* context = nullptr);
QColor kobuHeroText(const QWidget* context = nullptr);
QColor kobuHeroTextMuted(const QWidget* context = nullptr);
QColor kobuPageBackground(const QWidget* context = nullptr);

// Desktop from this logical width on (900 itself counts as desktop).
constexpr double kKobuDesktopMinWidth = 900;
bool kobuIsDesktopWidth(double logicalWidth);
// The width of the context's window decides; no context counts as desktop.
bool kobuIsDesktopLayout(const QWidget* context);

struct KobuBoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;
    bool operator==(const KobuBoxShadow&) const = default;
};

QList<KobuBoxShadow> kobuSoftShadow(const KobuTheme& theme);
QList<KobuBoxShadow> kobuSoftShadow(const QWidget* context = nullptr);
// Cards cast the soft shadow on desktop only, unless given a mobile one.
QList<KobuBoxShadow> kobuWindowsCardShadow(const QWidget* context,
    const QList<KobuBoxShadow>& mobileShadow = {});

QMargins kobuPageListPadding(bool desktop);
QMargins kobuPageListPadding(const QWidget* context);

// Whole pixels on desktop (halves away from zero), unchanged on mobile.
double kobuWindowsSnapIconSize(bool desktop, double size);
double kobuWindowsSnapIconSize(const QWidget* context, double size);

} // namespace kobu
