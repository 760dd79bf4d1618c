/*
 * Builds the light and dark themes and answers colour questions about a finished one. Each builder
 * hands buildTheme a table of ARGB values for its mode; buildTheme adds the sizes, radii and
 * weights that both modes share and copies the palette into the result. The roles of the two text
 * themes keep their weights unset for a later pass. The accessors read the palette stored in the
 * theme, or the standard one for its brightness, and in light mode replace the muted and faint
 * text colours with darker fixed values.
 */
#include "app/shared/theme/kobu_theme.h"

namespace kobu {

namespace {

// Values that differ between the modes; everything else is shared.
struct ModeValues {
    // Both builders fill this struct by position and most members are plain quint32, so swapping
    // two members or two values still compiles and silently puts colours in the wrong places.
    Brightness brightness;
    quint32 scaffold;
    ColorScheme scheme;
    quint32 inputFill, inputBorder, inputFocused, inputError;
    quint32 label, floatingLabel, hint;
    // Unset in light mode, where buildTheme then leaves the input's iconColor empty.
    std::optional<quint32> inputIcon;
    quint32 filledBackground, filledContent, filledDisabledBackground, filledDisabledContent;
    quint32 buttonContent, buttonDisabled, outline;
    quint32 appBarBackground, appBarContent, appBarIcons, appBarActions;
    quint32 divider;
    quint32 snackBackground, snackText;
    int snackWeight;
    quint32 popupBackground, popupText;
    quint32 sheetBackground, sheetBarrier, dragHandle;
    // Refers to one of the function-local static palettes, so it stays valid; buildTheme copies
    // the palette into the theme.
    const KobuThemeColors& colors;
};

ColorScheme scheme(quint32 primary, quint32 onPrimary, quint32 secondary, quint32 onSecondary,
    quint32 error, quint32 onError, quint32 surface, quint32 onSurface, quint32 background,
    quint32 onBackground)
{
    // The braces fill ColorScheme in its declaration order, so these values must follow any
    // reordering there.
    return { kobuArgb(primary), kobuArgb(onPrimary), kobuArgb(secondary), kobuArgb(onSecondary),
        kobuArgb(error), kobuArgb(onError), kobuArgb(surface), kobuArgb(onSurface),
        kobuArgb(background), kobuArgb(onBackground) };
}

TextStyle styled(quint32 color, std::optional<int> weight = std::nullopt)
{
    TextStyle style;
    style.color = kobuArgb(color);
    style.weight = weight;
    return style;
}

// Sizes of the text roles; weights are left to the typography pass.
TextTheme baseTextTheme(const QColor& color)
{
    // Indexed by the TextRole value, large to small within each group: entry 6 is TitleLarge at
    // 22, entry 14 is LabelSmall at 11.
    static constexpr std::array<double, kTextRoleCount> sizes {
        57, 45, 36, 32, 28, 24, 22, 16, 14, 16, 14, 12, 14, 12, 11 };
    TextTheme theme;
    for (int i = 0; i < kTextRoleCount; ++i) {
        TextStyle style;
        style.fontSize = sizes[size_t(i)];
        style.color = color;
        theme.roles[size_t(i)] = style;
    }
    return theme;
}

// Members not assigned here keep their defaults, so elevatedButton and both chip label styles
// leave this function unset.
KobuTheme buildTheme(const ModeValues& v)
{
    KobuTheme theme;
    theme.brightness = v.brightness;
    theme.fontFamily = QStringLiteral("Inter");
    theme.scaffoldBackground = kobuArgb(v.scaffold);
    theme.colorScheme = v.scheme;

    InputDecorationTheme& input = theme.inputDecoration;
    input.fillColor = kobuArgb(v.inputFill);
    // Border width grows with emphasis: 1 at rest, 1.2 for an error and 1.35 with focus, whether
    // or not there is an error.
    input.border = input.enabledBorder = { kobuArgb(v.inputBorder), 1 };
    input.focusedBorder = { kobuArgb(v.inputFocused), 1.35 };
    input.errorBorder = { kobuArgb(v.inputError), 1.2 };
    input.focusedErrorBorder = { kobuArgb(v.inputError), 1.35 };
    input.labelStyle = styled(v.label, 700);
    input.floatingLabelStyle = styled(v.floatingLabel, 800);
    input.hintStyle = styled(v.hint, 600);
    if (v.inputIcon)
        input.iconColor = kobuArgb(*v.inputIcon);

    TextStyle filledText;
    filledText.weight = 900;
    filledText.letterSpacing = -0.05;
    ButtonStyle filled;
    filled.background = kobuArgb(v.filledBackground);
    filled.foreground = kobuArgb(v.filledContent);
    filled.disabledBackground = kobuArgb(v.filledDisabledBackground);
    filled.disabledForeground = kobuArgb(v.filledDisabledContent);
    filled.radius = 18;
    filled.minimumHeight = 38;
    filled.textStyle = filledText;
    theme.filledButton = filled;

    TextStyle plainText;
    plainText.weight = 800;
    plainText.letterSpacing = -0.05;
    ButtonStyle text;
    text.foreground = kobuArgb(v.buttonContent);
    text.disabledForeground = kobuArgb(v.buttonDisabled);
    text.radius = 16;
    text.minimumHeight = 38;
    text.textStyle = plainText;
    theme.textButton = text;
    // Copied before the outline is set, so the two styles share everything else while the text
    // button stays borderless.
    ButtonStyle outlined = text;
    outlined.outline = BorderSide { kobuArgb(v.outline), 1 };
    theme.outlinedButton = outlined;

    ButtonStyle icon;
    icon.foreground = kobuArgb(v.buttonContent);
    icon.disabledForeground = kobuArgb(v.buttonDisabled);
    icon.radius = 16;
    // Set here because the typography pass, which gives the other button styles their duration,
    // copies the icon button unchanged.
    icon.animationDurationMs = 145;
    theme.iconButton = icon;

    theme.appBar.background = kobuArgb(v.appBarBackground);
    theme.appBar.foreground = kobuArgb(v.appBarContent);
    theme.appBar.iconColor = kobuArgb(v.appBarIcons);
    theme.appBar.actionsIconColor = kobuArgb(v.appBarActions);
    TextStyle title = styled(v.appBarContent, 900);
    title.fontSize = 22;
    title.letterSpacing = -0.35;
    // A multiple of the font size: 22 * 1.05 gives a line of 23.1 pixels.
    title.height = 1.05;
    theme.appBar.titleStyle = title;

    theme.dividerColor = kobuArgb(v.divider);
    theme.snackBar.background = kobuArgb(v.snackBackground);
    theme.snackBar.contentTextStyle = styled(v.snackText, v.snackWeight);
    theme.popupMenu.background = kobuArgb(v.popupBackground);
    theme.popupMenu.textStyle = styled(v.popupText, 700);
    // The sheet uses one background for both its plain and its modal form; the values follow the
    // member order of BottomSheetThemeData.
    theme.bottomSheet = { kobuArgb(v.sheetBackground), kobuArgb(v.sheetBackground),
        kobuArgb(v.sheetBarrier), kobuArgb(v.dragHandle) };

    // Only the colours are set here; the size, fill, weight and optical size of icons come from
    // the typography pass.
    theme.iconTheme.color = v.scheme.onSurface;
    theme.primaryIconTheme.color = v.scheme.onPrimary;
    theme.textTheme = baseTextTheme(v.scheme.onSurface);
    theme.primaryTextTheme = baseTextTheme(v.scheme.onPrimary);
    theme.colors = v.colors;
    return theme;
}

} // namespace

// The sheet barrier is the one translucent value in this table: alpha 0x66 is 102 of 255, so black
// at 40 percent.
KobuTheme buildKobuLightTheme()
{
    return buildTheme({
        Brightness::Light, 0xFFF6F7F9,
        scheme(0xFF141417, 0xFFFFFFFF, 0xFF3A3A41, 0xFFFFFFFF, 0xFFB91C1C, 0xFFFFFFFF,
            0xFFFFFFFF, 0xFF141417, 0xFFFFFFFF, 0xFF000000),
        0xFFFFFFFF, 0xFFE7E7EC, 0xFF141417, 0xFFB91C1C,
        0xFF3A3A41, 0xFF141417, 0xFFA7A7B0, std::nullopt,
        0xFF141417, 0xFFFFFFFF, 0xFFD9D9DE, 0xFF55555F,
        0xFF141417, 0xFFA7A7B0, 0xFFE7E7EC,
        0xFFFBFBFC, 0xFF141417, 0xFF141417, 0xFF3A3A41,
        0xFFE7E7EC,
        0xFF141417, 0xFFFFFFFF, 700,
        0xFFFFFFFF, 0xFF141417,
        0xFFFFFFFF, 0x66000000, 0xFFD9D9DE,
        KobuThemeColors::light(),
    });
}

// The primary pair is inverted against light mode, near-white under near-black content, so filled
// buttons and snack bars appear light on the dark page. The barrier is denser here, with alpha
// 0xB3, about 70 percent.
KobuTheme buildKobuDarkTheme()
{
    return buildTheme({
        Brightness::Dark, 0xFF050506,
        scheme(0xFFF8FAFC, 0xFF050506, 0xFFE5E7EB, 0xFF050506, 0xFFF87171, 0xFF050506,
            0xFF111217, 0xFFF8F8FA, 0xFF121212, 0xFFFFFFFF),
        0xFF15161C, 0xFF272A32, 0xFFF8FAFC, 0xFFF87171,
        0xFFA4A9B4, 0xFFF8F8FA, 0xFF777E8C, 0xFFA4A9B4,
        0xFFF8FAFC, 0xFF050506, 0xFF242730, 0xFF777E8C,
        0xFFF8F8FA, 0xFF777E8C, 0xFF272A32,
        0xFF050506, 0xFFF8F8FA, 0xFFF8F8FA, 0xFFA4A9B4,
        0xFF272A32,
        0xFFF8FAFC, 0xFF050506, 800,
        0xFF15161C, 0xFFF8F8FA,
        0xFF111217, 0xB3000000, 0xFF272A32,
        KobuThemeColors::dark(),
    });
}

// The result may point into the theme passed in, so it must not outlive that theme; never keep the
// reference when calling this with a temporary. Only the fallback palettes are static.
const KobuThemeColors& kobuColors(const KobuTheme& theme)
{
    if (theme.colors)
        return *theme.colors;
    return kobuIsDark(theme) ? KobuThemeColors::dark() : KobuThemeColors::light();
}

bool kobuIsDark(const KobuTheme& theme) { return theme.brightness == Brightness::Dark; }

QColor kobuTextMuted(const KobuTheme& theme)
{
    // Light mode reads darker than the palette value, for contrast on white.
    return kobuIsDark(theme) ? kobuColors(theme).textMuted : kobuArgb(0xFF55555F);
}

// The light value equals the light palette's textMuted, one step darker than its textFaint. As it
// is fixed, a custom palette in a light theme does not affect it.
QColor kobuTextFaint(const KobuTheme& theme)
{
    return kobuIsDark(theme) ? kobuColors(theme).textFaint : kobuArgb(0xFF74747D);
}

} // namespace kobu
