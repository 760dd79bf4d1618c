#include "platform/printing/raw_printing.h"

#include "platform/printing/signal_wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QTemporaryDir>

namespace kobu {

namespace {

RawPrinting* g_rawPrinting = nullptr;

// A killed child gets this long to be reaped before its folder goes anyway.
constexpr int killGraceMs = 5000;

// The folder goes with everything in it once nothing uses it any more,
// whatever the job's outcome; errors of the removal are of no use to anyone.
struct JobFolder {
    QString path;
    ~JobFolder()
    {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

void writeJobFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PrintError(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw PrintError(file.errorString());
    file.close();
}

QString nativeJoin(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

struct ChildResult {
    int exitCode = 0;
    bool crashed = false;
    QString standardOutput;
    QString standardError;
};

enum ChildOutcome { childFinished = 1, childFailedToStart };

// Runs the child to its end; a child still running at the deadline is
// killed and reaped before this returns, so its files can go.
QCoro::Task<ChildResult> runChild(QString program, QStringList arguments, int timeoutMs, QString timeoutMessage)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    SignalWait wait(timeoutMs);
    QObject::connect(&process, &QProcess::finished, &wait, [&wait] { wait.settle(childFinished); });
    QObject::connect(&process, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            wait.settle(childFailedToStart);
    });
    process.start(QIODevice::ReadOnly);
    const int outcome = co_await wait.next();
    if (outcome == childFailedToStart)
        throw PrintError(process.errorString());
    if (outcome == SignalWait::timedOut) {
        if (process.state() != QProcess::NotRunning) {
            SignalWait reaped(killGraceMs);
            QObject::connect(&process, &QProcess::finished, &reaped, [&reaped] { reaped.settle(childFinished); });
            process.kill();
            co_await reaped.next();
        }
        throw PrintError(timeoutMessage);
    }
    ChildResult result;
    result.exitCode = process.exitCode();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    co_return result;
}

#ifdef Q_OS_WIN
const QString usbTimeoutMessage = QStringLiteral(
    "Windows USB printing timed out. Check whether the printer is online and the Windows driver is responding.");
QString exitCodeMessage(int code) { return QStringLiteral("Windows raw print process failed with exit code %1.").arg(code); }
#else
// The job went to CUPS through lp, so its messages say so.
const QString usbTimeoutMessage = QStringLiteral(
    "Printing through lp timed out. Check whether the printer is online and the print system is responding.");
QString exitCodeMessage(int code) { return QStringLiteral("The print command lp failed with exit code %1.").arg(code); }
#endif

} // namespace

namespace {

// Trimmed, without empty entries and repeats; the first occurrence keeps its place.
QStringList distinctNames(const QStringList& names)
{
    QStringList kept;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !kept.contains(trimmed))
            kept.append(trimmed);
    }
    return kept;
}

} // namespace

QString windowsPrinterListScript()
{
    return QStringLiteral("$ErrorActionPreference = 'Stop'\n"
                          "$printers = Get-CimInstance Win32_Printer | Where-Object { $_.Name -and $_.Name.Trim().Length -gt 0 }"
                          " | Select-Object -ExpandProperty Name\n"
                          "$printers | ConvertTo-Json -Compress\n");
}

QStringList parseWindowsPrinterListJson(const QString& output)
{
    const QString trimmed = output.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("null"))
        return {};
    // A bare string is not a JSON document to QJsonDocument; an array around it is.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + trimmed.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError)
        throw PrintError(error.errorString());
    const QJsonArray wrapped = document.array();
    if (wrapped.size() != 1)
        throw PrintError(QStringLiteral("unexpected printer list"));
    const QJsonValue value = wrapped.at(0);
    if (value.isString())
        return distinctNames({value.toString()});
    if (!value.isArray())
        return {};
    QStringList names;
    for (const QJsonValue& element : value.toArray())
        names.append(element.isString() ? element.toString() : element.toVariant().toString());
    return distinctNames(names);
}

QStringList parseLpstatDestinations(const QString& output)
{
    return distinctNames(output.split(QLatin1Char('\n')));
}

