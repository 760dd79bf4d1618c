/*
 * Shows one short-lived notice at a time over a window. Showing picks the window, removes the
 * notice before it, creates the new one and starts a shared timer that removes it again. The
 * notice is a child widget that wraps its own text, watches its window through an event filter to
 * follow resizes, and paints shadow, box and lines by hand. The current notice and the timer live
 * in function-local statics that the free functions share.
 */
#include "app/shared/widgets/top_activity_snack.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/themed_widget.h"
#include "platform/clock.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kobu {

namespace {

constexpr int kSideMargin = 16;
constexpr int kTopMargin = 12;
constexpr int kMaxWidth = 430;
constexpr int kPadX = 16;
constexpr int kPadY = 12;
constexpr int kMaxLines = 4;
// Room around the box for its shadow (blur 22, 10 down).
constexpr int kShadowPad = 24;

// The window owns the notice as its child and may delete it first; the QPointer then turns null
// instead of dangling.
QPointer<KobuTopActivityNotice>& currentNotice()
{
    static QPointer<KobuTopActivityNotice> notice;
    return notice;
}

// Null until the first notice; after that the same timer is used again.
OneShotTimer*& hideTimer()
{
    static OneShotTimer* timer = nullptr;
    return timer;
}

QStringList wrapLines(const QString& text, const QFont& font, double width)
{
    QString flat = text;
    // QTextLayout breaks lines at LineSeparator, not at a newline. One character replaces one, so
    // the offsets of the layout's lines still fit the flat text.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With three lines stored, the fourth takes everything from its start on. simplified()
        // turns the remaining breaks into spaces, and elidedText() leaves a text that fits uncut.
        if (lines.size() == kMaxLines - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            QString rest = flat.mid(line.textStart()).simplified();
            const QString elided = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            lines << elided;
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

QColor kobuTopActivitySnackColor(const std::optional<QColor>& backgroundColor, bool isError)
{
    if (backgroundColor)
        return *backgroundColor;
    return isError ? kobuArgb(0xFFB91C1C) : kobuArgb(0xFF141417);
}

KobuTopActivityNotice::KobuTopActivityNotice(QWidget* window, const QString& message, const QColor& background)
    : QWidget(window)
    , m_message(message)
    , m_background(background)
    , m_font(kobuWindowsFont(800, 14))
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Rounded up to whole pixels: a 14 pixel font gives 17.5, so 18 per line.
    m_lineHeight = std::ceil(QFontInfo(m_font).pixelSize() * 1.25);
    window->installEventFilter(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(180);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_entrance = value.toDouble();
        update();
    });
    relayout();
    m_animation->start();
}

QRect KobuTopActivityNotice::boxRect() const { return m_box; }

void KobuTopActivityNotice::relayout()
{
    QWidget* window = parentWidget();
    // A window 1000 wide leaves 968, so the box is 430 wide and starts at 16 + 269 = 285. A window
    // 300 wide leaves 268, and the box fills it from 16.
    const int available = std::max(0, window->width() - 2 * kSideMargin);
    const int boxWidth = std::min(kMaxWidth, available);
    // The floor of 1 keeps the wrapping width positive in a window narrower than the margins and
    // padding.
    m_lines = wrapLines(m_message, m_font, std::max(1, boxWidth - 2 * kPadX));
    const int boxHeight = int(std::ceil(m_lines.size() * m_lineHeight)) + 2 * kPadY;
    const int left = kSideMargin + (available - boxWidth) / 2;
    // A desktop window has no system insets at the top.
    const int top = kTopMargin;
    m_box = QRect(left, top, boxWidth, boxHeight);
    // The widget is larger than the box by the shadow's room on each side, so its own origin is
    // not the box's; paintEvent() shifts the box back.
    setGeometry(m_box.adjusted(-kShadowPad, -kShadowPad, kShadowPad, kShadowPad));
    raise();
}

bool KobuTopActivityNotice::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* window = parentWidget();
    if (watched == window && event->type() == QEvent::Resize)
        relayout();
    // A dialog that closes right after its message hands the message to the
    // window behind it, where the user is again.
    if (watched == window && event->type() == QEvent::Hide && window->parentWidget()) {
        QWidget* behind = window->parentWidget()->window();
        if (behind && behind != window && behind->isVisible()) {
            // The filter has to move along with the parent, or resizes of the new window would go
            // unnoticed. relayout() measures parentWidget(), so it comes after setParent().
            window->removeEventFilter(this);
            setParent(behind);
            behind->installEventFilter(this);
            relayout();
            // setParent() hides a widget, so it must be shown again.
            show();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KobuTopActivityNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_entrance);
    // Slides down into place while fading in: 10 pixels above at the start, 5 at half way, 0 at
    // the end.
    painter.translate(0, (1.0 - m_entrance) * -10.0);
    const QRectF box = QRectF(m_box.translated(-geometry().topLeft()));
    // A soft shadow (black at 0x33, 10 down, blur 22) from stacked outlines.
    painter.setPen(Qt::NoPen);
    constexpr int steps = 8;
    for (int i = steps; i >= 1; --i) {
        const double spread = 11.0 * i / steps;
        // Outer outlines are fainter, and they add up towards the box. The widest (i = 8, spread
        // 11) gets alpha 1, the narrowest (i = 1, spread 1.375) gets 12.
        painter.setBrush(QColor(0, 0, 0, int(0x33 / double(steps) * (1.0 - double(i - 1) / steps) * 2)));
        painter.drawRoundedRect(box.translated(0, 10).adjusted(-spread, -spread, spread, spread),
            18 + spread, 18 + spread);
    }
    painter.setBrush(m_background);
    painter.drawRoundedRect(box, 18, 18);
    painter.setPen(Qt::white);
    painter.setFont(m_font);
    QRectF line(box.left() + kPadX, box.top() + kPadY, box.width() - 2 * kPadX, m_lineHeight);
    for (const QString& text : m_lines) {
        painter.drawText(line, Qt::AlignCenter, text);
        line.translate(0, m_lineHeight);
    }
}

KobuTopActivityNotice* currentKobuTopActivityNotice() { return currentNotice(); }

void hideKobuTopActivitySnack()
{
    // Stopped first, so that a countdown begun for this notice cannot remove a later one.
    if (hideTimer())
        hideTimer()->stop();
    if (currentNotice())
        delete currentNotice().data();
    currentNotice() = nullptr;
}

// The window the user is in: a dialog open over the context's window hides
// a notice drawn behind it, so the notice goes on the dialog.
static QWidget* windowInFront(QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window || !modal->isVisible())
        return window;
    // The dialog counts only if its chain of owners leads to this window, also through other
    // dialogs; a modal that belongs elsewhere leaves the notice on the window asked for.
    for (QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner->window() == window)
            return modal;
    }
    return window;
}

void showKobuTopActivitySnack(QWidget* context, const QString& message,
    const std::optional<QColor>& backgroundColor, bool isError)
{
    if (!context || !context->isVisible())
        return;
    QWidget* window = windowInFront(context->window());
    hideKobuTopActivitySnack();
    auto* notice = new KobuTopActivityNotice(window, message, kobuTopActivitySnackColor(backgroundColor, isError));
    notice->show();
    currentNotice() = notice;
    if (!hideTimer())
        hideTimer() = new OneShotTimer;
    // The hide call above stopped the timer, so each notice gets its full time however soon it
    // follows another.
    hideTimer()->start(kKobuTopActivitySnackMs, [] { hideKobuTopActivitySnack(); });
}

void showTabSnack(QWidget* tab, const QString& message, bool isError)
{
    // Passes the window because a hidden context shows nothing, and a tab behind another is
    // hidden. A null tab shows nothing either.
    showKobuTopActivitySnack(tab ? tab->window() : nullptr, message, std::nullopt, isError);
}

void showLaunchSnack(QWidget* context, const QString& message)
{
    showKobuTopActivitySnack(context, message, kobuPrimary(context));
}

} // namespace kobu
