#pragma once

#include <QColor>

namespace kobu {

// The application's palette: one constant for the light theme, one for the
// dark theme. Screens read it through the accessors of theme_access.h.
struct KobuThemeColors {
    QColor surface;
    QColor surfaceSoft;
    QColor surfaceMuted;
    QColor border;
    QColor borderSoft;
    QColor textStrong;
    QColor text;
    QColor textMuted;
    QColor textFaint;
    QColor primary;
    QColor onPrimary;
    QColor heroBackground;
    QColor heroTextStrong;
    QColor heroText;
    QColor heroTextMuted;
    QColor shadow;
    QColor overlaySurface;
    QColor overlayShadow;
    QColor overlayBarrier;

    static const KobuThemeColors& light();
    static const KobuThemeColors& dark();

    // Channel-wise interpolation towards other; no other palette leaves this
    // one unchanged (used while the window animates between the modes).
    KobuThemeColors lerp(const KobuThemeColors* other, double t) const;

    bool operator==(const KobuThemeColors& other) const = default;
};

// Builds a colour from a 32-bit ARGB value (alpha in the top byte).
inline QColor kobuArgb(quint32 argb) { return QColor::fromRgba(argb); }

} // namespace kobu
