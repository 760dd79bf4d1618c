// Who gets a new account on kobu-server: an invited person with their code,
// and anyone else only where the server is started to allow it. Over TLS as
// over plain HTTP, and through the real program's settings.
#include "backend/client/auth.h"
#include "backend/embedded/invitations.h"
#include "backend/embedded/store.h"
#include "backend/remote/remote_auth.h"
#include "backend/server/kobu_server.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kobu::test {
namespace {

QString fixture(const char* name) { return QDir(QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures")).filePath(QLatin1String(name)); }

const QString invitationOnly = QStringLiteral("This server takes new accounts only with an invitation code. Ask whoever added you for "
                                              "your code, then enter it as \"Invitation code\" to sign up.");

RemoteOptions optionsFor(const QString& url)
{
    RemoteOptions options = quickRemoteOptions();
    if (url.startsWith(QLatin1String("https:")))
        options.certificateFile = fixture("server-cert.pem");
    return options;
}

// What a sign-up from a new terminal of the server came to: "signed up",
// or the refusal's message.
QString signUpAt(const QString& url, const QString& email, const QString& code = {})
{
    RemoteBackend terminal(url, optionsFor(url));
    QVariantMap metadata{{"restaurant_name", "Night Owl"}, {"restaurant_slug", "night-owl"}};
    if (!code.isEmpty())
        metadata.insert(QString::fromLatin1(signUpInvitationCodeKey), code);
    try {
        await(terminal.auth().signUp(email, QStringLiteral("secret12"), metadata));
    } catch (const BackendError& error) {
        return error.message();
    }
    return QStringLiteral("signed up");
}

class OpenSignUpTest : public BackendFixture, public ::testing::WithParamInterface<bool> {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        setPreferences(&prefs);
        restaurant = createRestaurant(QStringLiteral("Lotus Kitchen"));
    }
    void TearDown() override
    {
        servers.clear();
        processEvents();
        BackendFixture::TearDown();
        setPreferences(nullptr);
    }
    // A server over the store, over TLS in the TLS run; gives its address.
    QString serve(bool openSignUp)
    {
        ServerSettings settings;
        settings.port = 0;
        settings.openSignUp = openSignUp;
        if (GetParam()) {
            settings.certificateFile = fixture("server-cert.pem");
            settings.keyFile = fixture("server-key.pem");
        }
        servers.push_back(std::make_unique<KobuServer>(store()));
        EXPECT_EQ(servers.back()->listen(settings), QString());
        return servers.back()->url();
    }
    // A cook invited by address; gives the invitation's code.
    QString inviteCook(const QString& email)
    {
        const QString row = seedOne(QStringLiteral("restaurant_members"), {{"restaurant_id", restaurant}, {"email", email}, {"role", "cook"}})
                                .value("id")
                                .toString();
        return store()
            .runAsStoreNow([row, email](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
                return invitations::issue(transaction, QStringLiteral("restaurant_members"), row, email).code;
            })
            .toString();
    }
    qint64 count(const QString& table) { return qint64(await(service(table).execute()).size()); }

    MemoryPreferences prefs;
    std::vector<std::unique_ptr<KobuServer>> servers;
    QString restaurant;
};

// Open sign-up gave any device on the network an owner's session and a
// restaurant of its own. By default only an invitation's code opens an
// account; a refusal costs no password hash and none of the device's
// sign-ups, so the invited cook at the same device still gets in.
TEST_P(OpenSignUpTest, OnlyInvitedPeopleSignUpUnlessTheServerAllowsEveryone)
{
    const QString closed = serve(false);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(signUpAt(closed, QStringLiteral("stranger%1@example.test").arg(i)), invitationOnly);
    EXPECT_EQ(count(QStringLiteral("auth_users")), 0);
    EXPECT_EQ(count(QStringLiteral("restaurants")), 1);

    const QString code = inviteCook(QStringLiteral("cook@lotus.test"));
    EXPECT_EQ(signUpAt(closed, QStringLiteral("cook@lotus.test"), code), QStringLiteral("signed up"));
    const Row cook = await(service(QStringLiteral("restaurant_members")).eq(QStringLiteral("email"), QStringLiteral("cook@lotus.test")).single());
    EXPECT_FALSE(cook.value("user_id").toString().isEmpty());
    // A code that is no invitation's makes nothing either.
    EXPECT_NE(signUpAt(closed, QStringLiteral("guess@example.test"), QStringLiteral("AAAA-BBBB-CCCC")), QStringLiteral("signed up"));
    EXPECT_EQ(count(QStringLiteral("auth_users")), 1);
    EXPECT_EQ(count(QStringLiteral("restaurants")), 1);

    // Started to allow it, the server makes a new owner's restaurant.
    const QString open = serve(true);
    EXPECT_EQ(signUpAt(open, QStringLiteral("owner@nightowl.test")), QStringLiteral("signed up"));
    EXPECT_EQ(count(QStringLiteral("restaurants")), 2);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, OpenSignUpTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

// The program's setting, on its command line or in its settings file.
TEST(OpenSignUpSetting, TheProgramTakesNewAccountsWithoutACodeOnlyWhenItsSettingSaysSo)
{
    MemoryPreferences prefs;
    setPreferences(&prefs);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString settingsFile = folder.filePath(QStringLiteral("kobu-server.ini"));
    const auto writeSettings = [&](const QByteArray& value) {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("open-sign-up=" + value + "\n");
    };
    struct Case {
        const char* what;
        QStringList options;
        QByteArray settings;
        QString signUp;
    };
    const QStringList tls{QStringLiteral("--certificate"), fixture("server-cert.pem"), QStringLiteral("--key"), fixture("server-key.pem")};
    const QList<Case> cases{
        {"by default, over TLS", tls, {}, invitationOnly},
        {"by default, plain", {}, {}, invitationOnly},
        {"on its command line, over TLS", tls + QStringList{QStringLiteral("--open-sign-up")}, {}, QStringLiteral("signed up")},
        {"in its settings file", {}, "true", QStringLiteral("signed up")},
        {"off in its settings file", {}, "false", invitationOnly},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
        arguments += c.options;
        if (!c.settings.isEmpty()) {
            writeSettings(c.settings);
            arguments << QStringLiteral("--settings") << settingsFile;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOBU_DATABASE"), folder.filePath(QStringLiteral("kobu-%1.sqlite3").arg(++run)));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        environment.remove(QStringLiteral("KOBU_SERVER_SETTINGS"));
        QProcess server;
        server.setProcessEnvironment(environment);
        server.start(QStringLiteral(KOBU_SERVER_PROGRAM), arguments);
        static const QRegularExpression served(QStringLiteral(" at (https?://127\\.0\\.0\\.1:\\d+)"));
        QString printed;
        QString url;
        waitUntil([&] {
            printed += QString::fromUtf8(server.readAllStandardOutput());
            const QRegularExpressionMatch match = served.match(printed);
            if (match.hasMatch())
                url = match.captured(1);
            return !url.isEmpty() || server.state() == QProcess::NotRunning;
        });
        ASSERT_FALSE(url.isEmpty()) << printed.toStdString() << server.readAllStandardError().toStdString();
        EXPECT_EQ(signUpAt(url, QStringLiteral("owner@example.test")), c.signUp);
        server.terminate();
        EXPECT_TRUE(server.waitForFinished(60000));
    }

    // A value that is neither is refused at start.
    writeSettings("maybe");
    QProcess refused;
    refused.start(QStringLiteral(KOBU_SERVER_PROGRAM), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--settings"), settingsFile});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(refused.readAllStandardError()).contains(QStringLiteral("open-sign-up \"maybe\" is neither true nor false")));
    setPreferences(nullptr);
}

} // namespace
} // namespace kobu::test
