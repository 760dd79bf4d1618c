/*
 * Carries committed changes to the WebSocket clients that may see them. On the store's thread a
 * commit gets a sequence number and, per change, the session tokens allowed its row; the result is
 * queued to the hub's own thread, which sends it in short slices. Incoming messages wait in an
 * inbox per connection, handled one at a time by a coroutine. The connection table belongs to the
 * hub's thread; the listening tokens, under a mutex, and the sequence are shared. Dropping a
 * connection deletes its record, so code looks it up again by socket after a wait.
 */
#include "backend/server/event_hub.h"

#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_auth.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/store.h"
#include "backend/http/http_server.h"
#include "backend/remote/wire_format.h"

#include <QMutexLocker>
#include <QPointer>
#include <QSslSocket>
#include <QWebSocket>

namespace kobu {

namespace {

// The id goes back as it came, so the client can match the answer to its message; message and code
// are there just when ok is false.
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

QString sessionNeeded() { return QStringLiteral("A live session is needed for change events."); }

// Cut off a while after it was asked to close, if it has not closed its side.
constexpr int closingGraceMs = 1000;

} // namespace

EventHub::EventHub(EmbeddedBackend& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&m_pinger, &QTimer::timeout, this, &EventHub::pingAll);
    m_paced.setInterval(100);
    // Runs while some connection is held back and stops itself after a round that finds none;
    // holdsReading starts it again. The keys are a copy and each is looked up anew, so a
    // connection dropped during the round is passed over.
    connect(&m_paced, &QTimer::timeout, this, [this] {
        bool held = false;
        for (QWebSocket* socket : m_connections.keys()) {
            if (Connection* connection = m_connections.value(socket)) {
                resumeIfHeld(*connection);
                held = held || connection->readingHeld;
            }
        }
        if (!held)
            m_paced.stop();
    });
    // Single shot with no delay: each slice is one turn of the event loop, and other waiting
    // events get theirs between two slices.
    m_delivering.setSingleShot(true);
    m_delivering.setInterval(0);
    connect(&m_delivering, &QTimer::timeout, this, &EventHub::deliverSome);
    m_store.setCommitObserver(
        [this](Store& db, const Actor& actor, const QList<ChangeEvent>& changes) { decide(db, actor, changes); });
    // The state is handed over to the hub's thread through its event queue, because tellStoreState
    // walks the connections.
    m_store.setHearingObserver([this](bool hearing) {
        QMetaObject::invokeMethod(this, [this, hearing]() { tellStoreState(hearing); }, Qt::QueuedConnection);
    });
}

EventHub::~EventHub()
{
    // The observers go first, so that no commit calls into a hub being taken down. The store must
    // therefore outlive the hub.
    m_store.setHearingObserver({});
    m_store.setCommitObserver({});
    closeAll();
}

void EventHub::closeAll()
{
    // Changes still waiting are dropped, as nobody is left to hear them. The sockets are copied
    // first because cut takes each out of the table.
    m_deliveries.clear();
    m_delivering.stop();
    const QList<QWebSocket*> sockets = m_connections.keys();
    for (QWebSocket* socket : sockets)
        cut(socket);
}

void EventHub::cut(QWebSocket* socket)
{
    // Forgetting comes first: it disconnects the hub from the socket, so the abort does not lead
    // back here through the disconnected signal. The socket is deleted later because this may run
    // inside one of its own signals.
    forget(socket);
    socket->abort();
    socket->deleteLater();
}

void EventHub::send(Connection& connection, const QByteArray& message)
{
    // An overflowing connection is just marked here, since callers may be walking m_connections
    // and cutting would change it under them. From then on it gets nothing more, so what it did
    // receive has no gap; the caller cuts it afterwards.
    if (connection.overflowing)
        return;
    const qint64 waiting = connection.underlying ? heldBytes(connection.underlying) : 0;
    if (waiting + message.size() > maximumWaitingBytes) {
        connection.overflowing = true;
        return;
    }
    connection.socket->sendTextMessage(QString::fromUtf8(message));
}

