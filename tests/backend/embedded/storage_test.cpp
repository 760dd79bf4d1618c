#include "backend/embedded/embedded_storage.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace kobu::test {
namespace {

struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray cacheControl;
};

Fetched fetch(const QString& url)
{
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
    reply->deleteLater();
    return fetched;
}

class StorageTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
    }
    QString upload(const QString& path, const QByteArray& bytes, bool upsert = true, const QString& bucket = EmbeddedStorage::bucketName())
    {
        UploadOptions options;
        options.contentType = QStringLiteral("image/png");
        options.cacheControl = QStringLiteral("31536000");
        options.upsert = upsert;
        return await(backend().storage().upload(bucket, path, bytes, options));
    }

    QString restaurant;
    QString admin;
};

TEST_F(StorageTest, UploadedImageIsServedOverHttpWithTheSameBytes)
{
    actAs(admin);
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 3000; ++i)
        bytes.append(char(i % 251));
    const QString path = restaurant + QStringLiteral("/branding/logo/1700000000000.png");
    EXPECT_EQ(upload(path, bytes), path);
    const QString url = backend().storage().publicUrl(EmbeddedStorage::bucketName(), path);
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:"))) << url.toStdString();

    const Fetched first = fetch(url);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, bytes);
    EXPECT_EQ(first.contentType, QByteArray("image/png"));
    EXPECT_EQ(first.cacheControl, QByteArray("max-age=31536000"));

    // Upsert replaces the object at the same address.
    upload(path, QByteArray("second"));
    EXPECT_EQ(fetch(url).body, QByteArray("second"));
    EXPECT_THROW(upload(path, QByteArray("third"), false), BackendError);

    await(backend().storage().remove(EmbeddedStorage::bucketName(), {path}));
    EXPECT_EQ(fetch(url).status, 404);
}

TEST_F(StorageTest, PathsOutsideTheBucketOrTheRestaurantAreRefused)
{
    const QString other = createRestaurant(QStringLiteral("Other"));
    const QString waiter = createMember(restaurant, QStringLiteral("waiter"));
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
        EXPECT_THROW(upload(c.path, QByteArray("x"), true, c.bucket), BackendError) << c.path.toStdString();
    }
    actAs(admin);
    EXPECT_THROW(upload(restaurant + QStringLiteral("/menu/big/1.jpg"), QByteArray(EmbeddedStorage::maximumBytes + 1, 'x')), BackendError);
    EXPECT_TRUE(QDir(static_cast<EmbeddedStorage&>(store().storage()).root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Nothing outside the bucket is reachable over HTTP either.
    const QString url = backend().storage().publicUrl(EmbeddedStorage::bucketName(), QStringLiteral("x"));
    EXPECT_EQ(fetch(url.left(url.indexOf(QStringLiteral("/storage/"))) + QStringLiteral("/storage/v1/object/public/restaurant-menu-images/../kobu.ini")).status, 404);
}

} // namespace
} // namespace kobu::test
