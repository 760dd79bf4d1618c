#pragma once

#include "app/shared/theme/kobu_theme.h"

#include <QPalette>
#include <QString>

namespace kobu {

// A colour as a style-sheet value.
QString kobuCssColor(const QColor& color);

QPalette kobuApplicationPalette(const KobuTheme& theme);
QString kobuApplicationStyleSheet(const KobuTheme& theme);

} // namespace kobu
