/*
 * Runs a server over an embedded store and connects remote clients to it, so that tests can go
 * through the network path. The constructor listens, notes the port and then makes the first
 * client, which must settle before use. Sessions are issued straight from the store, and actAs
 * hands them to a client. The store is only referenced and must outlive the ServedBackend.
 */
#include "tests/support/served_backend.h"

#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_auth.h"
#include "backend/embedded/store.h"
#include "backend/remote/wire_format.h"
#include "backend/remote/remote_auth.h"
#include "tests/support/test_support.h"

namespace kobu::test {

bool remoteBackendWanted() { return qEnvironmentVariable("KOBU_TEST_BACKEND") == QLatin1String("remote"); }

RemoteOptions quickRemoteOptions()
{
    RemoteOptions options;
    // A loaded test machine runs the Debug build's large imports slowly.
    options.requestTimeoutMs = 60 * 1000;
    options.reconnectFirstMs = 20;
    options.reconnectMostMs = 100;
    options.pingIntervalMs = 2000;
    options.persistSession = false;
    return options;
}

Session issueSession(EmbeddedBackend& store, const QString& userId)
{
    return wire::sessionFromMap(store.runAsStoreNow(authjobs::sessionWithoutPassword, {{QStringLiteral("id"), userId}}).toMap());
}

// The table keeps a hash of the token, so the token is hashed before the lookup. Gives -1 if the
// count query returns no row.
qint64 storedSessions(EmbeddedBackend& store, const QString& accessToken)
{
    return store
        .runAsStoreNow(
            [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
                StoreStatement count = transaction.sql(QStringLiteral("SELECT COUNT(*) FROM auth_sessions WHERE access_token_hash = ?"),
                                                       {accounts::tokenHash(args.value(QStringLiteral("token")).toString())});
                return count.next() ? count.value(0).toLongLong() : -1;
            },
            {{QStringLiteral("token"), accessToken}})
        .toLongLong();
}

ServedBackend::ServedBackend(EmbeddedBackend& store, RemoteOptions clientOptions)
    : m_store(store)
    , m_server(std::make_unique<KobuServer>(store))
{
    ServerSettings settings;
    // Port 0 lets the system choose a free one; m_port keeps the choice for restart().
    settings.port = 0;
    // The store's suite signs owners up as the single-PC program does.
    settings.openSignUp = true;
    const QString error = m_server->listen(settings);
    if (!error.isEmpty())
        throw BackendError(error);
    m_port = m_server->port();
    m_client = newClient(std::move(clientOptions));
}

ServedBackend::~ServedBackend()
{
    // The client goes before the server it talks to, with events run after each so that pending
    // closing work is handled. Clients from newClient belong to the caller and are not closed
    // here.
    m_client.reset();
    processEvents(3);
    m_server.reset();
    processEvents(3);
}

std::unique_ptr<RemoteBackend> ServedBackend::newClient(RemoteOptions options)
{
    auto client = std::make_unique<RemoteBackend>(m_server->url(), std::move(options));
    // Connected and in step before the first call, as a program is once started.
    await(client->settle());
    return client;
}

void ServedBackend::actAs(RemoteBackend& client, const QString& userId)
{
    if (userId.isEmpty())
        client.remoteAuth().endSession();
    else
        client.remoteAuth().useSession(issueSession(m_store, userId));
}

void ServedBackend::drain(RemoteBackend& client)
{
    await(client.settle());
    processEvents(5);
}

// Keeps the server object, so restart() can listen with it again.
void ServedBackend::stop() { m_server->close(); }

void ServedBackend::restart()
{
    ServerSettings settings;
    // The same port keeps the address that existing clients were given.
    settings.port = m_port;
    settings.openSignUp = true;
    const QString error = m_server->listen(settings);
    if (!error.isEmpty())
        throw BackendError(error);
}

QCoro::Task<Rows> ServiceAfterClient::runQuery(QueryRequest request)
{
    // Waits for the client's earlier calls before the store sees this one, which keeps the order
    // of the calls.
    QCoro::Task<> earlier = m_client.settle();
    co_await std::move(earlier);
    QCoro::Task<Rows> rows = m_store.service().runQuery(std::move(request));
    const Rows result = co_await std::move(rows);
    co_return result;
}

} // namespace kobu::test
