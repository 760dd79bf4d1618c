/*
 * Downloads a picture over http(s) and decodes it, answering an unusable address, a failed request
 * or undecodable data with a null image.
 */
#include "app/shared/utils/http_image.h"

#include "app/shared/utils/row_values.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <memory>

namespace kobu {

QCoro::Task<QImage> fetchHttpImage(QString address, int timeoutMs)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || isBase64DataImage(trimmed))
        co_return QImage();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return QImage();

    // Declared before the reply so that it is destroyed after it; both live in the coroutine
    // across the wait.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // A stalled server must not hold a document back for ever.
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError)
        co_return QImage();
    QImage image;
    // A failed decode leaves the image null, which is also the failure result above.
    image.loadFromData(reply->readAll());
    co_return image;
}

} // namespace kobu
