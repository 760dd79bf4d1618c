// kobu-server beyond this machine: TLS from a certificate and key.
#include "backend/remote/remote_auth.h"
#include "backend/server/kobu_server.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>

namespace kobu::test {
namespace {

// The path is built from the source directory fixed at compile time, so the files are found
// whatever directory the tests run from. KOBU_TEST_SOURCE_DIR has to be a string literal, since it
// is joined to the literal after it.
QString fixture(const char* name) { return QDir(QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures")).filePath(QLatin1String(name)); }

TEST(ServerTlsSettings, AnAddressBeyondThisMachineIsServedOnlyWithACertificateAndKey)
{
    struct Case {
        const char* what;
        QString address;
        QString certificate;
        QString key;
        bool tls;
        QString error; // the start of it
    };
    const QString cert = fixture("server-cert.pem");
    const QString key = fixture("server-key.pem");
    const QList<Case> cases{
        {"this machine, plain", "127.0.0.1", {}, {}, false, {}},
        {"this machine, TLS", "127.0.0.1", cert, key, true, {}},
        {"the network, plain", "192.168.1.20", {}, {}, false, "Serving on 192.168.1.20 needs a TLS certificate and key"},
        {"every address, plain", "0.0.0.0", {}, {}, false, "Serving on 0.0.0.0 needs a TLS certificate and key"},
        {"the network, TLS", "192.168.1.20", cert, key, true, {}},
        {"a certificate alone", "192.168.1.20", cert, {}, false, "TLS needs both a certificate and a key."},
        {"a key that is no key", "192.168.1.20", cert, cert, false, "No PEM private key"},
        {"a certificate that is no certificate", "192.168.1.20", key, key, false, "No PEM certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerSettings settings;
        settings.address = QHostAddress(c.address);
        settings.certificateFile = c.certificate;
        settings.keyFile = c.key;
        QString error;
        const std::optional<QSslConfiguration> tls = serverTlsConfiguration(settings, &error);
        EXPECT_EQ(tls.has_value(), c.tls);
        // Any text starts with an empty one, so startsWith could not show that a case expecting no
        // error got none.
        if (c.error.isEmpty()) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        } else {
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        }
    }
}

class TlsTerminalTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        server = std::make_unique<KobuServer>(store());
        ServerSettings settings;
        // Port 0 lets the system pick a free port, so terminals take the address from
        // server->url() once listen has returned.
        settings.port = 0;
        settings.certificateFile = fixture("server-cert.pem");
        settings.keyFile = fixture("server-key.pem");
        // listen answers with an error text, empty on success. A fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_EQ(server->listen(settings), QString());
        restaurant = createRestaurant(QStringLiteral("Lotus Kitchen"));
        manager = createMember(restaurant, QStringLiteral("manager"));
    }
    void TearDown() override
    {
        setBackend(nullptr);
        processEvents();
        // The server was built on store(), so it goes before the base fixture is torn down, the
        // reverse of SetUp.
        server.reset();
        BackendFixture::TearDown();
    }
    std::unique_ptr<RemoteBackend> terminal(const QString& trusted)
    {
        RemoteOptions options = quickRemoteOptions();
        options.certificateFile = trusted;
        auto client = std::make_unique<RemoteBackend>(server->url(), options);
        await(client->settle());
        // The session is issued straight from the store rather than by signing in over the
        // connection, so a terminal that cannot reach the server gets one too.
        client->remoteAuth().useSession(issueSession(store(), manager));
        return client;
    }

    std::unique_ptr<KobuServer> server;
    QString restaurant;
    QString manager;
};

TEST_F(TlsTerminalTest, ATerminalTrustingTheCertificateCallsAndHearsChanges)
{
    ASSERT_TRUE(server->url().startsWith(QStringLiteral("https://127.0.0.1:")));
    auto client = terminal(fixture("server-cert.pem"));
    QStringList heard;
    // Subscribing comes before the insert, so that the change made by it has a listener.
    client->channel(QStringLiteral("menu"))
        ->onChange(QStringLiteral("INSERT"), QStringLiteral("menu_items"), QStringLiteral("restaurant_id=eq.") + restaurant,
                   [&](const ChangeEvent& change) { heard << change.newRow.value("name").toString(); })
        .subscribe();
    await(client->from(QStringLiteral("menu_items")).insert({{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}}));
    EXPECT_EQ(await(client->from(QStringLiteral("menu_items")).select(QStringLiteral("name")).execute()).size(), 1);
    // The change is not part of the insert's answer, so it is waited for while events run.
    ASSERT_TRUE(waitUntil([&] { return heard == QStringList{"Tea"}; }));
}

TEST_F(TlsTerminalTest, ATerminalThatDoesNotTrustTheCertificateSendsNothing)
{
    auto client = terminal({});
    EXPECT_FALSE(client->isReachable());
    try {
        await(client->from(QStringLiteral("menu_items")).insert({{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}}));
        ADD_FAILURE() << "a call went to a server whose certificate is not trusted";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code(), QLatin1String(errorcode::unreachable));
    }
    // This read does not go through the client, so it shows that the refused call left no row
    // behind.
    EXPECT_TRUE(await(service(QStringLiteral("menu_items")).execute()).isEmpty());
}

} // namespace
} // namespace kobu::test
