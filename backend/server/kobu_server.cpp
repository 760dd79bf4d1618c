/*
 * Answers HTTP calls from the store and hands WebSocket upgrades to the event hub. For a request's
 * head bodyLimit says how large a body it may bring; the whole request then goes to handle, which
 * works out who is calling, waits for the call's turn, has the body read and lets route choose the
 * store call. Errors are thrown as exceptions and become JSON answers in handle. An upgrading
 * socket waits in m_upgrading during its handshake and is then kept in m_underlying under its
 * WebSocket, so that the hub and the HTTP server can speak of the same connection. The maps and
 * turns are used on the server's own thread; the parsing thread only hands its result back there.
 */
#include "backend/server/kobu_server.h"

#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_auth.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "backend/remote/wire_format.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSslKey>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <variant>

namespace kobu {

namespace {

const QString apiPrefix = QStringLiteral("/v1/");
// Bodies up to this size are read where they are answered.
constexpr qint64 inlineBodyBytes = 4 * 1024;
// This lies outside apiPrefix: handle sends such requests to serveObject before it looks at any
// token or turn, and bodyLimit grants them only the small anonymous body.
const QString storagePrefix = QStringLiteral("/storage/v1/object/public/");

HttpResponse jsonAnswer(QByteArray body)
{
    HttpResponse response;
    response.body = std::move(body);
    // Answers carry a caller's own rows or session, so no cache on the way may keep them. Each
    // extra header line has to bring its own line ending.
    response.extraHeaders = "Cache-Control: no-store\r\n";
    return response;
}

// {"<key>": value}
HttpResponse answerWith(const char* key, const QVariant& value)
{
    // The key goes in unescaped, so it must be a plain literal, as those route passes are. The
    // value is written straight behind it: a key of path and a value of a/b.png give
    // {"path":"a/b.png"}.
    QByteArray body = "{\"" + QByteArray(key) + "\":";
    wire::appendJson(body, value);
    body += '}';
    return jsonAnswer(std::move(body));
}

// Chooses the HTTP status from the error's code. The same notAllowed is 403 for a caller known to
// be signed in and 401 for one who is not. An error without a code counts as the server's own
// failure (500), and a code not named here falls through to 400, so a new code that means
// something else needs its own line.
int statusFor(const BackendError& error, bool signedIn)
{
    const QString& code = error.code();
    if (code == QLatin1String(errorcode::sessionEnded))
        return 401;
    if (code == QLatin1String(errorcode::notAllowed))
        return signedIn ? 403 : 401;
    if (code == QLatin1String(errorcode::unknownTable) || code == QLatin1String(errorcode::unknownProcedure))
        return 404;
    if (code == QLatin1String(errorcode::unreachable) || code == QLatin1String(errorcode::outcomeUnknown)
        || code == QLatin1String(errorcode::busy))
        return 503;
    if (code.isEmpty())
        return 500;
    return 400;
}

HttpResponse errorAnswer(const BackendError& error, bool signedIn)
{
    HttpResponse response;
    response.status = statusFor(error, signedIn);
    response.body = wire::encodeError(error);
    return response;
}

QString bearerToken(const HttpRequest& request)
{
    const QByteArray header = request.headers.value("authorization");
    // No header and a header of another scheme both give an empty token, which callers take as no
    // session. The 7 below is the length of the prefix with its space.
    if (!header.startsWith("Bearer "))
        return {};
    return QString::fromLatin1(header.mid(7).trimmed());
}

// The caller's own name for a call ("client:number"), used only to hold its
// own change events until its answer has arrived.
QString originOf(const HttpRequest& request)
{
    // The client's name cannot hold a colon, so the joined text splits in one place only, and 18
    // digits fit a signed 64-bit number. If either header is missing or malformed the origin is
    // empty, and the call goes on without one. For example, client a-1 and call 42 give a-1:42.
    static const QRegularExpression client(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,18}$"));
    const QString clientId = QString::fromLatin1(request.headers.value("kobu-client"));
    const QString call = QString::fromLatin1(request.headers.value("kobu-call"));
    if (!client.match(clientId).hasMatch() || !number.match(call).hasMatch())
        return {};
    return clientId + QLatin1Char(':') + call;
}

// The body as JSON, and in parsedBytes what that takes: each value a
// QVariant and its place in a list or map, its text about twice its bytes.
QVariantMap bodyObject(const QByteArray& body, qint64* parsedBytes)
{
    // An empty body stands for no arguments. It leaves parsedBytes as it was, so callers start
    // that at 0.
    if (body.trimmed().isEmpty())
        return {};
    // A body of 1000 bytes holding 50 values is counted as 2 * 1000 + 64 * 50 = 5200 bytes.
    qint64 values = 0;
    QVariantMap parsed = wire::objectFromJson(body, KobuServer::maximumBodyValues, &values);
    *parsedBytes = 2 * body.size() + 64 * values;
    return parsed;
}

// A JSON body {"message": ..., "code": ...} with this status.
HttpResponse jsonError(int status, const QString& message, const QString& code)
{
    HttpResponse response;
    response.status = status;
    response.body = wire::encodeError(BackendError(message, code));
    return response;
}

// Whether the caller is an admin or manager of the restaurant given, or
// of any when none is (the menu import names its restaurant in the body,
// which the procedure checks once it is read).
QVariant holdsMenuRole(StoreTransaction& transaction, const QVariantMap& args)
{
    const StoreCaller& caller = transaction.caller();
    const QString restaurantId = args.value(QStringLiteral("restaurant")).toString();
    // With a restaurant named, the answer rests on callerHolds alone; the platform admin and the
    // loop over all restaurants below serve only a call that names none.
    if (!restaurantId.isEmpty())
        return callerHolds(caller, restaurantId, role::admin | role::manager);
    if (caller.platformAdmin)
        return true;
    for (const unsigned roles : caller.restaurantRoles) {
        // Roles are bits in one number, so a caller with several roles passes as soon as one of
        // the two bits is set.
        if (roles & (role::admin | role::manager))
            return true;
    }
    return false;
}

// A sign-up's own invitation code, as the store reads it.
bool carriesInvitationCode(const QVariantMap& body)
{
    // Missing metadata, or metadata that is not an object, reads as an empty map, and a code of
    // nothing but spaces is trimmed away, so each counts as no code. Whether the code is a valid
    // one is not decided here.
    return !body.value(QStringLiteral("metadata")).toMap().value(QString::fromLatin1(signUpInvitationCodeKey)).toString().trimmed().isEmpty();
}

QString invitationOnlyText()
{
    return QStringLiteral("This server takes new accounts only with an invitation code. Ask whoever added you for your code, "
                          "then enter it as \"Invitation code\" to sign up.");
}

// The addresses route() answers (by their start where a name follows).
bool servedAddress(const QString& path)
{
    // Keep this in step with route(): an address added there but not here is refused by handle
    // before route sees it. The method is not looked at, so a wrong one is refused later, in
    // route.
    static const QStringList exact{QStringLiteral("query"),         QStringLiteral("auth/user"),      QStringLiteral("auth/sign-in"),
                                   QStringLiteral("auth/sign-up"),  QStringLiteral("auth/password"),  QStringLiteral("auth/sign-out"),
                                   QStringLiteral("storage/object"), QStringLiteral("storage/remove")};
    return exact.contains(path) || path.startsWith(QLatin1String("rpc/")) || path.startsWith(QLatin1String("functions/"));
}

BackendError unknownAddress(const HttpRequest& request)
{
    return BackendError(QStringLiteral("Nothing is served at %1 %2.").arg(QString::fromLatin1(request.method), request.path),
                        QString::fromLatin1(errorcode::badRequest));
}

} // namespace

// Has three outcomes. A configuration means serve with TLS; nothing with error left empty means
// serve plain HTTP, which is granted on a loopback address only; nothing with error set means do
// not serve. The caller must pass in an empty error and look at it before the result, since an
// absent configuration alone does not tell the last two apart.
std::optional<QSslConfiguration> serverTlsConfiguration(const ServerSettings& settings, QString* error)
{
    const bool local = settings.address.isLoopback();
    if (settings.certificateFile.isEmpty() && settings.keyFile.isEmpty()) {
        if (!local)
            *error = QStringLiteral("Serving on %1 needs a TLS certificate and key: set certificate and key in the "
                                    "settings, or listen on 127.0.0.1.")
                         .arg(settings.address.toString());
        return std::nullopt;
    }
    // One of the two without the other is refused even on loopback, so a half-filled setting does
    // not quietly become plain HTTP.
    if (settings.certificateFile.isEmpty() || settings.keyFile.isEmpty()) {
        *error = QStringLiteral("TLS needs both a certificate and a key.");
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(settings.certificateFile, QSsl::Pem);
    if (chain.isEmpty()) {
        *error = QStringLiteral("No PEM certificate could be read from %1.").arg(settings.certificateFile);
        return std::nullopt;
    }
    QFile keyFile(settings.keyFile);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The key %1 could not be read: %2").arg(settings.keyFile, keyFile.errorString());
        return std::nullopt;
    }
    const QByteArray keyBytes = keyFile.readAll();
    // QSslKey has to be told the algorithm and is null when the text does not fit it, so RSA is
    // tried first and then EC.
    QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("No PEM private key (RSA or EC) could be read from %1.").arg(settings.keyFile);
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate of their own; they show who they are with a session
    // token.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

KobuServer::KobuServer(EmbeddedBackend& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_events(std::make_unique<EventHub>(store))
{
    // This server does not listen by itself: upgrade() gives it sockets that m_http accepted, with
    // TLS already set up where there is any, so it needs no secure mode.
    m_webSockets = std::make_unique<QWebSocketServer>(QStringLiteral("kobu-server"), QWebSocketServer::NonSecureMode);
    m_webSockets->setHandshakeTimeout(10 * 1000);
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this, &KobuServer::adoptWebSockets);
    // The hub knows a connection by its WebSocket, the HTTP server by the socket under it;
    // m_underlying translates. A WebSocket for which no socket was found is passed over.
    connect(m_events.get(), &EventHub::signedInChanged, this, [this](QWebSocket* socket, bool signedIn) {
        if (QTcpSocket* underlying = m_underlying.value(socket))
            m_http->setSignedIn(underlying, signedIn);
    });
    HttpRoutes routes;
    routes.answer = [this](HttpRequest request) { return handle(std::move(request)); };
    routes.limit = [this](HttpRequest head) { return bodyLimit(std::move(head)); };
    // A refusal of 500 and above goes out without a code, in line with statusFor, where an empty
    // code means the server failed; the others are marked as a bad request.
    routes.refusal = [](int status, const QString& message) {
        return jsonError(status, message, status >= 500 ? QString() : QString::fromLatin1(errorcode::badRequest));
    };
    routes.upgrades = true;
    m_http = std::make_unique<HttpServer>(std::move(routes));
    connect(m_http.get(), &HttpServer::upgradeRequested, this, &KobuServer::upgrade);
    // Queued, so that the waiting turns are tried again from the event loop and not from inside
    // the HTTP server's code that has just freed the room.
    connect(m_http.get(), &HttpServer::answerRoomFreed, &m_turns, &StoreTurns::retry, Qt::QueuedConnection);
    // With a single thread, the bodies set aside are parsed one after the other, however many
    // calls bring one.
    m_parsing.setMaxThreadCount(1);
}

KobuServer::~KobuServer()
{
    // A body being read hands its result to this server.
    m_parsing.waitForDone();
    close();
    // The WebSockets, then the sockets in their handshake and under them go
    // now, while everything their handlers touch is still there.
    m_events.reset();
    m_webSockets.reset();
    m_http.reset();
}

// Returns an empty text once the server listens, otherwise the reason it does not. All limits are
// set before m_http starts to listen, so the first connection already falls under them. A problem
// with the certificate is found before anything is changed.
QString KobuServer::listen(const ServerSettings& settings)
{
    QString error;
    const std::optional<QSslConfiguration> tls = serverTlsConfiguration(settings, &error);
    if (!error.isEmpty())
        return error;
    m_events->setMaximumConnections(settings.maximumEventConnections);
    m_events->setDeadlines(settings.events);
    m_http->setConnectionLimits(settings.connections);
    m_signIns.setDevicesPerNetwork(settings.connections.devicesPerNetwork);
    m_signUps.setDevicesPerNetwork(settings.connections.devicesPerNetwork);
    m_http->setBodyMemory(settings.bodyMemoryBytes);
    m_http->setAnswerMemory(settings.bodyMemoryBytes);
    // The cast is unchecked: it relies on this store's storage being an EmbeddedStorage, as route
    // and serveObject do too. A store with another kind of storage would need all three changed.
    static_cast<EmbeddedStorage&>(m_store.storage()).setLimits(settings.pictures);
    m_store.setDiskReserve(settings.pictures.reserveBytes, settings.databaseLimitBytes);
    m_openSignUp = settings.openSignUp;
    if (!m_http->listen(settings.address, settings.port, tls))
        return QStringLiteral("Could not listen on %1 port %2: %3")
            .arg(settings.address.toString())
            .arg(settings.port)
            .arg(m_http->errorString());
    QString host = settings.address.toString();
    if (settings.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    m_url = QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host).arg(m_http->port());
    return {};
}

// The HTTP side closes first, so that no further upgrade reaches the hub while it closes its
// connections. The destructor calls this too, so it may run a second time on a server already
// closed.
void KobuServer::close()
{
    m_http->close();
    m_events->closeAll();
}

quint16 KobuServer::port() const { return m_http->port(); }

QString KobuServer::url() const { return m_url; }

int KobuServer::eventConnectionCount() const { return m_events->connectionCount(); }

int KobuServer::connectionCount() const { return m_http->connectionCount(); }

qint64 KobuServer::unsentBytes() const { return m_http->unsentBytes(); }

qint64 KobuServer::answerBytes() const { return m_http->answerBytes(); }

void KobuServer::upgrade(QTcpSocket* socket, const QString& path)
{
    if (path != QLatin1String("/v1/events")) {
        // The socket has left the HTTP server's request handling by now, so the answer is written
        // out by hand. disconnectFromHost sends the bytes still waiting before it closes.
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    // Has to come before handleConnection: once the handshake is done adoptWebSockets looks for
    // the socket in this set. A socket that goes during its handshake takes itself out, so the set
    // holds no pointer to a deleted one; the handler uses the pointer only as a key.
    m_upgrading.insert(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_upgrading.remove(socket); });
    m_webSockets->handleConnection(socket);
}

// Each WebSocket is found its socket (the one with its peer's address and
// port), which goes when it goes, and the session its upgrade request
// presented is handed on.
void KobuServer::adoptWebSockets()
{
    // Several handshakes may have finished by the time this runs, so all that are pending are
    // taken.
    while (m_webSockets->hasPendingConnections()) {
        QWebSocket* socket = m_webSockets->nextPendingConnection();
        for (QTcpSocket* underlying : std::as_const(m_upgrading)) {
            if (underlying->peerPort() != socket->peerPort() || underlying->peerAddress() != socket->peerAddress())
                continue;
            // Removing an entry makes the loop's iterator invalid, so the loop must be left right
            // after the match, as the break does.
            m_upgrading.remove(underlying);
            m_underlying.insert(socket, underlying);
            connect(socket, &QObject::destroyed, this, [this, socket] { m_underlying.remove(socket); });
            connect(socket, &QObject::destroyed, underlying, &QObject::deleteLater);
            break;
        }
        const QString clientId = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("client"));
        const QByteArray authorization = socket->request().rawHeader("Authorization");
        const QString token = authorization.startsWith("Bearer ") ? QString::fromLatin1(authorization.mid(7).trimmed()) : QString();
        // If no socket matched, value() gives null, and the hub then does not count that
        // connection's waiting bytes. The token may be empty; the client can still present its
        // session in its first message.
        m_events->adopt(socket, m_underlying.value(socket), clientId, token);
    }
}

// What a request may bring, from its head. Without a session a caller
// brings a few KB at the most; a larger body is read only once the session
// its head names is known to be live, so nobody unknown fills the memory.
QCoro::Task<HttpBodyLimit> KobuServer::bodyLimit(HttpRequest head)
{
    const HttpRequest request = std::move(head);
    const QString token = bearerToken(request);
    const bool call = request.path.startsWith(apiPrefix);
    const bool signingIn = request.path.startsWith(apiPrefix + QStringLiteral("auth/"));
    HttpBodyLimit limit;
    // Addresses under auth/ get the small limit even with a token, since no session is looked up
    // for them here. The refusal tells the cases apart: an ordinary call without a token hears
    // 401, not signed in, while an oversized sign-in or a request outside the API hears 413.
    if (token.isEmpty() || signingIn || !call) {
        limit.bytes = maximumAnonymousBytes;
        limit.refusal = call && !signingIn
                            ? jsonError(401, QStringLiteral("Not signed in."), QString::fromLatin1(errorcode::notAllowed))
                            : jsonError(413, QStringLiteral("The request body is too large."), QString::fromLatin1(errorcode::badRequest));
        co_return limit;
    }
    if (request.path == QLatin1String("/v1/storage/object")) {
        limit.bytes = EmbeddedStorage::maximumBytes;
        limit.refusal = jsonError(413, QStringLiteral("The object exceeded the maximum allowed size"),
                                  QString::fromLatin1(errorcode::refused));
    } else if (request.path == apiPrefix + QStringLiteral("rpc/") + QLatin1String(wire::menuImportProcedure)) {
        limit.bytes = wire::maximumMenuImportBytes;
        limit.refusal = jsonError(413, QStringLiteral("The request body is larger than 32 MB."),
                                  QString::fromLatin1(errorcode::badRequest));
    } else {
        limit.bytes = maximumCallBytes;
        limit.refusal = jsonError(413, QStringLiteral("The request body is larger than 2 MB."),
                                  QString::fromLatin1(errorcode::badRequest));
    }
    // Neither kind needs the store asked. A small body may be read from anyone, and its token is
    // checked when the call is made; one above its limit is refused by its size alone. A query
    // announcing 3 MB, for instance, ends here with the 2 MB refusal.
    if (request.contentLength <= maximumAnonymousBytes || request.contentLength > limit.bytes)
        co_return limit;
    // A menu import larger than any other call, and a picture, only for
    // those who may write them: their body is never read for anyone else.
    const bool importing = limit.bytes == wire::maximumMenuImportBytes && request.contentLength > maximumCallBytes;
    const bool picture = request.path == QLatin1String("/v1/storage/object");
    try {
        // A menu import no larger than an ordinary call goes the other way, where a live session
        // is enough to have the body read.
        if (importing || picture) {
            QVariantMap args;
            // The first part of the object's path names its restaurant: r1/menu/a.png asks for a
            // role in r1. An import leaves args empty, so a role in any restaurant lets its body
            // be read.
            if (picture)
                args.insert(QStringLiteral("restaurant"),
                            request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded).section(QLatin1Char('/'), 0, 0));
            QCoro::Task<QVariant> lookup = m_store.runAsUser(Actor::session(token), holdsMenuRole, args);
            if (!(co_await std::move(lookup)).toBool()) {
                // A limit of 0 is below the length this request announced, so its body is refused
                // and the caller gets the refusal set here.
                limit.bytes = 0;
                limit.refusal = importing ? jsonError(403, QStringLiteral("Only Owner/Admin or Manager can import the menu."),
                                                      QString::fromLatin1(errorcode::notAllowed))
                                          : errorAnswer(BackendError(QStringLiteral("new row violates row-level security policy for "
                                                                                    "the storage bucket"),
                                                                     QString::fromLatin1(errorcode::refused)),
                                                        true);
            }
        } else {
            QCoro::Task<QVariant> lookup = m_store.runAsStore(authjobs::sessionUser, {{QStringLiteral("token"), token}});
            if ((co_await std::move(lookup)).isNull())
                throw accounts::sessionEndedError();
        }
    } catch (const BackendError& error) {
        // A lookup that fails refuses the body as well, so doubt never lets a large one in. The
        // status comes from the error's code: 401 for an ended session, 503 when the store is out
        // of reach.
        limit.bytes = 0;
        limit.refusal = errorAnswer(error, false);
    }
    co_return limit;
}

