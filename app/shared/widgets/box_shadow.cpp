#include "app/shared/widgets/box_shadow.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kobu {

namespace {

// The blur of a shadow as a gaussian's sigma (the usual relation of a box
// shadow's blur radius to it).
double sigmaOf(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

int reachOf(double blurRadius) { return int(std::ceil(sigmaOf(blurRadius) * 3)); }

void blurAlpha(QImage& image, double sigma)
{
    if (sigma <= 0)
        return;
    const int radius = int(std::ceil(sigma * 3));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& weight : kernel)
        weight /= sum;
    const int w = image.width();
    const int h = image.height();
    std::vector<float> line(std::max(w, h));
    // Pixels through one pointer: scanLine() checks for a shared copy on
    // every call, and this reads each pixel a hundred times.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int length = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            const auto at = [&](int i) -> uchar& {
                return horizontal ? bits[o * stride + i] : bits[i * stride + o];
            };
            for (int i = 0; i < length; ++i) {
                float value = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int j = i + k;
                    if (j >= 0 && j < length)
                        value += kernel[k + radius] * at(j);
                }
                line[i] = value;
            }
            for (int i = 0; i < length; ++i)
                at(i) = uchar(std::clamp(int(std::lround(line[i])), 0, 255));
        }
    };
    pass(true);
    pass(false);
}

// A blurred rounded box as a nine-patch: corners of (reach + radius) on each
// side and a one-pixel middle that stretches.
struct NinePatch {
    QPixmap pixmap;
    int corner = 0;
    // The one-pixel middles: the top, left, centre, right and bottom pieces
    // stretch only these, so tiling them draws the same pixels as the
    // smooth stretch without its per-pixel interpolation.
    QPixmap middles[3][3];
};

struct PatchKey {
    double radius;
    double blurRadius;
    QRgb color;
    bool operator==(const PatchKey&) const = default;
};

size_t qHash(const PatchKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.radius, key.blurRadius, key.color);
}

const NinePatch& ninePatch(double radius, const KobuBoxShadow& shadow)
{
    // Looked up for every card on every paint: a key without formatting.
    static QHash<PatchKey, NinePatch> made;
    const PatchKey key {radius, shadow.blurRadius, shadow.color.rgba()};
    auto found = made.constFind(key);
    if (found != made.constEnd())
        return *found;
    const int reach = reachOf(shadow.blurRadius);
    const int r = int(std::ceil(radius));
    const int corner = reach + r;
    const int side = 2 * corner + 1;
    QImage alpha(side, side, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 255));
        painter.drawRoundedRect(QRectF(reach, reach, side - 2 * reach, side - 2 * reach), radius, radius);
    }
    blurAlpha(alpha, sigmaOf(shadow.blurRadius));
    QImage colored(side, side, QImage::Format_ARGB32_Premultiplied);
    colored.fill(Qt::transparent);
    {
        QPainter painter(&colored);
        painter.drawImage(0, 0, alpha);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(colored.rect(), shadow.color);
    }
    NinePatch patch {QPixmap::fromImage(colored), corner, {}};
    constexpr int kTile = 64;
    const int spans[] = {corner, 1, corner};
    const int starts[] = {0, corner, corner + 1};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row != 1 && column != 1)
                continue;
            // Stretched to a wider tile as it is drawn (the same rounding);
            // one-pixel tiles fill slowly.
            QImage tile(column == 1 ? kTile : spans[column], row == 1 ? kTile : spans[row], colored.format());
            tile.fill(Qt::transparent);
            {
                QPainter painter(&tile);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawPixmap(QRectF(tile.rect()), patch.pixmap,
                                   QRectF(starts[column], starts[row], spans[column], spans[row]));
            }
            patch.middles[row][column] = QPixmap::fromImage(tile);
        }
    }
    return *made.insert(key, patch);
}

