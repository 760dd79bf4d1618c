/*
 * Describes a complete theme as plain data, from the colour scheme to the style of each kind of
 * control. An empty optional means that the theme leaves the value open, while a plain QColor
 * starts out invalid until a builder assigns it. A theme comes from one of the two builders, can
 * then be passed through the typography step, and is read through the accessors, which take the
 * palette and brightness from it.
 */
#pragma once

#include "app/shared/theme/text_style.h"
#include "app/shared/theme/theme_colors.h"

#include <array>
#include <optional>

namespace kobu {

enum class Brightness { Light, Dark };

// The enumerator values are array indices into TextTheme and into the size table of the builders,
// so a reordering must be repeated in that table.
enum class TextRole {
    DisplayLarge, DisplayMedium, DisplaySmall,
    HeadlineLarge, HeadlineMedium, HeadlineSmall,
    TitleLarge, TitleMedium, TitleSmall,
    BodyLarge, BodyMedium, BodySmall,
    LabelLarge, LabelMedium, LabelSmall,
};
// Must equal the number of TextRole enumerators, five groups of three; the loops over roles cast
// each index below it back to TextRole.
constexpr int kTextRoleCount = 15;

struct TextTheme {
    // An empty entry is passed on as empty by the typography pass, while a set one gets a font
    // family and a weight.
    std::array<std::optional<TextStyle>, kTextRoleCount> roles;
    // The index is not range-checked, so the role must be a real enumerator.
    std::optional<TextStyle>& operator[](TextRole role) { return roles[size_t(role)]; }
    const std::optional<TextStyle>& operator[](TextRole role) const { return roles[size_t(role)]; }
};

struct ColorScheme {
    // The builders fill these by position, in pairs of a fill and the colour drawn on it.
    QColor primary, onPrimary, secondary, onSecondary, error, onError;
    QColor surface, onSurface, background, onBackground;
};

struct IconThemeData {
    std::optional<QColor> color;
    std::optional<double> opacity;
    std::optional<double> size;
    std::optional<double> fill;
    std::optional<double> weight;
    std::optional<double> grade;
    std::optional<double> opticalSize;
    std::optional<bool> applyTextScaling;
};

struct BorderSide {
    QColor color;
    double width = 1;
};

struct InputDecorationTheme {
    QColor fillColor;
    // The last one applies when a field has both focus and an error.
    BorderSide border, enabledBorder, focusedBorder, errorBorder, focusedErrorBorder;
    double radius = 18;
    double paddingHorizontal = 16;
    double paddingVertical = 14;
    std::optional<QColor> iconColor; // unset: the toolkit's default
    std::optional<TextStyle> labelStyle, floatingLabelStyle, hintStyle;
};

struct ButtonStyle {
    // Each part is optional because the kinds differ: the builders give only the filled button a
    // background, and only the outlined button an outline.
    std::optional<QColor> background, foreground, disabledBackground, disabledForeground;
    std::optional<BorderSide> outline;
    std::optional<double> radius;
    std::optional<double> minimumHeight;
    std::optional<TextStyle> textStyle;
    std::optional<int> animationDurationMs;
};

struct AppBarThemeData {
    QColor background, foreground, iconColor, actionsIconColor;
    double iconSize = 22;
    std::optional<TextStyle> titleStyle;
};

struct SnackBarThemeData {
    QColor background;
    std::optional<TextStyle> contentTextStyle;
    double radius = 18;
};

struct PopupMenuThemeData {
    QColor background;
    std::optional<TextStyle> textStyle;
    double radius = 18;
};

struct BottomSheetThemeData {
    QColor background, modalBackground, modalBarrier, dragHandleColor;
};

struct ChipThemeData {
    std::optional<TextStyle> labelStyle, secondaryLabelStyle;
};

// One of the application's two themes.
struct KobuTheme {
    Brightness brightness = Brightness::Light;
    QString fontFamily;
    QColor scaffoldBackground;
    ColorScheme colorScheme;
    InputDecorationTheme inputDecoration;
    // The builders leave this unset; the typography pass creates it with a text style and an
    // animation duration only.
    std::optional<ButtonStyle> elevatedButton;
    std::optional<ButtonStyle> filledButton;
    std::optional<ButtonStyle> outlinedButton;
    std::optional<ButtonStyle> textButton;
    std::optional<ButtonStyle> iconButton;
    AppBarThemeData appBar;
    QColor dividerColor;
    SnackBarThemeData snackBar;
    PopupMenuThemeData popupMenu;
    BottomSheetThemeData bottomSheet;
    ChipThemeData chip;
    IconThemeData iconTheme, primaryIconTheme;
    TextTheme textTheme, primaryTextTheme;
    // Held by value, so the theme owns its copy. When it is unset, kobuColors picks the standard
    // palette by brightness.
    std::optional<KobuThemeColors> colors; // the palette extension
};

KobuTheme buildKobuLightTheme();
KobuTheme buildKobuDarkTheme();

// The theme's palette and the text colours that differ from it.
const KobuThemeColors& kobuColors(const KobuTheme& theme);
bool kobuIsDark(const KobuTheme& theme);
QColor kobuTextMuted(const KobuTheme& theme);
QColor kobuTextFaint(const KobuTheme& theme);

} // namespace kobu
