/*
 * Turns the raw bytes of a picked picture into a bounded JPEG or PNG, and supplies the storage
 * path and size notice that go with it. A key is first resolved to a kind, whose box, PNG rule and
 * quality then steer the compression. Checks run from cheap to costly: byte count, format,
 * declared size, then decoding. A failed one throws a message worded for the user.
 */
#include "app/features/settings/branding_images.h"

#include "app/shared/utils/opaque_image.h"
#include "app/shared/utils/row_values.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <stdexcept>

namespace kobu {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

const char* kUnsupported = "Unsupported image format. Please choose a JPG, PNG, or WEBP image.";

// Rounds a scaled side and keeps it between 1 and the maximum. A 5000 x 1 banner scales by 0.4;
// its height of 0.4 would round to 0, which is no image, so it becomes 1.
int scaledSide(int side, double scale, int maximum)
{
    const int scaled = static_cast<int>(std::lround(side * scale));
    return std::clamp(scaled, 1, maximum);
}

qint64 roundedKb(qsizetype bytes)
{
    return std::llround(static_cast<double>(bytes) / 1024.0);
}

} // namespace

std::optional<BrandingImageKind> brandingImageKind(const QString& key)
{
    if (key == QLatin1String("banner"))
        return BrandingImageKind{key, QStringLiteral("Banner"), QStringLiteral("banner_image"), 2000, 900, false, 82};
    if (key == QLatin1String("logo"))
        return BrandingImageKind{key, QStringLiteral("Logo"), QStringLiteral("logo_image"), 1200, 1200, true, 90};
    if (key == QLatin1String("billLogo"))
        return BrandingImageKind{key, QStringLiteral("Bill logo"), QStringLiteral("bill_logo_image"), 1200, 1200, true, 92};
    return std::nullopt;
}

CompressedBrandingImage compressBrandingImage(const QByteArray& bytes, const QString& fileName, const BrandingImageKind& kind)
{
    if (bytes.isEmpty())
        fail("Selected image is empty.");
    if (bytes.size() > kBrandingImageMaxBytes)
        fail("The image is larger than 15 MB. Please choose a smaller image.");
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format().toLower();
    if (format != "jpeg" && format != "jpg" && format != "png" && format != "webp")
        fail(kUnsupported);
    // The header's size is read without decoding, so a small file that
    // claims billions of pixels never reaches the decoder.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        fail(kUnsupported);
    // Widened before multiplying, as 100000 x 100000 overflows an int.
    if (static_cast<qint64>(declared.width()) * declared.height() > kBrandingImageMaxPixels)
        fail("The image has too many pixels. Please choose an image under 50 megapixels.");
    // The limit is in megabytes, at 4 bytes a pixel: 200000000 / 1048576 gives 190, and the 1
    // added makes up for the rounding down.
    reader.setAllocationLimit(static_cast<int>(kBrandingImageMaxPixels * 4 / (1024 * 1024)) + 1);
    QImage image = reader.read();
    if (image.isNull())
        fail(kUnsupported);

    // The decoded size is used because the automatic turn may have swapped the declared sides. A
    // 4000 x 3000 banner gets min(0.45, 1.0) at most from its box: 2000 / 4000 = 0.5 and 900 /
    // 3000 = 0.3, so 0.3 wins and it becomes 1200 x 900.
    const double scale = std::min({static_cast<double>(kind.maxWidth) / image.width(),
                                   static_cast<double>(kind.maxHeight) / image.height(), 1.0});
    const int width = scaledSide(image.width(), scale, kind.maxWidth);
    const int height = scaledSide(image.height(), scale, kind.maxHeight);
    if (width != image.width() || height != image.height())
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // The name decides here, not the detected format: a PNG called logo.jpg becomes a JPEG.
    const bool png = kind.pngMayStayPng && fileName.trimmed().toLower().endsWith(QLatin1String(".png"));
    CompressedBrandingImage result;
    result.originalByteCount = bytes.size();
    result.width = image.width();
    result.height = image.height();
    QBuffer out(&result.bytes);
    out.open(QIODevice::WriteOnly);
    if (png) {
        image.save(&out, "PNG");
        result.contentType = QStringLiteral("image/png");
        result.extension = QStringLiteral("png");
    } else {
        // JPEG has no transparency, so the picture is flattened first. The move gives image away,
        // so its width and height have to be read before this.
        opaqueOnWhite(std::move(image)).save(&out, "JPEG", kind.jpegQuality);
        result.contentType = QStringLiteral("image/jpeg");
        result.extension = QStringLiteral("jpg");
    }
    if (result.bytes.isEmpty())
        fail(kUnsupported);
    return result;
}

QString brandingImagePath(const QString& restaurantId, const BrandingImageKind& kind, qint64 epochMs, const QString& extension)
{
    return QStringLiteral("%1/branding/%2/%3.%4").arg(restaurantId, safeStorageSegment(kind.key)).arg(epochMs).arg(extension);
}

QString brandingUploadSizeNotice(qsizetype pickedBytes, qsizetype encodedBytes)
{
    return QStringLiteral("Image compressed and uploaded to Storage. %1 KB -> %2 KB.").arg(roundedKb(pickedBytes)).arg(roundedKb(encodedBytes));
}

} // namespace kobu
