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
// A printer that was reached and dropped the job is not reported unreachable.
const QString dropped = QStringLiteral(
    "The printer closed the connection before confirming the job; it may be partly printed. Check the paper and print again.");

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
    // The socket's refusal, not the time-out, ends it (that would say so).
    const QString message = test::printFailureOf(sendBytesToNetworkThermalPrinter(
        "job", networkProfile(QStringLiteral("127.0.0.1:%1").arg(port)), NetworkPrintTimeouts {5000, 5000}));
    const QString expectedStart =
        QStringLiteral("Could not reach 127.0.0.1:%1. Check the printer power, network, IP address, and port. ").arg(port);
    EXPECT_TRUE(message.startsWith(expectedStart)) << message.toStdString();
    EXPECT_GT(message.size(), expectedStart.size()) << "the socket's own reason is missing";
}

TEST(NetworkPrinting, APrinterThatAcceptsButNeverReadsTimesOutAndIsLeft)
{
    test::LoopbackPrinter printer(test::PrinterBehaviour::neverReads);
    // Far more than the loopback buffers on both sides can hold.
    const QByteArray job(32 * 1024 * 1024, 'x');
    EXPECT_EQ(test::printFailureOf(sendBytesToNetworkThermalPrinter(job, networkProfile(printer.address()),
                                                                   NetworkPrintTimeouts {2000, 300, 0})),
              timedOut);
}

TEST(NetworkPrinting, APrinterThatHangsUpMidJobIsNotReportedAsPrinted)
{
    test::LoopbackPrinter printer(test::PrinterBehaviour::hangsUp);
    const QString message = test::printFailureOf(sendBytesToNetworkThermalPrinter(
        QByteArray(32 * 1024 * 1024, 'x'), networkProfile(printer.address()), NetworkPrintTimeouts {2000, 3000, 0}));
    EXPECT_EQ(message, dropped);
}

// Time-outs run on the project clock, moved by hand.
class NetworkPrintingClock : public test::ClockFixture {
protected:
    // Lets real sockets move until the task ends or a real-time guard passes.
    template <typename T>
    bool runUntilReady(const QCoro::Task<T>& task, int guardMs = 10000)
    {
        return test::waitUntil([&task] { return task.isReady(); }, guardMs);
    }
};

