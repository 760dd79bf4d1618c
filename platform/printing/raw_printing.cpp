/*
 * Prints raw receipt bytes, and lists the installed printers, by running the operating system's
 * own tools as child processes. printRaw() checks its input and passes it to submitRawJob(), which
 * puts the bytes in a temporary folder and runs a PowerShell script on Windows or lp elsewhere.
 * Off Windows the job is then followed through ipptool until CUPS reports an end state, or is
 * cancelled when the time is up. The children all go through runChild(), and failures reach the
 * caller as PrintError.
 */
#include "platform/printing/raw_printing.h"

#include "platform/clock.h"
#include "platform/printing/signal_wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <optional>

namespace kobu {

namespace {

// Not owned; null selects the system's own printing.
RawPrinting* g_rawPrinting = nullptr;

// A killed child gets this long to be reaped before its folder goes anyway.
constexpr int killGraceMs = 5000;

// The folder goes with everything in it once nothing uses it any more,
// whatever the job's outcome; errors of the removal are of no use to anyone.
struct JobFolder {
    QString path;
    ~JobFolder()
    {
        // QDir takes an empty path for the current directory, which must not be removed.
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

// Throws on any failure, so that no child is started on a truncated job.
void writeJobFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PrintError(file.errorString());
    // write() may only fill QFile's buffer, so a full disk can first show at flush(). A child
    // reads the file next and has to find every byte.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw PrintError(file.errorString());
    file.close();
}

// "C:/Temp/job" and "data.bin" give "C:\Temp\job\data.bin" on Windows; elsewhere the slashes stay.
QString nativeJoin(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

// What a child that ran to its own end left behind; a failed start or a time-out is thrown
// instead. The exit code means nothing after a crash, so callers test both fields.
struct ChildResult {
    int exitCode = 0;
    bool crashed = false;
    QString standardOutput;
    QString standardError;
};

// Compared side by side with SignalWait::timedOut, so neither value may coincide with that one.
enum ChildOutcome { childFinished = 1, childFailedToStart };

// Runs the child to its end; a child still running at the deadline is
// killed and reaped before this returns, so its files can go.
QCoro::Task<ChildResult> runChild(QString program, QStringList arguments, int timeoutMs, QString timeoutMessage)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    SignalWait wait(timeoutMs);
    // Both connections are made before start(), because a failed start may be reported from within
    // that call.
    QObject::connect(&process, &QProcess::finished, &wait, [&wait] { wait.settle(childFinished); });
    QObject::connect(&process, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError error) {
        // A crash is followed by finished(), which settles the wait, so it needs nothing here.
        if (error == QProcess::FailedToStart)
            wait.settle(childFailedToStart);
    });
    process.start(QIODevice::ReadOnly);
    const int outcome = co_await wait.next();
    if (outcome == childFailedToStart)
        throw PrintError(process.errorString());
    if (outcome == SignalWait::timedOut) {
        // The child may have ended just as the deadline passed; then no finished() is left to wait
        // for.
        if (process.state() != QProcess::NotRunning) {
            // The first wait has already run out, so reaping needs one of its own. Its outcome is
            // not looked at: if the killed child is not gone within 5 seconds, the time-out is
            // reported all the same.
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
    // The tools are taken to write in the system locale's encoding, which need not be UTF-8.
    result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    co_return result;
}

#ifdef Q_OS_WIN
const QString usbTimeoutMessage = QStringLiteral(
    "Windows USB printing timed out. Check whether the printer is online and the Windows driver is responding.");
QString exitCodeMessage(int code) { return QStringLiteral("Windows raw print process failed with exit code %1.").arg(code); }
#else
// The job goes to CUPS through lp, so its messages say so.
const QString usbTimeoutMessage = QStringLiteral(
    "Printing through lp timed out. Check whether the printer is online and the print system is responding.");
QString exitCodeMessage(int code) { return QStringLiteral("The print command lp failed with exit code %1.").arg(code); }

// lp only queues the job; it is printed once CUPS says it completed. Its
// state is asked every so often until then.
constexpr int jobPollMs = 250;
// Asking the state and cancelling get this long even when the job's own
// time is up, so a late job is still cancelled rather than left to print.
constexpr int cupsQueryTimeoutMs = 5000;

// Standard error goes first, then standard output, then the fallback. A tool that fails silently
// with code 1 thus still gives a full sentence such as "The print command lp failed with exit code
// 1."
QString childFailure(const ChildResult& result, const QString& fallback)
{
    QString message = result.standardError.trimmed();
    if (message.isEmpty())
        message = result.standardOutput.trimmed();
    return message.isEmpty() ? fallback : message;
}

// 1200 ms before the deadline this gives 1200, and 300 ms after it 0, so the result can serve as a
// timeout as it is. The upper bound keeps the narrowing to int from overflowing.
int remainingMs(const QDateTime& deadline)
{
    return int(std::clamp<qint64>(clock().nowUtc().msecsTo(deadline), 0, std::numeric_limits<int>::max()));
}

// An IPP request for ipptool asking one object (job-uri or printer-uri
// $uri) for the attributes named.
QByteArray ippRequest(const char* operation, const char* target, const char* attributes)
{
    // $uri and $user are filled in by ipptool, so one file can be used again for each poll of the
    // job. The STATUS line makes ipptool count another status as a failure and exit with a nonzero
    // code, which askCups() relies on.
    return QStringLiteral(R"IPP({
  OPERATION %1
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri %2 $uri
  ATTR name requesting-user-name $user
  ATTR keyword requested-attributes %3
  STATUS successful-ok
}
)IPP")
        .arg(QLatin1String(operation), QLatin1String(target), QLatin1String(attributes))
        .toUtf8();
}

// What ipptool said: the response's attributes as "name" -> "value".
struct IppAnswer {
    // May be filled even when failure is set, since a refusal carries attributes too; empty when
    // ipptool did not start or timed out.
    QMap<QString, QString> attributes;
    QString failure; // empty when the request succeeded
};

// Runs ipptool and picks the attributes out of its printed report. A PrintError from the child is
// put into failure instead of being passed on, so one unanswered poll does not end the wait for a
// job that may still print.
QCoro::Task<IppAnswer> askCups(QString uri, QString requestFile, int timeoutMs)
{
    IppAnswer answer;
    ChildResult result;
    try {
        // (a braced list inside co_await trips g++ 12)
        const QStringList arguments {QStringLiteral("-tv"), uri, requestFile};
        // The -v option makes ipptool print the attributes that are parsed below; -t selects the
        // readable test report.
        result = co_await runChild(QStringLiteral("ipptool"), arguments, timeoutMs,
                                   QStringLiteral("The print system did not answer in time."));
    } catch (const PrintError& error) {
        answer.failure = error.message();
        co_return answer;
    }
    // The response's attributes follow the line that counts its bytes.
    static const QRegularExpression attribute(QStringLiteral(R"(^\s*([a-z0-9-]+) \([^)]*\) = (.*)$)"));
    // The report shows the request's attributes as well. Without this flag they would be stored as
    // if the server had sent them.
    bool inResponse = false;
    for (const QString& line : result.standardOutput.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("RECEIVED:"))) {
            inResponse = true;
            continue;
        }
        const QRegularExpressionMatch match = attribute.match(line);
        // The line "job-state (enum) = completed" stores "completed" under "job-state". A name
        // that comes again replaces the earlier value.
        if (inResponse && match.hasMatch())
            answer.attributes.insert(match.captured(1), match.captured(2).trimmed());
    }
    // The server's own status-message is preferred to the tool's output, which would put the whole
    // test report into a message for the user.
    if (result.crashed || result.exitCode != 0) {
        answer.failure = answer.attributes.value(QStringLiteral("status-message"));
        if (answer.failure.isEmpty())
            answer.failure = childFailure(result, QStringLiteral("The print system could not be asked about the job."));
    }
    co_return answer;
}

// Where `lpstat -H` says the scheduler is: a socket path or host:port.
QString cupsBaseUri(const QString& server)
{
    // A slash would end the host part of a URI, so the socket path /run/cups/cups.sock becomes
    // %2Frun%2Fcups%2Fcups.sock. A host with a port is taken over unchanged.
    const QString host = server.startsWith(QLatin1Char('/')) ? QString::fromLatin1(QUrl::toPercentEncoding(server)) : server;
    return QStringLiteral("ipp://") + host;
}

// "request id is Counter-12 (1 file(s))", in whatever language lp speaks.
std::optional<std::pair<QString, int>> queuedJob(const QString& output)
{
    // The first group is greedy, so "Front-Desk-12" splits at its last dash into "Front-Desk" and
    // 12. The digits must be followed by a blank or the end: "A-12b" does not match.
    static const QRegularExpression request(QStringLiteral(R"((\S+)-(\d+)(?=\s|$))"));
    auto matches = request.globalMatch(output);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        bool ok = false;
        const int number = match.captured(2).toInt(&ok);
        // A number too large for int, or 0, is passed over and the search goes on. The whole id,
        // such as "Counter-12", is kept for cancel and the bare number for the job's URI.
        if (ok && number > 0)
            return std::make_pair(match.captured(0), number);
    }
    return std::nullopt;
}

