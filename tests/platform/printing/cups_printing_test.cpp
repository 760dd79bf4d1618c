/*
 * Prints through the real lp to a private CUPS whose queues lead to a capturing printer on this
 * machine. Each test adds a queue, may put it in a bad state, calls printRaw, and then compares
 * the outcome with CUPS's own job lists and the bytes that arrived. Success has to mean that the
 * printer has the job, and failure that it will not print later.
 */
#include "platform/printing/raw_printing.h"

#include "tests/platform/printing/print_failure.h"
#include "tests/support/capturing_printer.h"
#include "tests/support/loopback_http.h"
#include "tests/support/temporary_cups.h"


namespace kobu {
namespace {

// Every byte value once, between a reset and a cut: a raw job that any
// filtering on the way would change.
QByteArray rawJob()
{
    QByteArray job("\x1B\x40", 2);
    for (int value = 0; value < 256; ++value)
        job.append(char(value));
    // The length is given because the cut ends in a zero byte, which would end a plain C string
    // early. The whole job is 2 + 256 + 3 = 261 bytes.
    return job + QByteArray("\x1D\x56\x00", 3);
}

class CupsPrinting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // lp's own words are compared, so in the language they are written in.
        m_savedLanguage = qgetenv("LC_ALL");
        qputenv("LC_ALL", "C");
        ASSERT_TRUE(cups.running()) << cups.problem().toStdString();
    }
    void TearDown() override
    {
        // An unset variable reads as empty, so it is removed again and not left set to nothing.
        if (m_savedLanguage.isEmpty())
            qunsetenv("LC_ALL");
        else
            qputenv("LC_ALL", m_savedLanguage);
    }

    test::TemporaryCups cups;
    test::CapturingPrinter printer;

private:
    QByteArray m_savedLanguage;
};

TEST_F(CupsPrinting, AJobIsPrintedOnlyOnceCupsHasCompletedIt)
{
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Counter"), printer.deviceUri())) << cups.problem().toStdString();
    // The limit in milliseconds for the whole job, well above what a local printer needs.
    SystemRawPrinting printing(20000);
    EXPECT_TRUE(test::await(printing.printRaw(QStringLiteral("Counter"), rawJob())));
    // Printed means the printer has the job already, byte for byte.
    EXPECT_EQ(printer.received.toHex(' '), rawJob().toHex(' '));
    EXPECT_EQ(printer.connections, 1);
    EXPECT_EQ(cups.unfinishedJobs(QStringLiteral("Counter")), QStringList {});
    // CUPS names a job by its queue and number. The server is new for the test, so the first job
    // is 1.
    EXPECT_EQ(cups.finishedJobs(QStringLiteral("Counter")), QStringList {QStringLiteral("Counter-1")});
}

TEST_F(CupsPrinting, AJobAStoppedPrinterHoldsFailsWithCupsReasonAndNeverPrintsLater)
{
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Kitchen"), printer.deviceUri())) << cups.problem().toStdString();
    ASSERT_TRUE(cups.disable(QStringLiteral("Kitchen"), QStringLiteral("Out of paper")));
    // Short, since the job can never finish while the queue is stopped; 1500 ms appears as "1.5
    // seconds" in the message.
    SystemRawPrinting waiting(1500);
    EXPECT_EQ(test::printFailureOf(waiting.printRaw(QStringLiteral("Kitchen"), QByteArray("first ticket"))),
              QStringLiteral("The printer Kitchen did not print the job within 1.5 seconds (waiting: Out of paper). The job "
                             "was cancelled, so it will not print later."));
    // CUPS counts a cancelled job as finished, so it has to leave the first list and show up in
    // the second.
    EXPECT_EQ(cups.unfinishedJobs(QStringLiteral("Kitchen")), QStringList {});
    EXPECT_EQ(cups.finishedJobs(QStringLiteral("Kitchen")), QStringList {QStringLiteral("Kitchen-1")});

    // Back in service, the printer gets the next job and nothing before it.
    ASSERT_TRUE(cups.enable(QStringLiteral("Kitchen")));
    SystemRawPrinting printing(20000);
    EXPECT_TRUE(test::await(printing.printRaw(QStringLiteral("Kitchen"), QByteArray("second ticket"))));
    // Exact equality: had the first ticket survived the cancelling, its bytes would be here as
    // well.
    EXPECT_EQ(printer.received, QByteArray("second ticket"));
}

TEST_F(CupsPrinting, AJobCupsGaveUpOnIsAFailureWithItsReason)
{
    // Nothing listens there, and the queue aborts a job its backend fails.
    const quint16 closedPort = test::closedLoopbackPort();
    // contimeout is in seconds and makes the socket backend give up on the connection soon.
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Bar"), QStringLiteral("socket://127.0.0.1:%1/?contimeout=1").arg(closedPort)))
        << cups.problem().toStdString();
    // Under a policy that retries or stops the queue the job would stay waiting, and the test
    // would meet the time-out instead of CUPS's reason.
    QProcess policy;
    policy.start(QStringLiteral("/usr/sbin/lpadmin"),
                 {QStringLiteral("-p"), QStringLiteral("Bar"), QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job")});
    ASSERT_TRUE(policy.waitForFinished(15000) && policy.exitCode() == 0) << policy.readAllStandardError().toStdString();

    // Longer than the backend takes to give up, so that CUPS's answer arrives before this limit.
    SystemRawPrinting printing(30000);
    EXPECT_EQ(test::printFailureOf(printing.printRaw(QStringLiteral("Bar"), QByteArray("ticket"))),
              QStringLiteral("The print system stopped the job on Bar without printing it (The printer is not responding.)."));
}

TEST_F(CupsPrinting, APrinterCupsDoesNotKnowOrThatRefusesJobsQueuesNothing)
{
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Bar"), printer.deviceUri())) << cups.problem().toStdString();
    ASSERT_TRUE(cups.reject(QStringLiteral("Bar"), QStringLiteral("Closed for cleaning")));
    SystemRawPrinting printing(20000);
    const struct {
        const char* printer;
        const char* words; // lp's, after its own name
    } cases[] = {
        {"Nowhere", "lp: Error - The printer or class does not exist."},
        {"Bar", "lp: Destination \"Bar\" is not accepting jobs."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        const QString message = test::printFailureOf(printing.printRaw(QString::fromLatin1(c.printer), QByteArray("ticket")));
        // Only the end is compared, which leaves room for whatever comes before lp's words.
        EXPECT_TRUE(message.endsWith(QLatin1String(c.words))) << message.toStdString();
    }
    // A refused job must not even be listed as finished, and the printer must not have been
    // contacted.
    EXPECT_EQ(cups.finishedJobs(QStringLiteral("Bar")), QStringList {});
    EXPECT_EQ(printer.connections, 0);
}

} // namespace
} // namespace kobu
