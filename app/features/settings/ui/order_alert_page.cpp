/*
 * Builds the page that shows how ready this device is for order alerts and offers one action for
 * each check. The page holds an intro card and a checklist; the checklist reads its data from the
 * work object and is replaced as a whole when the frame reports a change, so its labels and
 * buttons keep no state worth saving. Clicks start work through runDetached, and a new result
 * reaches the screen with the next rebuild. The status icon is painted by hand from a three-way
 * value: ready, not ready or unknown.
 */
#include "app/features/settings/ui/order_alert_page.h"

#include "app/features/settings/order_alert_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/features/settings/ui/settings_pages.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/features/settings/ui/support_parts.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kAlertTag = QStringLiteral("[Kobu Settings]");
const QString kOpenInNew = QStringLiteral(":/icons/console/open_in_new.svg");
const QString kRefresh = QStringLiteral(":/icons/console/refresh.svg");

// An unknown check gets the plain body tone and a failed one the muted tone; the orange warning
// comes from the icon beside the text, not from the label.
TextTone statusTone(const std::optional<bool>& ready)
{
    // This asks whether the optional holds a value at all; the value itself is read only after
    // that, so an empty optional is never dereferenced.
    if (!ready)
        return TextTone::Body;
    return *ready ? TextTone::Success : TextTone::Muted;
}