// A token that names no live session is refused outright; no token acts as
// nobody, whom the store refuses everything but signing in. Calls that
// reach the store check the token there, in their own transaction; the
// rest look it up first.
QCoro::Task<Actor> KobuServer::actorOf(const HttpRequest& request, bool checkedByStore)
{
    const QString token = bearerToken(request);
    if (token.isEmpty())
        co_return Actor();
    Actor actor = Actor::session(token);
    if (!checkedByStore) {
        QCoro::Task<QVariant> lookup = m_store.runAsStore(authjobs::sessionUser, {{QStringLiteral("token"), token}});
        const QVariant user = co_await std::move(lookup);
        if (user.isNull())
            throw accounts::sessionEndedError();
        // The actor is now the user's id and no longer the token, so the work that follows does
        // not look the session up again. Only the storage addresses ask for this.
        actor = Actor::user(user.toMap().value(QStringLiteral("id")).toString());
    }
    actor.origin = originOf(request);
    co_return actor;
}

QCoro::Task<HttpResponse> KobuServer::handle(HttpRequest request)
{
    if (request.path.startsWith(storagePrefix)) {
        QCoro::Task<HttpResponse> served = serveObject(std::move(request));
        HttpResponse response = co_await std::move(served);
        co_return response;
    }
    Actor actor;
    // The server can be destroyed while this call is suspended. The pointer turns null then, and
    // it must be looked at before a member is used after such a wait.
    const QPointer<KobuServer> self(this);
    // Captures nothing, so it can still build its answer once the server is gone.
    const auto shuttingDown = [] {
        return jsonError(503, QStringLiteral("The server is shutting down."), QString::fromLatin1(errorcode::unreachable));
    };
    try {
        // An address nothing serves is refused before it waits for the store,
        // which it would not use: a crowd of such calls holds up nobody.
        if (!request.path.startsWith(apiPrefix) || !servedAddress(request.path.mid(apiPrefix.size())))
            throw unknownAddress(request);
        // Signing in never depends on a token the caller may still hold,
        // and its password checks are shared out on their own.
        const bool signingIn = request.path.startsWith(apiPrefix + QStringLiteral("auth/"));
        // All addresses under auth/ skip this, not just signing in: their actor stays nobody, they
        // take no store turn, and route works with the token itself.
        if (!signingIn) {
            const bool storage = request.path.startsWith(apiPrefix + QStringLiteral("storage/"));
            QCoro::Task<Actor> identify = actorOf(request, !storage);
            actor = co_await std::move(identify);
        }
        // The server may have been closed meanwhile; the call is not made.
        if (!self)
            co_return shuttingDown();
        const QString token = bearerToken(request);
        const bool picture = request.path == apiPrefix + QStringLiteral("storage/object");
        // Declared outside the block below so that a large body keeps its place in the lane until
        // the call is answered, not merely until it is parsed. The lane is taken before the
        // store's turn, so a call waiting for the lane holds up no turn.
        TurnQueue::Turn lane;
        std::optional<QVariantMap> parsed;
        if (request.body.size() > HttpServer::smallBodyBytes) {
            QCoro::Task<TurnQueue::Turn> waiting = m_largeBodies.acquire();
            lane = co_await std::move(waiting);
            if (!picture) {
                QCoro::Task<QVariantMap> reading = parseAside(request.body, request.bodyShare);
                parsed = co_await std::move(reading);
            }
        }
        std::optional<StoreTurns::Turn> turn;
        if (!signingIn) {
            QCoro::Task<std::optional<StoreTurns::Turn>> waiting =
                m_turns.acquire(request.peer, callKind(request), request.caller.data());
            turn = co_await std::move(waiting);
            if (!self)
                co_return shuttingDown();
            // Its caller left while it waited: nobody is there for an answer.
            if (!turn)
                co_return jsonError(503, QStringLiteral("The call's connection is gone."), QString::fromLatin1(errorcode::unreachable));
        }
        // A small body is read only now, counted with the bodies held:
        // waiting calls hold theirs as sent. One of more than a few KB is
        // read aside, so that answering every other connection goes on.
        if (!parsed && !picture && request.body.size() > inlineBodyBytes) {
            QCoro::Task<QVariantMap> reading = parseAside(request.body, request.bodyShare);
            parsed = co_await std::move(reading);
        } else if (!parsed && !picture) {
            // A body of up to 4096 bytes is parsed right here; one of 4097 goes to the parsing
            // thread. A picture is not parsed at all: its bytes go to the storage as they came.
            qint64 parsedBytes = 0;
            parsed = bodyObject(request.body, &parsedBytes);
            if (request.bodyShare)
                request.bodyShare->add(parsedBytes);
        }
        QCoro::Task<HttpResponse> routed = route(request, actor, token, std::move(parsed));
        HttpResponse response = co_await std::move(routed);
        // The turn learns how many bytes the answer holds. Calls under auth/ have no turn and
        // report nothing.
        if (turn)
            turn->answered(response.body.size());
        co_return response;
    } catch (const FunctionError& error) {
        // This handler stands before the one for BackendError, so a function's own status is kept
        // rather than one chosen by statusFor. Only error statuses pass: 404 stays 404, while 200
        // or 700 becomes 500.
        HttpResponse response;
        response.status = error.status() >= 400 && error.status() <= 599 ? error.status() : 500;
        response.body = wire::encodeError(error);
        co_return response;
    } catch (const BackendError& error) {
        co_return errorAnswer(error, actor.kind == Actor::Kind::User);
    }
}

