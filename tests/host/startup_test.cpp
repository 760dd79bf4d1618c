/*
 * Checks two pure steps of the program's start against tables: scaling the window's rectangle to a
 * monitor's DPI, and turning the C argument array into a list of strings.
 */
#include "host/main_window.h"
#include "host/startup.h"
#include "tests/host/window_geometry_cases.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(HostWindowGeometry, ScalesByTheMonitorsDpiOver96TruncatingTowardZero)
{
    for (const test::WindowGeometryCase& c : test::windowGeometryCases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(hostWindowDeviceRect(c.dpi), QRect(c.device.x, c.device.y, c.device.width, c.device.height));
    }
}

TEST(HostArguments, ReachTheApplicationInOrderWithoutTheProgramName)
{
    struct Case {
        const char* what;
        std::vector<const char*> argv;
        QStringList expected;
    };
    // An argument that is not valid UTF-8 becomes an empty text but keeps its place, so later ones
    // do not move up.
    const Case cases[] = {
        {"none", {"kobu"}, {}},
        {"two", {"kobu", "--kiosk", "Caf\xC3\xA9 \xE2\x98\x95"}, {"--kiosk", QString::fromUtf8("Café ☕")}},
        {"not UTF-8", {"kobu", "a\xFF" "b", "", "last"}, {"", "", "last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(argumentsAfterProgramName(int(c.argv.size()), c.argv.data()), c.expected);
    }
}

} // namespace
} // namespace kobu
