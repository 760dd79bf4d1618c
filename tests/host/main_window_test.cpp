/*
 * Checks the host window as built: its title, its geometry, and that creating it registers a new
 * raw printer channel which answers calls.
 */
#include "host/main_window.h"
#include "host/raw_printer_channel.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

TEST(HostMainWindowTest, OpensAsKobuAtItsLogicalGeometry)
{
    HostMainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kobu"));
    EXPECT_EQ(window.geometry(), QRect(80, 40, 1440, 900));
}

TEST(HostMainWindowTest, OffersTheRawPrinterChannelOnceCreated)
{
    // Only this address is compared later; nothing is read through it once the window has
    // registered its own channel.
    const RawPrinterChannel* before = &RegisterRawPrinterChannel();
    HostMainWindow window;
    RawPrinterChannel* channel = registeredRawPrinterChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_NE(channel, before);
    EXPECT_STREQ(RawPrinterChannel::name, "kobu/usb_printer");
    const MethodAnswer answer = test::await(channel->HandleRawPrinterCall(QStringLiteral("detectPrinter"), QVariant()));
    EXPECT_EQ(answer.code, QStringLiteral("USB_DETECT_NOT_USED_ON_WINDOWS"));
}

} // namespace
} // namespace kobu
