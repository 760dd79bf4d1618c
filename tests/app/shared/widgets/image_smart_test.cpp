/*
 * Loads images from a loopback server and checks the state each widget ends in, then checks the
 * sized tiles built for an address. Loading needs the event loop, so the network tests wait until
 * the state leaves Loading, while cached and inline images must have their state as soon as they
 * are built. The server counts its requests, which shows whether the cache was used.
 */
#include "app/shared/widgets/image_smart.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "tests/support/loopback_http.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

QByteArray tinyRedPng()
{
    // The sides differ, so swapped dimensions would fail the size check, and PNG is lossless, so
    // the colour can be compared exactly.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Answers every request with one small PNG, or 404 for "/missing".
struct TinyImageServer : test::LoopbackWebServer {
    TinyImageServer()
        : LoopbackWebServer(200, tinyRedPng())
    {
        route(QStringLiteral("/missing"), 404, {});
    }
};

ImageSmart::State waitForEnd(ImageSmart& image)
{
    // After 30 seconds the state is returned as it is, so a load that hangs fails the caller's
    // check instead of blocking the run.
    QDeadlineTimer deadline(30000);
    while (image.state() == ImageSmart::State::Loading && !deadline.hasExpired())
        QTest::qWait(10);
    return image.state();
}

TEST(ImageSmart, LoadsFromTheNetworkOnceAndThenFromTheCache)
{
    // The cache outlives a single ImageSmart; an entry for the same address would make the first
    // image skip Loading.
    ImageSmart::clearCache();
    TinyImageServer server;
    // The spaces around the address must not count: the second image asks without them and has to
    // find the same cache entry.
    ImageSmart first("  " + server.url("/logo.png") + " ", KobuImageFit::Contain);
    EXPECT_EQ(first.state(), ImageSmart::State::Loading);
    EXPECT_EQ(waitForEnd(first), ImageSmart::State::Loaded);
    EXPECT_EQ(first.image().size(), QSize(4, 3));
    EXPECT_EQ(first.image().pixelColor(0, 0), QColor(Qt::red));

    ImageSmart second(server.url("/logo.png"));
    // No events run between building and checking, so Loaded can only come from the cache.
    EXPECT_EQ(second.state(), ImageSmart::State::Loaded);
    EXPECT_EQ(server.requests(), 1);
}

TEST(ImageSmart, FailuresShowTheBrokenImage)
{
    TinyImageServer server;
    ImageSmart missing(server.url("/missing"));
    EXPECT_EQ(waitForEnd(missing), ImageSmart::State::Failed);

    const quint16 closedPort = test::closedLoopbackPort();
    ImageSmart refused(QStringLiteral("http://127.0.0.1:%1/a.png").arg(closedPort));
    EXPECT_EQ(waitForEnd(refused), ImageSmart::State::Failed);
}

TEST(ImageSmart, InlineDataImagesAreNeverDecoded)
{
    // The second address has leading spaces and capitals, so the data prefix has to be recognised
    // in spite of both.
    for (const QString& url : { QStringLiteral("data:image/png;base64,iVBORw0KGgo="),
             QStringLiteral("   DATA:IMAGE/JPEG;base64,AAAA") }) {
        ImageSmart image(url);
        EXPECT_EQ(image.state(), ImageSmart::State::InlineData);
        EXPECT_TRUE(image.image().isNull());
    }
}

TEST(ImageTiles, BlankAddressesShowTheirPlaceholder)
{
    struct Case {
        QString url;
        bool placeholder;
    };
    // The last address only has to be non-blank: nothing waits for its load, so the outcome of the
    // connection plays no part.
    for (const Case& c : { Case { "", true }, Case { "   ", true }, Case { "http://127.0.0.1:1/x.png", false } }) {
        ImagePreviewBox preview(c.url);
        CustomerLogoBox logo(c.url);
        EXPECT_EQ(preview.size(), QSize(112, 72));
        EXPECT_EQ(logo.size(), QSize(86, 86));
        EXPECT_EQ(preview.placeholderText(), c.placeholder ? "No image" : "");
        EXPECT_EQ(logo.placeholderText(), c.placeholder ? "Logo" : "");
        EXPECT_EQ(preview.imageWidget() == nullptr, c.placeholder);
    }
}

} // namespace
} // namespace kobu