SystemRawPrinting::SystemRawPrinting(int timeoutMs, int listTimeoutMs)
    : m_timeoutMs(timeoutMs)
    , m_listTimeoutMs(listTimeoutMs)
{
}

QCoro::Task<QStringList> SystemRawPrinting::installedPrinters()
{
    const QString timeoutMessage = QStringLiteral("Listing the installed printers timed out after %1 seconds.")
                                       .arg(m_listTimeoutMs / 1000.0);
#ifdef Q_OS_WIN
    const QStringList arguments {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                                 QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                                 QStringLiteral("-Command"), windowsPrinterListScript()};
    const QString program = QStringLiteral("powershell.exe");
    const ChildResult result = co_await runChild(program, arguments, m_listTimeoutMs, timeoutMessage);
    const QString refusal = QStringLiteral("Windows could not list installed printers.");
#else
    const QStringList arguments {QStringLiteral("-e")};
    const QString program = QStringLiteral("lpstat");
    const ChildResult result = co_await runChild(program, arguments, m_listTimeoutMs, timeoutMessage);
    const QString refusal = QStringLiteral("The print system could not list installed printers.");
#endif
    if (result.crashed || result.exitCode != 0) {
        const QString message = result.standardError.trimmed();
        throw PrintError(message.isEmpty() ? refusal : message);
    }
#ifdef Q_OS_WIN
    co_return parseWindowsPrinterListJson(result.standardOutput);
#else
    co_return parseLpstatDestinations(result.standardOutput);
#endif
}

QCoro::Task<bool> SystemRawPrinting::printRaw(QString printerName, QByteArray bytes)
{
    printerName = printerName.trimmed();
    if (printerName.isEmpty())
        throw PrintError(QStringLiteral("No Windows USB printer selected. Open Settings > Nexa Printer Connections, detect the "
                                        "USB printer, then save the USB profile."));
    if (bytes.isEmpty())
        throw PrintError(QStringLiteral("No ESC/POS bytes were generated for Windows USB printing."));
    co_await submitRawJob(std::move(printerName), std::move(bytes));
    co_return true;
}

QCoro::Task<> SystemRawPrinting::submitRawJob(QString printerName, QByteArray bytes)
{
    QTemporaryDir created(QDir::tempPath() + QLatin1Char('/') + QLatin1String(rawPrintJobFolderPrefix) + QStringLiteral("XXXXXX"));
    if (!created.isValid())
        throw PrintError(created.errorString());
    created.setAutoRemove(false);
    JobFolder folder {created.path()};

    const QString dataPath = nativeJoin(folder.path, QStringLiteral("kobu_print.bin"));
    writeJobFile(dataPath, bytes);
#ifdef Q_OS_WIN
    const QString scriptPath = nativeJoin(folder.path, QStringLiteral("kobu_raw_print.ps1"));
    writeJobFile(scriptPath, windowsRawPrintScript().toUtf8());
    const QString program = QStringLiteral("powershell.exe");
    const QStringList arguments {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                                 QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                                 QStringLiteral("-File"), scriptPath,
                                 QStringLiteral("-PrinterName"), printerName,
                                 QStringLiteral("-DataPath"), dataPath};
#else
    const QString program = QStringLiteral("lp");
    const QStringList arguments {QStringLiteral("-d"), printerName, QStringLiteral("-o"), QStringLiteral("raw"), dataPath};
#endif

    const ChildResult result = co_await runChild(program, arguments, m_timeoutMs, usbTimeoutMessage);
    if (result.crashed || result.exitCode != 0) {
        QString message = result.standardError.trimmed();
        if (message.isEmpty())
            message = result.standardOutput.trimmed();
        if (message.isEmpty())
            message = exitCodeMessage(result.exitCode);
        throw PrintError(message);
    }
}

