#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace kobu::test {
namespace {

// The parts of a reply that the tests compare. The status stays 0 when no HTTP answer arrived, for
// example when the connection was refused, because the missing attribute converts to 0.
struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray cacheControl;
    QByteArray noSniff;
};

Fetched fetch(const QString& url)
{
    // Each call has its own manager with no cache set, so a second fetch of the same address asks
    // the server again despite the long max-age. The test that replaces an image depends on this.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched fetched;
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.body = reply->readAll();
    fetched.contentType = reply->rawHeader("Content-Type");
    fetched.cacheControl = reply->rawHeader("Cache-Control");
    fetched.noSniff = reply->rawHeader("X-Content-Type-Options");
    // Everything needed has been copied into fetched by now. The reply belongs to the manager,
    // which goes out of scope on return.
    reply->deleteLater();
    return fetched;
}

// Polls done between short bursts of event processing. The time limit is only checked between
// rounds, so a done that itself takes long can overrun it. done runs once more after the loop, so
// it must give a sound answer when called again after success.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A hand-made HTTP client on 127.0.0.1, for requests no browser would send.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        // The handlers run only while this thread processes events, so answer and closed change
        // during waitUntil() and not in between.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { answer += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        // A socket error counts as closed too, so a reset or refused connection ends a wait early
        // instead of using up its whole time limit.
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        // EXPECT is used because GoogleTest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
    void send(const QByteArray& bytes) { socket.write(bytes); }
    // Gives up as soon as the connection closes, then looks at the answer again. A server that
    // hangs up without sending part therefore yields false at once, not after five seconds.
    bool waitForAnswer(const QByteArray& part) { return waitUntil([&] { return answer.contains(part) || closed; }) && answer.contains(part); }

    QTcpSocket socket;
    // Collects everything received and is never cleared, so replies to several requests on one
    // connection can be counted in it.
    QByteArray answer;
    bool closed = false;
};

// Only the start of a PNG followed by filler, not a picture that could be decoded. The explicit
// length of 16 is needed because the literal contains zero bytes, at which a plain conversion
// would stop. The filler runs through 0 to 250, so it also carries line breaks and zeros that a
// text-minded transfer would damage. png() is 216 bytes long.
QByteArray png(int extra = 200)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    for (int i = 0; i < extra; ++i)
        bytes.append(char(i % 251));
    return bytes;
}
QByteArray jpeg() { return QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + QByteArray(100, 'j'); }
// The first four bytes are shared with other RIFF files; the WEBP mark after the size field is
// what sets this one apart. The refused WAVE sample in a later test differs from it exactly there.
QByteArray webp() { return QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) + QByteArray(100, 'w'); }

class StorageTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
    }
    // Waits for the upload and returns the path the storage answers with; a refusal surfaces as a
    // BackendError. contentType is only what the caller claims, and the tests pass false claims on
    // purpose.
    QString upload(const QString& path, const QByteArray& bytes, bool upsert = true, const QString& bucket = EmbeddedStorage::bucketName(),
                   const QString& contentType = QStringLiteral("image/png"), const QString& cacheControl = QStringLiteral("31536000"))
    {
        UploadOptions options;
        options.contentType = contentType;
        options.cacheControl = cacheControl;
        options.upsert = upsert;
        return await(backend().storage().upload(bucket, path, bytes, options));
    }
    QString url(const QString& path) const { return backend().storage().publicUrl(EmbeddedStorage::bucketName(), path); }
    // The port is read out of a public address, which is built from the path alone, so no object
    // named x has to exist.
    quint16 port() const { return quint16(QUrl(url(QStringLiteral("x"))).port()); }
    // Ends after the Host line without the blank line that closes the headers. Callers add further
    // headers and the final line break themselves, or leave it out to keep the request unfinished.
    QByteArray requestFor(const QString& path) const
    {
        return QStringLiteral("GET %1 HTTP/1.1\r\nHost: 127.0.0.1\r\n").arg(QUrl(url(path)).path(QUrl::FullyEncoded)).toLatin1();
    }

    QString restaurant;
    QString admin;
};

