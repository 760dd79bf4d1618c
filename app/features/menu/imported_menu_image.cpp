/*
 * Turns a picture reference into bytes and tells by the first bytes whether they are an accepted
 * picture. A Base64 data image is decoded in memory, an http or https address is downloaded, and
 * other text gives no result. Both ways hold the bytes to kMaxMenuImageBytes twice, first by an
 * early figure and then by the real size. Fetching does not look at the format;
 * isUploadableImageBytes is a separate test.
 */
#include "app/features/menu/imported_menu_image.h"

#include "app/shared/utils/menu_image_compression.h"
#include "app/shared/utils/row_values.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <memory>

namespace kobu {

namespace {

std::optional<QByteArray> dataImageBytes(const QString& reference)
{
    const qsizetype comma = reference.indexOf(QLatin1Char(','));
    if (comma < 0 || comma + 1 >= reference.size())
        return std::nullopt;
    // The estimate below counts padding as data: a single byte takes four characters and counts as
    // three. The allowance of 3 keeps a picture exactly at the cap from being refused before
    // decoding; the check afterwards is exact.
    const QByteArray encoded = reference.mid(comma + 1).trimmed().toLatin1();
    // Base64 holds three bytes in four characters.
    if (encoded.size() / 4 * 3 > kMaxMenuImageBytes + 3)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kMaxMenuImageBytes)
        return std::nullopt;
    return decoded.decoded;
}

QCoro::Task<std::optional<QByteArray>> httpImageBytes(QString reference, int timeoutMs)
{
    const QUrl url(reference, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Redirects stay on http(s) and never go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    bool tooLarge = false;
    QNetworkReply* pending = reply.get();
    // The total is -1 while the length is unknown, so the received count is tested too. abort()
    // finishes the reply, which ends the wait below with the flag already set.
    QObject::connect(pending, &QNetworkReply::downloadProgress, pending, [pending, &tooLarge](qint64 received, qint64 total) {
        if (received > kMaxMenuImageBytes || total > kMaxMenuImageBytes) {
            tooLarge = true;
            pending->abort();
        }
    });
    co_await qCoro(pending).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        co_return std::nullopt;
    const QByteArray body = reply->readAll();
    if (body.isEmpty() || body.size() > kMaxMenuImageBytes)
        co_return std::nullopt;
    co_return body;
}

} // namespace

bool isUploadableImageBytes(const QByteArray& bytes)
{
    // WebP carries a length in bytes 4 to 7, so its second mark sits in bytes 8 to 11 and needs at
    // least 12 bytes.
    return bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3)) || bytes.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8))
        || (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
}

QCoro::Task<std::optional<QByteArray>> fetchImportedImageBytes(QString reference, int timeoutMs)
{
    const QString trimmed = reference.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    if (isBase64DataImage(trimmed))
        co_return dataImageBytes(trimmed);
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
        auto fetching = httpImageBytes(trimmed, timeoutMs);
        co_return co_await std::move(fetching);
    }
    co_return std::nullopt;
}

} // namespace kobu