void EventHub::cutOverflowing()
{
    // Collected first and cut after, because cut removes entries from the table this loop walks.
    QList<QWebSocket*> overflowing;
    for (const Connection* connection : std::as_const(m_connections)) {
        if (connection->overflowing)
            overflowing << connection->socket;
    }
    for (QWebSocket* socket : std::as_const(overflowing))
        cut(socket);
}

void EventHub::setDeadlines(EventDeadlines deadlines)
{
    // A running pinger takes the new interval at once, while session deadlines already started
    // keep the time they were given.
    m_deadlines = deadlines;
    if (m_pinger.isActive())
        m_pinger.start(m_deadlines.pingIntervalMs);
}

// A connection nothing came from for the silence limit is gone (or never
// meant to speak), and one that took nothing of what waits for it in that
// time does not read, whatever it sends: either is cut off. The others are
// pinged, which a live client answers by itself.
void EventHub::pingAll()
{
    // With no connections the timer rests until adopt starts it again.
    if (m_connections.isEmpty()) {
        m_pinger.stop();
        return;
    }
    QList<QWebSocket*> silent;
    for (Connection* connection : std::as_const(m_connections)) {
        // With nothing waiting there is nothing the client could fail to take, so the clock starts
        // over; it runs on just while a backlog does not move.
        if (!connection->underlying || heldBytes(connection->underlying) == 0)
            connection->moved.start();
        if (connection->heard.hasExpired(m_deadlines.silenceMs) || connection->moved.hasExpired(m_deadlines.silenceMs))
            silent << connection->socket;
        else
            connection->socket->ping();
    }
    for (QWebSocket* socket : std::as_const(silent))
        cut(socket);
}

void EventHub::dismiss(QWebSocket* socket, QWebSocketProtocol::CloseCode code, const QString& reason)
{
    // After this the Connection is deleted, so a caller must not use its reference again. It also
    // removes the hub's own handler for disconnected, which is why the next line connects one that
    // deletes the socket.
    forget(socket);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(code, reason);
    // The socket is the timer's context, so if it closes in time and is deleted, the abort does
    // not run.
    QTimer::singleShot(closingGraceMs, socket, [socket] { socket->abort(); });
}

QString EventHub::storeStateMessage(bool reachable)
{
    return reachable ? QStringLiteral("{\"type\":\"store\",\"reachable\":true}")
                     : QStringLiteral("{\"type\":\"store\",\"reachable\":false}");
}

void EventHub::tellStoreState(bool reachable)
{
    // Just a change of state is told; hearing the same state twice sends nothing. Connections
    // without a session are told too.
    if (m_storeDown == !reachable)
        return;
    m_storeDown = !reachable;
    const QByteArray message = storeStateMessage(reachable).toUtf8();
    for (Connection* connection : std::as_const(m_connections))
        send(*connection, message);
    cutOverflowing();
}

// On the store's thread, right after the commit: nothing else has run on
// the store since, so who may see what is decided on the committed rows.
void EventHub::decide(Store& store, const Actor& actor, const QList<ChangeEvent>& changes)
{
    Decided decided;
    // Taken before anything can fail or return, so each commit has its own number, and clients may
    // see gaps for commits they were not sent.
    decided.sequence = ++m_sequence;
    QStringList tokens;
    {
        // The lock covers just the copying of the tokens, so the hub's thread does not wait while
        // the store looks up sessions.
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
            // A token the store knows no caller for belongs to a session that has ended;
            // deliverSome tells its connections so before it sends the changes.
            if (!caller) {
                decided.endedTokens.insert(token);
                continue;
            }
            callers.insert(token, *caller);
        }
        for (const ChangeEvent& change : changes) {
            // A deleted row has no new content, so it is judged by the old; an inserted or updated
            // one by what it is now.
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
        // Whatever was decided so far is thrown away and each change gets an empty set, because
        // deliverSome reads both lists with the same index. Sessions already found to have ended
        // are still told.
        decided.allowedTokens.clear();
        for (qsizetype i = 0; i < changes.size(); ++i)
            decided.allowedTokens.append(QSet<QString>());
    }
    decided.origin = actor.origin;
    decided.changes = changes;
    // The decision is captured by value, as the store's references do not last until the hub's
    // thread gets to it.
    QMetaObject::invokeMethod(this, [this, decided]() { deliver(decided); }, Qt::QueuedConnection);
}