qint64 KobuServer::storeTimeNs() const { return m_store.storeCallTimeNs(); }

// The kind of a call, for the store's turns: a read, a procedure or
// function the store has by name, or one of the other routes; any other
// address is one kind. Never the client's own text, which would make the
// turns keep whatever a client sends.
QString KobuServer::callKind(const HttpRequest& request) const
{
    const QString path = request.path.mid(apiPrefix.size());
    if (request.method == "GET" && path == QLatin1String("auth/user"))
        return path;
    if (request.method == "POST") {
        if (path == QLatin1String("query") || path == QLatin1String("storage/object") || path == QLatin1String("storage/remove"))
            return path;
        // A procedure's name is part of the kind only if the store has it; rpc/ with an unknown
        // name falls through to other, so the number of kinds stays bounded by what the store
        // offers.
        if (path.startsWith(QLatin1String("rpc/")) && m_store.hasProcedure(path.mid(4)))
            return path;
        if (path.startsWith(QLatin1String("functions/")) && m_store.hasFunction(path.mid(10)))
            return path;
    }
    return QStringLiteral("other");
}

// Parses a body on the parsing thread while the server's thread goes on with other calls, then
// resumes there with the result. The error is carried back as a value and thrown again here, so
// the caller's handlers see it as if the body had been parsed in place.
QCoro::Task<QVariantMap> KobuServer::parseAside(QByteArray body, std::shared_ptr<HttpBodyShare> share)
{
    using Outcome = std::variant<std::pair<QVariantMap, qint64>, BackendError>;
    Pending<Outcome> read(this);
    // The server waits for this thread before it goes, so it is there to
    // be handed the result; the waiter resumes only while it is.
    m_parsing.start([this, read, body] {
        // An exception must not leave the function run by the thread pool, so the outcome holds
        // either the map with its counted size (index 0) or the error (index 1).
        Outcome outcome;
        try {
            qint64 parsedBytes = 0;
            QVariantMap parsed = bodyObject(body, &parsedBytes);
            outcome = Outcome(std::in_place_index<0>, std::pair{std::move(parsed), parsedBytes});
        } catch (const BackendError& error) {
            outcome = Outcome(std::in_place_index<1>, error);
        }
        // Queued to the server's object, so the result is settled, and the waiting call resumed,
        // on the server's thread.
        QMetaObject::invokeMethod(this, [read, outcome]() mutable { read.settle(std::move(outcome)); }, Qt::QueuedConnection);
    });
    Outcome outcome = co_await read;
    if (const auto* error = std::get_if<BackendError>(&outcome))
        throw *error;
    auto& [parsed, parsedBytes] = std::get<0>(outcome);
    // Counted here, on the server's thread, where the allowance is kept.
    if (share)
        share->add(parsedBytes);
    // parsed is a structured binding, which a return does not move from by itself; without the
    // move the map would be copied.
    co_return std::move(parsed);
}

