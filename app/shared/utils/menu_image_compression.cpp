/*
 * Turns picked image bytes into an upright, bounded JPEG. One function does the checking,
 * decoding, scaling and encoding and returns either the picture or a message for the user. Two
 * entry points run it, one on the calling thread and one on the global thread pool, and both turn
 * a message into an exception.
 */
#include "app/shared/utils/menu_image_compression.h"

#include "app/shared/utils/opaque_image.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <variant>

namespace kobu {

namespace {

constexpr int kMaxWidth = 1600;
constexpr int kMaxHeight = 900;
constexpr int kJpegQuality = 82;
// Larger pictures would need gigabytes to decode; no phone makes them.
constexpr qint64 kMaxPixels = 200'000'000;

const QString kUnsupported = QStringLiteral("Unsupported image format. Please choose a JPG, PNG, or WEBP image.");

bool swapsSides(QImageIOHandler::Transformations transformation)
{
    // The 270-degree rotation and the mirrored quarter turns include this bit too, so one test
    // covers each case where width and height trade places.
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

using Outcome = std::variant<CompressedMenuImage, QString>;

// Failures come back as text rather than as exceptions, so a pool thread can hand them over
// through the promise like any other result.
Outcome compress(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("Selected image is empty.");
    if (bytes.size() > kMaxMenuImageBytes)
        return QStringLiteral("Selected image is larger than 15 MB. Please choose a smaller image.");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size is asked for before the pixels are decoded, so the pixel limit can refuse a small
    // file that would unpack to a huge picture.
    const QSize stored = reader.size();
    if (!reader.canRead() || !stored.isValid() || stored.isEmpty())
        return kUnsupported;
    if (qint64(stored.width()) * stored.height() > kMaxPixels)
        return QStringLiteral("Selected image is too large. Please choose a smaller image.");
    const bool swapped = swapsSides(reader.transformation());
    const int w = swapped ? stored.height() : stored.width();
    const int h = swapped ? stored.width() : stored.height();
    // A 4000 x 3000 photo gives min(0.4, 0.3, 1.0) = 0.3 and so 1200 x 900; the 1.0 prevents
    // enlarging.
    const double scale = std::min({double(kMaxWidth) / w, double(kMaxHeight) / h, 1.0});
    // The lower bound matters for thin strips: 10000 x 2 scales by 0.16, its height rounds to 0
    // and is raised to 1.
    const int newWidth = std::clamp(int(std::lround(w * scale)), 1, kMaxWidth);
    const int newHeight = std::clamp(int(std::lround(h * scale)), 1, kMaxHeight);
    const bool resize = newWidth != w || newHeight != h;
    // Shrinking while decoding keeps a 12-megapixel photo quick: the JPEG
    // decoder then skips most of the pixels. Sides are those of the file.
    if (resize)
        reader.setScaledSize(swapped ? QSize(newHeight, newWidth) : QSize(newWidth, newHeight));
    QImage image = reader.read();
    if (image.isNull())
        return kUnsupported;
    // Catches a decoder that did not deliver exactly the requested size.
    if (image.size() != QSize(newWidth, newHeight))
        image = image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = opaqueOnWhite(std::move(image));
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image))
        return QStringLiteral("Could not encode the image: ") + writer.errorString();
    return CompressedMenuImage{encoded, QStringLiteral("image/jpeg"), QStringLiteral("jpg"), bytes.size()};
}

} // namespace

CompressedMenuImage compressMenuImageBytesNow(const QByteArray& bytes)
{
    Outcome outcome = compress(bytes);
    if (auto* message = std::get_if<QString>(&outcome))
        throw std::runtime_error(message->toStdString());
    return std::get<CompressedMenuImage>(std::move(outcome));
}

QCoro::Task<CompressedMenuImage> compressMenuImageBytes(QByteArray bytes)
{
    // QPromise can only be moved, so a shared pointer lets the copyable lambda hold it and keeps
    // it alive until the work is done.
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes] {
        promise->addResult(compress(bytes));
        promise->finish();
    });
    // Only this coroutine is suspended while the pool works; the throw below happens after it
    // resumes, not on the pool thread.
    Outcome outcome = co_await future;
    if (auto* message = std::get_if<QString>(&outcome))
        throw std::runtime_error(message->toStdString());
    co_return std::get<CompressedMenuImage>(std::move(outcome));
}

} // namespace kobu
