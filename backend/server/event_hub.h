#pragma once

#include "backend/client/realtime.h"
#include "backend/embedded/access_rules.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <atomic>
#include <deque>
#include <memory>

class QWebSocket;

namespace kobu {

class EmbeddedBackend;
class Store;

// kobu-server's change events over WebSocket. Each connection signs in with
// a session token and registers its channels' bindings; after every commit
// the store's thread decides which sessions may see each change, and the
// changes go out in commit order, each once per connection with the
// subscriptions it matched. Messages of one connection are handled in turn.
class EventHub : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumMessageBytes = 64 * 1024;
    // A terminal listens on a handful of channels; more is a fault or abuse.
    static constexpr int maximumSubscriptions = 64;
    // Messages waiting to be handled; a client that sends faster than it is
    // answered is cut off rather than held in memory without end.
    static constexpr int maximumPendingMessages = 256;

    explicit EventHub(EmbeddedBackend& store, QObject* parent = nullptr);
    ~EventHub() override;

    // Takes a connection from a WebSocket handshake; clientId names the
    // program at the other end, as its calls do.
    void adopt(QWebSocket* socket, const QString& clientId);
    void closeAll();
    void setMaximumConnections(int maximum) { m_maximumConnections = maximum; }
    int connectionCount() const { return int(m_connections.size()); }

private:
    struct Subscription {
        std::shared_ptr<RealtimeChannel> matcher;
        std::shared_ptr<bool> matched;
        quint64 fromSequence = 0;
    };
    struct Connection {
        QWebSocket* socket = nullptr;
        QString clientId;
        QString token;
        QHash<qint64, Subscription> subscriptions;
        std::deque<QByteArray> inbox;
        bool working = false;
    };
    // What the store's thread decided for one commit.
    struct Decided {
        quint64 sequence = 0;
        QString origin;
        QList<ChangeEvent> changes;
        QList<QSet<QString>> allowedTokens; // per change
        QSet<QString> endedTokens;
    };

    void decide(Store& store, const Actor& actor, const QList<ChangeEvent>& changes);
    void deliver(const Decided& decided);
    QCoro::Task<> work(QWebSocket* socket);
    QCoro::Task<QByteArray> handle(QWebSocket* socket, QByteArray message);
    void forget(QWebSocket* socket);
    void listenAs(Connection& connection, const QString& token);
    void tellStoreState(bool reachable);
    static QString storeStateMessage(bool reachable);

    EmbeddedBackend& m_store;
    QHash<QWebSocket*, Connection*> m_connections;
    // Shared with the store's thread.
    QMutex m_mutex;
    QHash<QString, int> m_listeningTokens;
    std::atomic<quint64> m_sequence{0};
    int m_maximumConnections = 512;
    // The database is out of reach: terminals are told, and told again
    // when it is back so they reload what they may have missed.
    bool m_storeDown = false;
};

} // namespace kobu
