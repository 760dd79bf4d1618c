#pragma once

#include "platform/printing/print_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace kobu {

// Printers installed in the operating system: listing them and handing them
// a raw byte stream (ESC/POS) as one job, bypassing any driver rendering.
class RawPrinting {
public:
    virtual ~RawPrinting() = default;
    // Names of the installed printers in the system's order, trimmed,
    // without empty entries or repeats. Throws PrintError when the print
    // system cannot be asked or does not answer in time.
    virtual QCoro::Task<QStringList> installedPrinters() = 0;
    // Answers true or throws PrintError with the text to show.
    virtual QCoro::Task<bool> printRaw(QString printerName, QByteArray bytes) = 0;
};

// Runs the system's print command as a child process: PowerShell and the
// spooler on Windows, CUPS `lp -o raw` elsewhere. The job's bytes go through
// a fresh temporary folder that is removed once the child has ended.
class SystemRawPrinting final : public RawPrinting {
public:
    static constexpr int defaultTimeoutMs = 45000;
    static constexpr int defaultListTimeoutMs = 8000;
    explicit SystemRawPrinting(int timeoutMs = defaultTimeoutMs, int listTimeoutMs = defaultListTimeoutMs);

    // PowerShell's list of printer names on Windows, `lpstat -e` elsewhere;
    // a listing still running at its time-out is killed.
    QCoro::Task<QStringList> installedPrinters() override;
    QCoro::Task<bool> printRaw(QString printerName, QByteArray bytes) override;
    // The job itself, with no checks: the name goes to the print command
    // exactly as given. Throws PrintError with the print system's words.
    QCoro::Task<> submitRawJob(QString printerName, QByteArray bytes);

    int timeoutMs() const { return m_timeoutMs; }

private:
    int m_timeoutMs;
    int m_listTimeoutMs;
};

// The listing's script and its answer: PowerShell writes one printer as a
// JSON string and several as an array. Invalid JSON throws PrintError.
QString windowsPrinterListScript();
QStringList parseWindowsPrinterListJson(const QString& output);
// `lpstat -e`: one destination per line.
QStringList parseLpstatDestinations(const QString& output);

// The script the Windows route runs (also written on other systems' builds
// so that it can be checked).
QString windowsRawPrintScript();

// The beginning of every job folder's name in the temporary folder.
inline constexpr const char* rawPrintJobFolderPrefix = "kobu_windows_usb_print_";

// The process-wide route, SystemRawPrinting unless a test installed another.
RawPrinting& rawPrinting();
// Installs a route (not owned); nullptr restores the system route.
void setRawPrinting(RawPrinting* printing);

} // namespace kobu