// Each commit's changes go out in slices of a few milliseconds, commits in
// order: a commit many connections hear (a whole menu to hundreds of them)
// never holds up the answering of calls for long.
void EventHub::deliver(const Decided& decided)
{
    // The origin is split at its first colon into client and call: "a1:42" gives "a1" and "42".
    // Without a colon the call stays empty, and no message of this commit names one.
    Delivery delivery;
    delivery.decided = decided;
    delivery.originClient = decided.origin.section(QLatin1Char(':'), 0, 0);
    delivery.originCall = decided.origin.section(QLatin1Char(':'), 1).toLatin1();
    m_deliveries.push_back(std::move(delivery));
    if (!m_delivering.isActive())
        m_delivering.start();
}

void EventHub::deliverSome()
{
    // The place reached, as change and socket, is kept in the delivery itself, so a slice that
    // runs out of time goes on exactly there in the next one.
    QElapsedTimer slice;
    slice.start();
    while (!m_deliveries.empty()) {
        Delivery& delivery = m_deliveries.front();
        const Decided& decided = delivery.decided;
        // Done once per commit, before its first change: connections of ended sessions lose their
        // token and so receive none of its changes.
        if (!delivery.started) {
            delivery.started = true;
            for (Connection* connection : std::as_const(m_connections)) {
                if (!connection->token.isEmpty() && decided.endedTokens.contains(connection->token)) {
                    setSession(*connection, {});
                    send(*connection, QByteArrayLiteral("{\"type\":\"sessionEnded\"}"));
                }
            }
            // A fixed list keeps the position valid between slices: connections adopted later are
            // not in it, and those gone meanwhile are looked up as null and skipped.
            delivery.sockets = m_connections.keys();
        }
        // Moving to the next change starts again at the first socket and drops the encoded body,
        // which belongs to the change before.
        for (; delivery.change < decided.changes.size(); ++delivery.change, delivery.socket = 0, delivery.body.clear()) {
            const ChangeEvent& change = decided.changes.at(delivery.change);
            const QSet<QString>& allowed = decided.allowedTokens.at(delivery.change);
            if (allowed.isEmpty())
                continue;
            while (delivery.socket < delivery.sockets.size()) {
                // Checked before the socket index moves on, so the connection whose turn it is
                // comes first in the next slice and is not skipped. Those that overflowed are cut
                // before the pause rather than kept through it.
                if (slice.hasExpired(deliverySliceMs)) {
                    cutOverflowing();
                    m_delivering.start();
                    return;
                }
                // The token is compared as it is now, since the connection may have ended or
                // changed its session after the commit was decided.
                Connection* connection = m_connections.value(delivery.sockets.at(delivery.socket++));
                if (!connection || connection->token.isEmpty() || !allowed.contains(connection->token))
                    continue;
                QByteArray subscriptions;
                for (auto it = connection->subscriptions.begin(); it != connection->subscriptions.end(); ++it) {
                    Subscription& subscription = it.value();
                    // The subscription was made after this commit had its number: one made at
                    // sequence 7 skips commits up to 7, even if they are still waiting here, and
                    // hears from 8 on.
                    if (decided.sequence <= subscription.fromSequence)
                        continue;
                    *subscription.matched = false;
                    // The matcher answers through the flag that its callbacks set, so the flag is
                    // cleared before and read right after. This counts on deliver calling them
                    // before it returns.
                    subscription.matcher->deliver(change);
                    if (!*subscription.matched)
                        continue;
                    if (!subscriptions.isEmpty())
                        subscriptions += ',';
                    subscriptions += QByteArray::number(it.key());
                }
                if (subscriptions.isEmpty())
                    continue;
                // Encoded when the first connection needs it and then reused for the others; the
                // sequence, call and subscription numbers around it differ by connection or
                // commit.
                if (delivery.body.isEmpty())
                    delivery.body = wire::encodeChange(change);
                QByteArray message = "{\"type\":\"change\",\"seq\":" + QByteArray::number(decided.sequence);
                // Just the client that made the change is told which of its calls caused it, as in
                // {"type":"change","seq":12,"call":42,"subs":[1,3],...}.
                if (!delivery.originCall.isEmpty() && connection->clientId == delivery.originClient)
                    message += ",\"call\":" + delivery.originCall;
                message += ",\"subs\":[" + subscriptions + "]," + delivery.body + '}';
                send(*connection, message);
            }
        }
        m_deliveries.pop_front();
    }
    // Reached when all deliveries are done; no connection is being walked any more, so the marked
    // ones can go.
    cutOverflowing();
}

