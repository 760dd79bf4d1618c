#include "app/shared/widgets/image_smart.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace kobu {
namespace {

// Answers every request with one small PNG, or 404 for "/missing".
class TinyImageServer : public QTcpServer {
public:
    TinyImageServer()
    {
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    int requests = 0;

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        ++requests;
        if (request.startsWith("GET /missing")) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
        }
        socket->disconnectFromHost();
    }
    QByteArray m_png;
};

ImageSmart::State waitForEnd(ImageSmart& image)
{
    QDeadlineTimer deadline(10000);
    while (image.state() == ImageSmart::State::Loading && !deadline.hasExpired())
        QTest::qWait(10);
    return image.state();
}

TEST(ImageSmart, LoadsFromTheNetworkOnceAndThenFromTheCache)
{
    ImageSmart::clearCache();
    TinyImageServer server;
    ASSERT_TRUE(server.isListening());
    ImageSmart first("  " + server.url("/logo.png") + " ", KobuImageFit::Contain);
    EXPECT_EQ(first.state(), ImageSmart::State::Loading);
    EXPECT_EQ(waitForEnd(first), ImageSmart::State::Loaded);
    EXPECT_EQ(first.image().size(), QSize(4, 3));
    EXPECT_EQ(first.image().pixelColor(0, 0), QColor(Qt::red));

    ImageSmart second(server.url("/logo.png"));
    EXPECT_EQ(second.state(), ImageSmart::State::Loaded);
    EXPECT_EQ(server.requests, 1);
}

TEST(ImageSmart, FailuresShowTheBrokenImage)
{
    TinyImageServer server;
    ImageSmart missing(server.url("/missing"));
    EXPECT_EQ(waitForEnd(missing), ImageSmart::State::Failed);

    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    ImageSmart refused(QStringLiteral("http://127.0.0.1:%1/a.png").arg(closedPort));
    EXPECT_EQ(waitForEnd(refused), ImageSmart::State::Failed);
}

TEST(ImageSmart, InlineDataImagesAreNeverDecoded)
{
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
