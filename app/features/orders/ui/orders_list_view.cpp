/*
 * Shows the day's orders as cards below a block of header, counts, buttons and filter chips.
 * rebuild() replaces that block in full, and buildContent also decides which orders get cards.
 * updateCards then compares those with the cards in m_cards, keeps the ones that still match and
 * gives KobuCardFiller a maker function for the others, so cards can be built step by step.
 * Whatever a card shows beyond its order must be part of CardLook or be set in place like the busy
 * state, or a kept card would go stale.
 */
#include "app/features/orders/ui/orders_list_view.h"

#include "app/features/orders/ui/order_document_menu.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_status.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/shared/widgets/orders_page_parts.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/utils/detached.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/card_filler.h"
#include "app/shared/widgets/horizontal_strip.h"
#include "app/shared/widgets/page_content.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/scroll_place.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/themed_widget.h"

#include "app/shared/widgets/admin_header_card.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kOrdersTag = QStringLiteral("[Kobu Orders]");

} // namespace

OrdersListView::OrdersListView(OrdersTabState* state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(addPageScroll(this))
    , m_page(new QWidget)
{
    setObjectName(QStringLiteral("orders-list-view"));
    // The scroll area keeps one page for good: moving a whole page of cards
    // in or out of it restyles every widget on the way.
    m_pageLayout = new QVBoxLayout(m_page);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);
    KobuResponsiveGridOptions cardGrid;
    // The 390 and the 3 are repeated in updateCards, which works out the column count before the
    // cards are placed. Change them together.
    cardGrid.minItemWidth = 390;
    cardGrid.maxColumns = 3;
    cardGrid.mobileSpacing = 10;
    m_cardArea = new QWidget(m_page);
    auto* cardAreaLayout = new QVBoxLayout(m_cardArea);
    // The side margins of 16 add up to the 32 that updateCards takes off the viewport's width. The
    // gap above the cards belongs to the block over them, so the top is 0.
    cardAreaLayout->setContentsMargins(16, 0, 16, 24);
    m_grid = new KobuResponsiveGrid({}, cardGrid, m_cardArea);
    m_filler = new KobuCardFiller(m_grid);
    cardAreaLayout->addWidget(m_grid);
    m_pageLayout->addWidget(m_cardArea);
    m_pageLayout->addStretch(1);
    // Cards below the screen are added a few at a time and each time the
    // page grows: only what it newly shows is painted, not the screen again.
    for (QWidget* growing : {m_page, m_cardArea, static_cast<QWidget*>(m_grid)})
        growing->setAttribute(Qt::WA_StaticContents);
    m_scroll->setWidget(m_page);
    // The reader's place survives rebuilds and the loading card of a reload.
    m_place = new KobuScrollPlace(m_scroll);
    // Pulled down, the list goes back to today.
    new KobuPullToRefresh(m_scroll, [state] { return state->resetOrdersToToday(); });
    // Last, because it needs the page layout, the grid, the filler and m_place.
    rebuild();
}

void OrdersListView::rebuild()
{
    // The old content may hold the switcher whose signal led here.
    retirePageContent(m_pageLayout, m_content);
    // Filled by buildContent, so the header block and the cards are based on the same reading of
    // the state.
    QList<OrderSummary> cards;
    m_content = buildContent(cards);
    // Index 0 puts the block above the card area and the stretch, which stay in the layout through
    // rebuilds.
    m_pageLayout->insertWidget(0, m_content);
    // Shown and laid out before the cards come: the layout would show it
    // only on the next turn, and the first frame had the cards at the top,
    // to be moved below it and painted again.
    m_content->show();
    updateCards(cards);
}

// Sums up what the state says about one order's card, so that updateCards can compare it with the
// look the card was built with. It has to follow the same rules as makeCard.
OrdersListView::CardLook OrdersListView::cardLook(const OrderSummary& order) const
{
    CardLook look;
    look.canOwnerTab = m_state->canUseOwnerTabs();
    look.canContact = m_state->isAdminOrManager();
    look.canPrint = m_state->isAdminOrManager() || m_state->isCook();
    look.canShare = m_state->isAdminOrManager();
    look.total = m_state->billFor(order).grandTotal;
    // One bit per right. The stages take bits 0 to 3 in both usable and pressable: with "Accepted"
    // and "Ready" usable, usable is 1 + 4 = 5. The counter runs on, so in printable kot is bit 4
    // and receipt bit 5.
    int bit = 0;
    // These are the targets of the card's stage buttons. A stage added there but not here could
    // gain or lose its button's rights without the card being replaced.
    for (const char* target : {"Accepted", "Preparing", "Ready", "Served"}) {
        const QString stage = QLatin1String(target);
        if (m_state->canUseOrderStatusAction(stage))
            look.usable |= 1u << bit;
        if (m_state->canPressOrderStatusAction(order, stage))
            look.pressable |= 1u << bit;
        ++bit;
    }
    for (OrderPdfDocumentType kind : {OrderPdfDocumentType::kot, OrderPdfDocumentType::receipt}) {
        if (m_state->canPrintOrderDocumentType(kind))
            look.printable |= 1u << bit;
        ++bit;
    }
    return look;
}