void EventHub::adopt(QWebSocket* socket, QTcpSocket* underlying, const QString& clientId, const QString& token)
{
    // The hub owns the socket from here on, even when it is refused: dismiss works for a socket
    // not in the table, as forget then does nothing.
    socket->setParent(this);
    if (m_connections.size() >= m_maximumConnections) {
        dismiss(socket, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("The server has too many event connections."));
        return;
    }
    // Until a session is known, just a small message is taken; setSession raises both limits.
    socket->setMaxAllowedIncomingMessageSize(maximumMessageBytesWithoutSession);
    socket->setMaxAllowedIncomingFrameSize(maximumMessageBytesWithoutSession);
    auto* connection = new Connection;
    connection->socket = socket;
    connection->underlying = underlying;
    connection->clientId = clientId;
    connection->number = ++m_adopted;
    connection->heard.start();
    connection->moved.start();
    connection->paceRefilled.start();
    // On TLS, what went to the network; bytesWritten only says what was
    // encrypted.
    const auto moved = [this, socket] {
        // The handler holds the socket and looks the connection up, since the record may be gone
        // by the time bytes are written. Bytes leaving are also what can end a hold on reading.
        if (Connection* known = m_connections.value(socket)) {
            known->moved.start();
            resumeIfHeld(*known);
        }
    };
    if (auto* secure = qobject_cast<QSslSocket*>(underlying); secure && secure->isEncrypted())
        connect(secure, &QSslSocket::encryptedBytesWritten, this, moved);
    else if (underlying)
        connect(underlying, &QTcpSocket::bytesWritten, this, moved);
    // This callback keeps the bare Connection pointer, so forget must replace it before the record
    // is deleted.
    if (underlying)
        holdReading(underlying, [this, connection] { return holdsReading(*connection); });
    connection->sessionDeadline = std::make_unique<QTimer>();
    connection->sessionDeadline->setSingleShot(true);
    // Fires once if no session came in time. During a lookup it leaves just a mark, which handle
    // reads when the answer is there; a successful session clears it.
    connect(connection->sessionDeadline.get(), &QTimer::timeout, this, [this, socket] {
        Connection* known = m_connections.value(socket);
        if (!known)
            return;
        // A session being looked up is waited for; it decides.
        if (known->verifying)
            known->overdue = true;
        else
            dismiss(socket, QWebSocketProtocol::CloseCodePolicyViolated, sessionNeeded());
    });
    connection->sessionDeadline->start(m_deadlines.sessionMs);
    m_connections.insert(socket, connection);
    if (!m_pinger.isActive())
        m_pinger.start(m_deadlines.pingIntervalMs);
    // A new client is told of the store just when it is down; later changes reach it through
    // tellStoreState.
    if (m_storeDown)
        socket->sendTextMessage(storeStateMessage(false));
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { receive(socket, Message{text.toUtf8(), true}); });
    // A client that just listens sends nothing but pongs, so these must count as being heard or
    // pingAll would cut it off.
    connect(socket, &QWebSocket::pong, this, [this, socket] {
        if (Connection* known = m_connections.value(socket))
            known->heard.start();
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket] {
        dismiss(socket, QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("Only text messages are understood."));
    });
    // Runs when the client closes by itself. Where the hub ends a connection, forget has already
    // disconnected this handler.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        forget(socket);
        socket->deleteLater();
    });
    // The upgrade request's session is taken as if it came first.
    if (!token.isEmpty())
        receive(socket, Message{wire::toJson(QVariantMap{{QStringLiteral("type"), QStringLiteral("session")},
                                                         {QStringLiteral("token"), token}}),
                                false});
}

