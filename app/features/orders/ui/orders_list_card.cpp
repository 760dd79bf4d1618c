/*
 * Builds the card of one order. What it may offer and whom it calls arrive in
 * OrdersListCardActions, and after construction only its busy state and its theme change. The
 * object names given to the texts double as roles, by which applyTheme finds them and picks font
 * and tone. Status and owner-tab buttons call back with the card's own copy of the order, while a
 * click on the card itself calls onOpen.
 */
#include "app/features/orders/ui/orders_list_card.h"

#include "app/features/orders/order_status.h"
#include "app/features/orders/ui/order_contact_buttons.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/shared/widgets/drawn_button_row.h"
#include "app/features/orders/ui/order_status_pill.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/kept_height_layout.h"
#include "app/shared/widgets/painted_label.h"
#include "app/shared/widgets/pills.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>

namespace kobu {

namespace {

struct StatusButton {
    const char* label;
    const char* target;
};

// The targets are compared with order.status and handed to the callbacks, so they must be spelled
// as the stages are. The label may differ, as "Accept" does from "Accepted".
constexpr StatusButton kStatusButtons[] = {
    {"Accept", "Accepted"}, {"Preparing", "Preparing"}, {"Ready", "Ready"}, {"Served", "Served"}};

// Shown in local time: 14:05 on 8 March becomes "08 Mar, 2:05 PM". An order without a time gets
// "-".
QString createdText(const std::optional<QDateTime>& created)
{
    if (!created)
        return QStringLiteral("-");
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(created->toLocalTime(), QStringLiteral("dd MMM, h:mm AP"));
}

// A read-only text of the card; applyTheme gives it the look of its role.
KobuPaintedLabel* addText(const QString& text, bool wordWrap, QWidget* parent, const QString& role)
{
    auto* label = new KobuPaintedLabel(text, wordWrap, parent);
    label->setObjectName(role);
    return label;
}

} // namespace

// The order is copied into m_order because the buttons need it long after the caller's reference
// may be gone. `actions` is moved from, so the body reads m_actions instead.
OrdersListCard::OrdersListCard(const OrderSummary& order, OrdersListCardActions actions, QWidget* parent)
    : KobuCardFrame(parent)
    , m_order(order)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("order-list-card-") + order.id);
    setCursor(Qt::PointingHandCursor);
    // What a card shows is fixed once built (a changed order gets a new
    // card): its height is measured once per width, not on every pass of
    // the list's grid.
    auto* layout = new KobuKeptHeightLayout(this);
    // Kept so that applyTheme can make it forget its measured heights.
    m_layout = layout;
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->addWidget(addText(order.order_number, false, this, QStringLiteral("orderNumber")), 1);
    top->addWidget(orderStatusPill(order.status, this));
    layout->addLayout(top);

    // ---- document menus ----
    if (m_actions.canPrint || m_actions.canShare) {
        auto* documents = new QHBoxLayout;
        documents->setSpacing(4);
        if (m_actions.canPrint)
            m_documentMenus << new OrderDocumentMenuButton(QStringLiteral("Print"), QString::fromUtf16(kOrderPrintGlyph),
                                                           !m_actions.busy, m_actions.onPrint,
                                                           m_actions.canPrintDocumentType, this);
        if (m_actions.canShare)
            m_documentMenus << new OrderDocumentMenuButton(QStringLiteral("Share"), QString::fromUtf16(kOrderShareGlyph),
                                                           !m_actions.busy, m_actions.onShare, {}, this);
        // The menus also stay in m_documentMenus, through which setBusy and documentMenu reach
        // them later.
        for (OrderDocumentMenuButton* menu : std::as_const(m_documentMenus))
            documents->addWidget(menu);
        documents->addStretch(1);
        layout->addLayout(documents);
    }
    // ---- end of document menus ----

    layout->addWidget(addText(order.order_type + QStringLiteral(" - ") + order.reference, true, this, QStringLiteral("orderHeading")));
    layout->addWidget(addText(createdText(order.created_at), true, this, QStringLiteral("muted")));
    QStringList contact;
    // Empty parts are left out, so the " / " appears only between a name and a phone that are both
    // there.
    for (const QString& part : {order.customer_name, order.customer_phone}) {
        if (!part.isEmpty())
            contact << part;
    }
    if (!contact.isEmpty()) {
        auto* contactRow = new QHBoxLayout;
        contactRow->setSpacing(8);
        contactRow->addWidget(addText(contact.join(QStringLiteral(" / ")), true, this, QStringLiteral("muted")), 1);
        // A phone made of spaces still counts as text above, but trimming keeps it from getting
        // contact buttons.
        if (m_actions.canContact && !order.customer_phone.trimmed().isEmpty())
            contactRow->addWidget(orderContactActions(order.customer_phone, true, this));
        layout->addLayout(contactRow);
    }
    if (!order.customer_request.isEmpty()) {
        auto* request = new KobuElidedLabel(QStringLiteral("Request: ") + order.customer_request, 2, this);
        request->setObjectName(QStringLiteral("muted"));
        layout->addWidget(request);
    }

    auto* totals = new QHBoxLayout;
    // The total shown is the one handed in with the actions, not order.grand_total.
    totals->addWidget(addText(formatCurrency(m_actions.total), false, this, QStringLiteral("orderTotal")), 1);
    totals->addWidget(addText(QString::number(order.totalItems()) + QStringLiteral(" item(s)"), false, this, QStringLiteral("muted")));
    layout->addLayout(totals);

    // Five buttons do not fit a narrow card on one row: they wrap.
    m_statusButtons = new KobuDrawnButtonRow(8, 8, this);
    for (const StatusButton& button : kStatusButtons) {
        const QString target = QLatin1String(button.target);
        // Without a canUseStatusAction callback the card has no stage buttons at all. A stage that
        // may not be used gets no button, while one that may be used but not pressed now gets a
        // disabled one.
        if (!m_actions.canUseStatusAction || !m_actions.canUseStatusAction(target))
            continue;
        // Called unchecked, so canPressStatusAction must be set whenever canUseStatusAction is.
        const bool enabled = m_actions.canPressStatusAction(order, target);
        // The click uses m_order, not the constructor's `order`, which is a reference that may no
        // longer be valid by then.
        m_statusButtons->addButton(QLatin1String(button.label), order.status == target, enabled, [this, target] {
            if (m_actions.onStatus)
                m_actions.onStatus(m_order, target);
        });
    }
    if (m_actions.canOwnerTab) {
        // A tabbed, cancelled or paid order cannot go onto an owner tab. When it is already
        // tabbed, the button is marked as the current stage but cannot be pressed.
        const bool enabled = order.status != QLatin1String("Tabbed") && order.status != QLatin1String("Cancelled")
            && !order.payment_completed;
        m_statusButtons->addButton(QStringLiteral("Owner Tab"), order.status == QLatin1String("Tabbed"), enabled, [this] {
            if (m_actions.onOwnerTab)
                m_actions.onOwnerTab(m_order);
        });
    }
    // The menus took the busy state in their constructors; the button row is told once its buttons
    // are in.
    m_statusButtons->setBusy(m_actions.busy);
    layout->addWidget(m_statusButtons);
    // Comes last because applyTheme looks the texts up among the children, and a text added
    // afterwards would miss its look.
    refreshTheme();
}

