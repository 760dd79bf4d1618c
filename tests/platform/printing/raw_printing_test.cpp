#include "platform/printing/raw_printing.h"

#include "tests/platform/printing/print_failure.h"
#include "tests/support/fake_print_system.h"

#include <QDir>
#include <QFileInfo>

namespace kobu {
namespace {

using test::FakePrintSystem;

TEST_F(FakePrintSystem, HandsTheExactBytesToLpAsOneRawJobAndCleansUp)
{
    SystemRawPrinting printing(5000);
    const QByteArray job("\x1B\x40hello\xFF\x00\n", 9);
    EXPECT_TRUE(test::await(printing.printRaw(QStringLiteral("  Counter  "), job)));

    EXPECT_EQ(recorded(QStringLiteral("input")), job);
    const QStringList args = recordedArguments();
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args.mid(0, 4), (QStringList {"-d", "Counter", "-o", "raw"}));
    const QFileInfo data(args.at(4));
    EXPECT_EQ(data.fileName(), QStringLiteral("kobu_print.bin"));
    EXPECT_TRUE(data.dir().dirName().startsWith(QLatin1String(rawPrintJobFolderPrefix)));
    EXPECT_EQ(data.dir().absolutePath(), QDir(temp.path()).absoluteFilePath(data.dir().dirName()));
    EXPECT_TRUE(leftoverJobFolders().isEmpty());
}

TEST_F(FakePrintSystem, FailuresCarryTheChildsOwnWordsAndLeaveNoFolder)
{
    struct Case {
        const char* mode;
        QString message;
    };
    const Case cases[] = {
        {"fail", QStringLiteral("lp: The printer or class does not exist.")},
        {"stdout", QStringLiteral("lp: out of paper")},
        {"silent", QStringLiteral("The print command lp failed with exit code 3.")},
    };
    SystemRawPrinting printing(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        qputenv("FAKE_LP_MODE", c.mode);
        EXPECT_EQ(test::printFailureOf(printing.printRaw(QStringLiteral("Counter"), QByteArray("job"))), c.message);
        EXPECT_TRUE(leftoverJobFolders().isEmpty());
    }
}

TEST_F(FakePrintSystem, AHangingChildIsKilledAtTheTimeOutBeforeItsFolderGoes)
{
    qputenv("FAKE_LP_MODE", "hang");
    SystemRawPrinting printing(300);
    EXPECT_EQ(test::printFailureOf(printing.printRaw(QStringLiteral("Counter"), QByteArray("job"))),
              QStringLiteral("Printing through lp timed out. Check whether the printer is online and the print system "
                             "is responding."));
    EXPECT_TRUE(leftoverJobFolders().isEmpty());
    EXPECT_FALSE(recordedLpIsRunning()) << "the print command is still running";
}

TEST_F(FakePrintSystem, MissingNameOrBytesNeverStartAJob)
{
    SystemRawPrinting printing(5000);
    EXPECT_EQ(test::printFailureOf(printing.printRaw(QStringLiteral("   "), QByteArray("job"))),
              QStringLiteral("No Windows USB printer selected. Open Settings > Nexa Printer Connections, detect the USB "
                             "printer, then save the USB profile."));
    EXPECT_EQ(test::printFailureOf(printing.printRaw(QStringLiteral("Counter"), QByteArray())),
              QStringLiteral("No ESC/POS bytes were generated for Windows USB printing."));
    EXPECT_TRUE(recorded(QStringLiteral("args")).isEmpty());
    EXPECT_TRUE(leftoverJobFolders().isEmpty());
}

TEST_F(FakePrintSystem, APrintCommandThatCannotStartFailsAtOnce)
{
    qputenv("PATH", bin.path().toLocal8Bit() + "/nowhere");
    SystemRawPrinting printing(60000);
    const QString message = test::printFailureOf(printing.printRaw(QStringLiteral("Counter"), QByteArray("job")));
    EXPECT_NE(message, QStringLiteral("<no failure>"));
    EXPECT_FALSE(message.contains(QLatin1String("timed out")));
    EXPECT_TRUE(leftoverJobFolders().isEmpty());
}

TEST_F(FakePrintSystem, ListsInstalledPrintersByName)
{
    SystemRawPrinting printing(5000);
    EXPECT_EQ(test::await(printing.installedPrinters()), (QStringList {"Counter", "Kitchen Printer"}));
    qputenv("PATH", bin.path().toLocal8Bit() + "/nowhere");
    EXPECT_TRUE(test::await(printing.installedPrinters()).isEmpty());
}

TEST(WindowsRawPrintScript, SubmitsOneRawSpoolerJobAndReportsWindowsErrors)
{
    const QString script = windowsRawPrintScript();
    for (const char* expected : {"[string]$PrinterName", "[string]$DataPath", "$ErrorActionPreference = 'Stop'",
                                 "KobuRawPrinterBridge", "\"Kobu ESC/POS Receipt\"", "\"RAW\"", "winspool.Drv",
                                 "\" Windows error \"", "Could not open selected Windows printer.",
                                 "Could not start Windows raw print job.", "Could not start printer page.",
                                 "Windows printer rejected the ESC/POS job.", "No ESC/POS bytes were provided.",
                                 "[KobuRawPrinterBridge]::Send($PrinterName, $DataPath)"})
        EXPECT_TRUE(script.contains(QLatin1String(expected))) << expected;
}

} // namespace
} // namespace kobu