void EventHub::receive(QWebSocket* socket, Message message)
{
    Connection* known = m_connections.value(socket);
    if (!known)
        return;
    // The session from the upgrade request is not marked answered: it costs no pace, does not
    // count as heard and gets no ack.
    if (message.answered) {
        known->heard.start();
        known->paceLeft -= 1;
    }
    // Marked on arrival, so that work does not count the same message a second time. When
    // heardWithoutSession refuses, the connection is already deleted and must not be touched.
    if (message.answered && known->token.isEmpty()) {
        message.withoutSession = true;
        if (!heardWithoutSession(*known))
            return;
    }
    known->inboxBytes += message.text.size();
    known->inbox.push_back(std::move(message));
    // If a coroutine is already working through the inbox, it will find this message; a second one
    // would handle messages side by side.
    if (!known->working)
        work(socket);
}

bool EventHub::heardWithoutSession(Connection& connection)
{
    // The first message passes and the second closes the connection; a successful session sets the
    // count back to 0. After false the reference passed in is dead.
    if (++connection.heardWithoutSession <= 1)
        return true;
    dismiss(connection.socket, QWebSocketProtocol::CloseCodePolicyViolated,
            QStringLiteral("Until its session is known a connection may send only that session, once."));
    return false;
}

// Past what may wait to be sent (pongs Qt wrote by itself included) or to be
// handled, the connection is not read; once below, it is read again.
bool EventHub::holdsReading(Connection& connection)
{
    // Time since the last look gives messages back, up to the burst: at 20 a second, 100 ms give
    // back 2. Restarting the clock in the same step counts no time twice.
    connection.paceLeft = std::min<double>(messageBurst, connection.paceLeft
                                                             + double(connection.paceRefilled.restart()) * messagesPerSecond / 1000);
    const bool paced = connection.paceLeft < 1;
    const bool held = paced || (connection.underlying && heldBytes(connection.underlying) > maximumWaitingBytes)
                      || connection.inbox.size() >= size_t(maximumPendingMessages) || connection.inboxBytes >= maximumPendingBytes;
    // Only ever set here; resumeIfHeld clears it. So a hold is remembered until someone has
    // actually tried to read again.
    connection.readingHeld = connection.readingHeld || held;
    // Nothing else tells when the pace allows again.
    if (paced && !m_paced.isActive())
        m_paced.start();
    return held;
}

void EventHub::resumeIfHeld(Connection& connection)
{
    if (!connection.readingHeld || !connection.underlying)
        return;
    // Cleared before asking, because holdsReading sets it again if any of its reasons still holds.
    connection.readingHeld = false;
    if (!holdsReading(connection))
        resumeReading(connection.underlying);
}

void EventHub::forget(QWebSocket* socket)
{
    // Taken out of the table first, so a second call for the same socket finds nothing and
    // returns. The socket itself is left to the caller, to abort or close.
    Connection* connection = m_connections.take(socket);
    if (!connection)
        return;
    // Gives back the token's count while the record still exists; otherwise the store would go on
    // deciding for a session nobody listens as.
    listenAs(*connection, {});
    socket->disconnect(this);
    if (connection->underlying) {
        holdReading(connection->underlying, {});
        connection->underlying->disconnect(this);
    }
    delete connection;
}

