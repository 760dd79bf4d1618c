#pragma once

namespace kobu {

// A window's place and size in pixels.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect&) const = default;
};

// The main window in logical pixels, which are device pixels at this DPI.
inline constexpr WindowRect hostWindowLogicalRect {80, 40, 1440, 900};
inline constexpr int referenceDpi = 96;

// The window on a monitor of this DPI: each logical value times DPI / 96,
// truncated toward zero. Plain C++, so the Windows code shares it.
inline WindowRect hostWindowRectForDpi(int dpi)
{
    const double scale = dpi / double(referenceDpi);
    const auto scaled = [scale](int logical) { return static_cast<int>(logical * scale); };
    return {scaled(hostWindowLogicalRect.x), scaled(hostWindowLogicalRect.y), scaled(hostWindowLogicalRect.width),
            scaled(hostWindowLogicalRect.height)};
}

} // namespace kobu
