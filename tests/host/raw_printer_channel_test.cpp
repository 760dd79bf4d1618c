/*
 * Checks the channel that takes a method name with loosely typed arguments and turns them into a
 * raw print job. Most tests give it a recorder in place of the printer, so they can compare the
 * answer with the jobs that got through, if any. They cover refused calls, the reading of bytes
 * and printer names, failing jobs and the replacing of the registered channel. The last tests send
 * jobs through the system route to a fake `lp` and look at what that program received.
 */
#include "host/raw_printer_channel.h"

#include "platform/printing/print_error.h"
#include "tests/support/fake_print_system.h"
#include "tests/support/test_support.h"

#include <functional>
#include <stdexcept>

namespace kobu {
namespace {

// Takes every job and remembers it; `fail` makes the job throw instead.
class RecordingJobs : public RawPrintJobs {
public:
    struct Job {
        QString printerName;
        QByteArray bytes;
    };

    // The job is stored before `fail` runs, so a failed attempt can still be counted. As this is a
    // coroutine, whatever `fail` throws is held in the task and comes out where the task is
    // awaited.
    QCoro::Task<> send(QString printerName, QByteArray bytes) override
    {
        jobs.push_back({printerName, bytes});
        if (fail)
            fail();
        co_return;
    }

    std::vector<Job> jobs;
    // Left empty, the job succeeds.
    std::function<void()> fail;
};

// Makes a new channel for each call and waits for the answer while that channel is alive. The
// caller keeps its own share of `jobs` and can inspect it afterwards.
MethodAnswer call(std::shared_ptr<RawPrintJobs> jobs, const QString& method, const QVariant& arguments)
{
    const RawPrinterChannel channel(std::move(jobs));
    return test::await(channel.HandleRawPrinterCall(method, arguments));
}

// Takes ints so that values such as 0xFF can be written plainly; in a braced list of signed chars
// they would not compile. Zero bytes are kept as well.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

const QString detectMessage = QStringLiteral("Windows USB detection is handled through the installed-printer list.");
const QString badArguments = QStringLiteral("No print arguments were provided.");
const QString emptyBytes = QStringLiteral("No ESC/POS bytes were provided for Windows USB printing.");
const QString notSelected = QStringLiteral("Select or detect the installed Windows printer before testing USB printing.");

TEST(RawPrinterChannel, RefusedCallsAnswerTheirCodeAndNeverReachThePrinter)
{
    const QByteArray job = bytesOf({0x1B, 0x40});
    struct Case {
        const char* what;
        QString method;
        QVariant arguments;
        MethodAnswer::Kind kind;
        QString code;
        QString message;
    };
    const auto error = MethodAnswer::Kind::error;
    const auto unknown = MethodAnswer::Kind::notImplemented;
    // The rows follow the order of the checks: method name, arguments being a map, bytes, printer
    // name. Method names match by exact case. In the list of no numbers, the "27" is text and the
    // other 27 sits in a nested list, so no byte is left and the job counts as empty. A QList<int>
    // is refused although its numbers would do, because only a byte array or a QVariantList is
    // read. The device name of three blanks is not empty, so it wins over "Counter" and is then
    // refused as blank.
    const Case cases[] = {
        {"detect without arguments", "detectPrinter", QVariant(), error, "USB_DETECT_NOT_USED_ON_WINDOWS", detectMessage},
        {"detect with a printer", "detectPrinter", QVariantMap {{"bytes", job}, {"deviceName", "Counter"}}, error,
         "USB_DETECT_NOT_USED_ON_WINDOWS", detectMessage},
        {"method in other case", "WriteBytes", QVariantMap {{"bytes", job}, {"deviceName", "Counter"}}, unknown, {}, {}},
        {"detect in other case", "detectprinter", QVariant(), unknown, {}, {}},
        {"unknown method", "printBytes", QVariantMap {{"bytes", job}, {"deviceName", "Counter"}}, unknown, {}, {}},
        {"no arguments", "writeBytes", QVariant(), error, "USB_BAD_ARGUMENTS", badArguments},
        {"a list for arguments", "writeBytes", QVariantList {job, "Counter"}, error, "USB_BAD_ARGUMENTS", badArguments},
        // The bytes are checked before the name.
        {"neither bytes nor a name", "writeBytes", QVariantMap {{"copies", 1}}, error, "USB_EMPTY_BYTES", emptyBytes},
        {"no bytes key", "writeBytes", QVariantMap {{"deviceName", "Counter"}}, error, "USB_EMPTY_BYTES", emptyBytes},
        {"an empty byte list", "writeBytes", QVariantMap {{"bytes", QByteArray()}, {"deviceName", "Counter"}}, error,
         "USB_EMPTY_BYTES", emptyBytes},
        {"bytes as a string", "writeBytes", QVariantMap {{"bytes", "\x1B@"}, {"deviceName", "Counter"}}, error,
         "USB_EMPTY_BYTES", emptyBytes},
        {"a list of no numbers", "writeBytes",
         QVariantMap {{"bytes", QVariantList {true, QVariant(), "27", QVariantList {27}}}, {"deviceName", "Counter"}}, error,
         "USB_EMPTY_BYTES", emptyBytes},
        {"a typed integer list", "writeBytes",
         QVariantMap {{"bytes", QVariant::fromValue(QList<int> {27, 64})}, {"deviceName", "Counter"}}, error,
         "USB_EMPTY_BYTES", emptyBytes},
        {"no printer name", "writeBytes", QVariantMap {{"bytes", job}}, error, "USB_PRINTER_NOT_SELECTED", notSelected},
        {"a name of blanks", "writeBytes", QVariantMap {{"bytes", job}, {"name", " \t\r\n "}}, error,
         "USB_PRINTER_NOT_SELECTED", notSelected},
        // The first non-empty name is taken before trimming.
        {"blank device name beside a printer name", "writeBytes",
         QVariantMap {{"bytes", job}, {"deviceName", "   "}, {"printerName", "Counter"}}, error, "USB_PRINTER_NOT_SELECTED",
         notSelected},
        {"names that are not strings", "writeBytes",
         QVariantMap {{"bytes", job}, {"deviceName", 7}, {"printerName", QVariantList {"Counter"}}, {"name", true}}, error,
         "USB_PRINTER_NOT_SELECTED", notSelected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each row, so that an empty list speaks for this row alone.
        auto jobs = std::make_shared<RecordingJobs>();
        const MethodAnswer answer = call(jobs, c.method, c.arguments);
        EXPECT_EQ(answer.kind, c.kind);
        // For an unknown method both code and message are expected to be empty.
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.message, c.message);
        // A refusal carries no value, not even false.
        EXPECT_FALSE(answer.value.isValid());
        EXPECT_TRUE(jobs->jobs.empty());
    }
}

TEST(RawPrinterChannel, JobBytesComeFromAByteListOrTheLowByteOfEachNumber)
{
    struct Case {
        const char* what;
        QVariant bytes;
        QByteArray expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Numbers are cut to whole ones and then to their low byte: 300.9 becomes 300, or 0x12C, and
    // gives 0x2C; -300.9 becomes -300 and gives 0xD4, since -300 + 512 = 212. Doubles must fit 32
    // bits after the cut: 2147483647.5 still does and gives 0xFF, while 1e10, -3e9 and NaN are
    // skipped. 64-bit integers have no such limit, so 0x1234567890 gives 0x90. The byte array
    // states its length of 3, as it would otherwise end at the zero byte.
    const Case cases[] = {
        {"the documented mix", QVariantList {27, 64, 300.9, -1, true, QVariant()}, bytesOf({0x1B, 0x40, 0x2C, 0xFF})},
        {"a byte list, zero bytes included", QByteArray("\x1B\x00\xFF", 3), bytesOf({0x1B, 0x00, 0xFF})},
        {"64-bit integers", QVariantList {qint64(0x1234567890), qint64(-2)}, bytesOf({0x90, 0xFE})},
        {"doubles truncate toward zero", QVariantList {255.99, -300.9, 256.0, -0.7}, bytesOf({0xFF, 0xD4, 0x00, 0x00})},
        {"doubles without a 32-bit value name no byte", QVariantList {nan, 1e10, -3e9, 2147483647.5, 65.0},
         bytesOf({0xFF, 0x41})},
        {"text, lists and maps are skipped", QVariantList {"A", QVariantList {66}, QVariantMap {{"b", 67}}, 68},
         bytesOf({0x44})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as hex text, so that a failure prints readable bytes.
        EXPECT_EQ(PrintBytesArgument(QVariantMap {{"bytes", c.bytes}}).toHex(' '), c.expected.toHex(' '));
    }
}

TEST(RawPrinterChannel, PrintsToTheFirstGivenNameUnchangedAndAnswersTrue)
{
    const QByteArray job = bytesOf({0x1B, 0x40, 0x0A});
    struct Case {
        const char* what;
        QVariantMap names;
        QString printer;
    };
    // Names are tried in the order deviceName, printerName, name. An empty text or a value that is
    // no text, such as 3, passes the turn to the next key. Trimming only decides whether a name is
    // blank; the printer gets the name with its blanks.
    const Case cases[] = {
        {"device name first", {{"deviceName", "USB001"}, {"printerName", "Counter"}, {"name", "Bar"}}, "USB001"},
        {"empty device name", {{"deviceName", ""}, {"printerName", "Counter"}}, "Counter"},
        {"name last", {{"deviceName", 3}, {"name", "Kitchen"}}, "Kitchen"},
        {"blanks around stay", {{"printerName", "  Bar Printer\t"}}, "  Bar Printer\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto jobs = std::make_shared<RecordingJobs>();
        QVariantMap arguments = c.names;
        arguments.insert("bytes", job);
        // An extra key does not matter: two copies asked for still make one job.
        arguments.insert("copies", 2);
        const MethodAnswer answer = call(jobs, "writeBytes", arguments);
        EXPECT_EQ(answer.kind, MethodAnswer::Kind::success);
        EXPECT_EQ(answer.value, QVariant(true));
        // QVariant may compare numbers of different types as equal, so the type is checked by
        // itself.
        EXPECT_EQ(answer.value.typeId(), QMetaType::Bool);
        ASSERT_EQ(jobs->jobs.size(), 1u);
        EXPECT_EQ(jobs->jobs[0].printerName, c.printer);
        EXPECT_EQ(jobs->jobs[0].bytes, job);
    }
}

TEST(RawPrinterChannel, FailedJobsAndExceptionsAnswerPrintFailed)
{
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString message;
    };
    // A PrintError's own text is passed on as it is, with a fixed sentence in place of an empty
    // one. Other standard exceptions get a prefix before their text; with no text, the sentence
    // ends without the colon. A thrown int has no text to read and gets that same short sentence.
    const Case cases[] = {
        {"the job's own text", [] { throw PrintError("Could not open selected Windows printer. The printer name is invalid."); },
         "Could not open selected Windows printer. The printer name is invalid."},
        {"a job without a text", [] { throw PrintError(QString()); }, "Could not print through Windows USB."},
        {"an exception with a text", [] { throw std::runtime_error("spooler gone"); },
         "Windows USB printing failed: spooler gone"},
        {"an exception with an empty text", [] { throw std::runtime_error(""); }, "Windows USB printing failed."},
        {"anything else thrown", [] { throw 42; }, "Windows USB printing failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto jobs = std::make_shared<RecordingJobs>();
        jobs->fail = c.fail;
        const MethodAnswer answer = call(jobs, "writeBytes", QVariantMap {{"bytes", QVariantList {27, 64}}, {"name", "Counter"}});
        EXPECT_EQ(answer.kind, MethodAnswer::Kind::error);
        EXPECT_EQ(answer.code, QStringLiteral("USB_PRINT_FAILED"));
        EXPECT_EQ(answer.message, c.message);
        // One attempt only: a failed job is not sent again.
        EXPECT_EQ(jobs->jobs.size(), 1u);
    }
}

TEST(RawPrinterChannel, RegisteringAgainReplacesTheChannel)
{
    // Two recorders show which of the channels a job went through.
    auto first = std::make_shared<RecordingJobs>();
    auto second = std::make_shared<RecordingJobs>();
    RegisterRawPrinterChannel(first);
    RawPrinterChannel& newest = RegisterRawPrinterChannel(second);
    ASSERT_EQ(registeredRawPrinterChannel(), &newest);
    const QVariantMap arguments {{"bytes", QByteArray("x")}, {"name", "Counter"}};
    EXPECT_EQ(test::await(newest.HandleRawPrinterCall("writeBytes", arguments)).kind, MethodAnswer::Kind::success);
    EXPECT_TRUE(first->jobs.empty());
    EXPECT_EQ(second->jobs.size(), 1u);
    // The registered channel outlasts this test, so a default one is put back in place of the one
    // that holds the recorder.
    RegisterRawPrinterChannel();
}

// The system route through the channel: CUPS `lp`, here a fake one.
using RawPrinterChannelOnCups = test::FakePrintSystem;

TEST_F(RawPrinterChannelOnCups, TheJobReachesLpByteForByteAsOneRawJob)
{
    const RawPrinterChannel channel(std::make_shared<SystemRawPrintJobs>(5000));
    // The boolean and the null are skipped and the other six numbers give one byte each, the 0
    // included: 1b 40 2c ff 00 0a.
    const QVariantList numbers {27, 64, 300.9, -1, true, QVariant(), 0, 10};
    const MethodAnswer answer = test::await(channel.HandleRawPrinterCall(
        "writeBytes", QVariantMap {{"bytes", numbers}, {"deviceName", ""}, {"printerName", " Counter "}}));
    EXPECT_EQ(answer.kind, MethodAnswer::Kind::success);
    EXPECT_EQ(answer.value, QVariant(true));

    EXPECT_EQ(recorded("input").toHex(' '), QByteArray("1b 40 2c ff 00 0a"));
    const QStringList args = recordedArguments();
    ASSERT_EQ(args.size(), 5);
    // The name is an argument of its own, so its blanks reach `lp` unchanged. The fifth argument
    // is only counted, not compared.
    EXPECT_EQ(args.mid(0, 4), (QStringList {"-d", " Counter ", "-o", "raw"}));
    // The temporary folder made for a job must be gone once the answer is there.
    EXPECT_TRUE(leftoverJobFolders().isEmpty());
}

TEST_F(RawPrinterChannelOnCups, AFailingOrHangingLpAnswersPrintFailed)
{
    struct Case {
        const char* mode;
        int timeoutMs;
        QString message;
    };
    const Case cases[] = {
        {"fail", 5000, QStringLiteral("lp: The printer or class does not exist.")},
        // Killed at the time-out rather than left to sleep on.
        {"hang", 1000,
         QStringLiteral("Printing through lp timed out. Check whether the printer is online and the print system is "
                        "responding.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The fake `lp` takes its behaviour from this variable, so it is set before the call that
        // starts the program.
        qputenv("FAKE_LP_MODE", c.mode);
        // The time-out is given when the print jobs object is made, so each row needs its own
        // channel.
        const RawPrinterChannel channel(std::make_shared<SystemRawPrintJobs>(c.timeoutMs));
        const MethodAnswer answer = test::await(
            channel.HandleRawPrinterCall("writeBytes", QVariantMap {{"bytes", QByteArray("job")}, {"name", "Counter"}}));
        EXPECT_EQ(answer.kind, MethodAnswer::Kind::error);
        EXPECT_EQ(answer.code, QStringLiteral("USB_PRINT_FAILED"));
        EXPECT_EQ(answer.message, c.message);
        // The job did arrive, so the failure comes from `lp` itself and not from failing to start
        // it.
        EXPECT_EQ(recorded("input"), QByteArray("job"));
        // Matters most for the hanging row, where the answer must not leave the process behind.
        EXPECT_FALSE(recordedLpIsRunning()) << "lp is still running";
        EXPECT_TRUE(leftoverJobFolders().isEmpty());
    }
}

} // namespace
} // namespace kobu