// Takes request, actor and token by reference across its waits. That holds because handle keeps
// them in its own frame and waits for this to finish; starting it without waiting would leave them
// dangling.
QCoro::Task<HttpResponse> KobuServer::route(const HttpRequest& request, const Actor& actor, const QString& token,
                                            std::optional<QVariantMap> parsed)
{
    const QString path = request.path.mid(apiPrefix.size());
    // The body as JSON, read before the call came here (none for a picture).
    const auto bodyOf = [&] { return parsed.value_or(QVariantMap()); };
    const bool post = request.method == "POST";
    if (path == QLatin1String("auth/user") && request.method == "GET") {
        if (token.isEmpty())
            throw BackendError(QStringLiteral("Auth session missing!"), QStringLiteral("auth"));
        // The token is looked up here because handle identifies nobody for the addresses under
        // auth/.
        QCoro::Task<QVariant> lookup = m_store.runAsStore(authjobs::sessionUser, {{QStringLiteral("token"), token}});
        const QVariant user = co_await std::move(lookup);
        // A kept session the store no longer knows ends on the terminal too.
        if (user.isNull())
            throw accounts::sessionEndedError();
        co_return answerWith("user", user);
    }
    if (!post)
        throw unknownAddress(request);
    if (path == QLatin1String("query")) {
        const QueryRequest query = wire::decodeQuery(bodyOf());
        // The store gets the opening of the answer as the start of the text it returns, so only
        // the closing brace is left to add. The two must stay in step, or the answer is no valid
        // JSON.
        QCoro::Task<QByteArray> run = m_store.queryJsonAs(actor, query, QByteArrayLiteral("{\"rows\":"));
        QByteArray body = co_await std::move(run);
        body += '}';
        co_return jsonAnswer(std::move(body));
    }
    if (path.startsWith(QLatin1String("rpc/"))) {
        const QVariantMap params = bodyOf();
        const QString name = path.mid(4);
        QCoro::Task<QVariant> call = m_store.callProcedure(actor, name, params);
        const QVariant result = co_await std::move(call);
        co_return answerWith("result", result);
    }
    if (path.startsWith(QLatin1String("functions/"))) {
        const QString name = path.mid(10);
        QCoro::Task<FunctionResponse> call = m_store.callFunction(actor, name, bodyOf());
        const FunctionResponse response = co_await std::move(call);
        // The status a function returns travels inside the JSON beside its body and does not
        // become the HTTP status; a FunctionError it throws does set that, in handle.
        co_return jsonAnswer(wire::toJson(QVariantMap{{QStringLiteral("status"), response.status}, {QStringLiteral("body"), response.body}}));
    }
    if (path == QLatin1String("auth/sign-in") || path == QLatin1String("auth/sign-up")) {
        const bool creating = path.endsWith(QLatin1String("sign-up"));
        const QVariantMap body = bodyOf();
        // Refused before any password is hashed, and before the pace counts it.
        if (creating && !m_openSignUp && !carriesInvitationCode(body))
            co_return jsonError(403, invitationOnlyText(), QStringLiteral("auth"));
        QHostAddress device;
        // Sign-ups and sign-ins are paced apart, so attempts at one do not use up the other. A
        // result above 0 is the number of seconds told to the caller; device is filled in with the
        // address the pace counted, which the password check below is shared out by.
        const qint64 wait = (creating ? m_signUps : m_signIns).secondsToWait(request.peer, &device);
        if (wait > 0) {
            const QString refusal = creating ? QStringLiteral("Too many sign-ups from this device. Try again in %1 seconds.")
                                             : QStringLiteral("Too many sign-in attempts from this device. Try again in %1 seconds.");
            co_return jsonError(429, refusal.arg(wait), QStringLiteral("auth"));
        }
        // toString and toMap turn a missing or wrongly typed field into an empty one, so the
        // arguments always have the same four entries and their types.
        const QVariantMap arguments{
            {QStringLiteral("email"), body.value(QStringLiteral("email")).toString()},
            {QStringLiteral("password"), body.value(QStringLiteral("password")).toString()},
            {QStringLiteral("metadata"), body.value(QStringLiteral("metadata")).toMap()},
            {QStringLiteral("creating"), creating}};
        // Its password check is shared out by the device the pace counted.
        QCoro::Task<QVariant> open = authjobs::openPasswordSessionAside(m_store, arguments, device.toString());
        const QVariant session = co_await std::move(open);
        co_return answerWith("session", session);
    }
    if (path == QLatin1String("auth/password")) {
        if (token.isEmpty())
            throw BackendError(QStringLiteral("Auth session missing!"), QStringLiteral("auth"));
        const QVariantMap body = bodyOf();
        QCoro::Task<> change = authjobs::changePasswordAside(
            m_store, {{QStringLiteral("token"), token}, {QStringLiteral("password"), body.value(QStringLiteral("password")).toString()}},
            request.peer.toString());
        co_await std::move(change);
        co_return jsonAnswer("{}");
    }
    if (path == QLatin1String("auth/sign-out")) {
        // Signing out without a token succeeds, as there is no session to end.
        if (!token.isEmpty()) {
            QCoro::Task<QVariant> end = m_store.runAsStore(authjobs::endSession, {{QStringLiteral("token"), token}});
            co_await std::move(end);
        }
        co_return jsonAnswer("{}");
    }
    auto& storage = static_cast<EmbeddedStorage&>(m_store.storage());
    if (path == QLatin1String("storage/object")) {
        // The body is the picture itself, so everything else comes in the query and the headers.
        // Only the exact text true allows an existing object to be replaced; a missing upsert
        // counts as no.
        UploadOptions options;
        options.cacheControl = request.query.queryItemValue(QStringLiteral("cacheControl"), QUrl::FullyDecoded);
        options.upsert = request.query.queryItemValue(QStringLiteral("upsert")) == QLatin1String("true");
        options.contentType = QString::fromLatin1(request.headers.value("content-type"));
        const QString bucket = request.query.queryItemValue(QStringLiteral("bucket"), QUrl::FullyDecoded);
        const QString objectPath = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
        QCoro::Task<QString> upload = storage.uploadAs(actor, bucket, objectPath, request.body, options);
        const QString stored = co_await std::move(upload);
        co_return answerWith("path", stored);
    }
    if (path == QLatin1String("storage/remove")) {
        const QVariantMap body = bodyOf();
        const QString bucket = body.value(QStringLiteral("bucket")).toString();
        const QStringList paths = body.value(QStringLiteral("paths")).toStringList();
        QCoro::Task<> remove = storage.removeAs(actor, bucket, paths);
        co_await std::move(remove);
        co_return jsonAnswer("{}");
    }
    // Reached by a POST to an address that servedAddress lists but that is answered for GET only,
    // such as auth/user.
    throw unknownAddress(request);
}

