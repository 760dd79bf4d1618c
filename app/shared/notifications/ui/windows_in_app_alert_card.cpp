/*
 * Shows the held live alert as a small painted card at the top right of a host widget. The overlay
 * listens to the shared alert notifier, and follow() compares the held alert with the card on
 * screen, then removes, keeps or builds a card. The card paints itself and turns mouse input into
 * two callbacks, which the overlay passes on to the handlers it was given. Neither class clears
 * the alert itself: the card goes when the notifier reports another alert or none.
 */
#include "app/shared/notifications/ui/windows_in_app_alert_card.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/theme_colors.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextLayout>

namespace kobu {

namespace {

// The widget's full size; the painted card is inset by 4 pixels a side, leaving room to grow on
// hover.
constexpr int kCardWidth = 390;
constexpr int kCardHeight = 104;
constexpr int kTileSize = 46;
constexpr int kTopGap = 18;
constexpr int kRightGap = 22;
constexpr int kPadding = 14;

bool isNewOrder(const KobuWindowsInAppAlert& alert)
{
    return alert.kind == KobuWindowsInAppAlertKind::newOrder;
}

QColor accentOf(const KobuWindowsInAppAlert& alert)
{
    return kobuArgb(isNewOrder(alert) ? 0xFF2563EB : 0xFFEA580C);
}

// A service bell for orders, a stock box for low stock.
void drawKindIcon(QPainter& painter, const QRectF& tile, bool newOrder, const QColor& accent)
{
    painter.save();
    painter.setPen(QPen(accent, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF c = tile.center();
    if (newOrder) {
        QPainterPath dome;
        dome.moveTo(c.x() - 11, c.y() + 5);
        dome.cubicTo(c.x() - 11, c.y() - 9, c.x() + 11, c.y() - 9, c.x() + 11, c.y() + 5);
        painter.drawPath(dome);
        painter.drawLine(QPointF(c.x() - 14, c.y() + 8), QPointF(c.x() + 14, c.y() + 8));
        painter.drawEllipse(QPointF(c.x(), c.y() - 9), 2, 2);
    } else {
        painter.drawRect(QRectF(c.x() - 11, c.y() - 5, 22, 15));
        painter.drawLine(QPointF(c.x() - 13, c.y() - 5), QPointF(c.x() - 9, c.y() - 11));
        painter.drawLine(QPointF(c.x() - 9, c.y() - 11), QPointF(c.x() + 9, c.y() - 11));
        painter.drawLine(QPointF(c.x() + 9, c.y() - 11), QPointF(c.x() + 13, c.y() - 5));
        painter.drawLine(QPointF(c.x() - 4, c.y() + 1), QPointF(c.x() + 4, c.y() + 1));
    }
    painter.restore();
}

// At most two lines, the last cut with an ellipsis.
void drawTwoLines(QPainter& painter, const QRectF& box, const QString& text)
{
    // The layout must use the painter's own font, or the lines would break at widths other than
    // those drawn.
    const QFontMetricsF metrics(painter.font());
    QTextLayout layout(text, painter.font());
    layout.beginLayout();
    QStringList lines;
    for (int index = 0; index < 2; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the next createLine(), since it decides where that line
        // starts.
        line.setLineWidth(box.width());
        if (index == 1) {
            // The second line takes the whole remaining text, not just its own share, so that the
            // ellipsis appears whenever a third line would have been needed.
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width());
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    // drawText() takes a baseline, so the first one lies one ascent below the top of the box.
    qreal y = box.top() + metrics.ascent();
    for (const QString& line : std::as_const(lines)) {
        painter.drawText(QPointF(box.left(), y), line);
        y += metrics.lineSpacing();
    }
}

} // namespace

WindowsInAppAlertCard::WindowsInAppAlertCard(KobuWindowsInAppAlert alert, std::function<void()> onTap,
                                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_alert(std::move(alert))
    , m_onTap(std::move(onTap))
    , m_onClose(std::move(onClose))
{
    setFixedSize(kCardWidth, kCardHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QRect WindowsInAppAlertCard::closeButtonRect() const
{
    // With the 390 pixel card this is x 352, y 10, 28 by 28. Painting, hit testing and the text's
    // right limit share it, so they move together.
    return QRect(width() - kPadding - 24, kPadding - 4, 28, 28);
}

QString WindowsInAppAlertCard::actionText() const
{
    return isNewOrder(m_alert) ? QStringLiteral("Open Order") : QStringLiteral("Open Stock Room");
}

void WindowsInAppAlertCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A press wins over hover. Scaling about the centre at 1.012 widens the 382 pixel card to
    // about 387, still inside the 390 pixel widget, so its border is not clipped.
    const qreal scale = m_pressed ? 0.985 : (m_hovered ? 1.012 : 1.0);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    const QColor accent = accentOf(m_alert);
    const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -4);
    QColor border = accent;
    border.setAlpha(110);
    painter.setPen(QPen(border, 1.2));
    painter.setBrush(kobuSurface(this));
    painter.drawRoundedRect(card, 18, 18);

    const QRectF tile(card.left() + kPadding - 4, card.top() + (card.height() - kTileSize) / 2, kTileSize, kTileSize);
    QColor tileFill = accent;
    tileFill.setAlpha(30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tileFill);
    painter.drawRoundedRect(tile, 14, 14);
    drawKindIcon(painter, tile, isNewOrder(m_alert), accent);

    // The tile spans x 14 to 60, so text starts at 72 and, stopping 6 pixels before the close
    // button, is 274 pixels wide.
    const qreal textLeft = tile.right() + 12;
    const qreal textWidth = closeButtonRect().left() - 6 - textLeft;
    QFont titleFont = font();
    titleFont.setBold(true);
    // The application's font is sized in pixels, where pointSizeF() is -1.
    if (titleFont.pixelSize() > 0)
        titleFont.setPixelSize(titleFont.pixelSize() + 1);
    else
        titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    painter.setFont(titleFont);
    painter.setPen(kobuTextStrong(this));
    const QFontMetricsF titleMetrics(titleFont);
    const qreal titleTop = card.top() + 10;
    painter.drawText(QPointF(textLeft, titleTop + titleMetrics.ascent()),
                     titleMetrics.elidedText(m_alert.title, Qt::ElideRight, textWidth));

    painter.setFont(font());
    painter.setPen(kobuTextMuted(this));
    const QFontMetricsF metrics(font());
    const qreal messageTop = titleTop + titleMetrics.height() + 2;
    drawTwoLines(painter, QRectF(textLeft, messageTop, textWidth, metrics.lineSpacing() * 2), m_alert.message);

    QFont actionFont = font();
    actionFont.setBold(true);
    painter.setFont(actionFont);
    painter.setPen(accent);
    painter.drawText(QPointF(textLeft, card.bottom() - 10), actionText() + QStringLiteral("  \u2192"));

    const QRectF cross = QRectF(closeButtonRect()).adjusted(9, 9, -9, -9);
    painter.setPen(QPen(kobuTextMuted(this), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

void WindowsInAppAlertCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void WindowsInAppAlertCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void WindowsInAppAlertCard::mousePressEvent(QMouseEvent* event)
{
    // A press on the cross does not arm the card, so sliding off it before letting go does not
    // open the alert.
    if (event->button() == Qt::LeftButton && !closeButtonRect().contains(event->position().toPoint())) {
        m_pressed = true;
        update();
    }
    event->accept();
}

void WindowsInAppAlertCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is read and cleared before any callback runs, because no member may be touched
    // after one. A release outside the card cancels the click.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The callbacks may delete this card.
    if (closeButtonRect().contains(event->position().toPoint())) {
        if (m_onClose)
            m_onClose();
    } else if (wasPressed && m_onTap) {
        m_onTap();
    }
}

WindowsInAppAlertOverlay::WindowsInAppAlertOverlay(TapHandler onTap, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_onClose(std::move(onClose))
{
    setFixedSize(kCardWidth, kCardHeight);
    hide();
    // Connected before follow() is called once by hand, which picks up an alert already held when
    // the overlay is made.
    connect(&kobuWindowsInAppAlertNotifier(), &KobuWindowsInAppAlertNotifier::changed, this,
            &WindowsInAppAlertOverlay::follow);
    follow();
}

// The host must not be null. The old parent's filter has to go before setParent() replaces that
// parent, and since setParent() hides a widget, visibility is set again from whether a card
// exists.
void WindowsInAppAlertOverlay::setHost(QWidget* host)
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    setParent(host);
    host->installEventFilter(this);
    place();
    setVisible(m_card != nullptr);
}

bool WindowsInAppAlertOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void WindowsInAppAlertOverlay::place()
{
    if (!parentWidget())
        return;
    // In a host 1200 pixels wide the layer sits at x = 1200 - 390 - 22 = 788. Raising it keeps it
    // above siblings added since.
    move(parentWidget()->width() - width() - kRightGap, kTopGap);
    raise();
}

// An alert with the id of the card on screen leaves that card as it is, text included; a different
// id replaces the card and plays the entrance again.
void WindowsInAppAlertOverlay::follow()
{
    const std::optional<KobuWindowsInAppAlert>& alert = kobuWindowsInAppAlertNotifier().value();
    if (m_card && (!alert || alert->id != m_card->alert().id)) {
        m_card->hide();
        // Deletion is deferred because a tap or close callback may change the notifier and so
        // bring control here while the card's own mouse handler is still running.
        m_card->deleteLater();
        m_card = nullptr;
    }
    if (!alert) {
        hide();
        return;
    }
    if (m_card)
        return;
    // Copied, since the reference points into the notifier, whose value may change; a tap then
    // still reports the alert this card was built for.
    const KobuWindowsInAppAlert shown = *alert;
    m_card = new WindowsInAppAlertCard(
        shown, [this, shown] { if (m_onTap) m_onTap(shown); }, [this] { if (m_onClose) m_onClose(); }, this);
    place();
    show();
    m_card->show();
    // The new card fades in while sliding from slightly right and above.
    auto* fade = new QGraphicsOpacityEffect(m_card);
    m_card->setGraphicsEffect(fade);
    auto* opacity = new QPropertyAnimation(fade, "opacity", m_card);
    opacity->setDuration(220);
    opacity->setStartValue(0.0);
    opacity->setEndValue(1.0);
    opacity->setEasingCurve(QEasingCurve::OutCubic);
    // The animations are children of the card, so replacing the card halfway through deletes them
    // with it.
    auto* slide = new QPropertyAnimation(m_card, "pos", m_card);
    slide->setDuration(220);
    // Starts at (23, -8) inside the overlay and ends at its origin; what lies beyond the overlay's
    // edges meanwhile is clipped.
    slide->setStartValue(QPoint(int(kCardWidth * 0.06), -int(kCardHeight * 0.08)));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    opacity->start(QAbstractAnimation::DeleteWhenStopped);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace kobu
