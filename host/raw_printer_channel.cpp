/*
 * Answers raw-printer calls by method name and turns each outcome of a print into a MethodAnswer.
 * A writeBytes call passes from the channel through HandleWriteBytes, which catches stray
 * exceptions, to writeBytes, which checks the argument map, the bytes and the printer name in that
 * order before it sends. The sending is behind RawPrintJobs; SystemRawPrintJobs uses the Windows
 * spooler there and SystemRawPrinting elsewhere. The process holds one channel at a time, and
 * registering another replaces it.
 */
#include "host/raw_printer_channel.h"

#include "host/trim_whitespace.h"
#include "platform/printing/print_error.h"

#ifdef Q_OS_WIN
#include "host/windows/raw_print_job.h"

#include <string>
#include <vector>
#endif

#include <cmath>
#include <exception>

namespace kobu {

namespace {

// Shared by refused jobs and unexpected exceptions; faulty arguments have codes of their own.
const QString printFailed = QStringLiteral("USB_PRINT_FAILED");

// Gives the holder itself by reference, so registering can replace what it owns. It is created on
// first use and is empty until then.
std::unique_ptr<RawPrinterChannel>& channelHolder()
{
    static std::unique_ptr<RawPrinterChannel> holder;
    return holder;
}

// Keeps the lowest eight bits: 300 becomes 44 and -1 becomes 255.
char lowByte(qint64 value)
{
    return static_cast<char>(static_cast<unsigned char>(value & 0xFF));
}

// A double names a byte through its 32-bit truncation; NaN and values
// beyond that range name none (converting them would be undefined).
std::optional<char> byteOfDouble(double value)
{
    // Truncating comes before the range test, so 2147483647.5 still counts as 2147483647. The test
    // is written as a negated "inside", which NaN fails too. 65.9 gives byte 65.
    const double truncated = std::trunc(value);
    if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0))
        return std::nullopt;
    return lowByte(static_cast<qint32>(truncated));
}

// The first non-empty of "deviceName" and "printerName", else "name" as it
// is. Blanks count as a name here: the caller's trim test refuses them.
QString printerNameArgument(const QVariantMap& arguments)
{
    // A key that is missing, empty or not text passes the turn to the next one: an empty
    // "deviceName" with "printerName" set to "POS" gives "POS".
    for (const char* key : {"deviceName", "printerName"}) {
        const std::optional<QString> value = StringArgument(arguments, key);
        if (value && !value->isEmpty())
            return *value;
    }
    return StringArgument(arguments, QStringLiteral("name")).value_or(QString());
}

// A null or empty detail gives the plain sentence without a colon; other text is read as UTF-8.
MethodAnswer failedWith(const char* detail)
{
    if (!detail || !*detail)
        return MethodAnswer::error(printFailed, QStringLiteral("Windows USB printing failed."));
    return MethodAnswer::error(printFailed, QStringLiteral("Windows USB printing failed: ") + QString::fromUtf8(detail));
}

// Takes its parameters by value, so they live in the coroutine while it is suspended. Its share of
// jobs keeps the sender alive even if the channel is replaced during a print.
QCoro::Task<MethodAnswer> writeBytes(std::shared_ptr<RawPrintJobs> jobs, QVariant arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        co_return MethodAnswer::error(QStringLiteral("USB_BAD_ARGUMENTS"), QStringLiteral("No print arguments were provided."));
    const QVariantMap map = arguments.toMap();

    // Bytes are checked before the name, so a call lacking both is answered with USB_EMPTY_BYTES.
    QByteArray bytes = PrintBytesArgument(map);
    if (bytes.isEmpty())
        co_return MethodAnswer::error(QStringLiteral("USB_EMPTY_BYTES"),
                                      QStringLiteral("No ESC/POS bytes were provided for Windows USB printing."));

    // The trimmed name only decides whether one was given; the job gets it
    // unchanged.
    QString name = printerNameArgument(map);
    if (TrimWhitespace(name.toStdWString()).empty())
        co_return MethodAnswer::error(
            QStringLiteral("USB_PRINTER_NOT_SELECTED"),
            QStringLiteral("Select or detect the installed Windows printer before testing USB printing."));

    // Only PrintError is caught here, and its message goes out as it is. Other exceptions travel
    // on to HandleWriteBytes, which puts a prefix before their text.
    try {
        co_await jobs->send(std::move(name), std::move(bytes));
    } catch (const PrintError& error) {
        co_return MethodAnswer::error(printFailed, error.message().isEmpty()
                                                       ? QStringLiteral("Could not print through Windows USB.")
                                                       : error.message());
    }
    co_return MethodAnswer::success(true);
}

} // namespace

