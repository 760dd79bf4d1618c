/*
 * Draws the gate's loading and error pages. Both get a centred GateCard from centredCard, fill its
 * column with their own widgets and paint the same soft background behind it. The loading icon
 * runs by itself: an endless animation asks for a repaint at each step, and paintEvent derives the
 * halo and the icon's size from its current value. ErrorPage holds no retry or sign-out logic,
 * only the two callbacks it is given.
 */
#include "app/features/auth/ui/splash_screen.h"

#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/application_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kobu {

namespace {

const QString kAppIconPath = QStringLiteral(":/icons/kobu_app_icon.png");

// The card in the middle of both gate pages.
class GateCard : public KobuCardFrame {
public:
    explicit GateCard(QWidget* parent)
        : KobuCardFrame(parent)
    {
        // Called here because the applyTheme override cannot be reached while the base constructor
        // is still running.
        refreshTheme();
    }

protected:
    void applyTheme() override { setCardLook(kobuSurface(this), kobuBorder(this), 28); }
};

QLabel* centredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

void paintSoftBackground(QWidget* widget)
{
    QPainter painter(widget);
    painter.fillRect(widget->rect(), kobuSurfaceSoft(widget));
}

// Gives back the column to fill and sets `card`, which is to be the parent of its widgets. The
// equal stretches above and below keep the card in the middle. With `exact` the width stays put
// when the texts change; otherwise it is only an upper limit. The page must not have a layout yet.
QVBoxLayout* centredCard(QWidget* page, GateCard*& card, int width, bool exact)
{
    auto* outer = new QVBoxLayout(page);
    outer->addStretch(1);
    card = new GateCard(page);
    if (exact)
        card->setFixedWidth(width);
    else
        card->setMaximumWidth(width);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(26, 28, 26, 26);
    column->setSpacing(0);
    return column;
}

} // namespace

KobuLoadingAppIcon::KobuLoadingAppIcon(QWidget* parent)
    : QWidget(parent)
    , m_image(kAppIconPath)
    , m_pulse(new QVariantAnimation(this))
{
    setFixedSize(70, 70);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1400);
    m_pulse->setEasingCurve(QEasingCurve::InOutCubic);
    // Forward then backward, without end.
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        // The direction is turned before the restart, so a backward run begins at 1.0, where the
        // forward one ended, and the size never jumps. One full breath takes 2 x 1400 ms.
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                  : QAbstractAnimation::Forward);
        m_pulse->start();
    });
    // valueChanged carries a value; the overload without arguments is picked so that it repaints
    // the whole widget.
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_pulse->start();
}

void KobuLoadingAppIcon::paintEvent(QPaintEvent*)
{
    const double t = m_pulse->currentValue().toDouble();
    const QColor primary = kobuPrimary(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor halo = primary;
    // The opacity goes from 0.12 to 0.28 with the pulse; halfway, at t = 0.5, it is 0.20.
    halo.setAlphaF(0.12 + (0.28 - 0.12) * t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawRoundedRect(QRectF(0, 0, 70, 70), 24, 24);

    // The 58 pixel tile grows from about 55.7 to 60.3 pixels, so it stays inside the 70 pixel
    // halo.
    const double scale = 0.96 + (1.04 - 0.96) * t;
    // Scales about the middle: the tile's centre (29, 29) always lands on the widget's centre (35,
    // 35), and everything below is drawn in the tile's own coordinates.
    painter.translate(35, 35);
    painter.scale(scale, scale);
    painter.translate(-29, -29);
    painter.setBrush(primary);
    painter.drawRoundedRect(QRectF(0, 0, 58, 58), 20, 20);
    if (!m_image.isNull()) {
        QPainterPath clip;
        // Leaves a 5 pixel rim of the primary colour around the image: (58 - 48) / 2.
        clip.addRoundedRect(QRectF(5, 5, 48, 48), 15, 15);
        painter.setClipPath(clip);
        painter.drawPixmap(QRectF(5, 5, 48, 48), m_image, m_image.rect());
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setWeight(QFont::Black);
    // Negative spacing draws the letters closer together, in pixels rather than percent.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.1);
    painter.setFont(font);
    painter.setPen(kobuOnPrimary(this));
    painter.drawText(QRectF(0, 0, 58, 58), Qt::AlignCenter, QStringLiteral("Kobu"));
}

SplashScreen::SplashScreen(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
{
    GateCard* card = nullptr;
    QVBoxLayout* column = centredCard(this, card, 360, true);
    m_title = centredLabel(title, card);
    m_message = centredLabel(message, card);
    column->addWidget(new KobuLoadingAppIcon(card), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_message);
    kobuStyleLabel(m_title, kobuWindowsFont(900, 24), TextTone::Strong);
    kobuStyleLabel(m_message, kobuWindowsFont(600), TextTone::Muted);
}

QString SplashScreen::title() const { return m_title->text(); }
QString SplashScreen::message() const { return m_message->text(); }

// Works on the existing labels, so the card and its running icon stay as they are.
void SplashScreen::setTexts(const QString& title, const QString& message)
{
    m_title->setText(title);
    m_message->setText(message);
}

void SplashScreen::paintEvent(QPaintEvent*) { paintSoftBackground(this); }

// Both callbacks must be callable: they are run without a check, and an empty std::function throws
// when called.
ErrorPage::ErrorPage(const QString& title, const QString& message, std::function<void()> onRetry,
    std::function<void()> onSignOut, QWidget* parent)
    : QWidget(parent)
{
    GateCard* card = nullptr;
    QVBoxLayout* column = centredCard(this, card, 430, false);
    m_title = centredLabel(title, card);
    m_message = centredLabel(message, card);
    m_retry = new QPushButton(QStringLiteral("Retry"), card);
    m_logout = new QPushButton(QStringLiteral("Logout"), card);
    m_retry->setFlat(true);
    // The button keeps its own copy of the callback. Running it may replace this very page, so
    // whoever swaps pages has to delete the old one later, not during the click.
    connect(m_retry, &QPushButton::clicked, this, [onRetry] { onRetry(); });
    connect(m_logout, &QPushButton::clicked, this, [onSignOut] { onSignOut(); });

    column->addWidget(kobuWindowsSharpIcon(this, QStringLiteral(":/icons/lock_rounded.svg"), TextTone::Strong, 42, card),
        0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_message);
    column->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Equal stretch gives both buttons the same share of the row.
    buttons->addWidget(m_retry, 1);
    buttons->addWidget(m_logout, 1);
    column->addLayout(buttons);
    kobuStyleLabel(m_title, kobuWindowsFont(900, 24), TextTone::Strong);
    kobuStyleLabel(m_message, kobuWindowsFont(600), TextTone::Muted);
}

QString ErrorPage::title() const { return m_title->text(); }
QString ErrorPage::message() const { return m_message->text(); }

// The colour is looked up at each paint, so a repaint is enough to show a changed theme.
void ErrorPage::paintEvent(QPaintEvent*) { paintSoftBackground(this); }

} // namespace kobu