TEST_F(StorageTest, UploadedImageIsServedOverHttpWithTheSameBytes)
{
    actAs(admin);
    const QByteArray bytes = png(3000);
    const QString path = restaurant + QStringLiteral("/branding/logo/1700000000000.png");
    EXPECT_EQ(upload(path, bytes), path);
    const QString address = url(path);
    EXPECT_TRUE(address.startsWith(QStringLiteral("http://127.0.0.1:"))) << address.toStdString();

    const Fetched first = fetch(address);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, bytes);
    EXPECT_EQ(first.contentType, QByteArray("image/png"));
    // The upload passes the bare number of seconds, 31536000 or 365 days, and the server puts
    // max-age= in front of it.
    EXPECT_EQ(first.cacheControl, QByteArray("max-age=31536000"));
    EXPECT_EQ(first.noSniff, QByteArray("nosniff"));

    // Upsert replaces the object at the same address.
    upload(path, jpeg());
    const Fetched second = fetch(address);
    EXPECT_EQ(second.body, jpeg());
    EXPECT_EQ(second.contentType, QByteArray("image/jpeg"));
    // With upsert off, a path that is already taken is refused, although the image itself is
    // acceptable.
    EXPECT_THROW(upload(path, png(), false), BackendError);

    await(backend().storage().remove(EmbeddedStorage::bucketName(), {path}));
    EXPECT_EQ(fetch(address).status, 404);
}

TEST_F(StorageTest, PathsOutsideTheBucketOrTheRestaurantAreRefused)
{
    const QString other = createRestaurant(QStringLiteral("Other"));
    const QString waiter = createMember(restaurant, QStringLiteral("waiter"));
    // Every row carries a valid JPEG, so the refusal must come from the place or the person: a
    // foreign bucket, a climbing or absolute path, an empty path segment, another restaurant's
    // folder, a waiter, or nobody signed in.
    struct Case {
        QString user;
        QString bucket;
        QString path;
    } cases[] = {
        {admin, QStringLiteral("avatars"), restaurant + QStringLiteral("/menu/a/1.jpg")},
        {admin, EmbeddedStorage::bucketName(), restaurant + QStringLiteral("/../") + other + QStringLiteral("/menu/a/1.jpg")},
        {admin, EmbeddedStorage::bucketName(), QStringLiteral("../outside.jpg")},
        {admin, EmbeddedStorage::bucketName(), QStringLiteral("/etc/passwd")},
        {admin, EmbeddedStorage::bucketName(), restaurant + QStringLiteral("//menu/1.jpg")},
        {admin, EmbeddedStorage::bucketName(), other + QStringLiteral("/menu/a/1.jpg")},
        {waiter, EmbeddedStorage::bucketName(), restaurant + QStringLiteral("/menu/a/1.jpg")},
        {QString(), EmbeddedStorage::bucketName(), restaurant + QStringLiteral("/menu/a/1.jpg")},
    };
    for (const Case& c : cases) {
        actAs(c.user);
        EXPECT_THROW(upload(c.path, jpeg(), true, c.bucket), BackendError) << c.path.toStdString();
    }
    actAs(admin);
    // The 111 bytes of jpeg() come on top of the maximum, so this upload is over the limit while
    // still starting like a real image.
    EXPECT_THROW(upload(restaurant + QStringLiteral("/menu/big/1.jpg"), jpeg() + QByteArray(EmbeddedStorage::maximumBytes, 'x')), BackendError);
    // Looks at the folder on disk, because a refused upload must not leave a file or an empty
    // directory behind either. The static_cast requires the fixture's storage to be an
    // EmbeddedStorage.
    EXPECT_TRUE(QDir(static_cast<EmbeddedStorage&>(store().storage()).root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Nothing outside the bucket is reachable over HTTP either.
    const QString address = url(QStringLiteral("x"));
    EXPECT_EQ(fetch(address.left(address.indexOf(QStringLiteral("/storage/"))) + QStringLiteral("/storage/v1/object/public/restaurant-menu-images/../kobu.ini")).status, 404);
}

TEST_F(StorageTest, OnlyImagesAreStoredAndEachIsServedAsWhatItIs)
{
    actAs(admin);
    const QString folder = restaurant + QStringLiteral("/menu/item/");
    // All samples are declared as image/png, so only their bytes can give them away. In the
    // executable sample the literal is split after \x7F because the following E is a hexadecimal
    // digit and would otherwise be read as part of the escape.
    struct Refused {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"html", QByteArray("<!doctype html><script>alert(1)</script>")},
        {"svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>")},
        {"executable", QByteArray("\x7F" "ELF\x02\x01\x01", 7) + QByteArray(100, '\0')},
        {"text", QByteArray("second")},
        {"empty", QByteArray()},
        {"riff that is no webp", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)},
    };
    for (const Refused& r : refused) {
        try {
            upload(folder + QString::fromLatin1(r.name), r.bytes, true, EmbeddedStorage::bucketName(), QStringLiteral("image/png"));
            ADD_FAILURE() << r.name << " was stored";
        } catch (const BackendError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Only JPEG, PNG and WebP images can be stored.")) << r.name;
        }
    }
    // The declared type is wrong in every row, and one even carries a line break with an extra
    // header. The served type must follow from the bytes, so nothing of the declared text may
    // reach the reply.
    struct Stored {
        QByteArray bytes;
        QString declared;
        QByteArray served;
    } stored[] = {
        {png(), QStringLiteral("text/html"), "image/png"},
        {jpeg(), QStringLiteral("image/png\r\nX-Injected: yes"), "image/jpeg"},
        {webp(), QStringLiteral("application/octet-stream"), "image/webp"},
    };
    int n = 0;
    for (const Stored& s : stored) {
        const QString path = folder + QString::number(++n);
        upload(path, s.bytes, true, EmbeddedStorage::bucketName(), s.declared);
        const Fetched fetched = fetch(url(path));
        EXPECT_EQ(fetched.contentType, s.served);
        EXPECT_EQ(fetched.noSniff, QByteArray("nosniff"));
        // The raw bytes of the reply are searched here, since a smuggled header would show in them
        // wherever it landed.
        RawClient client(port());
        client.send(requestFor(path) + "Connection: close\r\n\r\n");
        ASSERT_TRUE(client.waitForAnswer("\r\n\r\n"));
        EXPECT_FALSE(client.answer.contains("X-Injected")) << client.answer.left(300).toStdString();
    }
    // A cache lifetime is a number of seconds and nothing else.
    EXPECT_THROW(upload(folder + QStringLiteral("4"), png(), true, EmbeddedStorage::bucketName(), QStringLiteral("image/png"),
                        QStringLiteral("31536000\r\nX-Injected: yes")),
                 BackendError);
}