// Keeps the tokens the store's thread decides for: those of connections
// that have a session.
void EventHub::listenAs(Connection& connection, const QString& token)
{
    QMutexLocker lock(&m_mutex);
    // Counted because several connections may share a session: the token leaves the table with its
    // last one. Giving back the old and adding the new happen under one lock, so presenting the
    // same token again does not show as a gap.
    if (!connection.token.isEmpty() && --m_listeningTokens[connection.token] <= 0)
        m_listeningTokens.remove(connection.token);
    connection.token = token;
    if (!token.isEmpty())
        ++m_listeningTokens[token];
}

// A live session (or none): without one the connection has its deadline to
// present one; with one it may take the place of the session's oldest
// connections beyond the few each may hold.
void EventHub::setSession(Connection& connection, const QString& token)
{
    const bool had = !connection.token.isEmpty();
    listenAs(connection, token);
    QWebSocket* socket = connection.socket;
    // A connection whose session is known may send messages of any size the
    // bound allows; one without, only the small one that presents it.
    const qint64 largest = token.isEmpty() ? maximumMessageBytesWithoutSession : maximumMessageBytes;
    socket->setMaxAllowedIncomingMessageSize(largest);
    socket->setMaxAllowedIncomingFrameSize(largest);
    if (token.isEmpty()) {
        // A deadline already running is not started anew, so sending empty sessions again and
        // again does not put it off.
        if (!connection.sessionDeadline->isActive())
            connection.sessionDeadline->start(m_deadlines.sessionMs);
        if (had)
            emit signedInChanged(socket, false);
        return;
    }
    connection.sessionDeadline->stop();
    connection.overdue = false;
    connection.heardWithoutSession = 0;
    // Gathered before any is dismissed, since that takes entries out of the table being walked.
    // The connection presenting the session is left out and so stays.
    QList<Connection*> same;
    for (Connection* other : std::as_const(m_connections)) {
        if (other != &connection && other->token == token)
            same << other;
    }
    // Numbers grow in the order of adoption, so the lowest is the oldest.
    std::sort(same.begin(), same.end(), [](const Connection* a, const Connection* b) { return a->number < b->number; });
    // With a limit of 4 and 4 others, 4 + 1 - 4 = 1, so the oldest one goes; zero or less
    // dismisses none.
    const qsizetype beyond = same.size() + 1 - maximumConnectionsPerSession;
    for (qsizetype i = 0; i < beyond; ++i)
        dismiss(same.at(i)->socket, QWebSocketProtocol::CloseCodePolicyViolated,
                QStringLiteral("The session opened a newer event connection."));
    if (!had)
        emit signedInChanged(socket, true);
}

void EventHub::checkBindings(const Connection& connection, qint64 key, const QVariantList& bindings) const
{
    // Changes nothing and throws on the first limit passed, so a refused subscription leaves the
    // one it would have replaced in place.
    const auto refused = [](const QString& message) { return BackendError(message, QString::fromLatin1(errorcode::refused)); };
    if (bindings.size() > maximumBindingsPerSubscription)
        throw refused(QStringLiteral("Too many bindings in one subscription (at most %1).").arg(maximumBindingsPerSubscription));
    for (const QVariant& item : bindings) {
        const QVariantMap binding = item.toMap();
        for (const char* name : {"event", "table", "filterColumn"}) {
            if (binding.value(QLatin1String(name)).toString().size() > maximumBindingNameChars)
                throw malformedMessage(QStringLiteral("a binding's \"%1\" is longer than %2 characters").arg(QLatin1String(name)).arg(maximumBindingNameChars));
        }
        if (binding.value(QStringLiteral("filterValue")).toString().size() > maximumFilterValueChars)
            throw malformedMessage(QStringLiteral("a binding's \"filterValue\" is longer than %1 characters").arg(maximumFilterValueChars));
    }
    // Subscribing again under the same key replaces it, so just the difference counts: from 3
    // bindings to 5 adds 2, and fewer gives a negative number.
    const int replaced = connection.subscriptions.value(key).bindings;
    const int added = int(bindings.size()) - replaced;
    if (connection.bindings + added > maximumBindingsPerConnection)
        throw refused(QStringLiteral("Too many bindings on one connection (at most %1).").arg(maximumBindingsPerConnection));
    int session = 0;
    // This connection is among those counted, as its token equals itself, so the sum already holds
    // the bindings being replaced.
    for (const Connection* other : m_connections) {
        if (other->token == connection.token)
            session += other->bindings;
    }
    if (session + added > maximumBindingsPerSession)
        throw refused(QStringLiteral("Too many bindings for one session (at most %1).").arg(maximumBindingsPerSession));
}

