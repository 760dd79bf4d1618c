#include "app/shared/printer/thermal_printer_transport.h"

#include "tests/app/shared/printer/printer_test_support.h"
#include "tests/platform/printing/print_failure.h"

#include <QElapsedTimer>

namespace kobu {
namespace {

const QString invalidAddress = QStringLiteral(
    "Selected network printer has an invalid IP/port. Open Settings > Nexa Printer Connections and save the profile again.");
const QString timedOut = QStringLiteral(
    "Network printer connection timed out. Check the printer power, network, IP address, and port.");

ThermalPrinterSettings networkProfile(const QString& address) { return {QStringLiteral("Counter"), address, QStringLiteral("80")}; }

TEST(NetworkPrinting, ThePrinterReceivesExactlyTheBytesWithoutAnyPrefix)
{
    test::LoopbackPrinter printer;
    QByteArray job("\x1B\x40receipt\x00\xFF\n", 12);
    job += QByteArray(200000, 'x'); // more than one socket write
    EXPECT_TRUE(test::await(sendBytesToNetworkThermalPrinter(job, networkProfile(QStringLiteral("  ") + printer.address() + QStringLiteral(" ")))));
    printer.waitForClose();
    EXPECT_EQ(printer.connections(), 1);
    EXPECT_EQ(printer.received(), job);
}

TEST(NetworkPrinting, AddressesThatCannotBeAPrinterFailBeforeConnecting)
{
    for (const char* address : {"printer:abc", "", "   ", "host:0", "host:65536", "host:", "host:-1"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(test::printFailureOf(sendBytesToNetworkThermalPrinter("job", networkProfile(QString::fromLatin1(address)))),
                  invalidAddress);
    }
}

TEST(NetworkPrinting, NothingToPrintIsAFailureNotASilentSuccess)
{
    test::LoopbackPrinter printer;
    EXPECT_EQ(test::printFailureOf(sendBytesToNetworkThermalPrinter(QByteArray(), networkProfile(printer.address()))),
              QStringLiteral("No ESC/POS bytes were generated for network printing."));
    EXPECT_EQ(printer.connections(), 0);
}

TEST(NetworkPrinting, AClosedPortReportsTheSocketErrorPromptly)
{
    const quint16 port = test::closedLoopbackPort();
    QElapsedTimer elapsed;
    elapsed.start();
    const QString message = test::printFailureOf(sendBytesToNetworkThermalPrinter(
        "job", networkProfile(QStringLiteral("127.0.0.1:%1").arg(port)), NetworkPrintTimeouts {5000, 5000}));
    const QString expectedStart =
        QStringLiteral("Could not reach 127.0.0.1:%1. Check the printer power, network, IP address, and port. ").arg(port);
    EXPECT_TRUE(message.startsWith(expectedStart)) << message.toStdString();
    EXPECT_GT(message.size(), expectedStart.size()) << "the socket's own reason is missing";
    EXPECT_LT(elapsed.elapsed(), 4000);
}

TEST(NetworkPrinting, APrinterThatAcceptsButNeverReadsTimesOutAndIsLeft)
{
    test::LoopbackPrinter printer(test::PrinterBehaviour::neverReads);
    // Far more than the loopback buffers on both sides can hold.
    const QByteArray job(32 * 1024 * 1024, 'x');
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(test::printFailureOf(sendBytesToNetworkThermalPrinter(job, networkProfile(printer.address()),
                                                                   NetworkPrintTimeouts {2000, 300})),
              timedOut);
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST(NetworkPrinting, APrinterThatHangsUpMidJobIsNotReportedAsPrinted)
{
    test::LoopbackPrinter printer(test::PrinterBehaviour::hangsUp);
    const QString message = test::printFailureOf(sendBytesToNetworkThermalPrinter(
        QByteArray(32 * 1024 * 1024, 'x'), networkProfile(printer.address()), NetworkPrintTimeouts {2000, 3000}));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not reach %1. ").arg(printer.address()))) << message.toStdString();
}

// A receipt small enough to sit whole in the system's buffers is still not
// printed until the printer has taken every byte and closed without a reset.
TEST(NetworkPrinting, OnlyAJobThePrinterTookAndClosedCleanlyIsPrinted)
{
    struct Case {
        const char* name;
        test::PrinterBehaviour behaviour;
        bool timesOut;
    } cases[] = {
        {"accepts and never reads", test::PrinterBehaviour::neverReads, true},
        {"reads 1,000 bytes, then resets", test::PrinterBehaviour::readsThenResets, false},
        {"resets at once", test::PrinterBehaviour::resetsAtOnce, false},
    };
    const QByteArray job = QByteArray("\x1B\x40", 2) + QByteArray(4000, 'r');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackPrinter printer(c.behaviour);
        QElapsedTimer elapsed;
        elapsed.start();
        const QString message = test::printFailureOf(
            sendBytesToNetworkThermalPrinter(job, networkProfile(printer.address()), NetworkPrintTimeouts {2000, 1500}));
        if (c.timesOut)
            EXPECT_EQ(message, timedOut);
        else
            EXPECT_TRUE(message.startsWith(QStringLiteral("Could not reach %1. ").arg(printer.address()))) << message.toStdString();
        EXPECT_LT(elapsed.elapsed(), 4000);
    }
    test::LoopbackPrinter good;
    EXPECT_TRUE(test::await(sendBytesToNetworkThermalPrinter(job, networkProfile(good.address()), NetworkPrintTimeouts {2000, 1500})));
    good.waitForClose();
    EXPECT_EQ(good.received(), job);
}

TEST(UsbPrintPreparation, ThePrintableAreaFollowsTheFirstResetOrLeadsTheJob)
{
    const QByteArray area58("\x1B\x20\x00\x1D\x4C\x00\x00\x1D\x57\x80\x01", 11);
    const QByteArray area80("\x1B\x20\x00\x1D\x4C\x00\x00\x1D\x57\x40\x02", 11);
    const QByteArray reset("\x1B\x40", 2);
    struct Case {
        const char* name;
        QByteArray job;
        QString paper;
        QByteArray expected;
    };
    const Case cases[] = {
        {"reset first, 58 mm", reset + "AB", QStringLiteral("58"), reset + area58 + "AB"},
        {"paper code with spaces", reset + "AB", QStringLiteral(" 58 "), reset + area58 + "AB"},
        {"no reset, 80 mm", QByteArray("AB"), QStringLiteral("80"), reset + area80 + "AB"},
        {"unknown paper reads as 80", QByteArray("AB"), QStringLiteral("72"), reset + area80 + "AB"},
        {"reset later in the job", QByteArray("xy") + reset + "AB" + reset, QStringLiteral("58"),
         QByteArray("xy") + reset + area58 + "AB" + reset},
        {"a lone ESC at the end", QByteArray("AB\x1B", 3), QStringLiteral("80"), reset + area80 + QByteArray("AB\x1B", 3)},
        {"empty job", QByteArray(), QStringLiteral("58"), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kobuPrepareWindowsUsbPrintBytes(c.job, c.paper).toHex(' '), c.expected.toHex(' '));
    }
    EXPECT_EQ(kobuWindowsUsbPrintableAreaBytes(QStringLiteral("58")), reset + area58);
}

TEST(UsbPrinting, TheProfilesPrinterGetsThePreparedJob)
{
    test::RecordingRawPrinting system;
    test::InstalledRawPrinting installed(&system);
    const QByteArray job("\x1B\x40" "AB", 4);

    EXPECT_TRUE(test::await(sendBytesToConfiguredWindowsUsbPrinter(job, {QStringLiteral("Counter"), QStringLiteral(" Receipt Printer 1 "), QStringLiteral("58")})));
    EXPECT_TRUE(test::await(sendBytesToConfiguredWindowsUsbPrinter(job, {QStringLiteral(" Counter "), QStringLiteral("   "), QStringLiteral("80")})));
    ASSERT_EQ(system.jobs.size(), 2);
    EXPECT_EQ(system.jobs[0].printerName, QStringLiteral("Receipt Printer 1"));
    EXPECT_EQ(system.jobs[0].bytes, kobuPrepareWindowsUsbPrintBytes(job, QStringLiteral("58")));
    EXPECT_EQ(system.jobs[1].printerName, QStringLiteral("Counter"));
    EXPECT_EQ(system.jobs[1].bytes.size(), job.size() + 11);

    system.failWith = QStringLiteral("Could not open selected Windows printer. Windows error 1801.");
    EXPECT_EQ(test::printFailureOf(sendBytesToWindowsUsbPrinterOutOfProcess(job, QStringLiteral("Nowhere"))), system.failWith);
}

} // namespace
} // namespace kobu