TEST_F(StorageTest, OversizedRequestsAreRefusedBeforeTheyAreRead)
{
    actAs(admin);
    const QString path = restaurant + QStringLiteral("/menu/item/1.png");
    upload(path, png());

    // Headers beyond 16 KB.
    {
        RawClient client(port());
        client.send(requestFor(path) + "X-Filler: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n");
        EXPECT_TRUE(client.waitForAnswer("HTTP/1.1 431")) << client.answer.left(200).toStdString();
        EXPECT_TRUE(waitUntil([&] { return client.closed; }));
    }
    // Far more header than anyone should keep: the server hangs up long before it is sent.
    {
        RawClient client(port());
        // One chunk is 10 + 65536 + 2 = 65548 bytes. No blank line is ever sent, so the request
        // stays inside its headers for as long as the server listens.
        const QByteArray chunk = "X-Filler: " + QByteArray(64 * 1024, 'b') + "\r\n";
        qint64 handedOver = 0;
        client.send(requestFor(path));
        while (!client.closed && handedOver < 256 * 1024 * 1024) {
            client.send(chunk);
            handedOver += chunk.size();
            // Holds back until less than 1 MB is waiting in the socket. Without this, handedOver
            // would mostly measure this program's own send buffer, and the loop would never
            // process the event that sets closed.
            waitUntil([&] { return client.closed || client.socket.bytesToWrite() < 1024 * 1024; });
        }
        EXPECT_TRUE(client.closed);
        EXPECT_LT(handedOver, 64 * 1024 * 1024);
    }
    // A body announced beyond 15 MB is refused at once.
    {
        RawClient client(port());
        // No body follows, so the 413 can only come from the announced length.
        client.send(requestFor(path) + "Content-Length: 524288000\r\n\r\n");
        EXPECT_TRUE(client.waitForAnswer("HTTP/1.1 413")) << client.answer.left(200).toStdString();
    }
    // A small body is passed over, and the connection serves the next request.
    {
        RawClient client(port());
        // Both requests go out in one write. If the server skipped anything but exactly the 10
        // body bytes, the second request line would be garbled and only one 200 would come back.
        client.send(requestFor(path) + "Content-Length: 10\r\n\r\n0123456789" + requestFor(path) + "Connection: close\r\n\r\n");
        EXPECT_TRUE(waitUntil([&] { return client.answer.count("HTTP/1.1 200") == 2; })) << client.answer.left(300).toStdString();
    }
}