// What is left of part once each covered rect that spans it across cuts
// the rows (or columns) it covers off one end: painted over opaquely
// afterwards, they need not be painted now.
QRect uncoveredPart(QRect part, const QList<QRectF>& covered)
{
    for (const QRectF& area : covered) {
        // The whole pixels inside the area.
        const QRect over(QPoint(int(std::ceil(area.left())), int(std::ceil(area.top()))),
                         QPoint(int(std::floor(area.right())) - 1, int(std::floor(area.bottom())) - 1));
        if (over.isEmpty() || part.isEmpty())
            continue;
        if (over.left() <= part.left() && over.right() >= part.right()) {
            if (over.top() <= part.top() && over.bottom() >= part.top())
                part.setTop(over.bottom() + 1);
            else if (over.bottom() >= part.bottom() && over.top() <= part.bottom())
                part.setBottom(over.top() - 1);
        } else if (over.top() <= part.top() && over.bottom() >= part.bottom()) {
            if (over.left() <= part.left() && over.right() >= part.left())
                part.setLeft(over.right() + 1);
            else if (over.right() >= part.right() && over.left() <= part.right())
                part.setRight(over.left() - 1);
        }
    }
    return part;
}

void drawNinePatch(QPainter& painter, const NinePatch& patch, const QRectF& target, const QList<QRectF>& covered)
{
    const int c = patch.corner;
    const QRectF t = target;
    // Too small a box for whole corners: the corners meet in the middle.
    const double cx = std::min<double>(c, t.width() / 2);
    const double cy = std::min<double>(c, t.height() / 2);
    const double xs[] = {t.left(), t.left() + cx, t.right() - cx, t.right()};
    const double ys[] = {t.top(), t.top() + cy, t.bottom() - cy, t.bottom()};
    const int sx[] = {0, c, c + 1, 2 * c + 1};
    const int sy[] = {0, c, c + 1, 2 * c + 1};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF to(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            if (to.width() <= 0 || to.height() <= 0)
                continue;
            if (std::any_of(covered.begin(), covered.end(), [&to](const QRectF& over) { return over.contains(to); }))
                continue;
            const QRectF from(QPointF(sx[column], sy[row]), QPointF(sx[column + 1], sy[row + 1]));
            // A stretched piece on whole pixels whose other side keeps its
            // size repeats its one pixel: tiled, it costs a plain fill.
            const QPixmap& middle = patch.middles[row][column];
            const bool keepsWidth = column == 1 || to.width() == from.width();
            const bool keepsHeight = row == 1 || to.height() == from.height();
            if (!middle.isNull() && keepsWidth && keepsHeight && QRectF(to.toRect()) == to) {
                const QRect whole = to.toRect();
                const QRect shown = uncoveredPart(whole, covered);
                if (!shown.isEmpty())
                    painter.drawTiledPixmap(shown, middle, QPointF(shown.topLeft() - whole.topLeft()));
            } else
                painter.drawPixmap(to, patch.pixmap, from);
        }
    }
}

// Which casters each host paints, in the order they joined.
QHash<const QWidget*, QList<KobuShadowCaster*>>& hosted()
{
    static QHash<const QWidget*, QList<KobuShadowCaster*>> casters;
    return casters;
}

// Paints the hosted shadows under the host's children: the background of
// the host is filled before its paint event arrives here.
class HostPainter : public QObject {
public:
    explicit HostPainter(QWidget* host)
        : QObject(host)
    {
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* host = static_cast<QWidget*>(watched);
            QPainter painter(host);
            kobuPaintHostedShadows(host, painter, static_cast<QPaintEvent*>(event)->rect());
        }
        return false;
    }
};

bool isScrollPage(const QWidget* widget)
{
    const QWidget* viewport = widget->parentWidget();
    const auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport;
}

QWidget* hostFor(QWidget* widget)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        // A container that fills its own background would cover a shadow
        // painted further up.
        if (isScrollPage(up) || up->isWindow() || up->autoFillBackground())
            return up;
    }
    return nullptr;
}

// Where the caster's widget paints its fill over the host for sure: the
// cross of its rounded box a pixel in from the edges, within every
// ancestor up to the host (one that is smaller cuts the widget off).
QList<QRectF> opaquelyDrawn(const KobuShadowCaster& caster, const QWidget* host, const QRectF& box)
{
    if (!caster.opaqueFill())
        return {};
    QRectF shown = box;
    for (const QWidget* up = caster.widget()->parentWidget(); up && up != host; up = up->parentWidget())
        shown &= QRectF(up->mapTo(host, QPoint(0, 0)), up->size());
    const double r = std::ceil(caster.radius());
    return {box.adjusted(r, 1, -r, -1) & shown, box.adjusted(1, r, -1, -r) & shown};
}

} // namespace

