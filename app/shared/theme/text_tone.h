#pragma once

#include "app/shared/theme/kobu_theme.h"

#include <QColor>
#include <QString>

namespace kobu {

// Text colours by role. A label names its role and the application style
// sheet gives each role the current theme's colour, so a theme change
// recolours every label without the screen doing anything.
enum class TextTone {
    Strong,     // titles, amounts
    Body,       // ordinary text
    Muted,      // secondary lines
    Faint,      // hints, disabled looks
    OnPrimary,  // on a primary-coloured fill
    HeroStrong, // on the hero card
    Hero,
    HeroMuted,
    Danger,
    Success,
    Warning,
};

inline constexpr TextTone kAllTextTones[] = {TextTone::Strong, TextTone::Body, TextTone::Muted, TextTone::Faint,
    TextTone::OnPrimary, TextTone::HeroStrong, TextTone::Hero, TextTone::HeroMuted, TextTone::Danger,
    TextTone::Success, TextTone::Warning};

// The value of the role property ("strong", "muted", ...).
QString textToneName(TextTone tone);
QColor textToneColor(const KobuTheme& theme, TextTone tone);

// Surfaces by role, the same way: a frame names its role and the sheet
// draws its fill, border and corners.
enum class SurfaceTone {
    Card,     // a panel on the page
    Soft,     // a box inside a card
    Selected, // a chosen row: a tint of the accent with an accent border
};

inline constexpr SurfaceTone kAllSurfaceTones[] = {SurfaceTone::Card, SurfaceTone::Soft, SurfaceTone::Selected};

QString surfaceToneName(SurfaceTone tone);

// The style sheet rules of every role for this theme.
QString kobuToneStyleSheet(const KobuTheme& theme);

} // namespace kobu
