#pragma once

#include "platform/printing/raw_printing.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kobu {

// The answer to one method call: a value, an error with a code and a message
// (no details), or "not implemented" for a method the channel does not know.
struct MethodAnswer {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    QVariant value;
    QString code;
    QString message;

    static MethodAnswer success(QVariant value);
    static MethodAnswer error(QString code, QString message);
    static MethodAnswer notImplemented();
};

// Where the channel's jobs go: one raw job to a printer installed in the
// system, its name used exactly as given.
class RawPrintJobs {
public:
    virtual ~RawPrintJobs() = default;
    // Completes once the system has taken the whole job; throws PrintError
    // with the job's error text otherwise.
    virtual QCoro::Task<> send(QString printerName, QByteArray bytes) = 0;
};

// The print spooler on Windows (the call blocks until the spooler has the
// job); CUPS `lp -d NAME -o raw` elsewhere, killed when the time-out expires.
class SystemRawPrintJobs final : public RawPrintJobs {
public:
    explicit SystemRawPrintJobs(int timeoutMs = SystemRawPrinting::defaultTimeoutMs);
    QCoro::Task<> send(QString printerName, QByteArray bytes) override;

private:
    int m_timeoutMs;
};

// "kobu/usb_printer": hands a finished ESC/POS stream to an installed printer
// for any caller that uses its method names. Arguments are values of the
// standard method codec: null (an invalid QVariant), bool, int, qint64,
// double, QString, a byte list (QByteArray), a list (QVariantList) and a map
// (QVariantMap).
class RawPrinterChannel {
public:
    static constexpr const char* name = "kobu/usb_printer";

    explicit RawPrinterChannel(std::shared_ptr<RawPrintJobs> jobs);

    // Answers every call exactly once; method names match case-sensitively.
    QCoro::Task<MethodAnswer> HandleRawPrinterCall(QString method, QVariant arguments) const;

private:
    std::shared_ptr<RawPrintJobs> m_jobs;
};

// "detectPrinter": printers are chosen from the installed-printer list.
MethodAnswer AnswerDetectPrinter();
// "writeBytes": true once the job went through, or the first failing
// check's error.
QCoro::Task<MethodAnswer> HandleWriteBytes(std::shared_ptr<RawPrintJobs> jobs, QVariant arguments);

// The job's bytes from "bytes": a byte list whole, or a list of numbers one
// byte each (the low 8 bits; doubles truncated toward zero first); anything
// else gives no bytes.
QByteArray PrintBytesArgument(const QVariantMap& arguments);
// The value under the key when it is a string.
std::optional<QString> StringArgument(const QVariantMap& arguments, const QString& key);

// Makes a new channel the process's one (the previous one goes) and gives it.
RawPrinterChannel& RegisterRawPrinterChannel(std::shared_ptr<RawPrintJobs> jobs = std::make_shared<SystemRawPrintJobs>());
// The registered channel, or nullptr before the first registration.
RawPrinterChannel* registeredRawPrinterChannel();

} // namespace kobu