TEST_F(StorageTest, IdleConnectionsAreClosedAfterThirtySeconds)
{
    // Installed before the upload and the connections, so that idle time is counted on this clock
    // and the test need not wait half a minute.
    ManualClock& clock = useManualClock();
    actAs(admin);
    const QString path = restaurant + QStringLiteral("/menu/item/1.png");
    upload(path, png());

    RawClient silent(port());
    RawClient halfway(port());
    // The closing blank line is missing, which leaves this client in the middle of its headers.
    // Together with a client that sent nothing and one already answered but kept open, it covers
    // three ways to be idle.
    halfway.send(requestFor(path));
    RawClient served(port());
    served.send(requestFor(path) + "\r\n");
    ASSERT_TRUE(served.waitForAnswer("HTTP/1.1 200"));
    // Gives the server a chance to notice all three connections before the clock moves.
    processEvents(5);

    clock.advance(29 * 1000);
    processEvents(5);
    EXPECT_FALSE(silent.closed || halfway.closed || served.closed);
    // 29 + 1 seconds reach the limit exactly, so the connections must close at 30 seconds and not
    // later.
    clock.advance(1000);
    EXPECT_TRUE(waitUntil([&] { return silent.closed && halfway.closed && served.closed; }));
}

// A database file with the program started again, or a second program on it.
class StorageFileTest : public ::testing::Test {
public:
    void SetUp() override
    {
        setPreferences(&prefs);
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        // The backends go before the preferences are withdrawn, so neither of them outlives what
        // it was opened with.
        setBackend(nullptr);
        processEvents();
        second.reset();
        first.reset();
        setPreferences(nullptr);
    }
    std::unique_ptr<EmbeddedBackend> open() { return std::make_unique<EmbeddedBackend>(folder.filePath(QStringLiteral("kobu.sqlite3"))); }
    // An admin of a new restaurant, acting on backend.
    QString seedAdmin(EmbeddedBackend& backend)
    {
        // The restaurant and the user come first because the membership row needs both ids. The
        // rows go in through service(), before there is any user to act as.
        const QString restaurant = await(backend.service().from(QStringLiteral("restaurants")).insert(Row{{"name", "R"}, {"slug", "r"}}))
                                       .value(0).value("id").toString();
        const QString user = await(backend.service().from(QStringLiteral("auth_users")).insert(Row{{"email", "a@example.test"}}))
                                 .value(0).value("id").toString();
        await(backend.service().from(QStringLiteral("restaurant_members"))
                  .insert(Row{{"restaurant_id", restaurant}, {"user_id", user}, {"email", "a@example.test"}, {"role", "admin"}}));
        backend.actAsUser(user, QStringLiteral("a@example.test"));
        return restaurant;
    }
    QString uploadTo(EmbeddedBackend& backend, const QString& path, const QByteArray& bytes)
    {
        UploadOptions options;
        options.contentType = QStringLiteral("image/png");
        options.cacheControl = QStringLiteral("31536000");
        options.upsert = true;
        await(backend.storage().upload(EmbeddedStorage::bucketName(), path, bytes, options));
        return backend.storage().publicUrl(EmbeddedStorage::bucketName(), path);
    }

