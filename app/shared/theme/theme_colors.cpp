/*
 * Holds the light and dark palettes and blends one palette into another. Both are function-local
 * statics, built on first use and then shared by reference. Blending walks a table of member
 * pointers, so each colour goes through the same per-channel arithmetic, alpha included.
 */
#include "app/shared/theme/theme_colors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kobu {

namespace {

using ColorMember = QColor KobuThemeColors::*;

// A colour added to KobuThemeColors must be listed here and the count raised, or lerp leaves it as
// an invalid QColor. With fewer entries than the count, the rest would be null member pointers.
constexpr std::array<ColorMember, 19> kMembers = {
    &KobuThemeColors::surface, &KobuThemeColors::surfaceSoft, &KobuThemeColors::surfaceMuted,
    &KobuThemeColors::border, &KobuThemeColors::borderSoft, &KobuThemeColors::textStrong,
    &KobuThemeColors::text, &KobuThemeColors::textMuted, &KobuThemeColors::textFaint,
    &KobuThemeColors::primary, &KobuThemeColors::onPrimary, &KobuThemeColors::heroBackground,
    &KobuThemeColors::heroTextStrong, &KobuThemeColors::heroText, &KobuThemeColors::heroTextMuted,
    &KobuThemeColors::shadow, &KobuThemeColors::overlaySurface, &KobuThemeColors::overlayShadow,
    &KobuThemeColors::overlayBarrier,
};

int lerpChannel(int from, int to, double t)
{
    const double value = from + (to - from) * t;
    return std::clamp(int(std::lround(value)), 0, 255);
}

QColor lerpColor(const QColor& from, const QColor& to, double t)
{
    return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
        lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

} // namespace

const KobuThemeColors& KobuThemeColors::light()
{
    // Values follow the declaration order of the struct. The hero background is near-black here
    // and near-white in the dark palette, so the hero colours contrast with the page in both
    // modes.
    static const KobuThemeColors colors {
        kobuArgb(0xFFFFFFFF), kobuArgb(0xFFFBFBFC), kobuArgb(0xFFF6F7F9), kobuArgb(0xFFE7E7EC),
        kobuArgb(0xFFE7E7EC), kobuArgb(0xFF141417), kobuArgb(0xFF3A3A41), kobuArgb(0xFF74747D),
        kobuArgb(0xFFA7A7B0), kobuArgb(0xFF141417), kobuArgb(0xFFFFFFFF), kobuArgb(0xFF08080A),
        kobuArgb(0xFFFFFFFF), kobuArgb(0xFFD9D9DE), kobuArgb(0xFFA7A7B0), kobuArgb(0x1A000000),
        kobuArgb(0xF6FFFFFF), kobuArgb(0x14000000), kobuArgb(0x16000000),
    };
    return colors;
}

const KobuThemeColors& KobuThemeColors::dark()
{
    static const KobuThemeColors colors {
        kobuArgb(0xFF111217), kobuArgb(0xFF15161C), kobuArgb(0xFF0D0E12), kobuArgb(0xFF272A32),
        kobuArgb(0xFF1F222A), kobuArgb(0xFFF8F8FA), kobuArgb(0xFFE2E4EA), kobuArgb(0xFFA4A9B4),
        kobuArgb(0xFF747B88), kobuArgb(0xFFF8FAFC), kobuArgb(0xFF050506), kobuArgb(0xFFF7F7F8),
        kobuArgb(0xFF08080A), kobuArgb(0xFF3A3A41), kobuArgb(0xFF74747D), kobuArgb(0x99000000),
        kobuArgb(0xF2111217), kobuArgb(0x99000000), kobuArgb(0x66000000),
    };
    return colors;
}

// Works on a copy and leaves both palettes untouched; t = 0 gives this palette and t = 1 gives
// other.
KobuThemeColors KobuThemeColors::lerp(const KobuThemeColors* other, double t) const
{
    if (!other)
        return *this;
    KobuThemeColors result;
    for (ColorMember member : kMembers)
        result.*member = lerpColor(this->*member, other->*member, t);
    return result;
}

} // namespace kobu