void OrdersListCard::setBusy(bool busy)
{
    // The list calls this on its kept cards at each update, so an unchanged state returns without
    // touching the buttons.
    if (busy == m_actions.busy)
        return;
    m_actions.busy = busy;
    m_statusButtons->setBusy(busy);
    for (OrderDocumentMenuButton* menu : std::as_const(m_documentMenus))
        menu->setAvailable(!busy);
}

OrderDocumentMenuButton* OrdersListCard::documentMenu(const QString& label) const
{
    for (OrderDocumentMenuButton* menu : m_documentMenus) {
        if (menu->label() == label)
            return menu;
    }
    return nullptr;
}

void OrdersListCard::applyTheme()
{
    // New fonts can change the text heights, so the ones measured under the old look no longer
    // hold.
    m_layout->forget();
    setFilledCardLook(kobuSurface(this), kobuBorder(this), 18);
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("muted")))
        kobuStyleLabel(label, kobuWindowsFont(500), TextTone::Muted);
    for (KobuPaintedLabel* label : findChildren<KobuPaintedLabel*>()) {
        // A painted label whose name is none of these roles is left as it is.
        const QString role = label->objectName();
        if (role == QLatin1String("orderNumber"))
            label->setLook(kobuWindowsFont(900, 18), TextTone::Strong);
        else if (role == QLatin1String("orderTotal"))
            label->setLook(kobuWindowsFont(900, 20), TextTone::Strong);
        else if (role == QLatin1String("orderHeading"))
            label->setLook(kobuWindowsFont(700), TextTone::Body);
        else if (role == QLatin1String("muted"))
            label->setLook(kobuWindowsFont(500), TextTone::Muted);
    }
}

void OrdersListCard::mouseReleaseEvent(QMouseEvent* event)
{
    KobuCardFrame::mouseReleaseEvent(event);
    // A release outside the card does not open it, so the user can take a press back by dragging
    // off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.onOpen)
        m_actions.onOpen();
}

} // namespace kobu