QCoro::Task<HttpResponse> KobuServer::serveObject(HttpRequest request)
{
    HttpResponse response;
    // Plain text is for the refusals below; a found object puts its own type in its place.
    response.contentType = "text/plain; charset=utf-8";
    if (request.method != "GET" && request.method != "HEAD") {
        response.status = 405;
        response.body = "Method Not Allowed";
        co_return response;
    }
    const QString rest = request.path.mid(storagePrefix.size());
    // The first part after the prefix is the bucket and all the rest the path: pictures/r1/a.png
    // gives pictures and r1/a.png.
    const QString bucket = rest.section(QLatin1Char('/'), 0, 0);
    const QString path = rest.section(QLatin1Char('/'), 1);
    ServedObject object;
    // The path is checked before the storage is asked. Another bucket or a path that fails the
    // check leaves object as it was made, and so ends in the same 404 as an object that does not
    // exist.
    if (bucket == EmbeddedStorage::bucketName() && isSafeStoragePath(path)) {
        auto& storage = static_cast<EmbeddedStorage&>(m_store.storage());
        QCoro::Task<ServedObject> lookup = storage.servedObject(path);
        object = co_await std::move(lookup);
    }
    if (!object.found) {
        response.status = 404;
        response.body = "Object not found";
        co_return response;
    }
    response.contentType = object.contentType;
    // The response takes over the file and is told its size, so the contents are not loaded into
    // body here. A maximum age of 3600 seconds goes out as max-age=3600.
    response.file = std::move(object.file);
    response.fileBytes = object.size;
    response.extraHeaders = "Cache-Control: max-age=" + QByteArray::number(object.maxAgeSeconds) + "\r\n";
    co_return response;
}

} // namespace kobu
