#pragma once

#include "app/shared/theme/kobu_theme.h"

#include <QPalette>
#include <QString>

namespace kobu {

// A colour as a style-sheet value.
QString kobuCssColor(const QColor& color);

QPalette kobuApplicationPalette(const KobuTheme& theme);
QString kobuApplicationStyleSheet(const KobuTheme& theme);

// Sets the palette, the default font and the style sheet of the running
// application, so every open window follows the theme at once.
void applyKobuApplicationStyle(const KobuTheme& theme);

} // namespace kobu