// CUPS's own words for why a job is where it is: the job's message, the
// printer's, or else their reason keywords.
QString cupsReason(const IppAnswer& job, const IppAnswer& printer)
{
    QStringList words;
    for (const QString& text : {job.attributes.value(QStringLiteral("job-printer-state-message")),
                                printer.attributes.value(QStringLiteral("printer-state-message")), job.failure}) {
        // Job and printer often carry the same message; it is shown once.
        if (!text.isEmpty() && !words.contains(text))
            words.append(text);
    }
    // Keywords are used only when no message was found. Job reasons "none" with printer reasons
    // "media-empty,door-open" give "media-empty; door-open".
    if (words.isEmpty()) {
        for (const QString& keywords : {job.attributes.value(QStringLiteral("job-state-reasons")),
                                        printer.attributes.value(QStringLiteral("printer-state-reasons"))}) {
            for (const QString& keyword : keywords.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // IPP uses "none" to say that there is no reason, so it must not be shown as one.
                if (keyword != QLatin1String("none") && !words.contains(keyword))
                    words.append(keyword);
            }
        }
    }
    return words.isEmpty() ? QStringLiteral("no reason given") : words.join(QStringLiteral("; "));
}

// Turns an IPP job state into a word for the time-out message. A state not listed here passes
// through unchanged, and a missing one, as after a failed query, reads "unknown".
QString stateWord(const QString& state)
{
    if (state == QLatin1String("pending"))
        return QStringLiteral("waiting");
    if (state == QLatin1String("pending-held"))
        return QStringLiteral("held");
    if (state == QLatin1String("processing"))
        return QStringLiteral("printing");
    if (state == QLatin1String("processing-stopped"))
        return QStringLiteral("stopped");
    return state.isEmpty() ? QStringLiteral("unknown") : state;
}
#endif

} // namespace