// One message at a time per connection, so a subscription made after a
// session change counts for the new session.
QCoro::Task<> EventHub::work(QWebSocket* socket)
{
    // The hub may be destroyed while a message is being handled, so this guard is asked before any
    // member is used after the wait.
    const QPointer<EventHub> self(this);
    Connection* connection = m_connections.value(socket);
    // Keeps receive from starting a second run; cleared when the inbox is found empty.
    connection->working = true;
    while (true) {
        connection = self ? m_connections.value(socket) : nullptr;
        if (!connection)
            co_return;
        if (connection->inbox.empty()) {
            connection->working = false;
            co_return;
        }
        Message message = std::move(connection->inbox.front());
        connection->inbox.pop_front();
        // Must come before the text is moved into handle, while its size is still the one receive
        // added.
        connection->inboxBytes -= message.text.size();
        // One that came while it had a session, handled once it has none
        // (its session ended meanwhile), counts as heard without one.
        if (message.answered && !message.withoutSession && connection->token.isEmpty() && !heardWithoutSession(*connection))
            co_return;
        // Taking a message out made room in the inbox, which may have been the reason for holding
        // back.
        resumeIfHeld(*connection);
        QCoro::Task<QByteArray> handled = handle(socket, std::move(message.text));
        const QByteArray answer = co_await std::move(handled);
        Connection* known = self ? m_connections.value(socket) : nullptr;
        if (!known)
            co_return;
        if (!answer.isEmpty() && message.answered) {
            // No table is being walked here, so an overflowing connection is cut at once; the next
            // turn of the loop then finds it gone and ends.
            send(*known, answer);
            if (known->overflowing)
                cut(socket);
        }
    }
}

