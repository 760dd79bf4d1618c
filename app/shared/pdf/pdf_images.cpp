#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/row_values.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <memory>

namespace kobu {

QCoro::Task<QImage> loadPdfImageProvider(QString address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || isBase64DataImage(trimmed))
        co_return QImage();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        co_return QImage();
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // A stalled server must not hold a document back for ever.
    request.setTransferTimeout(5000);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError)
        co_return QImage();
    QImage image;
    if (!image.loadFromData(reply->readAll()))
        co_return QImage();
    co_return image;
}

QCoro::Task<QImage> loadPdfAssetImageProvider()
{
    QImage image;
    if (!image.load(QStringLiteral(":/icons/generated_logo.png")))
        co_return QImage();
    co_return image;
}

} // namespace kobu