// The checklist card; drawn again whenever the tab changes (the checks,
// the busy flag).
class OrderAlertChecklist : public QWidget {
public:
    // The frame is kept as a plain reference and must outlive this widget, while the work is held
    // in a QPointer and may go away first.
    OrderAlertChecklist(SettingsFrame& state, SettingsOrderAlertWork& work, QWidget* parent)
        : QWidget(parent)
        , m_state(state)
        , m_work(&work)
        , m_layout(new QVBoxLayout(this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        connect(&state, &SettingsFrame::changed, this, &OrderAlertChecklist::rebuild);
        redrawOnThemeChange(this, [this] { rebuild(); });
        // The first card is built here, since the two hooks above react to later changes.
        rebuild();
    }

private:
    void rebuild()
    {
        // With the work gone there is nothing to read, so the last card stays on screen as it was.
        if (!m_work)
            return;
        // The change that leads here may stem from a click on a button inside this card. The old
        // card is therefore hidden, taken out of the layout and handed to settingsRetireWidget
        // rather than deleted on the spot. On the first call m_card is null and the block is
        // skipped.
        if (m_card) {
            m_card->hide();
            m_layout->removeWidget(m_card);
            settingsRetireWidget(m_card);
        }
        m_card = build();
        m_layout->addWidget(m_card);
    }

    QWidget* build()
    {
        // The reference is used only while the card is being built; none of the click handlers
        // capture it.
        const OrderAlertStatus& status = m_work->status();
        // Busy turns off the action buttons of the tiles. The refresh button follows isChecking()
        // instead, so the two can differ.
        const bool busy = m_state.isBusy();
        auto* card = new SettingsPlainCard(this);
        card->setObjectName(QStringLiteral("orderAlertChecklist"));
        card->column()->setSpacing(10);

        const bool allReady = orderAlertAllReady(status);
        auto* headline = new QHBoxLayout;
        headline->setSpacing(12);
        // A plain bool turns into an optional that holds a value, so the headline icon shows the
        // check or the warning sign and never the question mark.
        headline->addWidget(new OrderAlertStatusIcon(allReady, card), 0, Qt::AlignTop);
        auto* headText = new QVBoxLayout;
        headText->setSpacing(4);
        QLabel* title = settingsLabel(allReady ? QStringLiteral("Ready for closed-app alerts") : QStringLiteral("Setup needs attention"),
                                      900, 17, TextTone::Strong, card);
        title->setObjectName(QStringLiteral("orderAlertHeadline"));
        QLabel* summary = settingsLabel(orderAlertSummaryText(status), 600, 13, TextTone::Muted, card);
        summary->setObjectName(QStringLiteral("orderAlertSummary"));
        headText->addWidget(title);
        headText->addWidget(summary);
        headline->addLayout(headText, 1);
        card->column()->addLayout(headline);

        // The handler below captures this guarded pointer and not the checklist, so a click after
        // the work is destroyed does nothing.
        QPointer<SettingsOrderAlertWork> work(m_work);
        for (const OrderAlertTile& tile : orderAlertChecklistTiles(status, m_state.displayRestaurantName()))
            card->column()->addWidget(tileWidget(tile, busy, card));

        auto* refresh = new QPushButton(m_work->isChecking() ? QStringLiteral("Checking...") : QStringLiteral("Refresh Checks"), card);
        refresh->setObjectName(QStringLiteral("orderAlertRefresh"));
        refresh->setMinimumHeight(46);
        refresh->setFont(kobuWindowsFont(800, 14));
        refresh->setEnabled(!m_work->isChecking());
        // While a check runs, a layout inside the button holds the spinner at its left edge, and
        // the button paints its own text. No cleanup is needed when the check ends, because the
        // next rebuild makes a new button with the icon.
        if (m_work->isChecking()) {
            auto* row = new QHBoxLayout(refresh);
            row->setContentsMargins(14, 0, 14, 0);
            row->addWidget(new KobuSpinner(16, 2, refresh));
            row->addStretch(1);
        } else {
            setToneIcon(refresh, kRefresh, 18, TextTone::OnPrimary);
        }
        connect(refresh, &QPushButton::clicked, refresh, [work] {
            if (work)
                runDetached(work->loadOrderAlertReliabilityStatus(true), kAlertTag);
        });
        card->column()->addWidget(refresh);
        card->column()->addWidget(settingsLabel(
            QStringLiteral("Kobu reads only the Android settings that apps are allowed to read. Some phones expose Background Data "
                           "but hide Unrestricted Mobile Data, Nearby Devices, Auto-start, and Manage app if unused status behind "
                           "phone-specific screens. Kobu will guide you there, but some checks may remain manual."),
            500, 12, TextTone::Muted, card));
        return card;
    }

    QWidget* tileWidget(const OrderAlertTile& tile, bool busy, QWidget* parent)
    {
        QFrame* box = settingsSurface(SurfaceTone::Soft, parent);
        box->setObjectName(QStringLiteral("orderAlertTile"));
        // Gives assistive tools the title of the check as the name of the whole box.
        box->setAccessibleName(tile.title);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        auto* head = new QHBoxLayout;
        head->setSpacing(12);
        // The icon and the label tone below come from the same optional, so a tile with no known
        // result shows a question mark next to body-toned text.
        head->addWidget(new OrderAlertStatusIcon(tile.ready, box), 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(settingsLabel(tile.title, 800, 14, TextTone::Strong, box));
        QLabel* status = settingsLabel(tile.statusLabel, 800, 12, statusTone(tile.ready), box);
        status->setObjectName(QStringLiteral("orderAlertStatusLabel"));
        titles->addWidget(status);
        head->addLayout(titles, 1);
        column->addLayout(head);
        column->addWidget(settingsLabel(tile.text, 500, 13, TextTone::Body, box));
        auto* action = new QPushButton(tile.actionLabel, box);
        action->setFlat(true);
        action->setMinimumHeight(42);
        action->setFont(kobuWindowsFont(800, 13));
        setToneIcon(action, kOpenInNew, 16, TextTone::Strong);
        action->setEnabled(!busy);
        QPointer<SettingsOrderAlertWork> work(m_work);
        // Copied because the tile is only a loop reference in build(), while the click comes long
        // after that loop has ended.
        const OrderAlertAction which = tile.action;
        connect(action, &QPushButton::clicked, action, [work, which] {
            if (work)
                runDetached(work->run(which), kAlertTag);
        });
        column->addWidget(action);
        return box;
    }

    SettingsFrame& m_state;
    QPointer<SettingsOrderAlertWork> m_work;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_card;
};

QWidget* buildOrderAlertReliabilityView(SettingsFrame& state, QWidget* parent)
{
    auto* page = new SettingsScrollPage(parent);
    // The open count becomes part of the name: with a count of 3 the page is called
    // settings-order-alerts-view-3.
    page->setObjectName(QStringLiteral("settings-order-alerts-view-%1").arg(state.viewOpenCount()));
    page->column()->addWidget(new SettingsIntroCard(
        state.displayRestaurantName(), QStringLiteral("Reliable Order Alerts"),
        QStringLiteral("Check this device for notification permission, Nearby Devices, order alert readiness, unrestricted "
                       "battery/background activity, Background Data, Unrestricted Data, Manage app if unused, and auto-start "
                       "setup."),
        page));
    page->column()->addSpacing(12);
    // Without this tool in the frame, the page shows just its intro card.
    if (SettingsOrderAlertWork* work = state.tool<SettingsOrderAlertWork>())
        page->column()->addWidget(new OrderAlertChecklist(state, *work, page));
    // The stretch takes up spare height, so the cards stay at the top.
    page->column()->addStretch(1);
    return page;
}

} // namespace

// The value is fixed at construction and has no setter; a changed check gets a new icon when the
// checklist is rebuilt.
OrderAlertStatusIcon::OrderAlertStatusIcon(std::optional<bool> ready, QWidget* parent)
    : QWidget(parent)
    , m_ready(ready)
{
    setObjectName(QStringLiteral("orderAlertStatusIcon"));
    // The painting code uses absolute coordinates laid out for 44 by 44 pixels, so another size
    // would put the glyphs off centre.
    setFixedSize(44, 44);
}

void OrderAlertStatusIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tile;
    QColor glyph;
    // The unknown colours are asked from the theme at each paint, while the green and orange pairs
    // below are fixed and look the same in every theme.
    if (!m_ready) {
        tile = kobuSurfaceMuted(this);
        glyph = kobuTextMuted(this);
    } else if (*m_ready) {
        tile = QColor(0xFFDCFCE7);
        glyph = QColor(0xFF15803D);
    } else {
        tile = QColor(0xFFFFEDD5);
        glyph = QColor(0xFFC2410C);
    }
    // Without this the default pen would draw an outline around the tile.
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    QPen pen(glyph, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The cases are tested in the same order as the colours above; keep both in step, or a glyph
    // appears on the wrong tile.
    if (!m_ready) {
        QFont font = kobuWindowsFont(900, 20);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
    } else if (*m_ready) {
        QPainterPath check;
        check.moveTo(13.5, 22.5);
        check.lineTo(19.5, 28.5);
        check.lineTo(31, 16);
        painter.drawPath(check);
    } else {
        // The triangle is centred on x = 22, half of 44, and reaches 10.5 to either side.
        QPainterPath triangle;
        triangle.moveTo(22, 12.5);
        triangle.lineTo(32.5, 30.5);
        triangle.lineTo(11.5, 30.5);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(QPointF(22, 19), QPointF(22, 24));
        // A point drawn with the round 2.6 pen becomes a dot from about 26.2 to 28.8. The stroke
        // above it ends at 24 plus half the pen, 25.3, which leaves a gap of about 0.9.
        painter.drawPoint(QPointF(22, 27.5));
    }
}

// Only the builder function is handed over here; no widget is created.
void registerOrderAlertWidgets(SettingsPageTable& table)
{
    table.addPage(QStringLiteral("orderAlerts"), buildOrderAlertReliabilityView);
}

} // namespace kobu