QCoro::Task<QByteArray> EventHub::handle(QWebSocket* socket, QByteArray message)
{
    const QPointer<EventHub> self(this);
    // Declared outside the try so that an error's ack can carry it; it stays null if the message
    // could not be read.
    QVariant id;
    try {
        // Read no further than the largest message of the program needs.
        const QVariantMap body = wire::objectFromJson(message, maximumMessageValues);
        id = body.value(QStringLiteral("id"));
        const QString type = body.value(QStringLiteral("type")).toString();
        Connection* connection = m_connections.value(socket);
        if (!connection)
            co_return QByteArray();
        if (type == QLatin1String("session")) {
            const QString token = body.value(QStringLiteral("token")).toString();
            // An empty token gives up the session but keeps the connection, which then has its
            // deadline to present another.
            if (token.isEmpty()) {
                setSession(*connection, {});
                co_return ack(id);
            }
            // Tells the deadline timer to leave the decision to this lookup.
            connection->verifying = true;
            std::optional<QVariant> user;
            std::optional<BackendError> failure;
            try {
                QCoro::Task<QVariant> lookup = m_store.runAsStore(authjobs::sessionUser, {{QStringLiteral("token"), token}});
                user = co_await std::move(lookup);
            } catch (const BackendError& error) {
                // Kept rather than thrown on, because the verifying mark has to be cleared first.
                failure = error;
            }
            if (!self)
                co_return QByteArray();
            // The connection may have been dropped during the lookup, so the pointer from before
            // it must not be used.
            connection = m_connections.value(socket);
            if (!connection)
                co_return QByteArray();
            connection->verifying = false;
            // A lookup that failed says nothing about the session and leaves the present one
            // alone; just the answer that no user has this token ends it.
            if (!failure && user->isNull()) {
                // A dead session presented ends the connection's listening.
                setSession(*connection, {});
                failure = accounts::sessionEndedError();
            }
            if (!failure) {
                setSession(*connection, token);
                co_return ack(id);
            }
            // The deadline passed during the lookup and it brought no session, so the connection
            // is closed now in place of the timer.
            if (connection->token.isEmpty() && connection->overdue) {
                dismiss(socket, QWebSocketProtocol::CloseCodePolicyViolated, sessionNeeded());
                co_return QByteArray();
            }
            throw *failure;
        }
        // Nothing but a session is heard from a connection without one.
        if (connection->token.isEmpty())
            throw BackendError(QStringLiteral("Not signed in."), QString::fromLatin1(errorcode::notAllowed));
        if (type == QLatin1String("ping"))
            co_return ack(id);
        const QVariant subscription = body.value(QStringLiteral("sub"));
        // The wire format reads integers as qint64 and reals as double, so 3 is taken, while 3.0,
        // "3" or a missing member is refused.
        if (subscription.typeId() != QMetaType::LongLong)
            throw malformedMessage(QStringLiteral("\"sub\" must be a whole number"));
        const qint64 key = subscription.toLongLong();
        // A key that is not subscribed is acknowledged as well.
        if (type == QLatin1String("unsubscribe")) {
            connection->bindings -= connection->subscriptions.take(key).bindings;
            co_return ack(id);
        }
        if (type != QLatin1String("subscribe"))
            throw malformedMessage(QStringLiteral("unknown type \"%1\"").arg(type));
        // A key already in use may be replaced even at the limit, as the number of subscriptions
        // stays the same.
        if (!connection->subscriptions.contains(key) && connection->subscriptions.size() >= maximumSubscriptions)
            throw BackendError(QStringLiteral("Too many subscriptions on one connection (at most %1).").arg(maximumSubscriptions),
                               QString::fromLatin1(errorcode::refused));
        const QVariantList bindings = body.value(QStringLiteral("bindings")).toList();
        checkBindings(*connection, key, bindings);
        Subscription added;
        added.bindings = int(bindings.size());
        added.matcher = std::make_shared<RealtimeChannel>(QString::number(key));
        added.matched = std::make_shared<bool>(false);
        // The callbacks share just the flag, not the Subscription, which is moved into the table
        // below, nor the matcher, which would then keep itself alive.
        const std::shared_ptr<bool> matched = added.matched;
        for (const QVariant& item : bindings) {
            const QVariantMap binding = item.toMap();
            QString filter;
            const QString column = binding.value(QStringLiteral("filterColumn")).toString();
            // Column "status" and value "open" give "status=eq.open"; without a column the filter
            // stays empty and the value is not used.
            if (!column.isEmpty())
                filter = column + QStringLiteral("=eq.") + binding.value(QStringLiteral("filterValue")).toString();
            added.matcher->onChange(binding.value(QStringLiteral("event")).toString(),
                                    binding.value(QStringLiteral("table")).toString(), filter,
                                    [matched](const ChangeEvent&) { *matched = true; });
        }
        added.matcher->subscribe();
        // Commits numbered so far are left out, including those decided but not yet sent.
        added.fromSequence = m_sequence.load();
        // Worked out before the insert, which overwrites the old subscription and its count.
        connection->bindings += added.bindings - connection->subscriptions.value(key).bindings;
        connection->subscriptions.insert(key, std::move(added));
        co_return ack(id);
    } catch (const BackendError& error) {
        // Refusals from anywhere above, nested calls included, become an ack with ok false, and
        // the connection stays open for the next message.
        co_return ack(id, error);
    }
}

} // namespace kobu
