/*
 * Renders SVG assets into pixmaps at device resolution and shows them in widgets of fixed size.
 * The widget renders when it is painted and keeps the pixmap until the colour or the device pixel
 * ratio changes. Its colour is either a fixed filter or a tone, which paintEvent looks up in the
 * current theme. The factory functions at the end snap the size for the layout before they build
 * the widget.
 */
#include "app/shared/theme/ui/sharp_icon.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace kobu {

QString kobuAssetResourcePath(const QString& assetPath)
{
    // Drops the 7 characters of "assets/": "assets/icons/a.svg" becomes ":/icons/a.svg". Other
    // paths pass through unchanged.
    if (assetPath.startsWith(QLatin1String("assets/")))
        return QStringLiteral(":/") + assetPath.mid(7);
    return assetPath;
}

QPixmap kobuSvgPixmap(const QString& assetPath, const QSizeF& logicalSize,
    const std::optional<QColor>& tint, qreal devicePixelRatio)
{
    QSvgRenderer renderer(kobuAssetResourcePath(assetPath));
    // Rounded up so that no part is lost, and at least 1 so that the pixmap is never empty: 22 at
    // a ratio of 1.25 is 27.5, which gives 28 pixels.
    const QSize pixels(std::max(1, int(std::ceil(logicalSize.width() * devicePixelRatio))),
        std::max(1, int(std::ceil(logicalSize.height() * devicePixelRatio))));
    if (!renderer.isValid())
        return QPixmap();
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        if (tint) {
            // SourceIn keeps the coverage of what was drawn and replaces its colour, so artwork in
            // several colours comes out in one.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), *tint);
        }
    }
    // Set only after painting, so that the painter above works in plain pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

KobuSharpSvgIcon::KobuSharpSvgIcon(const QString& assetPath, const std::optional<QColor>& colorFilter,
    double width, double height, QWidget* parent)
    : QWidget(parent)
    , m_assetPath(assetPath)
    , m_colorFilter(colorFilter)
    , m_logicalSize(width, height)
{
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
    setAttribute(Qt::WA_TranslucentBackground);
}

void KobuSharpSvgIcon::setColorFilter(const std::optional<QColor>& color)
{
    // Comes before the early return: a fixed colour equal to the last toned one must still stop
    // the icon following the theme.
    m_tone.reset();
    if (color == m_colorFilter)
        return;
    m_colorFilter = color;
    m_cache = QPixmap();
    update();
}

void KobuSharpSvgIcon::setColorTone(TextTone tone)
{
    if (!m_tone)
        connect(&KobuThemeController::instance(), &KobuThemeController::changed, this, qOverload<>(&QWidget::update));
    m_tone = tone;
    update();
}

void KobuSharpSvgIcon::setTurns(double turns)
{
    m_turns = turns;
    update();
}

void KobuSharpSvgIcon::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    // The tone is resolved here, so a theme change only has to ask for a repaint; the pixmap is
    // dropped only if the colour really differs.
    if (m_tone) {
        const QColor toned = textToneColor(kobuCurrentTheme(), *m_tone);
        if (m_colorFilter != toned) {
            m_colorFilter = toned;
            m_cache = QPixmap();
        }
    }
    if (m_cache.isNull() || m_cache.devicePixelRatio() != ratio)
        m_cache = kobuSvgPixmap(m_assetPath, m_logicalSize, m_colorFilter, ratio);
    if (m_cache.isNull())
        return;
    QPainter painter(this);
    const QPointF centre = QRectF(rect()).center();
    if (m_turns != 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(centre);
        painter.rotate(m_turns * 360.0);
        painter.translate(-centre);
    }
    const QSizeF size = m_cache.deviceIndependentSize();
    // Centred because rounding up can make the pixmap larger than the box: 28 pixels at 1.25 are
    // 22.4 wide, so in a box of 22 it starts at -0.2.
    painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), m_cache);
}

KobuSharpSvgIcon* kobuWindowsSharpIcon(const QWidget* context, const QString& icon,
    const QColor& color, double size, QWidget* parent)
{
    const double snapped = kobuWindowsSnapIconSize(context, size);
    return new KobuSharpSvgIcon(icon, color, snapped, snapped, parent);
}

KobuSharpSvgIcon* kobuWindowsSharpIcon(const QWidget* context, const QString& icon,
    TextTone tone, double size, QWidget* parent)
{
    // The resolved colour is passed as well, so colorFilter() is right before the first paint.
    KobuSharpSvgIcon* shown = kobuWindowsSharpIcon(context, icon, textToneColor(kobuCurrentTheme(), tone), size, parent);
    shown->setColorTone(tone);
    return shown;
}

KobuSharpSvgIcon* kobuWindowsSharpSvgAsset(const QWidget* context, const QString& assetPath,
    const KobuSvgAssetOptions& options, QWidget* parent)
{
    const double width = kobuWindowsSnapIconSize(context, options.width.value_or(options.size));
    const double height = kobuWindowsSnapIconSize(context, options.height.value_or(options.size));
    return new KobuSharpSvgIcon(assetPath, options.colorFilter, width, height, parent);
}

} // namespace kobu
