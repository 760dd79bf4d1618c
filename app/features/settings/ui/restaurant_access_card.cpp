/*
 * Builds the card that shows whether the restaurant menu is online and lets the user switch it.
 * Data flows one way: a click starts the toggle on the work object, and the frame's changed signal
 * brings the result back through follow(), which updates the existing widgets. The card keeps
 * references to the frame and its work object, so both must be there while it is in use.
 */
#include "app/features/settings/ui/restaurant_access_card.h"

#include "app/features/settings/restaurant_access_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/elided_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kobu {

namespace {

// The style rule selects by object name, so it takes effect only on a label named
// settingsSmallBadge. Colours are written with their alpha.
void paintSmallBadge(QLabel* badge, const QColor& fill, const QColor& textColor)
{
    badge->setStyleSheet(QStringLiteral("QLabel#settingsSmallBadge { background: %1; color: %2; border-radius: 14px; }")
                             .arg(fill.name(QColor::HexArgb), textColor.name(QColor::HexArgb)));
}

} // namespace

KobuElidedLabel* settingsSmallBadge(const QString& text, const QColor& fill, const QColor& textColor, QWidget* parent)
{
    // One line, cut with an ellipsis when its space is short.
    auto* badge = new KobuElidedLabel(text, 1, parent);
    badge->setObjectName(QStringLiteral("settingsSmallBadge"));
    badge->setFixedHeight(29);
    badge->setContentsMargins(12, 0, 12, 0);
    badge->setFont(kobuWindowsFont(900, 12));
    paintSmallBadge(badge, fill, textColor);
    return badge;
}

SettingsRestaurantAccessCard::SettingsRestaurantAccessCard(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsRestaurantAccessWork>())
    , m_status(nullptr)
    , m_switch(new SettingsSwitch)
{
    setObjectName(QStringLiteral("settingsRestaurantAccessCard"));
    setAccessibleName(QStringLiteral("Restaurant Access"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const SettingsHeadedCard parts = settingsHeadedCard(settings_icon::toggle, QStringLiteral("Restaurant Access"),
                                                        QStringLiteral("Toggle whether the restaurant menu is accessible to customers."),
                                                        10, this);
    QFrame* card = parts.card;
    QVBoxLayout* column = parts.column;
    outer->addWidget(card);
    m_switch->setParent(card);
    m_switch->setAccessibleName(QStringLiteral("Restaurant Access"));
    parts.head->addWidget(m_switch, 0, Qt::AlignVCenter);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    // Starts with no text and invalid colours; follow() at the end of the constructor fills in
    // both.
    m_status = settingsSmallBadge(QString(), QColor(), QColor(), card);
    statusRow->addWidget(m_status);
    statusRow->addWidget(settingsLabel(QStringLiteral("Admin pages remain accessible."), 600, 12, TextTone::Muted, card), 1);
    column->addLayout(statusRow);

    // The click handler tests this pointer rather than relying on the reference, which cannot tell
    // whether the work object still exists.
    QPointer<SettingsRestaurantAccessWork> work(&m_work);
    connect(m_switch, &QAbstractButton::clicked, this, [this, work] {
        // The switch shows the state, never its own toggle.
        follow();
        if (work)
            runDetached(work->toggleRestaurantAccess(), QStringLiteral("[Kobu Restaurant Access]"));
    });
    connect(&state, &SettingsFrame::changed, this, &SettingsRestaurantAccessCard::follow);
    follow();
}

void SettingsRestaurantAccessCard::follow()
{
    const bool online = m_work.restaurantActive();
    // Must come before setChecked(), which a button that is not checkable ignores. setChecked()
    // does not emit clicked, so following the state cannot start another toggle.
    m_switch->setCheckable(true);
    m_switch->setChecked(online);
    // While the frame is busy the switch takes no clicks, so no second toggle can be started from
    // here.
    m_switch->setEnabled(!m_state.isBusy());
    m_status->setFullText(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
    paintSmallBadge(m_status, kobuArgb(online ? 0xFFDCFCE7 : 0xFFFEE2E2), kobuArgb(online ? 0xFF166534 : 0xFFB91C1C));
}

} // namespace kobu