// A job is printed once the printer's TCP stack acknowledged every byte and
// the printer did not reset it, however slowly it reads and whether or not it
// ever closes its side.
TEST_F(NetworkPrintingClock, AJobThePrinterAcknowledgedWholeIsPrinted)
{
    const QByteArray job = QByteArray("\x1B\x40", 2) + QByteArray(64 * 1024, 'r');
    const NetworkPrintTimeouts limits;
    struct Case {
        const char* name;
        test::PrinterBehaviour behaviour;
        int clockMsPerKb; // clock time the printer takes for each 1 KB it reads
    } cases[] = {
        // Reading at 64 KB in 19.2 s is far past the old fixed 10 s, well
        // within 10 s plus 1 s per 4 KB.
        {"reads slowly", test::PrinterBehaviour::readsSlowly, 300},
        {"reads and never closes its side", test::PrinterBehaviour::readsAndNeverCloses, 0},
        {"reads and closes after us", test::PrinterBehaviour::reads, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackPrinter printer(c.behaviour, job.size());
        printer.afterEachSlowRead([this, &c] { clock.advance(c.clockMsPerKb); });
        auto result = test::printFailureMessage(sendBytesToNetworkThermalPrinter(job, networkProfile(printer.address())));
        printer.waitForBytes(job.size(), 10000);
        EXPECT_EQ(printer.received().size(), job.size());
        runUntilReady(result, 3000);
        // Nothing more comes from the printer: the whole time-out passes.
        clock.advance(limits.writeMsFor(job.size()));
        ASSERT_TRUE(runUntilReady(result));
        EXPECT_EQ(test::await(std::move(result)), QStringLiteral("<no failure>"));
        EXPECT_EQ(printer.received(), job);
    }
}

// A receipt that fits in the printer's buffer is acknowledged by its TCP
// stack before the printer reads a byte: a printer that then resets or hangs
// up on it threw the job away. One that reads everything and closes in order
// has printed at once; one that keeps the connection open, once a quiet
// grace has passed.
TEST_F(NetworkPrintingClock, AReceiptIsPrintedOnlyIfThePrinterKeptItAfterTheAcknowledgement)
{
    const QByteArray receipt = QByteArray("\x1B\x40", 2) + QByteArray(7594 - 2, 'r');
    const int wholeReceiptBuffer = 64 * 1024;
    const NetworkPrintTimeouts standard;
    // A grace far past the test's guard: a job that ends within the guard
    // was ended by the printer, not by the grace.
    NetworkPrintTimeouts endless;
    endless.graceMs = 600000;
    struct Case {
        const char* name;
        test::PrinterBehaviour behaviour;
        NetworkPrintTimeouts timeouts;
        bool printed;
    } cases[] = {
        {"resets at once", test::PrinterBehaviour::resetsAtOnce, endless, false},
        {"reads 1,000 bytes, then resets", test::PrinterBehaviour::readsThenResets, endless, false},
        {"reads 1,000 bytes, then closes", test::PrinterBehaviour::readsThenCloses, endless, false},
        {"reads everything, then resets", test::PrinterBehaviour::readsAllThenResets, endless, false},
        {"reads everything, then closes in order", test::PrinterBehaviour::readsAllThenCloses, endless, true},
        {"reads everything and keeps the connection", test::PrinterBehaviour::readsAndNeverCloses, standard, true},
        {"reads everything and closes after us", test::PrinterBehaviour::reads, standard, true},
        {"reads everything slowly", test::PrinterBehaviour::readsSlowly, standard, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackPrinter printer(c.behaviour, receipt.size(), wholeReceiptBuffer);
        QElapsedTimer elapsed;
        elapsed.start();
        auto result = test::printFailureMessage(sendBytesToNetworkThermalPrinter(receipt, networkProfile(printer.address()), c.timeouts));
        ASSERT_TRUE(runUntilReady(result));
        const QString message = test::await(std::move(result));
        if (c.printed) {
            EXPECT_EQ(message, QStringLiteral("<no failure>"));
            EXPECT_EQ(printer.received(), receipt);
            if (c.timeouts.graceMs == standard.graceMs) {
                EXPECT_GE(elapsed.elapsed(), standard.graceMs) << "printed before the grace passed";
            }
            continue;
        }
        EXPECT_EQ(message, dropped);
    }
}

// A printer that never reads holds up a job longer than its buffer until
// 10 s plus 1 s per 4 KB of the job have passed, and not a moment less.
TEST_F(NetworkPrintingClock, AJobThePrinterNeverTakesFailsAtATimeOutThatGrowsWithTheJob)
{
    const NetworkPrintTimeouts limits;
    EXPECT_EQ(limits.writeMsFor(0), 10000);
    EXPECT_EQ(limits.writeMsFor(4096), 11000);
    EXPECT_EQ(limits.writeMsFor(6144), 11500);
    const QByteArray job(256 * 1024, 'x');
    const int limit = limits.writeMsFor(job.size());
    ASSERT_EQ(limit, 74000);

    test::LoopbackPrinter printer(test::PrinterBehaviour::neverReads);
    auto result = test::printFailureMessage(sendBytesToNetworkThermalPrinter(job, networkProfile(printer.address())));
    test::processEvents(20);
    clock.advance(limit - 1);
    test::processEvents(20);
    EXPECT_FALSE(result.isReady()) << "gave up before its time-out";
    clock.advance(1);
    ASSERT_TRUE(runUntilReady(result));
    EXPECT_EQ(test::await(std::move(result)), timedOut);
}

// Printers that did not take the whole job are never reported as printed.
TEST_F(NetworkPrintingClock, AJobThePrinterDidNotTakeWholeFails)
{
    const QByteArray job(256 * 1024, 'x');
    for (const auto behaviour : {test::PrinterBehaviour::readsThenResets, test::PrinterBehaviour::readsThenCloses,
                                 test::PrinterBehaviour::resetsAtOnce, test::PrinterBehaviour::hangsUp}) {
        SCOPED_TRACE(int(behaviour));
        test::LoopbackPrinter printer(behaviour);
        auto result = test::printFailureMessage(sendBytesToNetworkThermalPrinter(job, networkProfile(printer.address())));
        ASSERT_TRUE(runUntilReady(result));
        const QString message = test::await(std::move(result));
        EXPECT_EQ(message, dropped);
        EXPECT_LT(printer.received().size(), job.size());
    }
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
