/*
 * Maps text and surface roles to colours and writes them out as style-sheet rules. For each text
 * tone, kobuToneStyleSheet joins the role name, which the selector matches against the kobuTone
 * property, with the colour textToneColor finds for the theme. The surface rules follow with their
 * fill, border and corner radius. Since the colours are written into the text, a new theme needs a
 * newly built sheet.
 */
#include "app/shared/theme/text_tone.h"

#include "app/shared/theme/application_style.h"

#include <iterator>

namespace kobu {

namespace {

// Moves each channel of base towards over by amount, from 0 to 1, and returns an opaque colour.
// Adding 0.5 before the cast rounds to nearest: from 17 to 248 at 0.1 gives 40.6, cut to 40.
QColor blend(const QColor& base, const QColor& over, double amount)
{
    const auto mix = [amount](int a, int b) { return int(a + (b - a) * amount + 0.5); };
    return QColor(mix(base.red(), over.red()), mix(base.green(), over.green()), mix(base.blue(), over.blue()));
}

} // namespace

QString textToneName(TextTone tone)
{
    // In the order of the enum.
    static constexpr const char* names[] = {"strong", "body", "muted", "faint", "onPrimary", "heroStrong",
                                            "hero", "heroMuted", "danger", "success", "warning"};
    // This catches a missing name but not a wrong order. A new tone needs an entry in the enum, in
    // kAllTextTones and here, at the same position.
    static_assert(std::size(names) == std::size(kAllTextTones));
    return QLatin1String(names[size_t(tone)]);
}

QColor textToneColor(const KobuTheme& theme, TextTone tone)
{
    const KobuThemeColors& colors = kobuColors(theme);
    const bool dark = kobuIsDark(theme);
    // There is no default case, so a compiler that checks enum switches can point out an unhandled
    // tone; the return after the switch covers values outside the enum.
    switch (tone) {
    case TextTone::Strong:
        return colors.textStrong;
    case TextTone::Body:
        return colors.text;
    case TextTone::Muted:
        return kobuTextMuted(theme);
    case TextTone::Faint:
        return kobuTextFaint(theme);
    case TextTone::OnPrimary:
        return colors.onPrimary;
    case TextTone::HeroStrong:
        return colors.heroTextStrong;
    case TextTone::Hero:
        return colors.heroText;
    case TextTone::HeroMuted:
        return colors.heroTextMuted;
    case TextTone::Danger:
        // The palette has no status colours, so these three depend on brightness alone: paler on
        // dark, deeper on light.
        return kobuArgb(dark ? 0xFFFCA5A5 : 0xFFB91C1C);
    case TextTone::Success:
        return kobuArgb(dark ? 0xFF6EE7B7 : 0xFF047857);
    case TextTone::Warning:
        return kobuArgb(dark ? 0xFFFDBA74 : 0xFFB45309);
    }
    return colors.text;
}

QString surfaceToneName(SurfaceTone tone)
{
    static constexpr const char* names[] = {"card", "soft", "selected"};
    static_assert(std::size(names) == std::size(kAllSurfaceTones));
    return QLatin1String(names[size_t(tone)]);
}

QString kobuToneStyleSheet(const KobuTheme& theme)
{
    const KobuThemeColors& colors = kobuColors(theme);
    QString sheet;
    for (TextTone tone : kAllTextTones) {
        // Labels and push buttons carry roles. Named types keep the sheet
        // from testing the rule on every other widget, and a button's role
        // beats the push button rules above it.
        sheet += QStringLiteral("QLabel[kobuTone=\"%1\"], QPushButton[kobuTone=\"%1\"] { color: %2; }\n")
                     .arg(textToneName(tone), kobuCssColor(textToneColor(theme, tone)));
    }
    // The role names are spelled out here, so they must match surfaceToneName. All five colours go
    // in with a single arg call, which does not scan inserted text for further placeholders.
    sheet += QStringLiteral(
        "QFrame[kobuSurface=\"card\"] { background: %1; border: 1px solid %2; border-radius: 16px; }\n"
        "QFrame[kobuSurface=\"soft\"] { background: %3; border: none; border-radius: 12px; }\n"
        "QFrame[kobuSurface=\"selected\"] { background: %4; border: 2px solid %5; border-radius: 12px; }\n")
        .arg(kobuCssColor(colors.surface), kobuCssColor(colors.border), kobuCssColor(colors.surfaceSoft),
             kobuCssColor(blend(colors.surface, colors.primary, 0.1)), kobuCssColor(colors.primary));
    return sheet;
}

} // namespace kobu
