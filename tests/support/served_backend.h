#pragma once

#include "backend/embedded/embedded_backend.h"
#include "backend/remote/remote_backend.h"
#include "backend/server/kobu_server.h"

#include <memory>

namespace kobu::test {

// Whether this run puts the client suites behind kobu-server
// (KOBU_TEST_BACKEND=remote), so one suite checks both clients alike.
bool remoteBackendWanted();

// Short waits for tests: failures show in milliseconds, not seconds.
RemoteOptions quickRemoteOptions();

// A session of this user, issued by the store itself (no password).
Session issueSession(EmbeddedBackend& store, const QString& userId);
// How many stored sessions have this access token (0 or 1).
qint64 storedSessions(EmbeddedBackend& store, const QString& accessToken);

// kobu-server on 127.0.0.1 over a store, and remote clients of it.
class ServedBackend {
public:
    explicit ServedBackend(EmbeddedBackend& store, RemoteOptions clientOptions = quickRemoteOptions());
    ~ServedBackend();

    EmbeddedBackend& store() { return m_store; }
    KobuServer& server() { return *m_server; }
    RemoteBackend& client() { return *m_client; }
    std::unique_ptr<RemoteBackend> newClient(RemoteOptions options = quickRemoteOptions());

    // The client acts as this user; an empty id signs it out.
    void actAs(RemoteBackend& client, const QString& userId);
    // Every change committed so far has reached the client's channels.
    void drain(RemoteBackend& client);

    // Stops the server (connections dropped) and starts it again on the
    // same port.
    void stop();
    void restart();

private:
    EmbeddedBackend& m_store;
    std::unique_ptr<KobuServer> m_server;
    std::unique_ptr<RemoteBackend> m_client;
    quint16 m_port = 0;
};

// The store's own entry, taken only after the calls a client has already
// made: mixed with a client's calls, it commits in the order called.
class ServiceAfterClient : public QueryRunner {
public:
    ServiceAfterClient(EmbeddedBackend& store, RemoteBackend& client)
        : m_store(store)
        , m_client(client)
    {
    }
    QCoro::Task<Rows> runQuery(QueryRequest request) override;

private:
    EmbeddedBackend& m_store;
    RemoteBackend& m_client;
};

} // namespace kobu::test