namespace {

// Trimmed, without empty entries and repeats; the first occurrence keeps its place.
QStringList distinctNames(const QStringList& names)
{
    // The comparison heeds case: "Bar", " Bar " and "bar" leave "Bar" and "bar".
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
    // With Stop, a failed query ends the script with an error instead of looking like an empty
    // list. The pipeline unrolls the names, so a single printer comes out as a bare JSON string
    // and several as an array; parseWindowsPrinterListJson() takes both.
    return QStringLiteral("$ErrorActionPreference = 'Stop'\n"
                          "$printers = Get-CimInstance Win32_Printer | Where-Object { $_.Name -and $_.Name.Trim().Length -gt 0 }"
                          " | Select-Object -ExpandProperty Name\n"
                          "$printers | ConvertTo-Json -Compress\n");
}

QStringList parseWindowsPrinterListJson(const QString& output)
{
    const QString trimmed = output.trimmed();
    // A computer without printers gives an empty list here, not an error.
    if (trimmed.isEmpty() || trimmed == QLatin1String("null"))
        return {};
    // A bare string is not a JSON document to QJsonDocument; an array around it is.
    QJsonParseError error;
    // "Counter" becomes ["Counter"] and ["A","B"] becomes [["A","B"]], so the answer sits at index
    // 0 either way.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + trimmed.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError)
        throw PrintError(error.errorString());
    const QJsonArray wrapped = document.array();
    // Two values side by side, such as "A","B" without brackets of their own, become valid JSON
    // through the wrapping; the count catches them.
    if (wrapped.size() != 1)
        throw PrintError(QStringLiteral("unexpected printer list"));
    const QJsonValue value = wrapped.at(0);
    if (value.isString())
        return distinctNames({value.toString()});
    // A number or an object is valid JSON but holds no list of names.
    if (!value.isArray())
        return {};
    QStringList names;
    // The number 42 becomes "42", while null becomes an empty text that distinctNames() drops.
    for (const QJsonValue& element : value.toArray())
        names.append(element.isString() ? element.toString() : element.toVariant().toString());
    return distinctNames(names);
}

QStringList parseLpstatDestinations(const QString& output)
{
    // The line break at the end leaves an empty last entry, which distinctNames() removes.
    return distinctNames(output.split(QLatin1Char('\n')));
}

// Both limits are in milliseconds: the first is for a print job, the second for listing the
// printers.
SystemRawPrinting::SystemRawPrinting(int timeoutMs, int listTimeoutMs)
    : m_timeoutMs(timeoutMs)
    , m_listTimeoutMs(listTimeoutMs)
{
}

// Runs the platform's listing tool to its end and parses what it printed. A failed start or a
// time-out leaves runChild() as PrintError; a tool that ran but failed is turned into one below.
QCoro::Task<QStringList> SystemRawPrinting::installedPrinters()
{
    // Dividing by 1000.0 keeps fractions: 2500 ms reads as 2.5 seconds, 10000 ms as 10.
    const QString timeoutMessage = QStringLiteral("Listing the installed printers timed out after %1 seconds.")
                                       .arg(m_listTimeoutMs / 1000.0);
#ifdef Q_OS_WIN
    // Without -NoProfile a user's profile script could add text to the output and spoil the JSON.
    // With -NonInteractive a prompt fails instead of waiting for an answer that nobody can give.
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

// Both input checks come before any folder or child is made. There is no false result: a job that
// fails leaves by PrintError.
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

// Returning normally means different things by platform: on Windows the script ended with code 0,
// so the spooler took the bytes; elsewhere CUPS reported the job as completed. The steps that can
// fail harmlessly come before lp runs, because from then on a job exists that has to be followed
// or cancelled.
QCoro::Task<> SystemRawPrinting::submitRawJob(QString printerName, QByteArray bytes)
{
    // One deadline shared by the lp steps, not a fresh timeout for each child: with 30000 ms in
    // all, 4000 ms spent before the polling leaves it 26000.
    const QDateTime deadline = clock().nowUtc().addMSecs(m_timeoutMs);
    // The Windows branch does not read it, as its single child gets the whole m_timeoutMs.
    Q_UNUSED(deadline);
    // The X characters are replaced at random, so jobs that run at the same time get separate
    // folders.
    QTemporaryDir created(QDir::tempPath() + QLatin1Char('/') + QLatin1String(rawPrintJobFolderPrefix) + QStringLiteral("XXXXXX"));
    if (!created.isValid())
        throw PrintError(created.errorString());
    // Hands the removal from QTemporaryDir to the JobFolder below. That one lives in the coroutine
    // until the job returns or throws, so the files stay in place while the awaited children read
    // them.
    created.setAutoRemove(false);
    JobFolder folder {created.path()};

    const QString dataPath = nativeJoin(folder.path, QStringLiteral("kobu_print.bin"));
    writeJobFile(dataPath, bytes);
#ifdef Q_OS_WIN
    const QString scriptPath = nativeJoin(folder.path, QStringLiteral("kobu_raw_print.ps1"));
    writeJobFile(scriptPath, windowsRawPrintScript().toUtf8());
    const QString program = QStringLiteral("powershell.exe");
    // With -File the words after the script's path are its parameters, so a printer name with
    // spaces arrives as one value.
    const QStringList arguments {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                                 QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                                 QStringLiteral("-File"), scriptPath,
                                 QStringLiteral("-PrinterName"), printerName,
                                 QStringLiteral("-DataPath"), dataPath};
    const ChildResult result = co_await runChild(program, arguments, m_timeoutMs, usbTimeoutMessage);
    // An exception in the script ends PowerShell with a nonzero code and its text on standard
    // error, which childFailure() quotes.
    if (result.crashed || result.exitCode != 0)
        throw PrintError(childFailure(result, exitCodeMessage(result.exitCode)));
#else
    // Whether the job printed is asked of CUPS afterwards; a system that
    // cannot be asked gets no job at all rather than one of unknown fate.
    if (QStandardPaths::findExecutable(QStringLiteral("ipptool")).isEmpty())
        throw PrintError(QStringLiteral("Printing needs the program ipptool (Debian package cups-ipp-utils) to see whether "
                                        "the printer printed. Install it, then print again."));
    // Asks which server the CUPS tools use, so that the later questions go where lp sends the job.
    const QStringList serverQuery {QStringLiteral("-H")};
    const ChildResult where = co_await runChild(QStringLiteral("lpstat"), serverQuery, remainingMs(deadline), usbTimeoutMessage);
    if (where.crashed || where.exitCode != 0 || where.standardOutput.trimmed().isEmpty())
        throw PrintError(childFailure(where, QStringLiteral("The print system could not be found.")));
    const QString server = cupsBaseUri(where.standardOutput.trimmed());
    const QString jobRequest = nativeJoin(folder.path, QStringLiteral("job.test"));
    const QString printerRequest = nativeJoin(folder.path, QStringLiteral("printer.test"));
    // Both request files are written before lp runs, so a full disk stops the job while nothing is
    // queued yet.
    writeJobFile(jobRequest, ippRequest("Get-Job-Attributes", "job-uri", "job-state,job-state-reasons,job-printer-state-message"));
    writeJobFile(printerRequest, ippRequest("Get-Printer-Attributes", "printer-uri",
                                            "printer-state,printer-state-message,printer-state-reasons"));
    // Encoding keeps the name within one path segment: "Front Desk" becomes "Front%20Desk".
    const QString printerUri = server + QStringLiteral("/printers/") + QString::fromLatin1(QUrl::toPercentEncoding(printerName));

    // The raw option has CUPS pass the bytes on unfiltered; a filter could take the ESC/POS codes
    // for text.
    const QStringList arguments {QStringLiteral("-d"), printerName, QStringLiteral("-o"), QStringLiteral("raw"), dataPath};
    const ChildResult result = co_await runChild(QStringLiteral("lp"), arguments, remainingMs(deadline), usbTimeoutMessage);
    if (result.crashed || result.exitCode != 0)
        throw PrintError(childFailure(result, exitCodeMessage(result.exitCode)));
    const auto job = queuedJob(result.standardOutput);
    // A job without an id can be neither followed nor cancelled, so this is a failure even though
    // lp ended with code 0.
    if (!job)
        throw PrintError(QStringLiteral("The print command lp did not say which job it queued: ") + result.standardOutput.trimmed());
    const QString jobUri = server + QStringLiteral("/jobs/") + QString::number(job->second);

    // Declared outside the loop because the time-out message quotes the last answer.
    IppAnswer state;
    while (true) {
        // With 20000 ms left the query may take that long, and with 300 ms left still 5000, so the
        // last one can run past the deadline.
        state = co_await askCups(jobUri, jobRequest, std::max(remainingMs(deadline), cupsQueryTimeoutMs));
        const QString jobState = state.attributes.value(QStringLiteral("job-state"));
        // A failed answer is not an end state, whatever attributes it carries; the loop asks again
        // while time is left.
        if (state.failure.isEmpty() && jobState == QLatin1String("completed"))
            co_return;
        // Both states are final, so waiting longer would change nothing. The printer is asked just
        // for the reason text, and cupsReason() copes when that answer is empty too.
        if (state.failure.isEmpty() && (jobState == QLatin1String("aborted") || jobState == QLatin1String("canceled"))) {
            const IppAnswer printer = co_await askCups(printerUri, printerRequest, cupsQueryTimeoutMs);
            const QString reason = cupsReason(state, printer);
            if (jobState == QLatin1String("aborted"))
                throw PrintError(QStringLiteral("The print system stopped the job on %1 without printing it (%2).")
                                     .arg(printerName, reason));
            throw PrintError(QStringLiteral("The job on %1 was cancelled in the print system (%2).").arg(printerName, reason));
        }
        // Tested after the query, so the job is asked about at least once even when lp used up all
        // the time.
        if (remainingMs(deadline) == 0)
            break;
        // With 100 ms left the pause is 100 and not 250, so one more query follows close to the
        // deadline.
        co_await delay(std::min(jobPollMs, remainingMs(deadline)));
    }

    // Still waiting, held or stopped: cancelled, so that it cannot print by
    // surprise after it was reported as failed.
    const IppAnswer printer = co_await askCups(printerUri, printerRequest, cupsQueryTimeoutMs);
    const QString reason = cupsReason(state, printer);
    const QString waited = QStringLiteral("The printer %1 did not print the job within %2 seconds (%3: %4).")
                               .arg(printerName)
                               .arg(m_timeoutMs / 1000.0)
                               .arg(stateWord(state.attributes.value(QStringLiteral("job-state"))), reason);
    // Says how the cancelling went. A failure to cancel is put into words here rather than thrown,
    // so that the last look at the job still takes place.
    QString cancelled;
    try {
        // A named list for the reason given in askCups().
        const QStringList cancelJob {job->first};
        const ChildResult cancel = co_await runChild(QStringLiteral("cancel"), cancelJob, cupsQueryTimeoutMs,
                                                     QStringLiteral("cancel did not answer in time."));
        if (cancel.crashed || cancel.exitCode != 0)
            cancelled = QStringLiteral(" The job could not be cancelled and may still print: ") +
                        childFailure(cancel, QStringLiteral("cancel ended with exit code %1.").arg(cancel.exitCode));
        else
            cancelled = QStringLiteral(" The job was cancelled, so it will not print later.");
    } catch (const PrintError& error) {
        cancelled = QStringLiteral(" The job could not be cancelled and may still print: ") + error.message();
    }
    // It may have finished in the meantime: then it printed after all.
    const IppAnswer last = co_await askCups(jobUri, jobRequest, cupsQueryTimeoutMs);
    // Only a clear "completed" turns the time-out into a success. When this question goes
    // unanswered the error stands, so a job of unknown fate is not reported as printed.
    if (last.failure.isEmpty() && last.attributes.value(QStringLiteral("job-state")) == QLatin1String("completed"))
        co_return;
    throw PrintError(waited + cancelled);
#endif
}

// The script compiles a small C# class to reach the spooler's functions in winspool.drv. Send()
// opens the printer, starts a document of type RAW and a page, writes the bytes in one call, and
// ends them in reverse order in its finally block. Fewer bytes written than given counts as a
// failure. The error of EndDocPrinter is saved before ClosePrinter can replace it, and thrown
// after the block so that it does not hide an earlier exception.
QString windowsRawPrintScript()
{
    // The line that closes the C# text has to begin with its quote and at-sign; PowerShell does
    // not accept it indented.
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
        bool queued = true;
        int queueError = 0;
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
                queued = EndDocPrinter(printer);
                if (!queued)
                {
                    queueError = Marshal.GetLastWin32Error();
                }
            }
            ClosePrinter(printer);
        }
        if (!queued)
        {
            throw new Exception("Windows printer did not accept the full ESC/POS job. Windows error " + queueError.ToString(System.Globalization.CultureInfo.InvariantCulture) + ".");
        }
    }
}
"@

[KobuRawPrinterBridge]::Send($PrinterName, $DataPath)
)PS");
}

// The system object is made on the first call that finds nothing installed, and then kept until
// the program ends.
RawPrinting& rawPrinting()
{
    if (g_rawPrinting)
        return *g_rawPrinting;
    static SystemRawPrinting system;
    return system;
}

// Stores the bare pointer, so the object must stay alive while installed; nullptr brings the
// system's printing back.
void setRawPrinting(RawPrinting* printing) { g_rawPrinting = printing; }

} // namespace kobu