OrdersListCard* OrdersListView::makeCard(const OrderSummary& order)
{
    // A card's callbacks may run after the state is gone. The guard is null by then, so the
    // questions answer false and the actions do nothing.
    QPointer<OrdersTabState> guard(m_state);
    OrdersListCardActions actions;
    // The flags and the total repeat the rules of cardLook. If one of the two is changed alone, a
    // kept card can go on showing buttons that no longer apply.
    actions.canOwnerTab = m_state->canUseOwnerTabs();
    actions.canContact = m_state->isAdminOrManager();
    actions.total = m_state->billFor(order).grandTotal;
    // Opening, printing and sharing hand over no order, so these lambdas carry their own copy. The
    // status and owner-tab callbacks get the order from the card.
    actions.onOpen = [guard, order] {
        if (guard)
            guard->openDetail(order);
    };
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
    actions.canPrint = m_state->isAdminOrManager() || m_state->isCook();
    actions.canShare = m_state->isAdminOrManager();
    actions.canPrintDocumentType = [guard](OrderPdfDocumentType kind) { return guard && guard->canPrintOrderDocumentType(kind); };
    actions.onPrint = [guard, order](OrderPdfDocumentType kind) {
        if (guard)
            runDetached(guard->printOrderDocument(order, kind), kOrdersTag);
    };
    actions.onShare = [guard, order](OrderPdfDocumentType kind) {
        if (guard)
            runDetached(guard->shareOrderDocument(order, kind), kOrdersTag);
    };
    // ---- end of document menus ----
    return new OrdersListCard(order, std::move(actions), m_grid);
}

// Takes each shown order's card out of m_cards, and what is left there has no place in the list
// any more. With cards for A, B and C, and a list of B (changed), C and D: C stays, B's old card
// is retired and B and D are queued to be made, and A is retired as a leftover.
void OrdersListView::updateCards(const QList<OrderSummary>& shown)
{
    // A card whose order and buttons are as they were stays: most changes
    // touch one order, and a day's list holds a hundred cards.
    const bool busy = m_state->isSaving() || m_state->isDocumentBusy();
    QHash<QString, ShownCard> kept;
    QList<KobuCardFiller::Entry> entries;
    entries.reserve(shown.size());
    for (const OrderSummary& order : shown) {
        const CardLook look = cardLook(order);
        // For an order without a card this gives an empty entry, which falls through to the maker
        // below.
        ShownCard entry = m_cards.take(order.id);
        // Either difference is enough: the order itself, or a right or total that comes from the
        // state.
        if (entry.card && (entry.look != look || entry.card->order() != order)) {
            retireCard(entry.card);
            entry.card = nullptr;
        }
        if (entry.card) {
            entry.card->setBusy(busy);
            kept.insert(order.id, entry);
            entries.append(KobuCardFiller::Entry{entry.card, {}});
            continue;
        }
        // Everything is captured by value, because the filler may call this after updateCards has
        // returned and its list is gone.
        entries.append(KobuCardFiller::Entry{nullptr, [this, order, look, busy] {
                          OrdersListCard* card = makeCard(order);
                          card->setBusy(busy);
                          // An order enters m_cards once its card exists. One still waiting when
                          // the next update comes has no entry there and is simply queued again.
                          m_cards.insert(order.id, {card, look});
                          return card;
                      }});
    }
    for (const ShownCard& left : std::as_const(m_cards))
        retireCard(left.card);
    // Has to stand between the loop above, which needs the leftovers, and fill(), whose makers
    // insert into m_cards. Assigned after fill(), it would drop the cards just made.
    m_cards = std::move(kept);
    // The cards start below the header; an order card is at least 150 high.
    const int columns = kobuResponsiveGridColumns(std::max(m_grid->width(), m_scroll->viewport()->width() - 32), 390, 3).columns;
    // How far down the card area the screen reaches. Unscrolled, with a viewport 900 high and the
    // cards starting at 420, that is 480. Together with the lowest card height it tells how many
    // cards the first screen needs at most.
    const int visibleBottom = m_place->place() + m_scroll->viewport()->height() - m_cardArea->y();
    m_filler->fill(entries, KobuCardFiller::firstScreenCount(columns, visibleBottom, 150));
    // Hidden when empty, so that its bottom margin adds no blank space below the empty or loading
    // card.
    m_cardArea->setVisible(!entries.isEmpty());
}

