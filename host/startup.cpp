#include "host/startup.h"

#include <QGuiApplication>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include "host/windows/host_process.h"
#endif

namespace kobu {

namespace {

QString fromStrictUtf8(QByteArrayView text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(text);
    return decoder.hasError() ? QString() : decoded;
}

} // namespace

HostProcess::HostProcess(int argc, char** argv)
{
#ifdef Q_OS_WIN
    PrepareHostProcess();
    // main's argv is in the ANSI code page; the wide command line is not.
    (void)argc;
    (void)argv;
    for (const std::string& argument : CommandLineArgumentsUtf8())
        m_arguments.append(fromStrictUtf8(argument));
#else
    m_arguments = argumentsAfterProgramName(argc, argv);
#endif
    // A monitor's scale is its DPI / 96 exactly (1.25 at 120 DPI, 1.5 at
    // 144), never rounded to a whole factor.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

HostProcess::~HostProcess()
{
#ifdef Q_OS_WIN
    FinishHostProcess();
#endif
}

QStringList argumentsAfterProgramName(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(argv[i] ? fromStrictUtf8(argv[i]) : QString());
    return arguments;
}

} // namespace kobu
