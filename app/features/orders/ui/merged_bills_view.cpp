/*
 * Draws the page of merged bills as a widget tree that is thrown away and built anew, not updated
 * in place. rebuild() compares the state's open count with the one last shown to decide whether
 * the scroll place survives, then hands the tree from buildContent() to the scroll place. The
 * cards are filled from the state at that moment, so a later change shows after the next
 * rebuild(). Print and share choices go back to the state as detached tasks that carry their own
 * copy of the bill.
 */
#include "app/features/orders/ui/merged_bills_view.h"

#include "app/features/orders/order_status.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/features/orders/ui/order_status_pill.h"
#include "app/shared/widgets/orders_page_parts.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/card_frame.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/scroll_place.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kMergedViewTag = QStringLiteral("[Kobu Orders]");

// Adds up quantities, not lines: two lines of 2 and 3 pieces give 5. An empty list gives 0.
qint64 quantityOf(const QList<OrderItemSummary>& lines)
{
    qint64 sum = 0;
    for (const OrderItemSummary& line : lines)
        sum += line.quantity;
    return sum;
}

// The first colours are asked for in this constructor because a virtual call made while the base
// class is being constructed would not reach this applyTheme().
class MergedBillCardFrame : public KobuCardFrame {
public:
    MergedBillCardFrame() { refreshTheme(); }

protected:
    void applyTheme() override { setCardLook(kobuSurface(this), kobuBorder(this), 18); }
};

// The card is made without a parent; buildContent() passes it on to the grid. The state is read
// while the card is built, and the menu callbacks use it again later through a guarded pointer.
QWidget* mergedBillCard(OrdersTabState* state, const MergedOrderSummary& bill)
{
    auto* card = new MergedBillCardFrame;
    card->setObjectName(QStringLiteral("merged-order-card-") + bill.id);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->addWidget(styledLabel(bill.merged_order_number, 900, 18, TextTone::Strong, card), 1);
    top->addWidget(orderStatusPill(bill.status, card));
    layout->addLayout(top);

    // No callback while a document job runs, so both menus are faded.
    QPointer<OrdersTabState> guard(state);
    // Read once for both menus, so they agree; a card built during a job stays faded until the
    // cards are built again.
    const bool free = !state->isDocumentBusy();
    OrderDocumentKindCallback onPrint;
    OrderDocumentKindCallback onShare;
    if (free) {
        // Holds a copy of the bill, since the reference passed in need not last until the menu is
        // used. If the state is gone by then, the choice does nothing.
        onPrint = [guard, bill](OrderPdfDocumentType kind) {
            if (guard)
                runDetached(guard->printMergedOrderDocument(bill, kind), kMergedViewTag);
        };
        onShare = [guard, bill](OrderPdfDocumentType kind) {
            if (guard)
                runDetached(guard->shareMergedOrderDocument(bill, kind), kMergedViewTag);
        };
    }
    auto* documents = new QHBoxLayout;
    documents->setSpacing(4);
    // An unset callback converts to false, so the one value both fades the button and leaves it
    // with nothing to call.
    documents->addWidget(new OrderDocumentMenuButton(QStringLiteral("Print"), QString::fromUtf16(kOrderPrintGlyph), bool(onPrint),
                                                     onPrint, {}, card));
    documents->addWidget(new OrderDocumentMenuButton(QStringLiteral("Share"), QString::fromUtf16(kOrderShareGlyph), bool(onShare),
                                                     onShare, {}, card));
    documents->addStretch(1);
    layout->addLayout(documents);

    const QString sources = bill.sourceOrderNumbers.isEmpty() ? QStringLiteral("Source orders recorded")
                                                              : bill.sourceOrderNumbers.join(QStringLiteral(", "));
    auto* from = new KobuElidedLabel(QStringLiteral("From: ") + sources, 2, card);
    kobuStyleLabel(from, kobuWindowsFont(600, 13), TextTone::Muted);
    from->setObjectName(QStringLiteral("mergedSources"));
    layout->addWidget(from);
    // Sources that changed after the merge no longer owe what the bill says.
    const QList<MergedSourceChange> changes = state->mergedSourceChangesOf(bill.id);
    if (!changes.isEmpty()) {
        QLabel* changed = styledLabel(QStringLiteral("Changed after merge: ") + mergedSourceChangesText(changes), 700, 13,
                                      TextTone::Danger, card);
        changed->setObjectName(QStringLiteral("mergedSourcesChanged"));
        layout->addWidget(changed);
    }

    auto* totals = new QHBoxLayout;
    totals->addWidget(styledLabel(QString::number(quantityOf(bill.items)) + QStringLiteral(" item(s) - ") +
                                      formatDateTimeStatic(bill.created_at),
                                  600, 13, TextTone::Muted, card),
                      1);
    // The total is worked out by the state from the bill and not added up from the lines on this
    // card, which may show just the first three.
    QLabel* total = styledLabel(formatCurrency(state->mergedBillFor(bill).grandTotal), 900, 16, TextTone::Strong, card);
    total->setObjectName(QStringLiteral("mergedTotal"));
    totals->addWidget(total);
    layout->addLayout(totals);

    // mid() clips to what is there: two lines give two rows, five lines give three rows and then
    // "+2 more item(s)". That rest counts lines, while the figure above the rows adds up
    // quantities.
    for (const OrderItemSummary& line : bill.items.mid(0, 3)) {
        QLabel* item = styledLabel(QString::number(line.quantity) + QStringLiteral(" x ") + line.item_name, 500, 13,
                                   TextTone::Body, card);
        item->setObjectName(QStringLiteral("mergedLine"));
        item->setWordWrap(false);
        layout->addWidget(item);
    }
    if (bill.items.size() > 3) {
        QLabel* more = styledLabel(QStringLiteral("+") + QString::number(bill.items.size() - 3) + QStringLiteral(" more item(s)"),
                                   600, 13, TextTone::Muted, card);
        more->setObjectName(QStringLiteral("mergedLine"));
        layout->addWidget(more);
    }
    return card;
}

} // namespace

