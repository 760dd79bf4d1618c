/*
 * Runs the Windows check program under Wine and judges it by its exit code and printed text. One
 * test has it run its own checks; the spooler tests have it send a receipt as a RAW job and then
 * compare what a private CUPS and a capturing printer saw. Both ways go through runUnderWine,
 * which turns a run into a WineRun. The receipt is written to a file in the fixture's folder,
 * whose path is handed to the program. A queue has to be added to CUPS before a job can be sent to
 * it.
 */
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/thermal_printer_transport.h"
#include "tests/support/capturing_printer.h"
#include "tests/support/temporary_cups.h"
#include "tests/support/test_support.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The printer pictures live in the program's resources (loaded at start by
// the theme in the program).
static void loadProgramResources() { Q_INIT_RESOURCE(kobu_assets); }

namespace kobu {
namespace {

// The exit code stays -1 unless the program ended normally, so a crash or a time-out can match
// neither the 0 nor the 1 the tests expect.
struct WineRun {
    int exitCode = -1;
    QString output;
};

// Runs the Windows build of the host's checks under Wine, in the prefix made
// for this test run.
WineRun runUnderWine(const QStringList& arguments)
{
    QProcess wine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(KOBU_WINE_PREFIX));
    // Wine's own debug messages would otherwise mix with the output, which one test compares word
    // for word.
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // The empty value disables both libraries, so a new prefix does not stop to offer installing
    // Mono or Gecko.
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    // No window system: Wine's programs here draw nothing.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    wine.setProcessEnvironment(environment);
    wine.setProcessChannelMode(QProcess::MergedChannels);
    wine.start(QStringLiteral(KOBU_WINE), QStringList {QStringLiteral(KOBU_WINDOWS_CHECKS)} + arguments);
    WineRun run;
    // Up to 30 seconds to start and 180 to finish, since the first program in a prefix can be
    // slow.
    if (!wine.waitForStarted(30000) || !wine.waitForFinished(180000)) {
        wine.kill();
        // Gives the killed process a moment to be reaped before the QProcess is destroyed.
        wine.waitForFinished(5000);
        run.output = QStringLiteral("wine did not finish: ") + wine.errorString() + QString::fromLocal8Bit(wine.readAll());
        return run;
    }
    run.exitCode = wine.exitStatus() == QProcess::NormalExit ? wine.exitCode() : -1;
    // Drops the Windows line ends and the last newline, so "sent 5 bytes\r\n" compares equal to
    // "sent 5 bytes".
    run.output = QString::fromLocal8Bit(wine.readAll()).remove(QLatin1Char('\r')).trimmed();
    return run;
}

TEST(WindowsHostCode, PassesItsChecksUnderWine)
{
    const WineRun run = runUnderWine({});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The closing line also proves the program got to its end. The leading words matter: "30
    // passed, 10 failed" does not end with " passed, 0 failed".
    EXPECT_TRUE(run.output.endsWith(QLatin1String(" passed, 0 failed"))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QLatin1String("FAIL"))) << run.output.toStdString();
}

// A receipt as the USB route sends it: printable area, logo, lines, a
// payment QR code and the cut.
QByteArray receiptWithLogoAndQrCode()
{
    // Has to come before the logo is generated, as the picture is read from these resources.
    loadProgramResources();
    EscPosGenerator generator = escPosGeneratorFor(QStringLiteral("80"));
    QByteArray bytes = generator.reset();
    bytes += test::await(escPosGeneratedByKobuLogoBytes(generator, QStringLiteral("80")));
    bytes += generator.text(QStringLiteral("Spice Garden"), escPosCentredStyle(true));
    bytes += generator.text(escPosTwoColumnLine(QStringLiteral("2 x Masala Dosa"), QStringLiteral("240.00"), 48), escPosPlainStyle());
    bytes += escPosQrCodeBytes(QStringLiteral("upi://pay?pa=spicegarden@upi&pn=Spice%20Garden&am=240.00&cu=INR"), 6);
    bytes += generator.feed(2);
    bytes += generator.cut();
    // The tests compare with the prepared bytes, so whatever this step changes is already part of
    // the expected job.
    return kobuPrepareWindowsUsbPrintBytes(bytes, QStringLiteral("80"));
}

class WindowsSpooler : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp keeps the test body from running, so a missing CUPS shows as
        // its own problem and not as a failed print.
        ASSERT_TRUE(cups.running()) << cups.problem().toStdString();
        ASSERT_TRUE(folder.isValid());
    }

    // SendRawPrintJob of the bytes to the printer, in a Windows program under Wine.
    WineRun sendRawJob(const QString& printer, const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("job.bin"));
        QFile file(path);
        // The file is closed before the other program starts, so no bytes are left in this
        // process's buffer when it reads them.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        return runUnderWine({QStringLiteral("--send-raw-job"), printer, path});
    }

    test::TemporaryCups cups;
    test::CapturingPrinter printer;
    QTemporaryDir folder;
};

TEST_F(WindowsSpooler, ARawJobReachesTheCupsPrinterByteForByte)
{
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Counter"), printer.deviceUri())) << cups.problem().toStdString();
    const QByteArray job = receiptWithLogoAndQrCode();
    // Without this, a receipt that lost its picture would still match itself byte for byte and
    // pass.
    ASSERT_GT(job.size(), 2000) << "the logo is missing";
    const WineRun run = sendRawJob(QStringLiteral("Counter"), job);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.output, QStringLiteral("sent %1 bytes").arg(job.size()));
    // The program reports success when the spooler has taken the job, which can be before the
    // printer has it. Reading printer.received earlier could catch half a receipt.
    ASSERT_TRUE(test::waitUntil([this] { return cups.finishedJobs(QStringLiteral("Counter")).size() == 1; }, 30000));
    // Compared as spaced hex so that a mismatch can be read in the test's output.
    EXPECT_EQ(printer.received.toHex(' '), job.toHex(' '));
    EXPECT_EQ(printer.connections, 1);
}

// The two printers fail at different steps. The unknown one cannot be opened at all, while the
// known one opens and then does not take the job, hence two different prefixes.
TEST_F(WindowsSpooler, APrinterThatIsMissingOrDisabledAndRefusingFailsWithTheSpoolersWords)
{
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Kitchen"), printer.deviceUri())) << cups.problem().toStdString();
    // Disabling alone stops the printing but still lets jobs queue up; rejecting is what turns new
    // ones away.
    ASSERT_TRUE(cups.disable(QStringLiteral("Kitchen"), QStringLiteral("Out of paper")));
    ASSERT_TRUE(cups.reject(QStringLiteral("Kitchen"), QStringLiteral("Out of paper")));
    const struct {
        const char* printer;
        const char* messageStart;
    } cases[] = {
        {"Nowhere", "Could not open selected Windows printer. "},
        {"Kitchen", "Windows printer did not accept the full ESC/POS job. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        const WineRun run = sendRawJob(QString::fromLatin1(c.printer), receiptWithLogoAndQrCode());
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        // The prefix, then the system's own words for the error.
        EXPECT_TRUE(run.output.startsWith(QLatin1String(c.messageStart))) << run.output.toStdString();
        // Longer than the prefix means some system text follows it. The words themselves vary, so
        // they are not compared.
        EXPECT_GT(run.output.size(), qsizetype(qstrlen(c.messageStart))) << run.output.toStdString();
    }
    EXPECT_EQ(cups.finishedJobs(QStringLiteral("Kitchen")), QStringList {});
    EXPECT_EQ(printer.connections, 0);
}

} // namespace
} // namespace kobu
