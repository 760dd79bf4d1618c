#include "backend/server/event_hub.h"

#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_auth.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/store.h"
#include "backend/remote/wire_format.h"

#include <QMutexLocker>
#include <QPointer>
#include <QWebSocket>

namespace kobu {

namespace {

QByteArray ack(const QVariant& id, const std::optional<BackendError>& error = std::nullopt)
{
    QVariantMap answer{{QStringLiteral("type"), QStringLiteral("ack")}, {QStringLiteral("id"), id}, {QStringLiteral("ok"), !error}};
    if (error) {
        answer.insert(QStringLiteral("message"), error->message());
        answer.insert(QStringLiteral("code"), error->code());
    }
    return wire::toJson(answer);
}

BackendError malformedMessage(const QString& what)
{
    return BackendError(QStringLiteral("Malformed event message: %1").arg(what), QString::fromLatin1(errorcode::badRequest));
}

} // namespace

EventHub::EventHub(EmbeddedBackend& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    m_store.setCommitObserver(
        [this](Store& db, const Actor& actor, const QList<ChangeEvent>& changes) { decide(db, actor, changes); });
    m_store.setHearingObserver([this](bool hearing) {
        QMetaObject::invokeMethod(this, [this, hearing]() { tellStoreState(hearing); }, Qt::QueuedConnection);
    });
}

EventHub::~EventHub()
{
    m_store.setHearingObserver({});
    m_store.setCommitObserver({});
    closeAll();
}

void EventHub::closeAll()
{
    const QList<QWebSocket*> sockets = m_connections.keys();
    for (QWebSocket* socket : sockets) {
        forget(socket);
        socket->abort();
        socket->deleteLater();
    }
}

QString EventHub::storeStateMessage(bool reachable)
{
    return reachable ? QStringLiteral("{\"type\":\"store\",\"reachable\":true}")
                     : QStringLiteral("{\"type\":\"store\",\"reachable\":false}");
}

void EventHub::tellStoreState(bool reachable)
{
    if (m_storeDown == !reachable)
        return;
    m_storeDown = !reachable;
    const QString message = storeStateMessage(reachable);
    for (Connection* connection : std::as_const(m_connections))
        connection->socket->sendTextMessage(message);
}

// On the store's thread, right after the commit: nothing else has run on
// the store since, so who may see what is decided on the committed rows.
void EventHub::decide(Store& store, const Actor& actor, const QList<ChangeEvent>& changes)
{
    Decided decided;
    decided.sequence = ++m_sequence;
    QStringList tokens;
    {
        QMutexLocker lock(&m_mutex);
        tokens = m_listeningTokens.keys();
    }
    // Sorted, so the same sessions ask the same way each time.
    tokens.sort();
    try {
        // Asked even for none, so the store stops reading sessions no one
        // listens as.
        const QHash<QString, std::optional<StoreCaller>> found = store.callersOf(tokens);
        if (tokens.isEmpty())
            return;
        QHash<QString, StoreCaller> callers; // by token
        for (const QString& token : std::as_const(tokens)) {
            const std::optional<StoreCaller> caller = found.value(token);
            if (!caller) {
                decided.endedTokens.insert(token);
                continue;
            }
            callers.insert(token, *caller);
        }
        for (const ChangeEvent& change : changes) {
            const Row& row = change.event == QLatin1String("DELETE") ? change.oldRow : change.newRow;
            QSet<QString> allowed;
            for (auto it = callers.cbegin(); it != callers.cend(); ++it) {
                if (rowAllowed(change.table, Access::Events, it.value(), row))
                    allowed.insert(it.key());
            }
            decided.allowedTokens.append(allowed);
        }
    } catch (const std::exception& error) {
        // Nobody hears of this commit rather than the wrong people.
        qWarning("Change events of a commit were not sent: %s", error.what());
        decided.allowedTokens.clear();
        for (qsizetype i = 0; i < changes.size(); ++i)
            decided.allowedTokens.append(QSet<QString>());
    }
    decided.origin = actor.origin;
    decided.changes = changes;
    QMetaObject::invokeMethod(this, [this, decided]() { deliver(decided); }, Qt::QueuedConnection);
}

void EventHub::deliver(const Decided& decided)
{
    for (Connection* connection : std::as_const(m_connections)) {
        if (!connection->token.isEmpty() && decided.endedTokens.contains(connection->token)) {
            listenAs(*connection, {});
            connection->socket->sendTextMessage(QStringLiteral("{\"type\":\"sessionEnded\"}"));
        }
    }
    const QString originClient = decided.origin.section(QLatin1Char(':'), 0, 0);
    const QString originCall = decided.origin.section(QLatin1Char(':'), 1);
    for (qsizetype i = 0; i < decided.changes.size(); ++i) {
        const ChangeEvent& change = decided.changes.at(i);
        const QSet<QString>& allowed = decided.allowedTokens.at(i);
        if (allowed.isEmpty())
            continue;
        QByteArray body;
        for (Connection* connection : std::as_const(m_connections)) {
            if (connection->token.isEmpty() || !allowed.contains(connection->token))
                continue;
            QByteArray subscriptions;
            for (auto it = connection->subscriptions.begin(); it != connection->subscriptions.end(); ++it) {
                Subscription& subscription = it.value();
                if (decided.sequence <= subscription.fromSequence)
                    continue;
                *subscription.matched = false;
                subscription.matcher->deliver(change);
                if (!*subscription.matched)
                    continue;
                if (!subscriptions.isEmpty())
                    subscriptions += ',';
                subscriptions += QByteArray::number(it.key());
            }
            if (subscriptions.isEmpty())
                continue;
            if (body.isEmpty())
                body = wire::encodeChange(change);
            QByteArray message = "{\"type\":\"change\",\"seq\":" + QByteArray::number(decided.sequence);
            if (!originCall.isEmpty() && connection->clientId == originClient)
                message += ",\"call\":" + originCall.toLatin1();
            message += ",\"subs\":[" + subscriptions + "]," + body + '}';
            connection->socket->sendTextMessage(QString::fromUtf8(message));
        }
    }
}

void EventHub::adopt(QWebSocket* socket, const QString& clientId)
{
    socket->setParent(this);
    if (m_connections.size() >= m_maximumConnections) {
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("The server has too many event connections."));
        return;
    }
    socket->setMaxAllowedIncomingMessageSize(maximumMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(maximumMessageBytes);
    auto* connection = new Connection;
    connection->socket = socket;
    connection->clientId = clientId;
    m_connections.insert(socket, connection);
    if (m_storeDown)
        socket->sendTextMessage(storeStateMessage(false));
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        Connection* known = m_connections.value(socket);
        if (!known)
            return;
        if (known->inbox.size() >= maximumPendingMessages) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too many messages waiting."));
            return;
        }
        known->inbox.push_back(text.toUtf8());
        if (!known->working)
            work(socket);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [socket] {
        socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("Only text messages are understood."));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        forget(socket);
        socket->deleteLater();
    });
}

