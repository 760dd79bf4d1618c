/*
 * Stands in for the print system's command line tools with small shell scripts that write down
 * what they were given. Installing saves the environment, points it at private folders and writes
 * the scripts; code that then runs the commands leaves files in the record folder, which the
 * reading methods pick up. Removal must follow installation, as it puts back the saved values.
 */
#include "tests/support/fake_print_system.h"

#include "platform/printing/raw_printing.h"

#include <QDir>
#include <QFile>

#include <signal.h>

namespace kobu::test {

void FakePrintCommands::installPrintCommands()
{
    ASSERT_TRUE(bin.isValid() && temp.isValid() && record.isValid());
    savedPath = qgetenv("PATH");
    savedTemp = qgetenv("TMPDIR");
    // The old PATH stays behind the fakes, because the scripts themselves need cp and sleep from
    // it.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + savedPath);
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    qputenv("FAKE_LP_RECORD", record.path().toLocal8Bit());
    // The empty loop leaves the last argument, the job's file, in $last. In "hang" mode exec keeps
    // the process id, so the recorded pid is that of the sleep.
    writeScript(QStringLiteral("lp"), QStringLiteral(R"SH(#!/bin/sh
printf '%s\n' "$@" > "$FAKE_LP_RECORD/args"
for last; do :; done
cp "$last" "$FAKE_LP_RECORD/input"
echo $$ > "$FAKE_LP_RECORD/pid"
case "$FAKE_LP_MODE" in
  fail) echo "  lp: The printer or class does not exist.  " >&2; echo "ignored" ; exit 1 ;;
  stdout) echo " lp: out of paper "; exit 2 ;;
  silent) exit 3 ;;
  hang) exec sleep 30 ;;
esac
echo "request id is Counter-1 (1 file(s))"
)SH"));
    // The blank line and the padding around a name give the caller's parsing something to trim.
    writeScript(QStringLiteral("lpstat"), QStringLiteral(R"SH(#!/bin/sh
if [ "$1" = "-H" ]; then echo /run/cups/cups.sock; exit 0; fi
printf 'Counter\n\n  Kitchen Printer  \n'
)SH"));
    // CUPS's answer about the job: completed unless FAKE_JOB_STATE says otherwise.
    writeScript(QStringLiteral("ipptool"), QStringLiteral(R"SH(#!/bin/sh
printf '%s\n' "$@" >> "$FAKE_LP_RECORD/ipptool"
echo "    RECEIVED: 120 bytes in response"
echo "        job-state (enum) = ${FAKE_JOB_STATE:-completed}"
echo "        printer-state-message (textWithoutLanguage) = Paused"
)SH"));
    writeScript(QStringLiteral("cancel"), QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$FAKE_LP_RECORD/cancel\"\n"));
}

void FakePrintCommands::removePrintCommands()
{
    qputenv("PATH", savedPath);
    // An unset variable is read as empty, so an empty one is unset again.
    if (savedTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    qunsetenv("FAKE_LP_MODE");
    qunsetenv("FAKE_JOB_STATE");
    qunsetenv("FAKE_LP_RECORD");
}

void FakePrintCommands::writeScript(const QString& name, const QString& text)
{
    QFile file(bin.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    // Without the execute bit the script could not be started by name.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray FakePrintCommands::recorded(const QString& name) const
{
    QFile file(record.filePath(name));
    // A command that never ran left no file, which reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FakePrintCommands::recordedArguments() const
{
    return QString::fromLocal8Bit(recorded(QStringLiteral("args"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList FakePrintCommands::leftoverJobFolders() const
{
    return QDir(temp.path()).entryList({QString::fromLatin1(rawPrintJobFolderPrefix) + QLatin1Char('*')},
                                       QDir::Dirs | QDir::NoDotAndDotDot);
}

bool FakePrintCommands::recordedLpIsRunning() const
{
    const pid_t child = pid_t(recorded(QStringLiteral("pid")).trimmed().toInt());
    EXPECT_GT(child, 0) << "lp recorded no pid";
    // Signal 0 only asks whether the process exists. The check for a positive pid comes first,
    // since kill with 0 addresses the test's own process group.
    return child > 0 && ::kill(child, 0) == 0;
}

} // namespace kobu::test