MergedBillsView::MergedBillsView(OrdersTabState* state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(addPageScroll(this))
    , m_place(new KobuScrollPlace(m_scroll))
{
    setObjectName(QStringLiteral("orders-merged-view"));
    // Pulled down, the view shows today's merged bills.
    new KobuPullToRefresh(m_scroll, [state] { return state->resetOrdersToToday(); });
    // Drawn from the state with the colours of the theme in use.
    redrawOnThemeChange(this, [this] { rebuild(); });
    rebuild();
}

// m_shownOpenCount starts at -1, which no count from zero upwards equals, so the first build
// begins at the top. Later, a redraw with the count still at 4 keeps the place and a count of 5
// resets it. The reset comes before the new content is set, so the old place is not applied to it.
void MergedBillsView::rebuild()
{
    // The place is kept while the same opening of the view is shown.
    if (m_shownOpenCount != m_state->viewOpenCount())
        m_place->reset();
    m_shownOpenCount = m_state->viewOpenCount();
    m_place->setWidget(buildContent());
}

QWidget* MergedBillsView::buildContent()
{
    OrdersTabState* state = m_state;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(kobuPageListPadding(this));
    layout->setSpacing(0);

    layout->addWidget(styledLabel(QStringLiteral("Merged Orders"), 900, 28, TextTone::Strong, content));
    layout->addSpacing(6);
    layout->addWidget(styledLabel(QStringLiteral("Separate merged bills. Normal order numbers remain unaffected."), 600, 14,
                                  TextTone::Muted, content));
    layout->addSpacing(12);
    layout->addWidget(new MetricCard(QStringLiteral("Merged Bills"), QString::number(state->mergedOrders().size()),
                                     kobuArgb(0xFF141417), content));
    layout->addSpacing(12);

    // Loading is tested before emptiness, so an unfinished load is not announced as "No merged
    // orders yet". It also hides bills already held, though the count above still includes them.
    if (state->isLoading()) {
        layout->addWidget(new LoadingCard(QStringLiteral("Loading merged orders..."), content));
    } else if (state->mergedOrders().isEmpty()) {
        layout->addWidget(new EmptyStateCard(QStringLiteral("No merged orders yet"),
                                             QStringLiteral("Merged bills will appear here after you merge two or more open orders."),
                                             content));
    } else {
        QList<QWidget*> cards;
        for (const MergedOrderSummary& bill : state->mergedOrders())
            cards << mergedBillCard(state, bill);
        KobuResponsiveGridOptions grid;
        grid.minItemWidth = 420;
        grid.maxColumns = 3;
        grid.mobileSpacing = 10;
        layout->addWidget(new KobuResponsiveGrid(cards, grid, content));
    }
    layout->addStretch(1);
    return content;
}

} // namespace kobu