void EventHub::forget(QWebSocket* socket)
{
    Connection* connection = m_connections.take(socket);
    if (!connection)
        return;
    listenAs(*connection, {});
    socket->disconnect(this);
    delete connection;
}

// Keeps the tokens the store's thread decides for: those of connections
// that have a session.
void EventHub::listenAs(Connection& connection, const QString& token)
{
    QMutexLocker lock(&m_mutex);
    if (!connection.token.isEmpty() && --m_listeningTokens[connection.token] <= 0)
        m_listeningTokens.remove(connection.token);
    connection.token = token;
    if (!token.isEmpty())
        ++m_listeningTokens[token];
}

// One message at a time per connection, so a subscription made after a
// session change counts for the new session.
QCoro::Task<> EventHub::work(QWebSocket* socket)
{
    const QPointer<EventHub> self(this);
    Connection* connection = m_connections.value(socket);
    connection->working = true;
    while (true) {
        connection = self ? m_connections.value(socket) : nullptr;
        if (!connection)
            co_return;
        if (connection->inbox.empty()) {
            connection->working = false;
            co_return;
        }
        QByteArray message = std::move(connection->inbox.front());
        connection->inbox.pop_front();
        QCoro::Task<QByteArray> handled = handle(socket, std::move(message));
        const QByteArray answer = co_await std::move(handled);
        if (!self || !m_connections.contains(socket))
            co_return;
        if (!answer.isEmpty())
            socket->sendTextMessage(QString::fromUtf8(answer));
    }
}

QCoro::Task<QByteArray> EventHub::handle(QWebSocket* socket, QByteArray message)
{
    const QPointer<EventHub> self(this);
    QVariant id;
    try {
        const QVariantMap body = wire::objectFromJson(message);
        id = body.value(QStringLiteral("id"));
        const QString type = body.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("ping"))
            co_return ack(id);
        if (type == QLatin1String("session")) {
            const QString token = body.value(QStringLiteral("token")).toString();
            QString accepted;
            if (!token.isEmpty()) {
                QCoro::Task<QVariant> lookup = m_store.runAsStore(authjobs::sessionUser, {{QStringLiteral("token"), token}});
                const QVariant user = co_await std::move(lookup);
                if (!self)
                    co_return QByteArray();
                if (user.isNull())
                    throw accounts::sessionEndedError();
                accepted = token;
            }
            Connection* connection = m_connections.value(socket);
            if (connection)
                listenAs(*connection, accepted);
            co_return ack(id);
        }
        Connection* connection = m_connections.value(socket);
        if (!connection)
            co_return QByteArray();
        const QVariant subscription = body.value(QStringLiteral("sub"));
        if (subscription.typeId() != QMetaType::LongLong)
            throw malformedMessage(QStringLiteral("\"sub\" must be a whole number"));
        const qint64 key = subscription.toLongLong();
        if (type == QLatin1String("unsubscribe")) {
            connection->subscriptions.remove(key);
            co_return ack(id);
        }
        if (type != QLatin1String("subscribe"))
            throw malformedMessage(QStringLiteral("unknown type \"%1\"").arg(type));
        if (!connection->subscriptions.contains(key) && connection->subscriptions.size() >= maximumSubscriptions)
            throw BackendError(QStringLiteral("Too many subscriptions on one connection (at most %1).").arg(maximumSubscriptions),
                               QString::fromLatin1(errorcode::refused));
        Subscription added;
        added.matcher = std::make_shared<RealtimeChannel>(QString::number(key));
        added.matched = std::make_shared<bool>(false);
        const std::shared_ptr<bool> matched = added.matched;
        for (const QVariant& item : body.value(QStringLiteral("bindings")).toList()) {
            const QVariantMap binding = item.toMap();
            QString filter;
            const QString column = binding.value(QStringLiteral("filterColumn")).toString();
            if (!column.isEmpty())
                filter = column + QStringLiteral("=eq.") + binding.value(QStringLiteral("filterValue")).toString();
            added.matcher->onChange(binding.value(QStringLiteral("event")).toString(),
                                    binding.value(QStringLiteral("table")).toString(), filter,
                                    [matched](const ChangeEvent&) { *matched = true; });
        }
        added.matcher->subscribe();
        added.fromSequence = m_sequence.load();
        connection->subscriptions.insert(key, std::move(added));
        co_return ack(id);
    } catch (const BackendError& error) {
        co_return ack(id, error);
    }
}

} // namespace kobu
