/*
 * Starts from the shared light theme and overwrites chosen fields in a local copy, so whatever is
 * not set here follows changes to that theme.
 */
#include "app/features/super_admin/super_admin_theme.h"

namespace kobu {

KobuTheme superAdminFixedLightTheme()
{
    KobuTheme theme = buildKobuLightTheme();
    theme.colorScheme.primary = kobuArgb(0xFF141417);
    theme.colorScheme.onPrimary = kobuArgb(0xFFFFFFFF);
    theme.colorScheme.surface = kobuArgb(0xFFFFFFFF);
    theme.colorScheme.onSurface = kobuArgb(0xFF141417);
    theme.scaffoldBackground = kobuArgb(0xFFF6F7F9);
    // Copied after the page background is set; moved above that line, the bar would keep the
    // shared theme's colour instead.
    theme.appBar.background = theme.scaffoldBackground;
    theme.appBar.foreground = kobuArgb(0xFF141417);
    InputDecorationTheme& input = theme.inputDecoration;
    input.fillColor = kobuArgb(0xFFFFFFFF);
    input.border = input.enabledBorder = {kobuArgb(0xFFE7E7EC), 1};
    input.focusedBorder = {kobuArgb(0xFF141417), 1.3};
    input.radius = 18;
    theme.popupMenu.background = kobuArgb(0xFFFFFFFF);
    return theme;
}

} // namespace kobu
