/*
 * Carries calls to the server over HTTP and hears of row changes on a separate event stream,
 * turning both into the results, errors and signals of Backend. Calls, probes, subscriptions and
 * session announcements take turns through m_turns, so one finishes before the next begins. Signed
 * in, the event stream shows whether the server is in reach; signed out, a timed probe does.
 * goOffline() starts an outage, and resync() or probe() ends it. Channels that may have missed
 * changes meanwhile gather in m_missed and are told of a gap afterwards.
 */
#include "backend/remote/remote_backend.h"

#include "backend/embedded/next_turn.h"
#include "backend/remote/http_client.h"
#include "backend/remote/remote_auth.h"
#include "backend/remote/remote_storage.h"
#include "backend/remote/wire_format.h"
#include "platform/preferences.h"

#include <QSslCertificate>
#include <QUuid>

namespace kobu {

namespace {

const char* const serverVariable = "KOBU_SERVER_URL";
const char* const serverPreference = "kobu_server_url";
const char* const certificateVariable = "KOBU_SERVER_CERTIFICATE";
const char* const certificatePreference = "kobu_server_certificate";

// The environment wins over the stored preference. A variable that is unset or holds only blanks
// counts as absent.
QString setting(const char* variable, const char* preference)
{
    const QString fromEnvironment = qEnvironmentVariable(variable).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return preferences().value(QLatin1String(preference)).toString().trimmed();
}

QString withoutTrailingSlash(QString text)
{
    // Paths such as "/v1/events" are appended later, so a slash left here would be doubled.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

std::optional<QSslConfiguration> tlsFor(const QUrl& base, const RemoteOptions& options)
{
    if (base.scheme() != QLatin1String("https"))
        return std::nullopt;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!options.certificateFile.isEmpty()) {
        const QList<QSslCertificate> trusted = QSslCertificate::fromPath(options.certificateFile, QSsl::Pem);
        if (trusted.isEmpty())
            qWarning("No certificate could be read from %s.", qPrintable(options.certificateFile));
        // Added to the default authorities, not put in their place. If the file could not be read
        // the list is empty, and after the warning the defaults alone decide.
        configuration.addCaCertificates(trusted);
    }
    return configuration;
}

// Procedures that save nothing, so a failure never says "not saved".
RemoteBackend::CallEffect procedureEffect(const QString& name)
{
    static const QSet<QString> loading{QStringLiteral("get_menu_items_safe"), QStringLiteral("kobu_waiting_invitations")};
    static const QSet<QString> asking{QStringLiteral("verify_branding_admin_passcode"),
                                      QStringLiteral("verify_restaurant_admin_passcode")};
    if (loading.contains(name))
        return RemoteBackend::CallEffect::Loads;
    if (asking.contains(name))
        return RemoteBackend::CallEffect::Asks;
    // A procedure not listed counts as saving, the careful choice: if its answer is lost, the user
    // is told to check before doing it again.
    return RemoteBackend::CallEffect::Saves;
}

// The database's own words as the server passes them on, without the lead
// every such message has.
QString databaseReason(const QString& message)
{
    static const QString lead = QStringLiteral("The database server cannot be reached: ");
    // The reason ends up in brackets within a sentence, so line breaks, doubled blanks and final
    // dots go: "The database server cannot be reached: connection  refused." becomes "connection
    // refused".
    QString reason = (message.startsWith(lead) ? message.mid(lead.size()) : message).simplified();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

QList<qint64> wholeNumbers(const QVariant& value)
{
    QList<qint64> numbers;
    for (const QVariant& item : value.toList())
        numbers.append(item.toLongLong());
    return numbers;
}

} // namespace

RemoteBackend::RemoteBackend(const QString& serverUrl, RemoteOptions options, QObject* parent)
    : Backend(parent)
    , m_options(std::move(options))
    , m_clientId(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_turns(this)
{
    QString given = withoutTrailingSlash(serverUrl.trimmed());
    if (!given.contains(QStringLiteral("://")))
        given = QStringLiteral("http://") + given;
    m_address = given;
    m_base = QUrl(given);
    m_tls = tlsFor(m_base, m_options);
    m_http = new HttpClient(m_base, m_tls, this);
    QUrl events = m_base;
    events.setScheme(m_base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    events.setPath(m_base.path() + QStringLiteral("/v1/events"));
    events.setQuery(QStringLiteral("client=") + m_clientId);
    m_stream = new EventStream(events, m_options, m_tls, this);
    m_probeDelayMs = m_options.reconnectFirstMs;
    m_probeTimer.setSingleShot(true);
    connect(&m_probeTimer, &QTimer::timeout, this, [this] { probe(); });
    m_auth = new RemoteAuth(*this, m_options.persistSession);
    m_storage = new RemoteStorage(*this);
    connect(m_stream, &EventStream::opened, this, [this] { resync(); });
    connect(m_stream, &EventStream::lost, this, &RemoteBackend::goOffline);
    connect(m_stream, &EventStream::received, this, &RemoteBackend::onStreamMessage);
    // Comes after the stream, the timer and m_auth are set: restoring a session sends a confirming
    // call at once, which reads the token through m_auth and, on failure, uses the stream.
    m_auth->restorePersistedSession();
    if (signedIn()) {
        m_stream->setToken(m_auth->currentSession()->accessToken);
        m_stream->start();
    } else {
        // A zero timeout leaves the first probe to the event loop, so the constructor has returned
        // and its creator can connect to the signals before any is emitted.
        m_probeTimer.start(0);
    }
}

RemoteBackend::~RemoteBackend() = default;

QString RemoteBackend::configuredServerUrl() { return setting(serverVariable, serverPreference); }

RemoteOptions RemoteBackend::configuredOptions()
{
    RemoteOptions options;
    options.certificateFile = setting(certificateVariable, certificatePreference);
    return options;
}

Auth& RemoteBackend::auth() { return *m_auth; }

Storage& RemoteBackend::storage() { return *m_storage; }

QString RemoteBackend::unreachableNotice() const
{
    return QStringLiteral("Cannot reach the Kobu server at %1. Retrying...").arg(m_address);
}

QString RemoteBackend::outageMessage(CallEffect effect, bool requestSent) const
{
    return failureText(effect, requestSent ? Outage::NoAnswer : Outage::NotSent);
}

// Every call's failure for want of a server or its database is worded here
// alone, so each action says the same of it: nothing was saved (do it
// again), nothing could be loaded, or whether it was saved is not known.
QString RemoteBackend::failureText(CallEffect effect, Outage outage, const QString& reason) const
{
    const QString server = QStringLiteral("the Kobu server at ") + m_address;
    const QString unknown = QStringLiteral(", so whether it was saved is not known. Check before doing it again.");
    // Only a save can be left in doubt. A load or a question whose answer was lost can simply be
    // repeated, so those go on to the plain wording below.
    if (effect == CallEffect::Saves && outage == Outage::NoAnswer)
        return server + QStringLiteral(" stopped answering") + unknown;
    if (effect == CallEffect::Saves && outage == Outage::DatabaseUnsure)
        return server + QStringLiteral(" lost its database before the change was confirmed") + unknown;
    const bool database = outage == Outage::Database || outage == Outage::DatabaseUnsure;
    const QString cause = database ? server + QStringLiteral(" cannot reach its database")
                                         + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')'))
                                   : server + QStringLiteral(" cannot be reached");
    const QString whenBack = database ? QStringLiteral(" once the database is back.") : QStringLiteral(" once the server is back.");
    switch (effect) {
    case CallEffect::Loads:
        return cause + QStringLiteral(", so nothing could be loaded. Try again") + whenBack;
    case CallEffect::Asks:
        return cause + QStringLiteral(". Try again") + whenBack;
    case CallEffect::Saves:
        break;
    }
    return cause + QStringLiteral(". Nothing was saved; do it again") + whenBack;
}

bool RemoteBackend::signedIn() const
{
    const std::optional<Session> session = m_auth->currentSession();
    return session && !session->accessToken.isEmpty();
}

// Failed calls, failed probes and the loss of the event stream all lead here, so it can run
// several times in one outage. The flags are cleared each time; the signal and the collecting of
// channels happen once.
void RemoteBackend::goOffline()
{
    m_synced = false;
    // A server reached again says anew whether it reaches its database.
    m_storeDown = false;
    // Signed in, the event stream brings the terminal back, so no probe is needed. A probe under
    // way sets the timer itself when it ends, and in an outage already known the timer has been
    // set before.
    if (!signedIn() && !m_probing && !m_offline) {
        m_probeDelayMs = m_options.reconnectFirstMs;
        m_probeTimer.start(m_probeDelayMs);
    }
    if (m_offline)
        return;
    m_offline = true;
    // Whatever the channels would have heard meanwhile is lost: each
    // reports a gap once the connection is back.
    for (RealtimeChannel* channel : liveChannels()) {
        if (channel->isSubscribed())
            m_missed.insert(channel);
    }
    emit unreachable(unreachableNotice());
}

// While the server cannot reach its database its calls fail and the other
// servers' changes go unheard: the terminal says so, and its channels report
// a gap once the database is back.
void RemoteBackend::storeStateChanged(bool storeReached)
{
    // The two flags have opposite senses. A repeated report, such as reachable while m_storeDown
    // is false, changes nothing and emits nothing.
    if (m_storeDown == !storeReached)
        return;
    m_storeDown = !storeReached;
    if (!storeReached) {
        for (RealtimeChannel* channel : liveChannels()) {
            if (channel->isSubscribed())
                m_missed.insert(channel);
        }
        emit unreachable(QStringLiteral("The Kobu server at %1 cannot reach its database. Retrying...").arg(m_address));
        return;
    }
    // Offline meanwhile: the resync on reconnecting reports the gaps.
    if (m_offline || !m_synced)
        return;
    // Taken before the signal, so that a listener that subscribes a new channel in answer to
    // reachable() does not disturb the list.
    const QList<QPointer<RealtimeChannel>> gaps = takeMissed();
    emit reachable();
    reportGaps(gaps);
}

// Empties m_missed and returns those of its channels that are still live. The result holds
// QPointers because one channel's gap report may run code that deletes another, which reportGaps()
// then skips.
QList<QPointer<RealtimeChannel>> RemoteBackend::takeMissed()
{
    QList<QPointer<RealtimeChannel>> gaps;
    for (RealtimeChannel* channel : liveChannels()) {
        if (m_missed.contains(channel))
            gaps.append(channel);
    }
    m_missed.clear();
    return gaps;
}

void RemoteBackend::reportGaps(const QList<QPointer<RealtimeChannel>>& gaps)
{
    for (const QPointer<RealtimeChannel>& channel : gaps) {
        if (channel && isLiveChannel(channel))
            channel->reportGap();
    }
}

QCoro::Task<QVariantMap> RemoteBackend::send(Call call)
{
    // Signed out and out of reach: at once, not after a probe under way.
    if (m_offline && !signedIn()) {
        co_await nextTurn();
        throw BackendError(outageMessage(call.effect), QString::fromLatin1(errorcode::unreachable));
    }
    // The turn is held until the answer is in, which gives HttpClient its one request at a time
    // and keeps writes and subscriptions in order.
    QCoro::Task<TurnQueue::Turn> waiting = m_turns.acquire();
    TurnQueue::Turn turn = co_await std::move(waiting);
    QCoro::Task<QVariantMap> sent = sendInTurn(std::move(call));
    QVariantMap answer = co_await std::move(sent);
    co_return answer;
}

QCoro::Task<QVariantMap> RemoteBackend::sendInTurn(Call call)
{
    const Call request = std::move(call);
    // Checked again after the wait for the turn, during which an earlier call may have found the
    // server gone. Signed-in calls, which send() lets through while offline, fail here too.
    if (m_offline) {
        co_await nextTurn();
        throw BackendError(outageMessage(request.effect), QString::fromLatin1(errorcode::unreachable));
    }
    if (request.body.size() > request.maximumBody) {
        co_await nextTurn();
        throw BackendError(QStringLiteral("The request body is larger than %1 MB.").arg(request.maximumBody / (1024 * 1024)),
                           QString::fromLatin1(errorcode::badRequest));
    }
    QUrl url;
    url.setPath(m_base.path() + QStringLiteral("/v1/") + request.path);
    if (!request.query.isEmpty())
        url.setQuery(request.query);
    QByteArray headers = "Content-Type: " + request.contentType + "\r\n";
    const std::optional<Session> session = m_auth->currentSession();
    if (request.withSession && session && !session->accessToken.isEmpty())
        headers += "Authorization: Bearer " + session->accessToken.toLatin1() + "\r\n";
    // The number goes out with the call and is compared with the "call" field of change events. It
    // is noted as in flight before sending, because a change can arrive on the event stream ahead
    // of the HTTP answer.
    const quint64 number = ++m_callNumber;
    headers += "Kobu-Client: " + m_clientId.toLatin1() + "\r\nKobu-Call: " + QByteArray::number(number) + "\r\n";
    m_callInFlight = number;
    const QPointer<RemoteBackend> self(this);
    QCoro::Task<HttpClient::Answer> exchange = m_http->send(request.method, url.toEncoded(), headers, request.body,
                                                            m_options.requestTimeoutMs);
    const HttpClient::Answer reply = co_await std::move(exchange);
    if (!self)
        throw BackendError(QStringLiteral("The backend was closed."));
    // This call's own change events wait until the caller has its answer.
    m_callInFlight = 0;
    // Queued before the checks that can throw, so changes held for a failed call are released as
    // well.
    QMetaObject::invokeMethod(this, &RemoteBackend::releaseHeld, Qt::QueuedConnection);
    // An oversized answer still shows that the server is there, so it fails this call alone and
    // does not start an outage.
    if (reply.tooLarge)
        throw BackendError(QStringLiteral("The Kobu server at %1 gave an answer larger than %2 MB.")
                               .arg(m_address)
                               .arg(HttpClient::maximumAnswerBytes / (1024 * 1024)));
    if (!reply.reached) {
        // A refused connection is the ordinary sign of a server that is not running, so the log is
        // spared the repetition.
        if (!reply.refused)
            qWarning("Kobu server call %s failed: %s", qPrintable(request.path), qPrintable(reply.error));
        goOffline();
        // Signed in, m_offline is cleared by resync(), which runs when the stream opens. A stream
        // that still looked open would not open again, so it has to go too.
        m_stream->drop();
        // If the request had gone out, a save is reported as not known; if no connection was made,
        // as not saved.
        throw BackendError(outageMessage(request.effect, reply.sent), QString::fromLatin1(errorcode::unreachable));
    }
    const int code = reply.status;
    QVariantMap answer;
    const bool ok = code >= 200 && code <= 299;
    try {
        const QByteArray& body = reply.body;
        // The row decoders are used for status 200 to 299 only. An error answer is an object even
        // when rows were asked for, and its code is read below.
        if (ok && request.rowsInto)
            *request.rowsInto = wire::rowTableOf(body);
        else if (ok && request.rowListInto)
            *request.rowListInto = wire::rowsOfAnswer(body);
        else
            answer = wire::objectFromJson(body);
    } catch (const BackendError&) {
        throw BackendError(QStringLiteral("The Kobu server at %1 gave an answer that could not be read (status %2).")
                               .arg(m_address)
                               .arg(code));
    }
    if (ok)
        co_return answer;
    // On an ended session the terminal signs out before the error is thrown, so whoever catches it
    // already finds no session.
    const QString errorCode = answer.value(QStringLiteral("code")).toString();
    if (errorCode == QLatin1String(errorcode::sessionEnded))
        m_auth->endSession();
    // The server did not make the call (it is closing), or its database
    // went away: worded as any outage, with the database's reason.
    if (errorCode == QLatin1String(errorcode::unreachable) || errorCode == QLatin1String(errorcode::outcomeUnknown)) {
        const QString message = answer.value(QStringLiteral("message")).toString();
        // Three cases share the outage wording. An unknown outcome is DatabaseUnsure; a message
        // beginning with "The database server" is Database and keeps its reason; any other
        // unreachable answer means the server did not make the call, hence NotSent.
        const Outage outage = errorCode == QLatin1String(errorcode::outcomeUnknown) ? Outage::DatabaseUnsure
                              : message.startsWith(QLatin1String("The database server")) ? Outage::Database
                                                                                          : Outage::NotSent;
        throw BackendError(failureText(request.effect, outage, outage == Outage::Database ? databaseReason(message) : QString()),
                           errorCode);
    }
    wire::throwDecodedError(answer, QStringLiteral("The Kobu server refused the call (status %1).").arg(code));
}

QCoro::Task<Rows> RemoteBackend::runQuery(QueryRequest request)
{
    Rows rows;
    Call call;
    call.path = QStringLiteral("query");
    call.body = wire::encodeQuery(request);
    call.effect = request.kind == QueryRequest::Kind::Select ? CallEffect::Loads : CallEffect::Saves;
    // sendInTurn() fills rows through this pointer. It stays valid because rows lives in this
    // coroutine's frame, which waits for the call to end; when the call throws, the rows are given
    // up with the frame.
    call.rowListInto = &rows;
    QCoro::Task<QVariantMap> sent = send(std::move(call));
    co_await std::move(sent);
    co_return rows;
}

QCoro::Task<RowTable> RemoteBackend::runTableQuery(QueryRequest request)
{
    // Works as runQuery() does, with the answer decoded into one table instead of a list of rows.
    RowTable table;
    Call call;
    call.path = QStringLiteral("query");
    call.body = wire::encodeQuery(request);
    call.effect = request.kind == QueryRequest::Kind::Select ? CallEffect::Loads : CallEffect::Saves;
    call.rowsInto = &table;
    QCoro::Task<QVariantMap> sent = send(std::move(call));
    co_await std::move(sent);
    co_return table;
}

QCoro::Task<QVariant> RemoteBackend::rpc(const QString& name, const QVariantMap& params)
{
    // name and params belong to the caller and may be gone after a suspension, so both are read
    // before the first co_await.
    Call call;
    call.path = QStringLiteral("rpc/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    call.body = wire::toJson(params);
    call.effect = procedureEffect(name);
    if (name == QLatin1String(wire::menuImportProcedure))
        call.maximumBody = wire::maximumMenuImportBytes;
    QCoro::Task<QVariantMap> sent = send(std::move(call));
    const QVariantMap answer = co_await std::move(sent);
    co_return answer.value(QStringLiteral("result"));
}

QCoro::Task<FunctionResponse> RemoteBackend::functions(const QString& name, const QVariantMap& body)
{
    Call call;
    call.path = QStringLiteral("functions/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    call.body = wire::toJson(body);
    QCoro::Task<QVariantMap> sent = send(std::move(call));
    const QVariantMap answer = co_await std::move(sent);
    FunctionResponse response;
    // This status comes from inside the answer, not from HTTP: send() has already thrown for
    // anything outside 200 to 299. A function's own error status therefore comes back as a value,
    // not as an exception.
    response.status = int(answer.value(QStringLiteral("status")).toLongLong());
    response.body = answer.value(QStringLiteral("body"));
    co_return response;
}

QCoro::Task<> RemoteBackend::probe()
{
    // One probe at a time, and none while signed in. Returning here leaves the timer alone, since
    // the probe under way or the event stream takes over.
    if (m_probing || signedIn())
        co_return;
    const QPointer<RemoteBackend> self(this);
    m_probing = true;
    QCoro::Task<TurnQueue::Turn> inTurn = m_turns.acquire();
    TurnQueue::Turn turn = co_await std::move(inTurn);
    // Used as it stands when a sign-in finished while this probe waited for its turn: nothing is
    // sent, and waiters get the state already known.
    bool reached = !m_offline;
    if (!signedIn()) {
        // Any answer shows that the server takes this terminal's
        // connections; the one it came on is kept for the next call, the
        // sign-in, which then needs no new place at a crowded server.
        QUrl url;
        url.setPath(m_base.path() + QStringLiteral("/v1/auth/user"));
        QCoro::Task<HttpClient::Answer> asking = m_http->send("GET", url.toEncoded(), {}, {}, m_options.requestTimeoutMs);
        reached = (co_await std::move(asking)).reached;
    }
    if (!self)
        co_return;
    // Let go before waiters resume and signals are emitted, because both can lead to calls that
    // need a turn; settle(), for one, takes a turn right after its probe.
    turn.release();
    m_probing = false;
    // The list is emptied first, so a waiter that asks again while being resumed joins a new list
    // and not the one being walked.
    const QList<Pending<bool>> waiting = std::exchange(m_probeWaiters, {});
    for (Pending<bool> pending : waiting)
        pending.settle(reached);
    // Signed in meanwhile: the event connection tells from now on.
    if (signedIn())
        co_return;
    // An answer with any status counts as reached. The next probe then comes at the slower ping
    // interval, and reachable() is emitted only if there was an outage.
    if (reached) {
        m_probeDelayMs = m_options.reconnectFirstMs;
        m_probeTimer.start(m_options.pingIntervalMs);
        if (std::exchange(m_offline, false))
            emit reachable();
        co_return;
    }
    goOffline();
    // Replaces the timer goOffline() may just have set. The delay doubles up to a limit: with a
    // first delay of 500 ms and a most of 4000, the waits are 500, 1000, 2000, 4000 and 4000
    // again.
    m_probeTimer.start(m_probeDelayMs);
    m_probeDelayMs = std::min(m_probeDelayMs * 2, m_options.reconnectMostMs);
}

QCoro::Task<> RemoteBackend::probeNow()
{
    // A second probe() would return at once without an answer, so a caller arriving during one
    // waits for its result. Otherwise the timer is stopped, as the probe sets it anew when it
    // ends.
    if (!m_probing) {
        m_probeTimer.stop();
        QCoro::Task<> probing = probe();
        co_await std::move(probing);
        co_return;
    }
    Pending<bool> pending(this);
    m_probeWaiters.append(pending);
    co_await pending;
}

// Waits until the connection has come to rest: reach known, stream opened or given up, resync done
// and the changes already sent received.
QCoro::Task<> RemoteBackend::settle()
{
    // Signed out, whether the server can be reached is found first.
    if (!signedIn()) {
        QCoro::Task<> probing = probeNow();
        co_await std::move(probing);
    }
    // A connection under way is waited for, and then its resync.
    QCoro::Task<bool> opening = m_stream->settled();
    co_await std::move(opening);
    QCoro::Task<TurnQueue::Turn> waiting = m_turns.acquire();
    TurnQueue::Turn turn = co_await std::move(waiting);
    if (m_synced) {
        // Messages on the stream keep their order, so once the ping is answered, whatever the
        // server put on the stream before that answer has arrived.
        const QVariantMap message{{QStringLiteral("type"), QStringLiteral("ping")}};
        QCoro::Task<std::optional<QVariantMap>> ping = m_stream->request(message);
        co_await std::move(ping);
    }
}

// ------------------------------------------------------------------ channels

QCoro::Task<std::optional<QVariantMap>> RemoteBackend::subscribeMessage(RealtimeChannel* channel)
{
    // Each registration gets a new key, also when the same channel is registered again after a
    // reconnect. It is entered before the request goes out, so a change that follows at once finds
    // its channel.
    const qint64 key = ++m_nextSubscription;
    m_subscriptions.insert(key, channel);
    QVariantList bindings;
    for (const ChangeBinding& binding : channel->bindings()) {
        bindings.append(QVariantMap{{QStringLiteral("event"), binding.event},
                                    {QStringLiteral("table"), binding.table},
                                    {QStringLiteral("filterColumn"), binding.filterColumn},
                                    {QStringLiteral("filterValue"), binding.filterValue}});
    }
    const QVariantMap message{{QStringLiteral("type"), QStringLiteral("subscribe")},
                              {QStringLiteral("sub"), key},
                              {QStringLiteral("bindings"), bindings}};
    return m_stream->request(message);
}

void RemoteBackend::channelSubscribed(RealtimeChannel* channel)
{
    // The task runs on without being awaited; the QPointer lets it notice that the channel was
    // deleted in the meantime.
    const QPointer<RealtimeChannel> target(channel);
    subscribeRemotely(target);
}

// In turn with the calls, so a write made after subscribe() is heard.
QCoro::Task<> RemoteBackend::subscribeRemotely(QPointer<RealtimeChannel> channel)
{
    QCoro::Task<TurnQueue::Turn> waiting = m_turns.acquire();
    TurnQueue::Turn turn = co_await std::move(waiting);
    QCoro::Task<bool> opening = m_stream->settled();
    co_await std::move(opening);
    // The channel may have been removed during the two waits. Registering it now would leave a
    // subscription behind, since channelRemoved() has already gone through the map.
    if (!channel || !isLiveChannel(channel))
        co_return;
    if (!m_synced) {
        // The next connection registers it before any later call; after a
        // loss it reports a gap then.
        if (m_offline)
            m_missed.insert(channel);
        co_return;
    }
    QCoro::Task<std::optional<QVariantMap>> subscribing = subscribeMessage(channel);
    const std::optional<QVariantMap> ack = co_await std::move(subscribing);
    // Without an acknowledgement it is not known whether the server registered the channel, so it
    // is to hear of a gap once the connection is back.
    if (!ack && channel)
        m_missed.insert(channel);
}

void RemoteBackend::channelRemoved(RealtimeChannel* channel)
{
    m_missed.remove(channel);
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        // Entries whose channel no longer exists are cleared out on the same pass.
        if (it.value() == channel || !it.value()) {
            unsubscribeRemotely(it.key());
            it = m_subscriptions.erase(it);
        } else {
            ++it;
        }
    }
}

QCoro::Task<> RemoteBackend::unsubscribeRemotely(qint64 subscription)
{
    QCoro::Task<TurnQueue::Turn> waiting = m_turns.acquire();
    TurnQueue::Turn turn = co_await std::move(waiting);
    // Nothing is left to withdraw without a synced connection: the next resync() registers live
    // channels only.
    if (!m_synced)
        co_return;
    const QVariantMap message{{QStringLiteral("type"), QStringLiteral("unsubscribe")}, {QStringLiteral("sub"), subscription}};
    QCoro::Task<std::optional<QVariantMap>> request = m_stream->request(message);
    co_await std::move(request);
}

// A new connection learns the session and every live channel before any
// other call goes out; channels that may have missed events then hear of
// the gap, once.
QCoro::Task<> RemoteBackend::resync()
{
    QCoro::Task<TurnQueue::Turn> waiting = m_turns.acquire(true);
    TurnQueue::Turn turn = co_await std::move(waiting);
    // The connection may have closed again while this waited for its turn; the next one to open
    // starts its own resync().
    if (m_stream->state() != EventStream::State::Open)
        co_return;
    // Noted before the wait. If generation 3 is being announced and a sign-in makes it 4,
    // m_announcedGeneration becomes 3, and onStreamMessage() keeps dropping changes until the new
    // session has been announced.
    const quint64 generation = m_sessionGeneration;
    const QVariantMap message = sessionMessage();
    QCoro::Task<std::optional<QVariantMap>> announcing = m_stream->request(message);
    const std::optional<QVariantMap> announced = co_await std::move(announcing);
    if (!announced)
        co_return;
    if (!announced->value(QStringLiteral("ok")).toBool()
        && announced->value(QStringLiteral("code")).toString() == QLatin1String(errorcode::sessionEnded))
        m_auth->endSession();
    m_announcedGeneration = generation;
    // Keys from the connection before mean nothing to this one, so the map is built afresh from
    // the channels still subscribed.
    m_subscriptions.clear();
    for (RealtimeChannel* channel : liveChannels()) {
        if (!channel->isSubscribed())
            continue;
        QCoro::Task<std::optional<QVariantMap>> subscribing = subscribeMessage(channel);
        const std::optional<QVariantMap> ack = co_await std::move(subscribing);
        // The resync stops half-way with m_synced not yet set, so the terminal does not count as
        // connected on the strength of part of its channels.
        if (!ack)
            co_return;
    }
    m_synced = true;
    // Cleared before the turn is released, or the next waiting call would fail in sendInTurn() as
    // unreachable although the server is back.
    const bool wasOffline = std::exchange(m_offline, false);
    const QList<QPointer<RealtimeChannel>> gaps = takeMissed();
    turn.release();
    if (wasOffline)
        emit reachable();
    reportGaps(gaps);
}

QVariantMap RemoteBackend::sessionMessage() const
{
    const std::optional<Session> session = m_auth->currentSession();
    return {{QStringLiteral("type"), QStringLiteral("session")},
            {QStringLiteral("token"), session ? session->accessToken : QString()}};
}

// The event connection is held only while signed in, and presents the
// session in its upgrade request; signed out, probes take its place.
void RemoteBackend::sessionChanged()
{
    // Numbers the sessions, signed out included, so that work begun for one can tell that another
    // has taken its place.
    ++m_sessionGeneration;
    // What was heard for the session before is not this one's to hear.
    m_held.clear();
    if (!signedIn()) {
        m_stream->setToken({});
        m_stream->stop();
        m_synced = false;
        m_probeDelayMs = m_options.reconnectFirstMs;
        // A probe under way sets its own next time. Otherwise the first one comes soon in an
        // outage and after a full ping interval when the server was in reach.
        if (!m_probing)
            m_probeTimer.start(m_offline ? m_probeDelayMs : m_options.pingIntervalMs);
        return;
    }
    m_probeTimer.stop();
    m_stream->setToken(m_auth->currentSession()->accessToken);
    m_stream->start();
    announceSession(m_sessionGeneration);
}

QCoro::Task<> RemoteBackend::announceSession(quint64 generation)
{
    QCoro::Task<TurnQueue::Turn> waiting = m_turns.acquire();
    TurnQueue::Turn turn = co_await std::move(waiting);
    // Of several changes in a row only the last is announced: with 4 and 5 both queued, the
    // announcement for 4 ends here.
    if (generation != m_sessionGeneration)
        co_return;
    // A connection opening now announces the session in its resync, which
    // goes before any later call: the turn is held until then.
    if (m_stream->state() == EventStream::State::Connecting) {
        QCoro::Task<bool> opening = m_stream->settled();
        co_await std::move(opening);
        co_return;
    }
    // Not connected: the resync of the next connection announces whatever session is current then.
    if (!m_synced)
        co_return;
    const QVariantMap message = sessionMessage();
    QCoro::Task<std::optional<QVariantMap>> announcing = m_stream->request(message);
    const std::optional<QVariantMap> announced = co_await std::move(announcing);
    // Without an answer the two generations stay apart, and changes are dropped until a later
    // announcement succeeds.
    if (announced)
        m_announcedGeneration = generation;
}

// ------------------------------------------------------------------ events

void RemoteBackend::onStreamMessage(const QVariantMap& message)
{
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("sessionEnded")) {
        m_auth->endSession();
        return;
    }
    if (type == QLatin1String("store")) {
        storeStateChanged(message.value(QStringLiteral("reachable")).toBool());
        return;
    }
    // Changes pass only once the server has answered the announcement of the current session, so
    // none heard for an earlier one reaches the channels.
    if (type != QLatin1String("change") || m_announcedGeneration != m_sessionGeneration)
        return;
    Incoming incoming;
    incoming.change = wire::changeFromMap(message);
    incoming.serverSequence = quint64(message.value(QStringLiteral("seq")).toLongLong());
    incoming.call = quint64(message.value(QStringLiteral("call")).toLongLong());
    incoming.subscriptions = wholeNumbers(message.value(QStringLiteral("subs")));
    // Once one change is held, those after it are held too, whoever caused them. If a change of
    // call 7 waits for its answer, another terminal's later change queues behind it and the order
    // stays as the server sent it.
    if (m_held.empty() && (incoming.call == 0 || incoming.call != m_callInFlight)) {
        deliver(std::move(incoming));
        return;
    }
    m_held.push_back(std::move(incoming));
}

void RemoteBackend::releaseHeld()
{
    while (!m_held.empty()) {
        // Another call may have gone out before this queued release ran. A change of that call
        // stops the loop, and the call's own answer queues the next release.
        if (m_held.front().call != 0 && m_held.front().call == m_callInFlight)
            return;
        // Taken off the queue before delivery, because a channel's listener may sign out, and
        // sessionChanged() then clears m_held.
        Incoming incoming = std::move(m_held.front());
        m_held.pop_front();
        deliver(std::move(incoming));
    }
}

void RemoteBackend::deliver(Incoming incoming)
{
    // One commit, one number, as the embedded store numbers them.
    if (incoming.serverSequence != m_lastServerSequence || m_lastLocalSequence == 0) {
        m_lastServerSequence = incoming.serverSequence;
        m_lastLocalSequence = nextChangeSequence();
    }
    incoming.change.sequence = m_lastLocalSequence;
    QList<RealtimeChannel*> reached;
    // A channel listed under several keys gets the change once, and a key no longer in the map is
    // passed over.
    for (qint64 key : std::as_const(incoming.subscriptions)) {
        const QPointer<RealtimeChannel> channel = m_subscriptions.value(key);
        if (channel && !reached.contains(channel.data()))
            reached.append(channel.data());
    }
    for (RealtimeChannel* channel : reached) {
        const QPointer<RealtimeChannel> alive(channel);
        if (alive && isLiveChannel(alive))
            alive->deliver(incoming.change);
    }
}

} // namespace kobu
