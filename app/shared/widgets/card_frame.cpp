#include "app/shared/widgets/card_frame.h"

#include "app/shared/theme/ui/theme_access.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>
#include <vector>

namespace kobu {

namespace {

// One pass of a box blur over the alpha bytes of a premultiplied image, along
// rows (step 4 bytes) or columns (step one line). The image's padding keeps
// the edges clear, so outside counts as transparent.
void boxBlurAlpha(QImage& image, int radius, bool alongRows)
{
    const int lines = alongRows ? image.height() : image.width();
    const int length = alongRows ? image.width() : image.height();
    const qsizetype step = alongRows ? 4 : image.bytesPerLine();
    const qsizetype lineStep = alongRows ? image.bytesPerLine() : 4;
    const int window = 2 * radius + 1;
    std::vector<uchar> source(length);
    uchar* bits = image.bits() + 3; // alpha of little-endian ARGB32
    for (int line = 0; line < lines; ++line) {
        uchar* first = bits + line * lineStep;
        for (int i = 0; i < length; ++i)
            source[i] = first[i * step];
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i)
            sum += source[i];
        for (int i = 0; i < length; ++i) {
            first[i * step] = uchar(sum / window);
            if (i + radius + 1 < length)
                sum += source[i + radius + 1];
            if (i - radius >= 0)
                sum -= source[i - radius];
        }
    }
}

// The shadow of a rounded card of this size: its shape blurred by three box
// passes (close to a Gaussian), in the shadow colour. Cards of one size share
// it, so a redraw only copies it.
QPixmap cardShadowPixmap(QSize size, double radius, const QColor& color, int boxRadius, int pad)
{
    const QString key = QStringLiteral("kobu-card-shadow-%1x%2-%3-%4-%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(color.rgba())
                            .arg(boxRadius);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image(size + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(pad, pad), QSizeF(size)), radius, radius);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(image, boxRadius, true);
        boxBlurAlpha(image, boxRadius, false);
    }
    // Colour every pixel by its blurred coverage.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]) * color.alpha() / 255;
            line[x] = qRgba(color.red() * alpha / 255, color.green() * alpha / 255, color.blue() * alpha / 255, alpha);
        }
    }
    cached = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, cached);
    return cached;
}

// A card's drop shadow drawn from its rounded shape rather than from a
// rendering of its content: the content is painted straight through, and
// the blurred shape comes from the cache.
class CardShadowEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setShadow(const KobuBoxShadow& shadow, double radius)
    {
        // Three box passes of radius r spread like a Gaussian of sigma
        // sqrt(r (r + 1)); the blur radius is taken as twice sigma.
        const double sigma = shadow.blurRadius / 2;
        const int boxRadius = std::max(0, int(std::lround((std::sqrt(1 + 4 * sigma * sigma) - 1) / 2)));
        if (shadow.color == m_color && shadow.offset == m_offset && boxRadius == m_boxRadius && radius == m_radius)
            return;
        m_color = shadow.color;
        m_offset = shadow.offset;
        m_boxRadius = boxRadius;
        m_radius = radius;
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override
    {
        const double pad = padding();
        return rect.united(rect.translated(m_offset).adjusted(-pad, -pad, pad, pad));
    }

protected:
    void draw(QPainter* painter) override
    {
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        const int pad = padding();
        if (!source.isEmpty())
            painter->drawPixmap(source.topLeft() + m_offset - QPointF(pad, pad),
                                cardShadowPixmap(source.size().toSize(), m_radius, m_color, m_boxRadius, pad));
        drawSource(painter);
    }

private:
    int padding() const { return 3 * m_boxRadius + 1; }

    QColor m_color;
    QPointF m_offset;
    int m_boxRadius = -1;
    double m_radius = 0;
};

} // namespace

KobuCardFrame::KobuCardFrame(QWidget* parent)
    : KobuThemedWidget(parent)
{
}

void KobuCardFrame::setCardLook(const QColor& fill, const QColor& border, double radius, bool shadow)
{
    m_fill = fill;
    m_border = border;
    m_radius = radius;
    const QList<KobuBoxShadow> shadows = shadow ? kobuWindowsCardShadow(this) : QList<KobuBoxShadow> {};
    if (shadows.isEmpty()) {
        setGraphicsEffect(nullptr);
        return;
    }
    // One drop shadow per widget: the first, widest one of the list.
    auto* effect = dynamic_cast<CardShadowEffect*>(graphicsEffect());
    if (!effect) {
        effect = new CardShadowEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setShadow(shadows.first(), radius);
}

void KobuCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    kobuPaintRoundedCard(painter, rect(), m_fill, m_border, m_radius);
}

void kobuPaintRoundedCard(QPainter& painter, const QRectF& rect, const QColor& fill,
    const QColor& border, double radius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace kobu