void OrdersListView::retireCard(OrdersListCard* card)
{
    if (!card)
        return;
    // Its own button may have led here: deleted once that signal returned.
    card->hide();
    card->deleteLater();
}

bool OrdersListView::isFillingCards() const
{
    return m_filler->isFilling();
}

void OrdersListView::finishCards()
{
    m_filler->finish();
}

QList<OrdersListCard*> OrdersListView::cards() const
{
    QList<OrdersListCard*> shown;
    // The cast holds because the grid starts empty and is filled from the entries of updateCards,
    // which are all OrdersListCards.
    for (QWidget* card : m_grid->cards())
        shown << static_cast<OrdersListCard*>(card);
    return shown;
}

// Gives back two things: the new block for the top of the page and, through `cards`, the orders
// that get cards. The cards themselves are left to updateCards, so that they can outlive this
// block.
QWidget* OrdersListView::buildContent(QList<OrderSummary>& cards)
{
    OrdersTabState* state = m_state;
    auto* content = new QWidget(m_page);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(0);

    // ---- daily closing report ----
    QList<QWidget*> headerBottomRow;
    if (state->isAdminOrManager()) {
        QPointer<OrdersTabState> reportState(state);
        // Shut while a document job runs or the orders are loading. The guard covers a menu choice
        // made after the state is gone.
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

    // A failed load adds a warning but takes nothing away: orders the state still holds keep their
    // cards below it.
    if (!state->loadError().isEmpty()) {
        layout->addSpacing(12);
        layout->addWidget(new WarningCard(QStringLiteral("Orders failed to load"), state->loadError(), content));
    }

    if (state->isAdminOrManager()) {
        layout->addSpacing(12);
        auto* merge = new QPushButton(QStringLiteral("Merge Orders"), content);
        setToneIcon(merge, kOrdersIconMerge, 18, TextTone::OnPrimary);
        merge->setEnabled(!state->isSaving());
        connect(merge, &QPushButton::clicked, state, &OrdersTabState::openMergeView);
        layout->addWidget(merge);
    }
    // The two buttons have separate rights, so the row exists as soon as one of them applies. The
    // stretch between them keeps "Show Orders" at the right even when it stands alone.
    if (state->isAdminOrManager() || state->canUseOrderHistoryPicker()) {
        layout->addSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (state->isAdminOrManager()) {
            auto* merged = new QPushButton(
                QStringLiteral("Merged Orders (") + QString::number(state->mergedOrders().size()) + QStringLiteral(")"), content);
            makeOutlined(merged, kOrdersIconReceipt);
            merged->setEnabled(!state->isLoading());
            connect(merged, &QPushButton::clicked, state, &OrdersTabState::openMergedOrdersView);
            row->addWidget(merged);
        }
        row->addStretch(1);
        if (state->canUseOrderHistoryPicker()) {
            auto* history = new QPushButton(QStringLiteral("Show Orders"), content);
            makeOutlined(history, kOrdersIconCalendar);
            history->setEnabled(!state->isLoading());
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
        button->setProperty("kobuChip", true);
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        // The chips share no button group. Which one is checked is read from the state's filter
        // when they are built, so a changed filter shows with the next rebuild.
        button->setChecked(chip == state->statusFilter());
        // The chip's text is copied into the lambda, since the loop's reference ends with its
        // turn.
        connect(button, &QPushButton::clicked, state, [state, chip] { state->setStatusFilter(chip); });
        chips->addWidget(button);
    }
    chips->addStretch(1);
    auto* chipRow = new QWidget;
    chipRow->setLayout(chips);
    // Scrolled sideways by dragging or by the wheel, without a bar under it.
    layout->addWidget(new KobuHorizontalStrip(chipRow, content));

    layout->addSpacing(14);
    layout->addWidget(styledLabel(state->isLoading() ? QStringLiteral("Loading orders...") : QStringLiteral("Orders"), 900, 18,
                                  TextTone::Strong, content));
    layout->addSpacing(10);

    const QList<OrderSummary> shown = state->filteredOrders();
    if (state->isLoading()) {
        layout->addWidget(new LoadingCard(QStringLiteral("Loading orders and order items..."), content));
    } else if (shown.isEmpty()) {
        layout->addWidget(new EmptyStateCard(QStringLiteral("No orders here"), QStringLiteral("Orders matching this status will appear here."),
                                             content));
    }
    // During a load the list handed on is empty even if the state still has orders. updateCards
    // then retires the cards, the loading card stands alone, and the cards are made anew
    // afterwards.
    const bool withCards = !state->isLoading() && !shown.isEmpty();
    cards = withCards ? shown : QList<OrderSummary>();
    // The cards' own area below carries the page's bottom margin.
    if (withCards)
        layout->setContentsMargins(16, 16, 16, 0);
    return content;
}

} // namespace kobu
