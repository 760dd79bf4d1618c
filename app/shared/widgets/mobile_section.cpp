/*
 * Builds a card from a header row and a collapsible body, with m_open as the single record of its
 * state. A left release inside the header reaches eventFilter, which calls toggle; toggle flips
 * the flag, passes it to the body and turns the icon to match. The animation only feeds values to
 * the icon, which holds the current turn itself.
 */
#include "app/shared/widgets/mobile_section.h"

#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/collapsible.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kobu {

MobileSection::MobileSection(const QString& title, const QString& subtitle, QWidget* child,
    bool initiallyOpen, bool pressableHeader, bool chevronStyle, QWidget* parent)
    : KobuCardFrame(parent)
    , m_open(initiallyOpen)
    , m_chevronStyle(chevronStyle)
    , m_header(new QWidget)
    , m_title(new QLabel(title))
    , m_subtitle(new QLabel(subtitle))
    , m_icon(new KobuSharpSvgIcon(chevronStyle ? kKobuIconChevronRight : kKobuIconArrowDown,
          std::nullopt, 24, 24))
    , m_turn(new QVariantAnimation(this))
{
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addLayout(texts, 1);
    headerRow->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_header->setCursor(Qt::PointingHandCursor);
    // The header is a plain QWidget without a click signal, so the section watches its events
    // instead.
    m_header->installEventFilter(this);

    auto* bodyColumn = new QWidget;
    auto* bodyLayout = new QVBoxLayout(bodyColumn);
    // The gap under the header belongs to the body, so it folds away with it; the outer column has
    // no spacing of its own.
    bodyLayout->setContentsMargins(0, 14, 0, 0);
    if (child)
        bodyLayout->addWidget(child);
    m_body = new KobuCollapsible(m_open, bodyColumn, 220);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    if (pressableHeader)
        column->addWidget(new OrdersPressable(m_header, true));
    else
        column->addWidget(m_header);
    column->addWidget(m_body);

    m_turn->setEasingCurve(QEasingCurve::Linear);
    m_turn->setDuration(chevronStyle ? 180 : 160);
    connect(m_turn, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { m_icon->setTurns(value.toDouble()); });
    // Set directly, so a section that starts open shows its icon already turned, without an
    // animation.
    m_icon->setTurns(m_open ? openTurns() : 0);
    refreshTheme();
}

void MobileSection::toggle()
{
    m_open = !m_open;
    m_body->setExpanded(m_open);
    // Stopped before the end points change, then started from the icon's present turn. An arrow
    // tapped again at 0.3 runs from 0.3 back to 0 instead of jumping to 0.5 first.
    m_turn->stop();
    m_turn->setStartValue(m_icon->turns());
    m_turn->setEndValue(m_open ? openTurns() : 0.0);
    m_turn->start();
}

bool MobileSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint()))
            toggle();
    }
    // Toggling does not consume the release; the base class decides whether it goes on to the
    // header.
    return KobuCardFrame::eventFilter(watched, event);
}

void MobileSection::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), isDesktop() ? 22 : 24);
    kobuStyleLabel(m_title, kobuWindowsFont(isDesktop() ? 800 : 900, 18), TextTone::Strong);
    kobuStyleLabel(m_subtitle, kobuWindowsFont(600), TextTone::Muted);
    // The chevron is always faint, while the arrow takes the theme's icon colour and falls back to
    // strong text when the theme sets none.
    const QColor iconColor = m_chevronStyle
        ? kobuTextFaint(this)
        : kobuCurrentTheme().iconTheme.color.value_or(kobuTextStrong(this));
    m_icon->setColorFilter(iconColor);
}

} // namespace kobu
