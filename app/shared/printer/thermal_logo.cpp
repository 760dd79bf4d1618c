/*
 * Turns a fetched or locally loaded logo into a square bitmap of pure black and white, ready for a
 * receipt raster. Both loaders end in thermalPrinterLogoBitmap, which checks the picture and asks
 * a process-wide cache; on a miss renderLogoBitmap scales it, blends it over white and applies a
 * threshold. A picture that cannot be loaded or scaled comes back as an empty optional.
 */
#include "app/shared/printer/thermal_logo.h"

#include "app/shared/utils/http_image.h"
#include "app/shared/utils/row_values.h"

#include <QHash>
#include <QList>
#include <QMutex>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kobu {

namespace {

// A logo that does not arrive in time is left out; the receipt still prints.
constexpr int logoFetchTimeoutMs = 5000;

int roundHalfAway(double value) { return int(std::lround(value)); }

bool isNarrow(const QString& paperSize) { return normalizeThermalPaperSize(paperSize) == QLatin1String("58"); }

} // namespace

// Both sides are multiples of 8, so a raster row fills whole bytes: 200 pixels are 25 bytes.
int thermalPrinterLogoBox(const QString& paperSize) { return isNarrow(paperSize) ? 200 : 280; }

int thermalPrinterAssetLogoBox(const QString& paperSize) { return isNarrow(paperSize) ? 160 : 224; }

