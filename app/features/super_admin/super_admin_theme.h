#pragma once

#include "app/shared/theme/kobu_theme.h"

namespace kobu {

// The console's own look, whatever the application's appearance: the light
// theme with near-black primary (0xFF141417) on white, the page on
// 0xFFF6F7F9, white fields outlined 0xFFE7E7EC that turn near-black when
// focused, corners of 18.
KobuTheme superAdminFixedLightTheme();

} // namespace kobu
