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
    // The length is given because the job holds a zero byte; its nine bytes run up to and
    // including that one.
    const QByteArray job("\x1B\x40hello\xFF\x00\n", 9);
    // The blanks around the name must be gone by the time it reaches lp as "Counter".
    EXPECT_TRUE(test::await(printing.printRaw(QStringLiteral("  Counter  "), job)));

    EXPECT_EQ(recorded(QStringLiteral("input")), job);
    const QStringList args = recordedArguments();
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args.mid(0, 4), (QStringList {"-d", "Counter", "-o", "raw"}));
    const QFileInfo data(args.at(4));
    EXPECT_EQ(data.fileName(), QStringLiteral("kobu_print.bin"));
    EXPECT_TRUE(data.dir().dirName().startsWith(QLatin1String(rawPrintJobFolderPrefix)));
    // The job's folder sits directly in the temporary folder, with nothing in between.
    EXPECT_EQ(data.dir().absolutePath(), QDir(temp.path()).absoluteFilePath(data.dir().dirName()));
    EXPECT_TRUE(leftoverJobFolders().isEmpty());
}

TEST_F(FakePrintSystem, FailuresCarryTheChildsOwnWordsAndLeaveNoFolder)
{
    struct Case {
        const char* mode;
        QString message;
    };
    // Words the child printed are passed on as they are, from either kind of output. Only a child
    // that said nothing gets a sentence made for it, with its exit code.
    const Case cases[] = {
        {"fail", QStringLiteral("lp: The printer or class does not exist.")},
        {"stdout", QStringLiteral("lp: out of paper")},
        {"silent", QStringLiteral("The print command lp failed with exit code 3.")},
    };
    SystemRawPrinting printing(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The child inherits the environment, so this has to be set before it is started.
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
    // The data file may go only after the child is dead, or a slow lp could still be reading it.
    // Both are checked: no folder is left and the recorded process has ended.
    EXPECT_TRUE(leftoverJobFolders().isEmpty());
    EXPECT_FALSE(recordedLpIsRunning()) << "the print command is still running";
}

TEST_F(FakePrintSystem, MissingNameOrBytesNeverStartAJob)
{
    SystemRawPrinting printing(5000);
    // A name of nothing but blanks is trimmed to empty and counts as missing.
    EXPECT_EQ(test::printFailureOf(printing.printRaw(QStringLiteral("   "), QByteArray("job"))),
              QStringLiteral("No Windows USB printer selected. Open Settings > Nexa Printer Connections, detect the USB "
                             "printer, then save the USB profile."));
    EXPECT_EQ(test::printFailureOf(printing.printRaw(QStringLiteral("Counter"), QByteArray())),
              QStringLiteral("No ESC/POS bytes were generated for Windows USB printing."));
    // No recorded arguments means lp was never started.
    EXPECT_TRUE(recorded(QStringLiteral("args")).isEmpty());
    EXPECT_TRUE(leftoverJobFolders().isEmpty());
}

TEST_F(FakePrintSystem, APrintCommandThatCannotStartFailsAtOnce)
{
    // This folder does not exist, so no lp can be found, not even the system's own.
    qputenv("PATH", bin.path().toLocal8Bit() + "/nowhere");
    // A full minute, so a failure that came only from waiting would be noticed by its "timed out"
    // text below.
    SystemRawPrinting printing(60000);
    const QString message = test::printFailureOf(printing.printRaw(QStringLiteral("Counter"), QByteArray("job")));
    // The reason is worded by the system, so the test asks only that there is one.
    EXPECT_NE(message, QStringLiteral("<no failure>"));
    EXPECT_FALSE(message.contains(QLatin1String("timed out")));
    EXPECT_TRUE(leftoverJobFolders().isEmpty());
}

TEST_F(FakePrintSystem, ListsInstalledPrintersByName)
{
    SystemRawPrinting printing(5000);
    // The script prints a name, an empty line, a name with blanks around it and the first name
    // again. Trimming, dropping the empty line and removing the repeat leave two, in the order
    // first seen.
    writeScript(QStringLiteral("lpstat"), QStringLiteral("#!/bin/sh\nprintf 'Counter\\n\\n  Kitchen Printer  \\nCounter\\n'\n"));
    EXPECT_EQ(test::await(printing.installedPrinters()), (QStringList {"Counter", "Kitchen Printer"}));
}

TEST_F(FakePrintSystem, AListingThatCannotBeHadFailsWithTheSystemsWords)
{
    SystemRawPrinting printing(5000);
    // The blanks around the error text have to be trimmed from the message.
    writeScript(QStringLiteral("lpstat"), QStringLiteral("#!/bin/sh\necho '  lpstat: scheduler not responding  ' >&2\nexit 1\n"));
    EXPECT_EQ(test::printFailureOf(printing.installedPrinters()), QStringLiteral("lpstat: scheduler not responding"));
    // With no words from the command, a fixed sentence takes their place.
    writeScript(QStringLiteral("lpstat"), QStringLiteral("#!/bin/sh\nexit 2\n"));
    EXPECT_EQ(test::printFailureOf(printing.installedPrinters()),
              QStringLiteral("The print system could not list installed printers."));
    qputenv("PATH", bin.path().toLocal8Bit() + "/nowhere");
    EXPECT_NE(test::printFailureOf(printing.installedPrinters()), QStringLiteral("<no failure>"));
}

TEST_F(FakePrintSystem, AHangingListingIsKilledAtItsTimeOut)
{
    // exec lets sleep take over the shell's process, so the recorded id is the one that hangs.
    // Without it, killing the shell could leave sleep running unnoticed.
    writeScript(QStringLiteral("lpstat"), QStringLiteral("#!/bin/sh\necho $$ > \"$FAKE_LP_RECORD/pid\"\nexec sleep 30\n"));
    // The first limit is for printing and the second for listing. Giving printing a minute shows
    // that the 300 ms, "0.3 seconds" in the message, are what ended it.
    SystemRawPrinting printing(60000, 300);
    // Its own time-out, not the listing's end, ended it, and killed it.
    EXPECT_EQ(test::printFailureOf(printing.installedPrinters()),
              QStringLiteral("Listing the installed printers timed out after 0.3 seconds."));
    EXPECT_FALSE(recordedLpIsRunning());
}

TEST(PrinterListOutput, PowerShellAnswersAsOneNameOrAList)
{
    // ConvertTo-Json writes a single printer as a bare string and several as an array, and there
    // may be no output at all. Names are trimmed, with empty and repeated ones dropped; a number
    // is taken as its text, and an object gives no names.
    const struct {
        const char* output;
        QStringList names;
    } cases[] = {
        {"", {}},
        {" null ", {}},
        {"\"POS-80C\"", {"POS-80C"}},
        {"\"  \"", {}},
        {"[\"POS-80C\",\" Kitchen \",\"\",\"POS-80C\"]", {"POS-80C", "Kitchen"}},
        {"[12, \"Bar\"]", {"12", "Bar"}},
        {"{\"Name\":\"POS\"}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(parseWindowsPrinterListJson(QString::fromUtf8(c.output)), c.names);
    }
    // Cut-off JSON is an error and not an empty list. The call is wrapped in a task because
    // printFailureMessage awaits one, and it catches only PrintError, so another exception type
    // would fail the test.
    EXPECT_NE(test::await(test::printFailureMessage([]() -> QCoro::Task<> {
                  parseWindowsPrinterListJson(QStringLiteral("[\"open"));
                  co_return;
              }())),
              QStringLiteral("<no failure>"));
}

TEST(PrinterListOutput, ThePowerShellListingAsksForNamesAsJson)
{
    // Compared in full, so any change to the script has to be made here too.
    EXPECT_EQ(windowsPrinterListScript(),
              QStringLiteral("$ErrorActionPreference = 'Stop'\n"
                             "$printers = Get-CimInstance Win32_Printer | Where-Object { $_.Name -and $_.Name.Trim().Length -gt 0 }"
                             " | Select-Object -ExpandProperty Name\n"
                             "$printers | ConvertTo-Json -Compress\n"));
}

TEST(WindowsRawPrintScript, SubmitsOneRawSpoolerJobAndReportsWindowsErrors)
{
    const QString script = windowsRawPrintScript();
    // The script is not run here, only searched for the parts it must contain: its parameters, the
    // job's name and data type, the error texts and the final call. A missing part is named in the
    // failure.
    for (const char* expected : {"[string]$PrinterName", "[string]$DataPath", "$ErrorActionPreference = 'Stop'",
                                 "KobuRawPrinterBridge", "\"Kobu ESC/POS Receipt\"", "\"RAW\"", "winspool.Drv",
                                 "\" Windows error \"", "Could not open selected Windows printer.",
                                 "Could not start Windows raw print job.", "Could not start printer page.",
                                 "Windows printer rejected the ESC/POS job.", "No ESC/POS bytes were provided.",
                                 "queued = EndDocPrinter(printer);", "Windows printer did not accept the full ESC/POS job.",
                                 "[KobuRawPrinterBridge]::Send($PrinterName, $DataPath)"})
        EXPECT_TRUE(script.contains(QLatin1String(expected))) << expected;
}

} // namespace
} // namespace kobu
