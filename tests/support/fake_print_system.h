#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kobu::test {

// Puts fake `lp`, `lpstat`, `ipptool` and `cancel` commands first on PATH and
// a private folder in TMPDIR, so each case sees what the print system was
// given and what stayed behind. FAKE_LP_MODE picks how `lp` ends: "fail",
// "stdout", "silent" or "hang" (killed only from outside); unset, it takes
// the job, which CUPS then reports in FAKE_JOB_STATE ("completed" unless
// set). A fixture that needs more than the print system installs these
// itself. The real print system's tests start a CUPS of their own.
class FakePrintCommands {
public:
    void installPrintCommands();
    void removePrintCommands();

    void writeScript(const QString& name, const QString& text);
    // A file `lp` left in the record folder: "args" (one per line), "input"
    // (the job's bytes) and "pid"; "ipptool" and "cancel" hold their calls.
    QByteArray recorded(const QString& name) const;
    QStringList recordedArguments() const;
    QStringList leftoverJobFolders() const;
    // Whether the `lp` that recorded its pid still runs.
    bool recordedLpIsRunning() const;

    QTemporaryDir bin;
    QTemporaryDir temp;
    QTemporaryDir record;
    QByteArray savedPath;
    QByteArray savedTemp;
};

class FakePrintSystem : public ::testing::Test, protected FakePrintCommands {
protected:
    void SetUp() override { installPrintCommands(); }
    void TearDown() override { removePrintCommands(); }
};

} // namespace kobu::test
