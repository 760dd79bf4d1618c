#include "app/shared/printer/thermal_logo.h"

#include "app/shared/utils/http_image.h"
#include "app/shared/utils/row_values.h"

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// A logo that does not arrive in time is left out; the receipt still prints.
constexpr int logoFetchTimeoutMs = 5000;

int roundHalfAway(double value) { return int(std::lround(value)); }

bool isNarrow(const QString& paperSize) { return normalizeThermalPaperSize(paperSize) == QLatin1String("58"); }

} // namespace

int thermalPrinterLogoBox(const QString& paperSize) { return isNarrow(paperSize) ? 200 : 280; }

int thermalPrinterAssetLogoBox(const QString& paperSize) { return isNarrow(paperSize) ? 160 : 224; }

std::optional<QImage> thermalPrinterLogoBitmap(const QImage& picture, int box)
{
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1 || box < 1)
        return std::nullopt;
    double scale = double(box) / double(std::max(picture.width(), picture.height()));
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    const int width = std::max(1, roundHalfAway(picture.width() * scale));
    const int height = std::max(1, roundHalfAway(picture.height() * scale));
    const QImage resized = picture.convertToFormat(QImage::Format_ARGB32)
                               .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (resized.isNull())
        return std::nullopt;

    QImage canvas(box, box, QImage::Format_RGB32);
    canvas.fill(QColor(255, 255, 255));
    const int x0 = roundHalfAway((box - resized.width()) / 2.0);
    const int y0 = roundHalfAway((box - resized.height()) / 2.0);
    for (int y = 0; y < resized.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(resized.constScanLine(y));
        for (int x = 0; x < resized.width(); ++x) {
            const int cx = x0 + x;
            const int cy = y0 + y;
            if (cx < 0 || cy < 0 || cx >= box || cy >= box)
                continue;
            const QRgb pixel = line[x];
            const double alpha = qAlpha(pixel) / 255.0;
            const auto overWhite = [alpha](int channel) { return roundHalfAway(channel * alpha + (1 - alpha) * 255); };
            const int luma = roundHalfAway(0.299 * overWhite(qRed(pixel)) + 0.587 * overWhite(qGreen(pixel)) +
                                           0.114 * overWhite(qBlue(pixel)));
            canvas.setPixel(cx, cy, luma < 175 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return canvas;
}

QCoro::Task<std::optional<QImage>> loadThermalPrinterLogoImage(QString imageAddress, QString paperSize)
{
    const QImage picture = co_await fetchHttpImage(std::move(imageAddress), logoFetchTimeoutMs);
    if (picture.isNull())
        co_return std::nullopt;
    co_return thermalPrinterLogoBitmap(picture, thermalPrinterLogoBox(paperSize));
}

QCoro::Task<std::optional<QImage>> loadThermalPrinterAssetLogoImage(QString paperSize)
{
    QImage picture;
    if (!picture.load(QString::fromLatin1(thermalPrinterAssetLogoPath)))
        co_return std::nullopt;
    co_return thermalPrinterLogoBitmap(picture, thermalPrinterAssetLogoBox(paperSize));
}

} // namespace kobu
