#pragma once

#include "backend/client/realtime.h"
#include "backend/embedded/access_rules.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <atomic>
#include <deque>
#include <memory>

#include <QWebSocketProtocol>

class QTcpSocket;
class QWebSocket;

namespace kobu {

class EmbeddedBackend;
class Store;

// When an event connection must speak. Real time, as socket time-outs are:
// a test's stopped clock must not make a live terminal look dead.
struct EventDeadlines {
    // To present a live session: in the upgrade request, or as the first
    // message; and again after its session ended.
    int sessionMs = 5 * 1000;
    // Every connection is pinged this often, and closed once nothing (no
    // pong, no message) came from it for silenceMs.
    int pingIntervalMs = 10 * 1000;
    int silenceMs = 30 * 1000;
};

// kobu-server's change events over WebSocket. Each connection signs in with
// a session token and registers its channels' bindings; after every commit
// the store's thread decides which sessions may see each change, and the
// changes go out in commit order, each once per connection with the
// subscriptions it matched. Messages of one connection are handled in turn.
// A connection without a live session is closed (see EventDeadlines), and
// until its session is known it may send one small message (its session);
// one session holds a few connections at the most: a newer one closes the
// oldest. What waits to be sent on a connection (on TLS the encrypted
// bytes too, and the pongs Qt writes by itself) stays within
// maximumWaitingBytes: a message that would pass it cuts the connection off
// instead, and a terminal reloads what it shows when it connects again.
// While what waits to be sent is past that bound, or the messages waiting
// to be handled pass theirs, nothing more is read from the connection.
// Nothing a client sends (a pong, a ping) keeps a connection whose waiting
// bytes stand still for the silence limit.
class EventHub : public QObject {
    Q_OBJECT
public:
    // The largest message: a subscription of the most bindings, each of
    // the longest texts, takes less than half of it.
    static constexpr qint64 maximumMessageBytes = 16 * 1024;
    // All a connection may send before its session is known: one message
    // presenting it.
    static constexpr qint64 maximumMessageBytesWithoutSession = 2 * 1024;
    // A terminal listens on a handful of channels; more is a fault or abuse.
    static constexpr int maximumSubscriptions = 64;
    // Its channels hold 22 bindings at the most (6 in one), twice that while
    // it changes restaurant, and a session's second connection covers a
    // reconnect: every binding is matched against every change heard.
    static constexpr int maximumBindingsPerSubscription = 16;
    static constexpr int maximumBindingsPerConnection = 64;
    static constexpr int maximumBindingsPerSession = 96;
    // The JSON values one message may hold: a subscription of the most
    // bindings and more; each is read on the thread that answers calls.
    static constexpr qint64 maximumMessageValues = 128;
    // A table's or column's name, and a filter's value (an id).
    static constexpr qsizetype maximumBindingNameChars = 64;
    static constexpr qsizetype maximumFilterValueChars = 200;
    // Messages waiting to be handled: past either bound a client that sends
    // faster than it is answered is not read until they are.
    static constexpr int maximumPendingMessages = 64;
    static constexpr qint64 maximumPendingBytes = 4 * maximumMessageBytes;
    // Messages one connection may send: a terminal's whole set at once
    // (its session and channels), then a few each second. Each is read on
    // the thread that answers every call; beyond the pace the connection is
    // not read until it allows.
    static constexpr int messageBurst = 64;
    static constexpr int messagesPerSecond = 16;
    // A terminal holds one; a second covers a reconnect the server has not
    // yet noticed the end of.
    static constexpr int maximumConnectionsPerSession = 2;
    static constexpr qint64 maximumWaitingBytes = 256 * 1024;

    explicit EventHub(EmbeddedBackend& store, QObject* parent = nullptr);
    ~EventHub() override;