MethodAnswer MethodAnswer::success(QVariant value)
{
    MethodAnswer answer;
    answer.kind = Kind::success;
    answer.value = std::move(value);
    return answer;
}

MethodAnswer MethodAnswer::error(QString code, QString message)
{
    MethodAnswer answer;
    answer.kind = Kind::error;
    answer.code = std::move(code);
    answer.message = std::move(message);
    return answer;
}

// Relies on a default-made MethodAnswer meaning "not implemented"; changing the default of kind
// would change this answer.
MethodAnswer MethodAnswer::notImplemented()
{
    return MethodAnswer();
}

SystemRawPrintJobs::SystemRawPrintJobs(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

QCoro::Task<> SystemRawPrintJobs::send(QString printerName, QByteArray bytes)
{
#ifdef Q_OS_WIN
    (void)m_timeoutMs; // the spooler call itself blocks until the job is in
    std::string error;
    const std::vector<unsigned char> job(bytes.cbegin(), bytes.cend());
    if (!SendRawPrintJob(printerName.toStdWString(), job, &error))
        throw PrintError(QString::fromStdString(error));
    // Nothing is awaited in this branch, so this statement is what makes the function a coroutine
    // on Windows.
    co_return;
#else
    // Lives in the coroutine's frame, and so outlasts the wait for the job below.
    SystemRawPrinting cups(m_timeoutMs);
    co_await cups.submitRawJob(std::move(printerName), std::move(bytes));
#endif
}

RawPrinterChannel::RawPrinterChannel(std::shared_ptr<RawPrintJobs> jobs)
    : m_jobs(std::move(jobs))
{
}

QCoro::Task<MethodAnswer> RawPrinterChannel::HandleRawPrinterCall(QString method, QVariant arguments) const
{
    if (method == QLatin1String("detectPrinter"))
        co_return AnswerDetectPrinter();
    if (method == QLatin1String("writeBytes"))
        co_return co_await HandleWriteBytes(m_jobs, std::move(arguments));
    co_return MethodAnswer::notImplemented();
}

MethodAnswer AnswerDetectPrinter()
{
    return MethodAnswer::error(QStringLiteral("USB_DETECT_NOT_USED_ON_WINDOWS"),
                               QStringLiteral("Windows USB detection is handled through the installed-printer list."));
}

// The last stop for exceptions, so the caller gets an answer instead. The co_await has to stand
// inside the try: a failure in writeBytes is rethrown at that point.
QCoro::Task<MethodAnswer> HandleWriteBytes(std::shared_ptr<RawPrintJobs> jobs, QVariant arguments)
{
    try {
        co_return co_await writeBytes(std::move(jobs), std::move(arguments));
    } catch (const std::exception& error) {
        co_return failedWith(error.what());
    } catch (...) {
        co_return failedWith(nullptr);
    }
}

// A byte array is taken whole; a list is read element by element, and those that name no byte are
// left out, which shortens the result. The list 27, null, 64.9, 300 gives the bytes 27, 64, 44.
// Anything else gives an empty array, which writeBytes refuses.
QByteArray PrintBytesArgument(const QVariantMap& arguments)
{
    const QVariant value = arguments.value(QStringLiteral("bytes"));
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QByteArray bytes;
    for (const QVariant& element : value.toList()) {
        switch (element.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            bytes.append(lowByte(element.toLongLong()));
            break;
        case QMetaType::Double:
            if (const std::optional<char> byte = byteOfDouble(element.toDouble()))
                bytes.append(*byte);
            break;
        default:
            // null, bool, text, lists and maps name no byte
            break;
        }
    }
    return bytes;
}

// Nothing is converted: a number under the key counts as absent, while an empty text is returned
// as a value.
std::optional<QString> StringArgument(const QVariantMap& arguments, const QString& key)
{
    const auto found = arguments.constFind(key);
    if (found == arguments.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

// Destroys the channel registered before, so references and pointers to it must not be kept across
// this call.
RawPrinterChannel& RegisterRawPrinterChannel(std::shared_ptr<RawPrintJobs> jobs)
{
    std::unique_ptr<RawPrinterChannel>& holder = channelHolder();
    holder = std::make_unique<RawPrinterChannel>(std::move(jobs));
    return *holder;
}

// Null until a channel has been registered; the holder keeps ownership.
RawPrinterChannel* registeredRawPrinterChannel()
{
    return channelHolder().get();
}

} // namespace kobu
