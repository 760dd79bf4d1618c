#include "host/main_window.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(HostMainWindowTest, OpensAsKobuAtItsLogicalGeometry)
{
    HostMainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kobu"));
    EXPECT_EQ(window.geometry(), QRect(80, 40, 1440, 900));
}

} // namespace
} // namespace kobu