    // Members are destroyed in reverse order, so the backends declared last are gone before the
    // folder is deleted and the preferences disappear.
    MemoryPreferences prefs;
    QTemporaryDir folder;
    std::unique_ptr<EmbeddedBackend> first;
    std::unique_ptr<EmbeddedBackend> second;
};

TEST_F(StorageFileTest, StoredImagesKeepTheirAddressAfterARestart)
{
    first = open();
    const QString restaurant = seedAdmin(*first);
    const QString path = restaurant + QStringLiteral("/menu/item/1.png");
    const QString address = uploadTo(*first, path, png());
    // The explicit reset matters: assigning open() directly would build the new backend while the
    // old one still ran, which is the case of two programs and not a restart.
    first.reset();

    // Rows hold the address; the restarted program must answer it.
    first = open();
    const Fetched fetched = fetch(address);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, png());
    EXPECT_EQ(first->storage().publicUrl(EmbeddedStorage::bucketName(), path), address);
}

TEST_F(StorageFileTest, ASecondProgramUsesTheServerAlreadyServingTheFolder)
{
    first = open();
    const QString restaurant = seedAdmin(*first);
    const QString firstAddress = uploadTo(*first, restaurant + QStringLiteral("/menu/item/1.png"), png());

    second = open();
    second->actAsUser(first->auth().currentSession()->user.id, QStringLiteral("a@example.test"));
    const QString secondAddress = uploadTo(*second, restaurant + QStringLiteral("/menu/item/2.png"), jpeg());
    EXPECT_EQ(QUrl(secondAddress).port(), QUrl(firstAddress).port());
    // The first program serves what the second one stored.
    EXPECT_EQ(fetch(secondAddress).body, jpeg());

    // Once the first program ends, the second one takes the port over.
    first.reset();
    // Each check is a fetch, which gives status 0 while nobody listens on the port. The limit is
    // 60 seconds because the second program has to notice by itself that the first has gone.
    EXPECT_TRUE(waitUntil([&] { return fetch(firstAddress).status == 200; }, 60000));
    EXPECT_EQ(fetch(secondAddress).body, jpeg());
    second.reset();
    first = open();
    EXPECT_EQ(first->storage().publicUrl(EmbeddedStorage::bucketName(), QStringLiteral("x")).section(QLatin1Char('/'), 2, 2),
              QUrl(firstAddress).authority());
}

TEST_F(StorageFileTest, MovingThePortMovesTheAddressesRowsKeep)
{
    first = open();
    const QString restaurant = seedAdmin(*first);
    const QString address = uploadTo(*first, restaurant + QStringLiteral("/menu/item/1.png"), png());
    const QString other = QStringLiteral("https://example.test/dish.png");
    await(first->service().from(QStringLiteral("menu_items"))
              .insert(Rows{{{"restaurant_id", restaurant}, {"name", "Dosa"}, {"image_url", address}},
                           {{"restaurant_id", restaurant}, {"name", "Idli"}, {"image_url", other}}}));
    const quint16 port = closedLoopbackPort();
    // The move runs in a store transaction and only rewrites stored data; the new port is tried
    // after the backend has been opened again. The result is 1 because one of the two image
    // addresses belongs to this storage.
    const QVariant moved = first->runAsStoreNow([port](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
        return moveStoragePort(transaction, port);
    });
    EXPECT_EQ(moved.toInt(), 1);
    first.reset();

    first = open();
    QString movedAddress = address;
    // The colon and slash around the number keep the same digits elsewhere in the address, such as
    // in the restaurant's id, from being replaced.
    movedAddress.replace(QStringLiteral(":%1/").arg(QUrl(address).port()), QStringLiteral(":%1/").arg(port));
    const Rows items = await(first->service().from(QStringLiteral("menu_items")).select(QStringLiteral("image_url")).execute());
    EXPECT_EQ(items.value(0).value("image_url"), movedAddress);
    EXPECT_EQ(items.value(1).value("image_url"), other);
    EXPECT_EQ(fetch(movedAddress).body, png());
}

} // namespace
} // namespace kobu::test
