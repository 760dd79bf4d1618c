/*
 * Turns a theme into the two things Qt widgets take their look from: a palette of colour roles and
 * one application-wide style sheet. Small helpers settle each optional theme value against a
 * fallback and write it as style sheet text, and the sheet is then put together block by block,
 * from plain widget types to buttons marked with a dynamic property. Both results depend on the
 * theme alone, so after a theme change both have to be built and applied again.
 */
#include "app/shared/theme/application_style.h"

#include "app/shared/theme/text_tone.h"



#include <cmath>

namespace kobu {

namespace {

QString css(const QColor& color) { return kobuCssColor(color); }

// Lets an optional theme colour and its fallback be written in one call, so a theme that leaves a
// colour out still gives a valid rule.
QString css(const std::optional<QColor>& color, const QColor& fallback)
{
    return css(color.value_or(fallback));
}

// Falls back when the style is missing and also when the style is there without a weight.
QString weightOf(const std::optional<TextStyle>& style, int fallback)
{
    return QString::number(style && style->weight ? *style->weight : fallback);
}

// Style sheet lengths here are whole pixels. Halves round away from zero, so 1.5 becomes 2, while
// a width of 0.4 becomes 0 and its line disappears.
int px(double value) { return int(std::lround(value)); }

// The same two-step fallback as weightOf, for a text style's colour.
QColor colorOf(const std::optional<TextStyle>& style, const QColor& fallback)
{
    return style && style->color ? *style->color : fallback;
}

} // namespace

// Alpha is written on the 0 to 255 scale, like the other channels, so black at half strength is
// "rgba(0, 0, 0, 128)". The text holds no percent sign, which lets it pass safely through the
// chained arg() calls below.
QString kobuCssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// Covers what widgets paint from the palette instead of the sheet. Each setColor() without a group
// sets the active, inactive and disabled colours together, so the disabled ones have to be set
// afterwards or they would be overwritten.
QPalette kobuApplicationPalette(const KobuTheme& theme)
{
    const ColorScheme& scheme = theme.colorScheme;
    const InputDecorationTheme& input = theme.inputDecoration;
    QPalette palette;
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    palette.setColor(QPalette::WindowText, scheme.onSurface);
    palette.setColor(QPalette::Base, input.fillColor);
    palette.setColor(QPalette::AlternateBase, theme.scaffoldBackground);
    palette.setColor(QPalette::Text, scheme.onSurface);
    palette.setColor(QPalette::PlaceholderText, colorOf(input.hintStyle, scheme.onSurface));
    palette.setColor(QPalette::Button, scheme.surface);
    palette.setColor(QPalette::ButtonText, scheme.onSurface);
    palette.setColor(QPalette::Highlight, scheme.primary);
    palette.setColor(QPalette::HighlightedText, scheme.onPrimary);
    // Tooltips borrow the snack bar's colours, here and in the QToolTip rule of the sheet; change
    // both together, or tooltips will differ by how they are drawn.
    palette.setColor(QPalette::ToolTipBase, theme.snackBar.background);
    palette.setColor(QPalette::ToolTipText, colorOf(theme.snackBar.contentTextStyle, scheme.onPrimary));
    palette.setColor(QPalette::Link, scheme.primary);
    palette.setColor(QPalette::Mid, theme.dividerColor);
    // Taken from the text button style when it has a disabled colour; otherwise onSurface, which
    // leaves disabled text looking like enabled text. Backgrounds keep their normal colours when
    // disabled.
    const QColor disabled = theme.textButton && theme.textButton->disabledForeground
        ? *theme.textButton->disabledForeground : scheme.onSurface;
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

// Builds the whole sheet as one string. Rules with a property selector are more specific than the
// plain QPushButton rule, so they override what they name and inherit the rest: a choice button
// sets no font weight and keeps the filled button's. Between equally specific rules the later one
// wins, so the order of the blocks matters.
QString kobuApplicationStyleSheet(const KobuTheme& theme)
{
    const ColorScheme& scheme = theme.colorScheme;
    const InputDecorationTheme& input = theme.inputDecoration;
    // A missing button style becomes an empty one, so each field below falls back by itself, just
    // as in a style that is only partly filled.
    const ButtonStyle filled = theme.filledButton.value_or(ButtonStyle {});
    const ButtonStyle outlined = theme.outlinedButton.value_or(ButtonStyle {});
    // In each block arg() fills the lowest-numbered placeholder left, at all its occurrences, so
    // the arguments must follow the numbers and not the order in the text. In the first block %1
    // to %7 come from the filled style and %8 to %12, the flat buttons, from the outlined style.
    // Adding a placeholder in the middle means renumbering those after it and inserting its
    // argument at the same position.
    QString sheet;
    // Push buttons draw as the filled buttons; flat ones as text buttons.
    sheet += QStringLiteral(
        "QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
        " min-height: %4px; padding: 0 16px; font-weight: %5; }\n"
        "QPushButton:disabled { background: %6; color: %7; }\n"
        "QPushButton:flat { background: transparent; color: %8; border: %9px solid %10;"
        " border-radius: %11px; }\n"
        "QPushButton:flat:disabled { color: %12; }\n")
        .arg(css(filled.background, scheme.primary), css(filled.foreground, scheme.onPrimary))
        .arg(px(filled.radius.value_or(18))).arg(px(filled.minimumHeight.value_or(38)))
        .arg(weightOf(filled.textStyle, 800))
        .arg(css(filled.disabledBackground, theme.dividerColor), css(filled.disabledForeground, scheme.onSurface))
        .arg(css(outlined.foreground, scheme.onSurface))
        .arg(px(outlined.outline ? outlined.outline->width : 1))
        .arg(css(outlined.outline ? outlined.outline->color : theme.dividerColor))
        .arg(px(outlined.radius.value_or(16)))
        .arg(css(outlined.disabledForeground, scheme.onSurface));
    // The focus border is held to at least 1 pixel, so a theme width of 0 or 0.4 still shows which
    // field has the focus; the normal border has no such floor and may vanish. Padding is written
    // vertical first, then horizontal, as the two-value form expects.
    sheet += QStringLiteral(
        "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit {"
        " background: %1; color: %2; border: %3px solid %4; border-radius: %5px;"
        " padding: %6px %7px; }\n"
        "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus,"
        " QDoubleSpinBox:focus, QDateEdit:focus, QTimeEdit:focus { border: %8px solid %9; }\n")
        .arg(css(input.fillColor), css(scheme.onSurface))
        .arg(px(input.enabledBorder.width)).arg(css(input.enabledBorder.color))
        .arg(px(input.radius)).arg(px(input.paddingVertical)).arg(px(input.paddingHorizontal))
        .arg(std::max(1, px(input.focusedBorder.width))).arg(css(input.focusedBorder.color));
    // The highlighted menu item takes the scaffold background, so it stands out only while the
    // theme gives menus a different background.
    sheet += QStringLiteral(
        "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
        " font-weight: %5; padding: 6px; }\n"
        "QMenu::item { padding: 8px 16px; border-radius: 10px; }\n"
        "QMenu::item:selected { background: %6; }\n"
        "QToolTip { background: %7; color: %8; border: none; }\n")
        .arg(css(theme.popupMenu.background), css(colorOf(theme.popupMenu.textStyle, scheme.onSurface)))
        .arg(css(theme.dividerColor)).arg(px(theme.popupMenu.radius))
        .arg(weightOf(theme.popupMenu.textStyle, 700))
        .arg(css(theme.scaffoldBackground))
        .arg(css(theme.snackBar.background), css(colorOf(theme.snackBar.contentTextStyle, scheme.onPrimary)));
    // Small choice buttons on list cards, plain or selected. Here once rather
    // than a style sheet per button: a list holds hundreds of them.
    const KobuThemeColors& colors = kobuColors(theme);
    // The third argument, the faint text colour, belongs to the disabled plain button at the end
    // of the block, although %4 to %6 appear before it. The selectors match the dynamic property
    // kobuChoice, which Qt looks at when it polishes the widget: set it before the button is first
    // shown, or polish the button again after changing it.
    sheet += QStringLiteral(
        "QPushButton[kobuChoice=\"selected\"] { background: %1; color: %2; border: 1px solid %1; border-radius: 10px;"
        " padding: 6px 12px; }\n"
        // The current stage stays marked while it cannot be pressed.
        "QPushButton[kobuChoice=\"selected\"]:disabled { background: %1; color: %2; border-color: %1; }\n"
        "QPushButton[kobuChoice=\"plain\"] { background: %4; color: %5; border: 1px solid %6; border-radius: 10px;"
        " padding: 6px 12px; }\n"
        "QPushButton[kobuChoice=\"plain\"]:disabled { background: %4; color: %3; }\n")
        .arg(css(colors.primary), css(colors.onPrimary), css(kobuTextFaint(theme)))
        .arg(css(colors.surfaceSoft), css(colors.text), css(colors.border));
    // Round icon buttons on list cards (a bin, a pencil): one rule here rather
    // than a style sheet per button, which restyled each card as it was made.
    sheet += QStringLiteral("QPushButton[kobuRoundIcon=\"true\"] { padding: 0; min-height: 34px; border-radius: 17px; }\n");
    // Filter chips: outlined, and filled with the accent while chosen.
    sheet += QStringLiteral(
        "QPushButton[kobuChip=\"true\"] { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
        " padding: 6px 14px; min-height: 20px; font-size: 13px; font-weight: 700; }\n"
        "QPushButton[kobuChip=\"true\"]:checked { background: %4; color: %5; border-color: %4; font-weight: 800; }\n"
        "QPushButton[kobuChip=\"true\"]:hover:!checked { background: %6; }\n")
        .arg(css(colors.surface), css(colors.text), css(colors.border), css(colors.primary), css(colors.onPrimary),
             css(colors.surfaceMuted));
    // Check boxes: a clear outline, filled with the accent when ticked.
    sheet += QStringLiteral(
        "QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid %1; border-radius: 5px; background: %2; }\n"
        "QCheckBox::indicator:checked { border-color: %3; background: %3; image: url(%4); }\n"
        "QCheckBox::indicator:disabled { border-color: %5; }\n")
        .arg(css(kobuTextMuted(theme)), css(colors.surface), css(colors.primary))
        .arg(kobuIsDark(theme) ? QStringLiteral(":/icons/check_mark_black.svg") : QStringLiteral(":/icons/check_mark_white.svg"))
        .arg(css(kobuTextFaint(theme)));
    // Outlined buttons: the surface behind, a border and strong text.
    sheet += QStringLiteral(
        "QPushButton[kobuOutlined=\"true\"] { background: %1; color: %2; border: %3px solid %4; border-radius: %5px;"
        " padding: 0 16px; font-weight: %6; }\n"
        "QPushButton[kobuOutlined=\"true\"]:hover { background: %7; }\n"
        "QPushButton[kobuOutlined=\"true\"]:disabled { background: %1; color: %8; }\n")
        .arg(css(colors.surface), css(outlined.foreground, scheme.onSurface))
        .arg(px(outlined.outline ? outlined.outline->width : 1))
        .arg(css(outlined.outline ? outlined.outline->color : theme.dividerColor))
        .arg(px(outlined.radius.value_or(16)))
        .arg(weightOf(outlined.textStyle, 700))
        .arg(css(colors.surfaceMuted), css(outlined.disabledForeground, scheme.onSurface));
    // Text colours and surfaces named by role.
    sheet += kobuToneStyleSheet(theme);
    // The tone rules were added last, so they win over equally specific rules from the blocks
    // above.
    return sheet;
}

} // namespace kobu
