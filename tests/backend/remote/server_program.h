#pragma once

// The real kobu-server program on 127.0.0.1, plain or over TLS, on a
// database of its own, as the operator starts it; and its memory as the
// system counts it.

#include "backend/remote/remote_auth.h"
#include "backend/remote/remote_backend.h"
#include "tests/backend/remote/raw_connection.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/resource.h>

#include <csignal>
#include <memory>

namespace kobu::test {

inline QString remoteFixture(const char* name)
{
    return QDir(QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures")).filePath(QLatin1String(name));
}

// A field of /proc/<pid>/status, in MB.
inline qint64 statusMb(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return 0;
}

// The event loop runs for this long, whatever comes.
inline void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A crowd's sockets, and the server's, are files.
inline void allowAllFiles()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

class ServerProgram {
public:
    ServerProgram() { allowAllFiles(); }
    ~ServerProgram()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    // False when it did not start; what it printed is in printed. The
    // program is the one built with the tests, or KOBU_SERVER_PROGRAM (such
    // as the optimised one scripts/run builds).
    bool start(bool overTls, const QStringList& options = {})
    {
        tls = overTls;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOBU_DATABASE"), folder.filePath(QStringLiteral("kobu.sqlite3")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        environment.remove(QStringLiteral("KOBU_SERVER_SETTINGS"));
        process.setProcessEnvironment(environment);
        // Open sign-up: a hostile device gets an owner's session of its own.
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--open-sign-up")};
        if (tls)
            arguments << QStringLiteral("--certificate") << remoteFixture("server-cert.pem") << QStringLiteral("--key")
                      << remoteFixture("server-key.pem");
        process.start(qEnvironmentVariable("KOBU_SERVER_PROGRAM", QStringLiteral(KOBU_SERVER_PROGRAM)), arguments + options);
        static const QRegularExpression served(QStringLiteral(" at (https?://127\\.0\\.0\\.1:\\d+)"));
        waitUntil([&] {
            printed += QString::fromUtf8(process.readAllStandardOutput());
            const QRegularExpressionMatch match = served.match(printed);
            if (match.hasMatch())
                url = match.captured(1);
            return !url.isEmpty() || process.state() == QProcess::NotRunning;
        });
        if (url.isEmpty()) {
            printed += QString::fromUtf8(process.readAllStandardError());
            return false;
        }
        port = quint16(QUrl(url).port());
        return true;
    }
    // The operator's stop (SIGTERM); its exit code, or -1 when it did not
    // end in order.
    int stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    // A terminal's options for this server (trusting its certificate).
    RemoteOptions terminalOptions(RemoteOptions options = quickRemoteOptions()) const
    {
        if (tls)
            options.certificateFile = remoteFixture("server-cert.pem");
        return options;
    }
    qint64 residentMb() const { return statusMb(process.processId(), "VmRSS"); }
    qint64 highWaterMb() const { return statusMb(process.processId(), "VmHWM"); }

    QTemporaryDir folder;
    QProcess process;
    bool tls = false;
    QString url;
    quint16 port = 0;
    QString printed;
};

// A new owner signed up through the server (as anyone may), on a program
// of its own, and the restaurant the sign-up made.
struct Owner {
    std::unique_ptr<RemoteBackend> backend;
    QString restaurant;
    QByteArray token() const { return backend->auth().currentSession()->accessToken.toLatin1(); }
};

inline Owner signUpOwner(const ServerProgram& server, const RemoteOptions& options, const QString& email, const QString& restaurantName)
{
    Owner owner{std::make_unique<RemoteBackend>(server.url, server.terminalOptions(options)), {}};
    await(owner.backend->auth().signUp(email, QStringLiteral("secret1"),
                                       {{"restaurant_name", restaurantName},
                                        {"restaurant_slug", restaurantName.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))}}));
    owner.restaurant = await(owner.backend->from(QStringLiteral("restaurants")).select(QStringLiteral("id")).single()).value("id").toString();
    return owner;
}

// Tea on a restaurant's menu, in stock for any number of orders; its id.
inline QString addTea(RemoteBackend& backend, const QString& restaurant)
{
    return await(backend.from(QStringLiteral("menu_items"))
                     .insert({{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", 1000000}}))
        .value(0)
        .value("id")
        .toString();
}

// count sessions of an account whose password is "secret1", each signed
// in on a connection of its own from the addresses 127.0.1.N, ten from each
// as the pace of sign-ins allows; none when one was refused.
inline QList<QByteArray> signInSessions(const ServerProgram& server, const QString& email, int count)
{
    const QByteArray body = R"({"email":")" + email.toLatin1() + R"(","password":"secret1"})";
    QList<QByteArray> tokens;
    for (int i = 0; i < count; ++i) {
        RawConnection raw(QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + i / 10)), server.port, 0, server.tls);
        raw.send(requestHead("auth/sign-in", body.size()) + body);
        std::optional<Answer> answer;
        waitUntil([&] { return (answer = raw.takeAnswer()) || raw.closed; }, 60000);
        if (!answer || answer->status != 200)
            return {};
        tokens << answer->json.value(QStringLiteral("session")).toObject().value(QStringLiteral("access_token")).toString().toLatin1();
    }
    return tokens;
}

} // namespace kobu::test