namespace {

// Channel blended over white for every (alpha, channel) pair, computed with
// the same double arithmetic as a per-pixel blend would use.
const std::array<uchar, 256 * 256>& overWhiteTable()
{
    // Built once, on first use. Rows are alpha and columns are channel values: alpha 0 gives 255
    // for every channel value, and alpha 128 with channel 0 gives 127.
    static const std::array<uchar, 256 * 256> table = [] {
        std::array<uchar, 256 * 256> values {};
        for (int a = 0; a < 256; ++a) {
            const double alpha = a / 255.0;
            for (int channel = 0; channel < 256; ++channel)
                values[size_t(a) * 256 + size_t(channel)] = uchar(roundHalfAway(channel * alpha + (1 - alpha) * 255));
        }
        return values;
    }();
    return table;
}

std::optional<QImage> renderLogoBitmap(const QImage& argb, int box)
{
    // The longer side is fitted to the box, which enlarges small pictures too: 400 x 100 in a box
    // of 200 becomes 200 x 50 and starts 75 rows down.
    double scale = double(box) / double(std::max(argb.width(), argb.height()));
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    // The floor of 1 keeps a very flat picture: 1000 x 1 at scale 0.2 would otherwise round to no
    // rows.
    const int width = std::max(1, roundHalfAway(argb.width() * scale));
    const int height = std::max(1, roundHalfAway(argb.height() * scale));
    const QImage resized = argb.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (resized.isNull())
        return std::nullopt;

    constexpr QRgb white = 0xFFFFFFFFu;
    constexpr QRgb black = 0xFF000000u;
    QImage canvas(box, box, QImage::Format_RGB32);
    canvas.fill(white);
    const int x0 = roundHalfAway((box - resized.width()) / 2.0);
    const int y0 = roundHalfAway((box - resized.height()) / 2.0);
    // These bounds limit the copy to the part of the picture that lies on the canvas, so no write
    // lands outside it.
    const int firstX = std::max(0, -x0);
    const int endX = std::min(resized.width(), box - x0);
    const int firstY = std::max(0, -y0);
    const int endY = std::min(resized.height(), box - y0);
    const uchar* overWhite = overWhiteTable().data();
    for (int y = firstY; y < endY; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(resized.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(canvas.scanLine(y0 + y)) + x0;
        for (int x = firstX; x < endX; ++x) {
            const QRgb pixel = line[x];
            // A fully transparent pixel blends to 255 whatever its colour and stays white.
            const uchar* blend = overWhite + size_t(qAlpha(pixel)) * 256;
            const double luma = 0.299 * blend[qRed(pixel)] + 0.587 * blend[qGreen(pixel)] + 0.114 * blend[qBlue(pixel)];
            // Rounded half away from zero, a non-negative luma is below 175
            // exactly when it is below 174.5.
            out[x] = luma < 174.5 ? black : white;
        }
    }
    return canvas;
}

// Receipts print the same logo again and again; its bitmap is kept for a
// few sources. Entries are matched on the pixels themselves (not on the
// QImage's identity) so an edited or re-fetched picture is never confused.
class LogoBitmapCache {
public:
    std::optional<QImage> bitmap(const QImage& picture, int box)
    {
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        if (argb.isNull())
            return std::nullopt;
        const qsizetype cost = argb.sizeInBytes() + qsizetype(box) * box * 4;
        // A picture dearer than the whole cache is rendered but not kept: the eviction loop below
        // would empty the list and throw it out too.
        if (cost > maxCost)
            return renderLogoBitmap(argb, box);
        const size_t hash = pixelHash(argb);
        {
            // The lock covers the lookup and later the insert, not the rendering, so a slow
            // picture does not hold up other callers. Two callers missing at once may each store
            // an entry.
            const QMutexLocker lock(&m_mutex);
            for (qsizetype i = 0; i < m_entries.size(); ++i) {
                const Entry& entry = m_entries.at(i);
                if (entry.box == box && entry.hash == hash && samePixels(entry.source, argb)) {
                    // The list runs from most to least recently used, so eviction takes from the
                    // end. After the move the entry reference may name another element, hence
                    // first().
                    m_entries.move(i, 0);
                    return m_entries.first().bitmap;
                }
            }
        }
        std::optional<QImage> rendered = renderLogoBitmap(argb, box);
        if (!rendered)
            return rendered;
        const QMutexLocker lock(&m_mutex);
        // A deep copy: the caller's picture may sit on a buffer it owns.
        m_entries.prepend(Entry {argb.copy(), box, hash, *rendered, cost});
        m_cost += cost;
        // m_cost stays the sum of the entries' costs. A 1000 x 1000 source with box 280 costs
        // 4,313,600 bytes, so three such entries fit and a fourth pushes out the one longest
        // unused.
        while (m_entries.size() > maxEntries || m_cost > maxCost) {
            m_cost -= m_entries.last().cost;
            m_entries.removeLast();
        }
        return rendered;
    }

private:
    struct Entry {
        QImage source;
        int box;
        size_t hash;
        QImage bitmap;
        qsizetype cost;
    };

    static constexpr qsizetype maxEntries = 8;
    static constexpr qsizetype maxCost = 16 * 1024 * 1024;

    // Only the bytes of each row that hold pixels: padding is undefined.
    static size_t pixelHash(const QImage& argb)
    {
        const size_t rowBytes = size_t(argb.width()) * 4;
        size_t hash = qHash(argb.size(), 1);
        for (int y = 0; y < argb.height(); ++y)
            hash = qHashBits(argb.constScanLine(y), rowBytes, hash ^ size_t(y + 1));
        return hash;
    }

    static bool samePixels(const QImage& a, const QImage& b)
    {
        // Sizes come first, as the loop reads both images by the dimensions of a. The byte
        // comparison settles hash collisions.
        if (a.size() != b.size())
            return false;
        const size_t rowBytes = size_t(a.width()) * 4;
        for (int y = 0; y < a.height(); ++y) {
            if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
                return false;
        }
        return true;
    }

    // Guards m_entries and m_cost.
    QMutex m_mutex;
    QList<Entry> m_entries;
    qsizetype m_cost = 0;
};

LogoBitmapCache& logoBitmapCache()
{
    static LogoBitmapCache cache;
    return cache;
}

} // namespace

std::optional<QImage> thermalPrinterLogoBitmap(const QImage& picture, int box)
{
    // Rejecting empty pictures here keeps the scale from dividing by zero.
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1 || box < 1)
        return std::nullopt;
    return logoBitmapCache().bitmap(picture, box);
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
    // Loaded directly with no wait, so this task does not suspend.
    if (!picture.load(QString::fromLatin1(thermalPrinterAssetLogoPath)))
        co_return std::nullopt;
    co_return thermalPrinterLogoBitmap(picture, thermalPrinterAssetLogoBox(paperSize));
}

} // namespace kobu
