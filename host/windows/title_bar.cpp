/*
 * Reads the user's app theme from the registry and passes it to the desktop window manager as a
 * window's dark-mode attribute; a colour-change message runs the same step again for the window it
 * names.
 */
#include "host/windows/title_bar.h"

#include <windows.h>
#include <dwmapi.h>

namespace kobu {

namespace {
// DWMWA_USE_IMMERSIVE_DARK_MODE, missing from older SDK headers.
constexpr DWORD immersiveDarkModeAttribute = 20;
} // namespace

void ApplyTitleBarTheme(void* window)
{
    DWORD lightTheme = 1;
    DWORD size = sizeof(lightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size)
        != ERROR_SUCCESS)
        return;
    // The two flags are opposites: a stored 0 gives TRUE, any other value FALSE.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(window), immersiveDarkModeAttribute, &dark, sizeof(dark));
}

void FollowTitleBarTheme(const void* message)
{
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED)
        ApplyTitleBarTheme(msg->hwnd);
}

} // namespace kobu
