/*
 * Draws the orders page from OrdersTabState and replaces it as a whole: rebuild discards the
 * scroll area's content and buildContent makes a new widget tree from the state's current values.
 * Clicks go the other way, from buttons and cards into the state's methods. The tree is built in
 * page order, from header and counts through role-dependent buttons and status chips to the
 * loading card, the empty note or the order cards. Enabled flags, counts and orders are fixed at
 * build time, so a change in the state shows only after another rebuild.
 */
#include "app/features/orders/orders_list_view.h"

#include "app/features/orders/order_document_menu.h"
#include "app/features/orders/order_status.h"
#include "app/features/orders/orders_list_card.h"
#include "app/features/orders/orders_page_parts.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/theme/theme_access.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/themed_widget.h"

#include <QHBoxLayout>
#include "app/features/admin_shell/admin_header_card.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Goes along with each task this page starts through runDetached.
const QString kOrdersTag = QStringLiteral("[Kobu Orders]");

} // namespace

OrdersListView::OrdersListView(OrdersTabState* state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(addPageScroll(this))
{
    setObjectName(QStringLiteral("orders-list-view"));
    // m_state and m_scroll must both be set by now, since rebuild uses them at once.
    rebuild();
}

void OrdersListView::rebuild()
{
    // Keep the reader's place across rebuilds.
    const int position = m_scroll->verticalScrollBar()->value();
    // The old content may hold the switcher whose signal led here.
    if (QWidget* old = m_scroll->takeWidget()) {
        // takeWidget has handed over ownership; otherwise setWidget below would delete the old
        // content on the spot. deleteLater keeps it alive until control is back in the event loop,
        // so a signal handler still running inside it can finish, and hide takes it off the screen
        // meanwhile.
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(buildContent());
    // The position was read before the content was taken out, as the swap can change the bar's
    // range. setValue cuts a value beyond the range to its end.
    m_scroll->verticalScrollBar()->setValue(position);
}

// The returned widget has no parent; setWidget in rebuild takes ownership of it, and its child
// widgets are deleted with it.
QWidget* OrdersListView::buildContent()
{
    OrdersTabState* state = m_state;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(0);

    // ---- daily closing report ----
    QList<QWidget*> headerBottomRow;
    if (state->isAdminOrManager()) {
        // A QPointer turns null when the state is destroyed, so a choice made in the menu after
        // that does nothing.
        QPointer<OrdersTabState> reportState(state);
        headerBottomRow << new DailyClosingReportMenuButton(!state->isDocumentBusy() && !state->isLoading(),
                                                            [reportState](DailyClosingReportAction action) {
                                                                if (reportState)
                                                                    reportState->handleDailyClosingReportAction(action);
                                                            });
    }
    // ---- end of daily closing report ----
    layout->addWidget(new AdminHeaderCard(state->access(), state->restaurant(), m_selectRestaurant, QStringLiteral("Orders"),
        state->displayRestaurantName(),
        QStringLiteral("Track live orders, update statuses, manage merged bills, payments, printing, and order history."),
        headerBottomRow, content));
    layout->addSpacing(12);

    const OrdersDayCounts counts = state->dayCounts();
    KobuResponsiveGridOptions metricsGrid;
    metricsGrid.minItemWidth = 220;
    metricsGrid.maxColumns = 3;
    metricsGrid.mobileRow = true;
    layout->addWidget(new KobuResponsiveGrid(
        {new MetricCard(QStringLiteral("Active"), QString::number(counts.active), kobuArgb(0xFF141417)),
         new MetricCard(QStringLiteral("Pending"), QString::number(counts.pending), kobuArgb(0xFFD97706)),
         new MetricCard(QStringLiteral("Ready"), QString::number(counts.ready), kobuArgb(0xFF059669))},
        metricsGrid, content));

    // The warning is added to the page and does not replace it; the cards below are still built
    // from whatever orders the state holds.
    if (!state->loadError().isEmpty()) {
        layout->addSpacing(12);
        layout->addWidget(new WarningCard(QStringLiteral("Orders failed to load"), state->loadError(), content));
    }

    if (state->isAdminOrManager()) {
        layout->addSpacing(12);
        auto* merge = new QPushButton(QStringLiteral("Merge Orders"), content);
        merge->setEnabled(!state->isSaving());
        // With the state as receiver, Qt drops the connection when either the button or the state
        // is destroyed.
        connect(merge, &QPushButton::clicked, state, &OrdersTabState::openMergeView);
        layout->addWidget(merge);
    }
    // The row exists if at least one of its buttons applies. The stretch between them keeps Show
    // Orders at the right edge even for a user who does not get Merged Orders.
    if (state->isAdminOrManager() || state->canUseOrderHistoryPicker()) {
        layout->addSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (state->isAdminOrManager()) {
            auto* merged = new QPushButton(
                QStringLiteral("Merged Orders (") + QString::number(state->mergedOrders().size()) + QStringLiteral(")"), content);
            merged->setEnabled(!state->isLoading());
            connect(merged, &QPushButton::clicked, state, &OrdersTabState::openMergedOrdersView);
            row->addWidget(merged);
        }
        row->addStretch(1);
        if (state->canUseOrderHistoryPicker()) {
            auto* history = new QPushButton(QStringLiteral("Show Orders"), content);
            history->setEnabled(!state->isLoading());
            // Passing the state as context object is what lets the lambda hold a raw pointer: Qt
            // breaks the connection when the state is destroyed.
            connect(history, &QPushButton::clicked, state,
                    [state] { runDetached(state->openOrdersDatePicker(), kOrdersTag); });
            row->addWidget(history);
        }
        layout->addLayout(row);
    }

    layout->addSpacing(12);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const QString& chip : orderStatusChips()) {
        auto* button = new QPushButton(chip, content);
        button->setObjectName(QStringLiteral("statusChip"));
        button->setCheckable(true);
        // A checkable button also toggles itself on a click; the mark that follows the state's
        // filter is the one set here, at build time.
        button->setChecked(chip == state->statusFilter());
        connect(button, &QPushButton::clicked, state, [state, chip] { state->setStatusFilter(chip); });
        chips->addWidget(button);
    }
    chips->addStretch(1);
    auto* chipRow = new QWidget;
    chipRow->setLayout(chips);
    // The chips get a scroll area of their own, so a narrow window scrolls them sideways instead
    // of forcing the whole page wider.
    auto* chipScroll = new QScrollArea(content);
    chipScroll->setWidget(chipRow);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height comes from the row's size hint, so the chips must already be in the layout. A
    // hint of 32 gives a fixed height of 44.
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + 12);
    layout->addWidget(chipScroll);

    layout->addSpacing(14);
    layout->addWidget(styledLabel(state->isLoading() ? QStringLiteral("Loading orders...") : QStringLiteral("Orders"), 900, 18,
                                  kobuTextStrong(this), content));
    layout->addSpacing(10);

    const QList<OrderSummary> shown = state->filteredOrders();
    // Loading is tested before emptiness, so a list that is still empty during a load shows the
    // loading card and not the empty note.
    if (state->isLoading()) {
        layout->addWidget(new LoadingCard(QStringLiteral("Loading orders and order items..."), content));
    } else if (shown.isEmpty()) {
        layout->addWidget(new EmptyStateCard(QStringLiteral("No orders here"), QStringLiteral("Orders matching this status will appear here."),
                                             content));
    } else {
        // Read once for the whole list, so the cards of one build agree on whether they are busy.
        const bool busy = state->isSaving() || state->isDocumentBusy();
        // The card callbacks are plain lambdas without a Qt context object, so nothing disconnects
        // them when the state goes away. Each one therefore tests this pointer before using it.
        QPointer<OrdersTabState> guard(state);
        QList<QWidget*> cards;
        for (const OrderSummary& order : shown) {
            OrdersListCardActions actions;
            actions.busy = busy;
            actions.canOwnerTab = state->canUseOwnerTabs();
            // The order is copied into the lambda because `shown` is gone by the time of a click;
            // the detail view is opened with the order as it was at this build.
            actions.onOpen = [guard, order] {
                if (guard)
                    guard->openDetail(order);
            };
            // This asks about the target alone, the next callback about a target on a given order.
            // Both answer false once the state is gone.
            actions.canUseStatusAction = [guard](const QString& target) { return guard && guard->canUseOrderStatusAction(target); };
            actions.canPressStatusAction = [guard](const OrderSummary& o, const QString& target) {
                return guard && guard->canPressOrderStatusAction(o, target);
            };
            actions.onStatus = [guard](const OrderSummary& o, const QString& target) {
                if (guard)
                    runDetached(guard->updateOrderStatus(o, target), kOrdersTag);
            };
            actions.onOwnerTab = [guard](const OrderSummary& o) {
                if (guard)
                    runDetached(guard->openOwnerTabDialog(o), kOrdersTag);
            };
            // ---- document menus ----
            actions.canPrint = state->isAdminOrManager() || state->isCook();
            // A cook can get printing but not sharing, which needs an admin or manager; the
            // callback below then decides for each document type.
            actions.canShare = state->isAdminOrManager();
            actions.canPrintDocumentType = [guard](OrderPdfDocumentType kind) {
                return guard && guard->canPrintOrderDocumentType(kind);
            };
            actions.onPrint = [guard, order](OrderPdfDocumentType kind) {
                if (guard)
                    runDetached(guard->printOrderDocument(order, kind), kOrdersTag);
            };
            actions.onShare = [guard, order](OrderPdfDocumentType kind) {
                if (guard)
                    runDetached(guard->shareOrderDocument(order, kind), kOrdersTag);
            };
            // ---- end of document menus ----
            cards << new OrdersListCard(order, std::move(actions));
        }
        KobuResponsiveGridOptions cardGrid;
        cardGrid.minItemWidth = 390;
        cardGrid.maxColumns = 3;
        cardGrid.mobileSpacing = 10;
        layout->addWidget(new KobuResponsiveGrid(cards, cardGrid, content));
    }
    // The stretch takes up spare height, so a short page stays at the top instead of spreading
    // out.
    layout->addStretch(1);
    return content;
}

} // namespace kobu
