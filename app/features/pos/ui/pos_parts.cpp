/*
 * Supplies the small pieces the POS views are put together from: a count text, a round icon
 * button, the cart bar and the message box. The bar keeps two progress values, slide and fade,
 * each driven by its own animation. setCart() starts both, and their ticks go through place(),
 * which turns the values into a position and a visibility. Bar and message box are positioned by
 * hand over their parent, so the owner has to call place() or showMessage() again when the parent
 * changes size.
 */
#include "app/features/pos/ui/pos_parts.h"

#include "app/shared/theme/theme_colors.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/themed_widget.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kobu {

namespace {

const QColor kBarColor = kobuArgb(0xFF141417);

} // namespace

QString posItemCountText(qint64 quantity)
{
    return QString::number(quantity) + QStringLiteral(" item") + (quantity == 1 ? QString() : QStringLiteral("s"));
}

QToolButton* posFilledIconButton(const QString& icon, int size, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(size, size);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    // Half the size as radius makes the square a circle, and the icon takes 11/20 of it: a size of
    // 34 gives a radius of 17 and an icon of 18 after integer division.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                                         "QToolButton:disabled { background: %3; }")
                              .arg(kobuPrimary(parent).name())
                              .arg(size / 2)
                              .arg(kobuSurfaceMuted(parent).name()));
    setToneIcon(button, icon, size * 11 / 20, TextTone::OnPrimary);
    return button;
}

PosCartBar::PosCartBar(PosCartBarMotion motion, QWidget* parent)
    : QWidget(parent)
    , m_motion(motion)
    , m_count(new QLabel(this))
    , m_subtotal(new QLabel(this))
    , m_next(new QPushButton(QStringLiteral("Next"), this))
    , m_slideAnimation(new QVariantAnimation(this))
    , m_fadeAnimation(new QVariantAnimation(this))
    , m_fadeEffect(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("pos-cart-bar"));
    setFixedHeight(76);
    // The whole bar fades, its texts and button with it.
    m_fadeEffect->setOpacity(0);
    // The widget takes ownership of the effect, and opacity starts at 0 to match m_opacity.
    setGraphicsEffect(m_fadeEffect);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 10, 14, 10);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(0);
    kobuStyleLabel(m_count, kobuWindowsFont(700, 13), kobuArgb(0xFFD4D4D8));
    kobuStyleLabel(m_subtotal, kobuWindowsFont(900, 22), Qt::white);
    figures->addWidget(m_count);
    figures->addWidget(m_subtotal);
    layout->addLayout(figures, 1);
    m_next->setObjectName(QStringLiteral("pos-cart-next"));
    m_next->setCursor(Qt::PointingHandCursor);
    m_next->setMinimumSize(96, 44);
    m_next->setStyleSheet(QStringLiteral("QPushButton { background: #FFFFFF; color: #000000; border: none; border-radius: 14px; "
                                         "font-weight: 800; padding: 0 18px; }"));
    layout->addWidget(m_next);
    connect(m_next, &QPushButton::clicked, this, [this] {
        // While the bar slides away the button still exists, and the mouse attribute does not stop
        // a key press, so the shown flag is checked here too.
        if (m_shown && m_onNext)
            m_onNext();
    });
    connect(m_slideAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_slide = value.toDouble();
        // Ticks reuse the width last passed to place(), so an owner's limit holds through the
        // whole animation.
        place(m_maxWidth);
    });
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        m_fadeEffect->setOpacity(m_opacity);
        // Fully opaque, the bar is drawn straight, without the effect's buffer.
        m_fadeEffect->setEnabled(m_opacity < 1.0);
        // Visibility depends on both values, so the fade has to run this check as well; whichever
        // animation finishes last is the one that hides the bar.
        place(m_maxWidth);
    });
    hide();
}

bool PosCartBar::isMoving() const
{
    return m_slideAnimation->state() == QAbstractAnimation::Running || m_fadeAnimation->state() == QAbstractAnimation::Running;
}

void PosCartBar::animate(QVariantAnimation* animation, double to, int milliseconds, QEasingCurve::Type curve)
{
    // Starts from the value reached so far, not from 0 or 1. A cart emptied halfway through the
    // entrance turns back from, say, 0.4 without a jump.
    animation->stop();
    animation->setStartValue(animation == m_slideAnimation ? m_slide : m_opacity);
    animation->setEndValue(to);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    animation->start();
}

void PosCartBar::setCart(bool shown, qint64 itemCount, double subtotal)
{
    // The figures are set before the early return, because a quantity can change while the bar
    // stays shown.
    m_count->setText(posItemCountText(itemCount));
    m_subtotal->setText(formatCurrency(subtotal));
    // Set as soon as hiding begins, so that clicks reach what lies beneath during the exit; the
    // attribute covers the child widgets too.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        show();
        animate(m_slideAnimation, 1.0, m_motion.showSlideMs, QEasingCurve::OutCubic);
        animate(m_fadeAnimation, 1.0, m_motion.showFadeMs, QEasingCurve::OutQuad);
    } else {
        animate(m_slideAnimation, 0.0, m_motion.hideSlideMs, QEasingCurve::InCubic);
        animate(m_fadeAnimation, 0.0, m_motion.hideFadeMs, QEasingCurve::InQuad);
    }
    raise();
}

// Works out the geometry from the parent's size and the slide progress. In a parent of 800 by 600
// with maxWidth 760, the bar is 760 wide at x 20 and rests at y 508 (600 - 16 - 76). With slide 0
// and a factor of 1.35 it is shifted by 102 to y 610, below the parent's edge.
void PosCartBar::place(int maxWidth)
{
    m_maxWidth = maxWidth;
    QWidget* host = parentWidget();
    if (!host)
        return;
    const int width = std::min(maxWidth, host->width() - 32);
    const int left = (host->width() - width) / 2;
    const int restingTop = host->height() - 16 - height();
    const int shift = int((1.0 - m_slide) * m_motion.slideFactor * height());
    setGeometry(left, restingTop + shift, width, height());
    // Gone once it has both slid away and faded out.
    setVisible(m_slide > 0.001 || m_opacity > 0.001);
    // Siblings created or raised later would otherwise cover the bar.
    if (isVisible())
        raise();
}

void PosCartBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBarColor);
    painter.drawRoundedRect(QRectF(rect()), 22, 22);
}

PosSnackOverlay::PosSnackOverlay(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("pos-snack"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    kobuStyleLabel(m_label, kobuWindowsFont(800, 14), Qt::white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_label);
    hide();
}

// Stores the message even when it is empty, so message() agrees with what is on screen; an empty
// one hides the box. The parent must not be null, since its width is read without a check.
void PosSnackOverlay::showMessage(const QString& message, bool isError, int maxWidth)
{
    m_message = message;
    m_isError = isError;
    if (message.isEmpty()) {
        hide();
        return;
    }
    m_label->setText(message);
    QWidget* host = parentWidget();
    const int width = std::min(maxWidth, host->width() - 32);
    // The wrapped label makes the height depend on the width, so the width is settled first. A
    // parent 400 wide gives a box of 368 at x 16, at least 44 high.
    const int height = layout()->heightForWidth(width);
    setGeometry((host->width() - width) / 2, 14, width, std::max(height, 44));
    show();
    raise();
    // The background depends on m_isError, which can change while the geometry stays the same, so
    // a repaint is requested explicitly.
    update();
}

void PosSnackOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_isError ? kobuArgb(0xFF991B1B) : kobuArgb(0xFF141417));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
}

} // namespace kobu