QMarginsF kobuBoxShadowReach(const QList<KobuBoxShadow>& shadows)
{
    QMarginsF reach;
    for (const KobuBoxShadow& shadow : shadows) {
        const double blur = reachOf(shadow.blurRadius) + shadow.spreadRadius;
        reach.setLeft(std::max(reach.left(), blur - shadow.offset.x()));
        reach.setRight(std::max(reach.right(), blur + shadow.offset.x()));
        reach.setTop(std::max(reach.top(), blur - shadow.offset.y()));
        reach.setBottom(std::max(reach.bottom(), blur + shadow.offset.y()));
    }
    return reach;
}

void kobuPaintBoxShadows(QPainter& painter, const QRectF& box, double radius, const QList<KobuBoxShadow>& shadows,
                         const QList<QRectF>& covered)
{
    for (const KobuBoxShadow& shadow : shadows) {
        if (shadow.color.alpha() == 0)
            continue;
        const NinePatch& patch = ninePatch(radius, shadow);
        const int reach = reachOf(shadow.blurRadius);
        const QRectF target = box.translated(shadow.offset)
                                  .adjusted(-reach - shadow.spreadRadius, -reach - shadow.spreadRadius,
                                            reach + shadow.spreadRadius, reach + shadow.spreadRadius);
        drawNinePatch(painter, patch, target, covered);
    }
}

KobuShadowCaster::KobuShadowCaster(QWidget* widget)
    : m_widget(widget)
{
}

KobuShadowCaster::~KobuShadowCaster()
{
    if (m_host) {
        if (auto found = hosted().find(m_host); found != hosted().end())
            found->removeAll(this);
        m_host->update(m_area);
    }
}

void KobuShadowCaster::setShadow(const QList<KobuBoxShadow>& shadows, double radius)
{
    if (shadows == m_shadows && radius == m_radius)
        return;
    m_shadows = shadows;
    m_radius = radius;
    attach();
    repaintHost();
}

void KobuShadowCaster::attach()
{
    QWidget* host = m_shadows.isEmpty() ? nullptr : hostFor(m_widget);
    if (host == m_host)
        return;
    if (m_host) {
        m_host->update(m_area);
        if (auto found = hosted().find(m_host); found != hosted().end())
            found->removeAll(this);
    }
    m_area = {};
    m_host = host;
    if (!host)
        return;
    // A host keeps its entry, and its painter, for as long as it lives.
    if (!hosted().contains(host)) {
        new HostPainter(host);
        QObject::connect(host, &QObject::destroyed, [host] { hosted().remove(host); });
    }
    hosted()[host].append(this);
}

QRect KobuShadowCaster::shadowArea() const
{
    if (!m_host || m_shadows.isEmpty() || !m_widget->isVisibleTo(m_host))
        return {};
    const QRectF box(m_widget->mapTo(m_host, QPoint(0, 0)), m_widget->size());
    return box.marginsAdded(kobuBoxShadowReach(m_shadows)).toAlignedRect();
}

void KobuShadowCaster::repaintHost()
{
    // Only where the shadow was and is: a list adds cards below the screen
    // one by one, and each repainting the whole page repainted the screen.
    if (!m_host) {
        m_area = {};
        return;
    }
    const QRect now = shadowArea();
    m_host->update(QRegion(m_area).united(now));
    m_area = now;
}

void KobuShadowCaster::repaintWhereMoved()
{
    if (m_host && shadowArea() != m_area)
        repaintHost();
}

void KobuShadowCaster::widgetEvent(int eventType)
{
    switch (eventType) {
    case QEvent::ParentChange:
        attach();
        repaintHost();
        break;
    case QEvent::Show:
        // Shown, it sits where it stays: a container built apart may have
        // joined a page since the shadow was set.
        attach();
        repaintHost();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        repaintHost();
        break;
    default:
        break;
    }
}

void kobuPaintHostedShadows(QWidget* host, QPainter& painter, const QRect& area)
{
    const auto found = hosted().constFind(host);
    if (found == hosted().constEnd())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (KobuShadowCaster* caster : *found) {
        caster->repaintWhereMoved();
        QWidget* widget = caster->widget();
        if (!widget->isVisibleTo(host) || caster->shadows().isEmpty())
            continue;
        const QRectF box(widget->mapTo(host, QPoint(0, 0)), widget->size());
        const QRectF reach = box.marginsAdded(kobuBoxShadowReach(caster->shadows()));
        if (!reach.intersects(area))
            continue;
        kobuPaintBoxShadows(painter, box, caster->radius(), caster->shadows(), opaquelyDrawn(*caster, host, box));
    }
    painter.restore();
}

} // namespace kobu
