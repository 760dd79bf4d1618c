/*
 * Rewrites the text styles of a built theme for the desktop font set.
 * kobuApplyWindowsDesktopTypography copies the theme and sends its styles through helpers that end
 * in withDesktopFontSet, which sets family, fallbacks, kerning and weight together. Existing text
 * styles keep their size, colour and line height, and their own weight rounded to a step of 100; a
 * default weight applies only where none is set. Button text styles are replaced outright.
 */
#include "app/shared/theme/typography.h"

namespace kobu {

namespace {

const QStringList& fallbackFamilies()
{
    static const QStringList families { QStringLiteral("Segoe UI Variable"),
        QStringLiteral("Segoe UI"), QStringLiteral("Arial") };
    return families;
}

// Writes the weight twice, as the plain weight and as the font's wght axis, and the two must
// agree. Size, spacing, line height and colour pass through from the copy.
TextStyle withDesktopFontSet(TextStyle style, int weight)
{
    style.fontFamily = QStringLiteral("Inter");
    style.fontFamilyFallback = fallbackFamilies();
    style.fontFeatures = { FontFeature { QStringLiteral("kern"), 1 } };
    style.fontVariations = kobuWindowsFontVariationsFor(weight);
    style.weight = weight;
    return style;
}

// Used when a role has no weight of its own, which is the case for the text themes from
// buildTheme. The three body roles and LabelSmall fall to 500.
int defaultWeightFor(TextRole role)
{
    switch (role) {
    case TextRole::DisplayLarge:
    case TextRole::DisplayMedium:
    case TextRole::DisplaySmall:
    case TextRole::HeadlineLarge:
    case TextRole::HeadlineMedium:
    case TextRole::TitleLarge:
        return 800;
    case TextRole::HeadlineSmall:
    case TextRole::TitleMedium:
    case TextRole::LabelLarge:
        return 700;
    case TextRole::TitleSmall:
    case TextRole::LabelMedium:
        return 600;
    default:
        return 500;
    }
}

// Leaves the icon colour alone, since the builders have already set it for the mode.
void applyIconValues(IconThemeData& icons)
{
    icons.size = 20;
    icons.fill = 1;
    icons.weight = 650;
    icons.opticalSize = 20;
}

} // namespace

// Rounds to the nearest of 500, 600, 700, 800 and 900, with halves going up: 549 gives 500 and 550
// gives 600. Anything lighter or heavier lands on the end steps.
int kobuSnapWindowsWeight(int weight)
{
    if (weight < 550)
        return 500;
    if (weight < 650)
        return 600;
    if (weight < 750)
        return 700;
    if (weight < 850)
        return 800;
    return 900;
}

QList<FontVariation> kobuWindowsFontVariationsFor(int weight)
{
    return { FontVariation { QStringLiteral("wght"), double(weight) } };
}

// An unset style stays unset. A weight in the style wins over the default, so the app bar title
// keeps its 900 although 800 is passed for it.
std::optional<TextStyle> kobuApplyWindowsFont(const std::optional<TextStyle>& style, int defaultWeight)
{
    if (!style)
        return std::nullopt;
    return withDesktopFontSet(*style, kobuSnapWindowsWeight(style->weight.value_or(defaultWeight)));
}

TextStyle kobuWindowsTextStyle(const TextStyle& style, int weight)
{
    // The result always holds a value here, because only an unset style yields an empty one. The
    // weight argument is just a fallback for a style without its own.
    return *kobuApplyWindowsFont(style, weight);
}

// Takes the weight as given, without snapping, so callers should pass one of the steps.
TextStyle kobuWindowsStyle(int weight, std::optional<double> fontSize, std::optional<double> letterSpacing)
{
    TextStyle style;
    style.fontSize = fontSize;
    style.letterSpacing = letterSpacing;
    return withDesktopFontSet(style, weight);
}

TextTheme kobuApplyWindowsTextTheme(const TextTheme& textTheme)
{
    TextTheme result;
    for (int i = 0; i < kTextRoleCount; ++i)
        result.roles[size_t(i)] = kobuApplyWindowsFont(textTheme.roles[size_t(i)], defaultWeightFor(TextRole(i)));
    return result;
}

ButtonStyle kobuApplyWindowsButtonTypography(const std::optional<ButtonStyle>& style, int weight)
{
    // A missing style becomes an empty one, so the result is usable even for a button the theme
    // did not define. The old text style is dropped whole: the filled button's 900 with -0.05
    // spacing becomes 800 with -0.04.
    ButtonStyle result = style.value_or(ButtonStyle {});
    result.textStyle = kobuWindowsStyle(weight, std::nullopt, -0.04);
    result.animationDurationMs = 145;
    return result;
}

KobuTheme kobuApplyWindowsDesktopTypography(const KobuTheme& theme)
{
    KobuTheme result = theme;
    result.textTheme = kobuApplyWindowsTextTheme(theme.textTheme);
    result.primaryTextTheme = kobuApplyWindowsTextTheme(theme.primaryTextTheme);
    result.appBar.titleStyle = kobuApplyWindowsFont(theme.appBar.titleStyle, 800);

    // These styles are read from the copy, which still holds the theme's values because each line
    // changes only its own style.
    InputDecorationTheme& input = result.inputDecoration;
    input.hintStyle = kobuApplyWindowsFont(input.hintStyle, 500);
    input.labelStyle = kobuApplyWindowsFont(input.labelStyle, 500);
    input.floatingLabelStyle = kobuApplyWindowsFont(input.floatingLabelStyle, 700);

    applyIconValues(result.iconTheme);
    applyIconValues(result.primaryIconTheme);

    result.chip.labelStyle = kobuWindowsStyle(700, 13);
    result.chip.secondaryLabelStyle = kobuWindowsStyle(800, 13);

    result.elevatedButton = kobuApplyWindowsButtonTypography(theme.elevatedButton, 800);
    result.filledButton = kobuApplyWindowsButtonTypography(theme.filledButton, 800);
    result.outlinedButton = kobuApplyWindowsButtonTypography(theme.outlinedButton, 700);
    result.textButton = kobuApplyWindowsButtonTypography(theme.textButton, 700);

    // The builders give this text 700 in light mode and 800 in dark mode, and both survive the
    // snapping; the 700 here serves a theme that sets no weight.
    result.snackBar.contentTextStyle = kobuApplyWindowsFont(theme.snackBar.contentTextStyle, 700);
    result.popupMenu.textStyle = kobuApplyWindowsFont(theme.popupMenu.textStyle, 600);
    return result;
}

} // namespace kobu
