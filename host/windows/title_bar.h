#pragma once

namespace kobu {

// Dark or light title bar for a window (an HWND) from the user's app theme
// ("AppsUseLightTheme"); an unreadable setting leaves the bar as it is.
void ApplyTitleBarTheme(void* window);

// Given a window message (a MSG), re-applies the theme when Windows' colours
// changed, so switching the theme while running updates the title bar.
void FollowTitleBarTheme(const void* message);

} // namespace kobu
