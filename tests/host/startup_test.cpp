#include "host/main_window.h"
#include "host/startup.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(HostWindowGeometry, ScalesByTheMonitorsDpiOver96TruncatingTowardZero)
{
    struct Case {
        int dpi;
        QRect device;
    };
    const Case cases[] = {
        {96, QRect(80, 40, 1440, 900)},
        {120, QRect(100, 50, 1800, 1125)},
        {144, QRect(120, 60, 2160, 1350)},
        {192, QRect(160, 80, 2880, 1800)},
        // 91.67, 45.83, 1650 and 1031.25 device pixels
        {110, QRect(91, 45, 1650, 1031)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(hostWindowDeviceRect(c.dpi), c.device);
    }
}

TEST(HostArguments, ReachTheApplicationInOrderWithoutTheProgramName)
{
    struct Case {
        const char* what;
        std::vector<const char*> argv;
        QStringList expected;
    };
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