    // Takes a connection from a WebSocket handshake, over the socket
    // underlying (whose bytes waiting are counted; none: not counted);
    // clientId names the program at the other end, as its calls do, and
    // token is the session its upgrade request presented (empty: none).
    void adopt(QWebSocket* socket, QTcpSocket* underlying, const QString& clientId, const QString& token);
    void closeAll();
    void setMaximumConnections(int maximum) { m_maximumConnections = maximum; }
    void setDeadlines(EventDeadlines deadlines);
    int connectionCount() const { return int(m_connections.size()); }

signals:
    // The connection now has a live session, or has none any more.
    void signedInChanged(QWebSocket* socket, bool signedIn);

private:
    struct Subscription {
        std::shared_ptr<RealtimeChannel> matcher;
        std::shared_ptr<bool> matched;
        quint64 fromSequence = 0;
        int bindings = 0;
    };
    struct Message {
        QByteArray text;
        bool answered = true; // false: the upgrade request's session, which nobody asked about
        bool withoutSession = false; // it came while the connection had none
    };
    struct Connection {
        QWebSocket* socket = nullptr;
        QPointer<QTcpSocket> underlying;
        QString clientId;
        QString token;
        quint64 number = 0; // oldest lowest
        QHash<qint64, Subscription> subscriptions;
        int bindings = 0; // of all its subscriptions
        std::deque<Message> inbox;
        qint64 inboxBytes = 0;
        // Messages heard since it last had a session.
        int heardWithoutSession = 0;
        bool readingHeld = false; // its reading was held back
        double paceLeft = messageBurst; // messages it may send now
        QElapsedTimer paceRefilled;
        bool working = false;
        bool verifying = false; // a presented session is being looked up
        bool overdue = false; // its session deadline passed meanwhile
        QElapsedTimer heard; // since the last pong or message
        QElapsedTimer moved; // since the network last took a byte of it, or it held none
        bool overflowing = false; // a message would pass the bound: it is cut off
        std::unique_ptr<QTimer> sessionDeadline;
    };
    // What the store's thread decided for one commit.
    struct Decided {
        quint64 sequence = 0;
        QString origin;
        QList<ChangeEvent> changes;
        QList<QSet<QString>> allowedTokens; // per change
        QSet<QString> endedTokens;
    };
    // A commit on its way out: the change, and the connection, it is at.
    struct Delivery {
        Decided decided;
        QString originClient;
        QByteArray originCall;
        QList<QWebSocket*> sockets; // those open when it started
        bool started = false;
        qsizetype change = 0;
        qsizetype socket = 0;
        QByteArray body; // of the change it is at
    };
    // What one round of delivering may take before calls are answered.
    static constexpr int deliverySliceMs = 5;

    void decide(Store& store, const Actor& actor, const QList<ChangeEvent>& changes);
    void deliver(const Decided& decided);
    void deliverSome();
    QCoro::Task<> work(QWebSocket* socket);
    QCoro::Task<QByteArray> handle(QWebSocket* socket, QByteArray message);
    void receive(QWebSocket* socket, Message message);
    // Counts a message heard without a session; false when it is one too
    // many, and the connection was dismissed.
    bool heardWithoutSession(Connection& connection);
    // Whether nothing more is read from the connection for now.
    bool holdsReading(Connection& connection);
    void resumeIfHeld(Connection& connection);
    void forget(QWebSocket* socket);
    // Forgets it, closes it with the reason, and cuts it off soon after if
    // the other end does not close its side.
    void dismiss(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason);
    void pingAll();
    // Sends unless that would pass the bound of what may wait; then marks
    // the connection to be cut off (cutOverflowing), and sends it nothing
    // more.
    void send(Connection& connection, const QByteArray& message);
    void cutOverflowing();
    void cut(QWebSocket* socket);
    void listenAs(Connection& connection, const QString& token);
    // Refuses a subscription whose bindings would pass a bound, replacing
    // those of key if the connection holds it.
    void checkBindings(const Connection& connection, qint64 key, const QVariantList& bindings) const;
    void setSession(Connection& connection, const QString& token);
    void tellStoreState(bool reachable);
    static QString storeStateMessage(bool reachable);

    EmbeddedBackend& m_store;
    QHash<QWebSocket*, Connection*> m_connections;
    // Shared with the store's thread.
    QMutex m_mutex;
    QHash<QString, int> m_listeningTokens;
    std::atomic<quint64> m_sequence{0};
    int m_maximumConnections = 512;
    EventDeadlines m_deadlines;
    QTimer m_pinger;
    // Looks again at connections held back by the pace of their messages.
    QTimer m_paced;
    std::deque<Delivery> m_deliveries;
    QTimer m_delivering;
    quint64 m_adopted = 0;
    // The database is out of reach: terminals are told, and told again
    // when it is back so they reload what they may have missed.
    bool m_storeDown = false;
};

} // namespace kobu
