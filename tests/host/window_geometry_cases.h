#pragma once

#include "host/window_geometry.h"

namespace kobu::test {

// The main window on monitors of several DPIs; checked by the Linux tests
// and, under Wine, by the Windows build of the same code.
struct WindowGeometryCase {
    int dpi;
    WindowRect device;
};

inline constexpr WindowGeometryCase windowGeometryCases[] = {
    {96, {80, 40, 1440, 900}},
    {120, {100, 50, 1800, 1125}},
    {144, {120, 60, 2160, 1350}},
    {192, {160, 80, 2880, 1800}},
    // 91.67, 45.83, 1650 and 1031.25 device pixels
    {110, {91, 45, 1650, 1031}},
};

} // namespace kobu::test
