/*
 * Loads pictures for PDFs from a local web server and checks that only http addresses lead to a
 * request. Each failure is expected as a null image and not as an exception, so a document can go
 * on without its picture.
 */
#include "app/shared/pdf/pdf_toolkit.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_support.h"

#include <QBuffer>

namespace kobu {
namespace {

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The request count matters as much as the null image: the ftp address points at the server's own
// port, so a wrong attempt could be noticed. Spaces around a usable address are trimmed.
TEST(PdfImages, OnlyHttpAddressesAreFetched)
{
    test::LoopbackWebServer server(200, pngBytes(3, 2));
    const QString port = QString::number(QUrl(server.url()).port());
    for (const QString& address : {QString(), QStringLiteral("   "), QStringLiteral(" data:image/png;base64,iVBORw0KGgo="),
             QStringLiteral("ftp://127.0.0.1:%1/logo.png").arg(port), QStringLiteral("file:///etc/hostname"),
             QStringLiteral("http://[broken"), QStringLiteral("logo.png")})
        EXPECT_TRUE(test::await(loadPdfImageProvider(address)).isNull()) << address.toStdString();
    EXPECT_EQ(server.requests(), 0);

    const QImage image = test::await(loadPdfImageProvider("  " + server.url() + "  "));
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(server.requests(), 1);
}

TEST(PdfImages, FailuresGiveNoImage)
{
    // The body is a valid picture, so only the 404 status can be the reason for refusing it.
    test::LoopbackWebServer missing(404, pngBytes(3, 2));
    EXPECT_TRUE(test::await(loadPdfImageProvider(missing.url())).isNull());
    test::LoopbackWebServer garbage(200, "not a picture");
    EXPECT_TRUE(test::await(loadPdfImageProvider(garbage.url())).isNull());
    EXPECT_TRUE(test::await(loadPdfImageProvider(QStringLiteral("http://127.0.0.1:%1/logo.png").arg(test::closedLoopbackPort()))).isNull());
}

} // namespace
} // namespace kobu
