#pragma once

#include "app/shared/theme/kobu_theme.h"

#include <optional>

namespace kobu {

// The weight actually drawn for n: never lighter than w500, rounded to the
// nearest hundred with halves going up (w550 -> w600).
int kobuSnapWindowsWeight(int weight);

QList<FontVariation> kobuWindowsFontVariationsFor(int weight);

// The style with Inter, its fallbacks, kerning and a snapped weight (the
// style's own, else defaultWeight). No style gives no style.
std::optional<TextStyle> kobuApplyWindowsFont(const std::optional<TextStyle>& style, int defaultWeight);
TextStyle kobuWindowsTextStyle(const TextStyle& style, int weight);

// A new style of exactly this weight (not snapped).
TextStyle kobuWindowsStyle(int weight, std::optional<double> fontSize = std::nullopt,
    std::optional<double> letterSpacing = std::nullopt);

TextTheme kobuApplyWindowsTextTheme(const TextTheme& textTheme);
ButtonStyle kobuApplyWindowsButtonTypography(const std::optional<ButtonStyle>& style, int weight);
KobuTheme kobuApplyWindowsDesktopTypography(const KobuTheme& theme);

} // namespace kobu
