/*
 * Checks how font weights are settled for the Windows desktop look, first on a single text style
 * and then over a whole theme. A style's own weight wins over the default, is snapped to a hundred
 * with 500 as the lowest, and is repeated in the font's variation axis. The theme-wide function
 * carries this over to text roles, buttons, chips and other parts.
 */
#include "app/shared/theme/typography.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(WindowsFont, SnapsWeightsAndSetsTheDesktopFontSet)
{
    struct Case {
        std::optional<int> ownWeight;
        int defaultWeight;
        int expected;
    };
    // Halves go up: 549 gives 500, 550 gives 600. Light weights are lifted to 500, so 100 does not
    // stay 100, and the default of 800 beside it is ignored because the style has a weight of its
    // own.
    const Case cases[] = {
        { std::nullopt, 400, 500 },
        { 100, 800, 500 },
        { 549, 400, 500 },
        { 550, 400, 600 },
        { 649, 400, 600 },
        { 650, 400, 700 },
        { 700, 400, 700 },
        { 750, 400, 800 },
        { 849, 400, 800 },
        { 850, 400, 900 },
        { std::nullopt, 900, 900 },
    };
    for (const Case& c : cases) {
        TextStyle style;
        style.weight = c.ownWeight;
        style.fontSize = 13;
        style.color = Qt::red;
        const auto result = kobuApplyWindowsFont(style, c.defaultWeight);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->weight, c.expected) << c.ownWeight.value_or(-1);
        ASSERT_EQ(result->fontVariations.size(), 1);
        EXPECT_EQ(result->fontVariations[0].axis, "wght");
        // The variation axis carries the same snapped number as the weight; if the two differed, a
        // variable font could draw another weight than the style states.
        EXPECT_EQ(result->fontVariations[0].value, c.expected);
        EXPECT_EQ(result->fontFamily, "Inter");
        EXPECT_EQ(result->fontFamilyFallback, QStringList({ "Segoe UI Variable", "Segoe UI", "Arial" }));
        ASSERT_EQ(result->fontFeatures.size(), 1);
        EXPECT_EQ(result->fontFeatures[0].tag, "kern");
        EXPECT_EQ(result->fontFeatures[0].value, 1);
        EXPECT_EQ(result->fontSize, 13);
        EXPECT_EQ(result->color, QColor(Qt::red));
    }
    // No style in, no style out: a default weight alone does not create one.
    EXPECT_FALSE(kobuApplyWindowsFont(std::nullopt, 500).has_value());
}

TEST(WindowsFont, ExactStyleKeepsItsWeight)
{
    // 650 would snap to 700 in kobuApplyWindowsFont; this builder takes the number as given.
    const TextStyle style = kobuWindowsStyle(650, 13, -0.04);
    EXPECT_EQ(style.weight, 650);
    EXPECT_EQ(style.fontVariations[0].value, 650);
    EXPECT_EQ(style.fontSize, 13);
    EXPECT_EQ(style.letterSpacing, -0.04);
}

TEST(DesktopTypography, DefaultsApplyOnlyWhereTheBaseThemeSetNoWeight)
{
    for (const KobuTheme& base : { buildKobuLightTheme(), buildKobuDarkTheme() }) {
        const KobuTheme theme = kobuApplyWindowsDesktopTypography(base);
        EXPECT_EQ(theme.textTheme[TextRole::DisplayLarge]->weight, 800);
        EXPECT_EQ(theme.textTheme[TextRole::HeadlineSmall]->weight, 700);
        EXPECT_EQ(theme.textTheme[TextRole::LabelMedium]->weight, 600);
        EXPECT_EQ(theme.textTheme[TextRole::BodyMedium]->weight, 500);
        EXPECT_EQ(theme.primaryTextTheme[TextRole::TitleLarge]->weight, 800);
        // Weights of the base themes survive, snapped.
        EXPECT_EQ(theme.appBar.titleStyle->weight, 900);
        EXPECT_EQ(theme.inputDecoration.labelStyle->weight, 700);
        EXPECT_EQ(theme.inputDecoration.floatingLabelStyle->weight, 800);
        EXPECT_EQ(theme.inputDecoration.hintStyle->weight, 600);
        EXPECT_EQ(theme.popupMenu.textStyle->weight, 700);
        // The two base themes differ here, so one expected value would not fit both.
        EXPECT_EQ(theme.snackBar.contentTextStyle->weight, (theme.brightness == Brightness::Dark) ? 800 : 700);

        EXPECT_EQ(theme.chip.labelStyle->weight, 700);
        EXPECT_EQ(theme.chip.secondaryLabelStyle->weight, 800);
        EXPECT_EQ(theme.chip.labelStyle->fontSize, 13);

        ASSERT_TRUE(theme.elevatedButton.has_value()); // built from an empty style
        EXPECT_EQ(theme.elevatedButton->textStyle->weight, 800);
        EXPECT_EQ(theme.filledButton->textStyle->weight, 800);
        EXPECT_EQ(theme.filledButton->textStyle->letterSpacing, -0.04);
        EXPECT_EQ(theme.outlinedButton->textStyle->weight, 700);
        EXPECT_EQ(theme.textButton->animationDurationMs, 145);
        // Typography must leave the base theme's background as it was.
        EXPECT_EQ(theme.filledButton->background, base.filledButton->background);

        EXPECT_EQ(theme.iconTheme.size, 20);
        // Icons take 650 unsnapped, unlike the text weights above.
        EXPECT_EQ(theme.iconTheme.weight, 650);
        EXPECT_EQ(theme.iconTheme.color, base.iconTheme.color);
        EXPECT_EQ(theme.primaryIconTheme.opticalSize, 20);
    }
}

} // namespace
} // namespace kobu