QString windowsRawPrintScript()
{
    return QStringLiteral(R"PS(param(
    [Parameter(Mandatory = $true)][string]$PrinterName,
    [Parameter(Mandatory = $true)][string]$DataPath
)

$ErrorActionPreference = 'Stop'

Add-Type -TypeDefinition @"
using System;
using System.IO;
using System.Runtime.InteropServices;

public static class KobuRawPrinterBridge
{
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Unicode)]
    public class DocInfo
    {
        [MarshalAs(UnmanagedType.LPWStr)] public string DocName;
        [MarshalAs(UnmanagedType.LPWStr)] public string OutputFile;
        [MarshalAs(UnmanagedType.LPWStr)] public string DataType;
    }

    [DllImport("winspool.Drv", EntryPoint = "OpenPrinterW", SetLastError = true, CharSet = CharSet.Unicode)]
    public static extern bool OpenPrinterW(string printerName, out IntPtr printer, IntPtr defaults);

    [DllImport("winspool.Drv", EntryPoint = "ClosePrinter", SetLastError = true)]
    public static extern bool ClosePrinter(IntPtr printer);

    [DllImport("winspool.Drv", EntryPoint = "StartDocPrinterW", SetLastError = true, CharSet = CharSet.Unicode)]
    public static extern bool StartDocPrinterW(IntPtr printer, int level, [In] DocInfo info);

    [DllImport("winspool.Drv", EntryPoint = "EndDocPrinter", SetLastError = true)]
    public static extern bool EndDocPrinter(IntPtr printer);

    [DllImport("winspool.Drv", EntryPoint = "StartPagePrinter", SetLastError = true)]
    public static extern bool StartPagePrinter(IntPtr printer);

    [DllImport("winspool.Drv", EntryPoint = "EndPagePrinter", SetLastError = true)]
    public static extern bool EndPagePrinter(IntPtr printer);

    [DllImport("winspool.Drv", EntryPoint = "WritePrinter", SetLastError = true)]
    public static extern bool WritePrinter(IntPtr printer, IntPtr bytes, int count, out int written);

    private static string WithWindowsError(string message)
    {
        return message + " Windows error " + Marshal.GetLastWin32Error().ToString(System.Globalization.CultureInfo.InvariantCulture) + ".";
    }

    public static void Send(string printerName, string dataPath)
    {
        byte[] bytes = File.ReadAllBytes(dataPath);
        if (bytes.Length == 0)
        {
            throw new Exception("No ESC/POS bytes were provided.");
        }

        IntPtr printer;
        if (!OpenPrinterW(printerName, out printer, IntPtr.Zero))
        {
            throw new Exception(WithWindowsError("Could not open selected Windows printer."));
        }

        IntPtr buffer = IntPtr.Zero;
        bool documentStarted = false;
        bool pageStarted = false;
        try
        {
            DocInfo info = new DocInfo();
            info.DocName = "Kobu ESC/POS Receipt";
            info.OutputFile = null;
            info.DataType = "RAW";
            if (!StartDocPrinterW(printer, 1, info))
            {
                throw new Exception(WithWindowsError("Could not start Windows raw print job."));
            }
            documentStarted = true;

            if (!StartPagePrinter(printer))
            {
                throw new Exception(WithWindowsError("Could not start printer page."));
            }
            pageStarted = true;

            buffer = Marshal.AllocCoTaskMem(bytes.Length);
            Marshal.Copy(bytes, 0, buffer, bytes.Length);
            int written;
            if (!WritePrinter(printer, buffer, bytes.Length, out written))
            {
                throw new Exception(WithWindowsError("Windows printer rejected the ESC/POS job."));
            }
            if (written < bytes.Length)
            {
                throw new Exception("Windows printer accepted only " + written + " of " + bytes.Length + " bytes.");
            }
        }
        finally
        {
            if (buffer != IntPtr.Zero)
            {
                Marshal.FreeCoTaskMem(buffer);
            }
            if (pageStarted)
            {
                EndPagePrinter(printer);
            }
            if (documentStarted)
            {
                EndDocPrinter(printer);
            }
            ClosePrinter(printer);
        }
    }
}
"@

[KobuRawPrinterBridge]::Send($PrinterName, $DataPath)
)PS");
}

RawPrinting& rawPrinting()
{
    if (g_rawPrinting)
        return *g_rawPrinting;
    static SystemRawPrinting system;
    return system;
}

void setRawPrinting(RawPrinting* printing) { g_rawPrinting = printing; }

} // namespace kobu
