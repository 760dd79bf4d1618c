/*
 * Draws the page on which the user ticks orders to be merged into one. The selection lives in
 * OrdersTabState and no widget here owns it: a tap on a row or its checkbox calls
 * toggleMergeOrder, and the tick, the tint and the preview follow when rebuild() next runs. A
 * rebuild makes the whole content anew from the state and hands it to m_place, which also looks
 * after the scroll position. The preview's total is added up here from the ticked orders.
 */
#include "app/features/orders/ui/order_merge.h"

#include "app/shared/widgets/page_scroll.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_merge_rules.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/widgets/orders_page_parts.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/scroll_place.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kobu {

namespace {

// A tap anywhere on an order's row ticks it, as its checkbox does.
class MergeOrderRow : public QFrame {
public:
    // onTap must hold a callable: the release handler calls it unchecked, and an empty
    // std::function throws.
    MergeOrderRow(std::function<void()> onTap, QWidget* parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
    }

protected:
    // Accepting the press makes the row receive the release too. QWidget's default ignores it, and
    // the press would pass on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The position is local to the row, so a press that is dragged off and released elsewhere
        // does not count as a tap.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return QFrame::mouseReleaseEvent(event);
        event->accept();
        // Called last: a tap can lead to a rebuild that replaces this row, so nothing of it is
        // touched afterwards.
        m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

OrderMergeView::OrderMergeView(OrdersTabState* state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("orders-merge-view"));
    // Drawn from the state with the colours of the theme in use.
    redrawOnThemeChange(this, [this] { rebuild(); });
    fillWithScrollArea(this, m_scroll);
    m_place = new KobuScrollPlace(m_scroll);
    // Pulled down, the day shown loads again.
    new KobuPullToRefresh(m_scroll, [state] { return state->loadOrders(); });
}

void OrderMergeView::rebuild()
{
    // Rebuilds under one key keep the reader's place. When viewOpenCount() goes from 3 to 4 the
    // key changes from "orders-merge-view-3" to "orders-merge-view-4" and the place is reset. The
    // first rebuild resets it as well, since m_scrollKey is still empty.
    const QString key = QStringLiteral("orders-merge-view-%1").arg(m_state->viewOpenCount());
    if (key != m_scrollKey)
        m_place->reset();
    // Set before buildContent(), which names the new content after it.
    m_scrollKey = key;
    // The old content holds the row or checkbox whose tap led here.
    m_place->setWidget(buildContent());
}

QWidget* OrderMergeView::buildContent()
{
    OrdersTabState* state = m_state;
    auto* content = new QWidget;
    content->setObjectName(m_scrollKey);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(kobuPageListPadding(this));
    layout->setSpacing(12);
    const QList<OrderSummary> eligible = state->mergeEligibleOrders();
    // The button below goes by the number of ids in this list, while rows and preview go by the
    // eligible orders whose id is in it.
    const QStringList& selected = state->selectedMergeOrderIds();

    auto* header = new QWidget(content);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(styledLabel(QStringLiteral("Merge Orders"), 900, 28, TextTone::Strong, header), 1);
    // The accent's own pair of colours reads in both themes.
    auto* count = new StatusPill(QStringLiteral("%1 eligible").arg(eligible.size()), kobuPrimary(this), kobuOnPrimary(this), header);
    count->setObjectName(QStringLiteral("orders-merge-eligible"));
    headerLayout->addWidget(count, 0, Qt::AlignVCenter);
    layout->addWidget(header);
    layout->addWidget(styledLabel(QStringLiteral("Only open unpaid orders are shown here."), 600, 14, TextTone::Muted, content));

    // One ticked order still reads "Select 2 or more" and leaves the button shut; two change the
    // text and open it. During a save the text stays and the button is shut.
    auto* merge = new QPushButton(selected.size() > 1 ? QStringLiteral("Merge Selected") : QStringLiteral("Select 2 or more"), content);
    merge->setObjectName(QStringLiteral("orders-merge-button"));
    setToneIcon(merge, kOrdersIconMerge, 18, TextTone::OnPrimary);
    merge->setEnabled(!state->isSaving() && selected.size() >= 2);
    merge->setMinimumHeight(44);
    // With the state as context object the connection ends when the state is destroyed, so the
    // captured pointer is not used after that.
    connect(merge, &QPushButton::clicked, state, [state] { state->requestMergeSelectedOrders(); });
    layout->addWidget(merge);

    if (eligible.isEmpty())
        layout->addWidget(new EmptyStateCard(QStringLiteral("No eligible orders"), QStringLiteral("No open unpaid orders are available for merge."), content));
    QList<OrderItemSummary> previewLines;
    double previewTotal = 0;
    bool anySelected = false;
    for (const OrderSummary& order : eligible) {
        const bool ticked = selected.contains(order.id);
        if (ticked) {
            // A flag of its own, because a ticked order without items leaves previewLines empty
            // and must still bring up the preview.
            anySelected = true;
            previewLines.append(order.items);
            // Whole bills are added, not item prices: ticked orders of 10.00 and 5.50 preview as
            // 15.50.
            previewTotal += order.grand_total;
        }
        // A copy for the lambdas, which outlive the local list that `order` refers to.
        const QString id = order.id;
        auto* row = new MergeOrderRow([state, id] { state->toggleMergeOrder(id); }, content);
        row->setObjectName(QStringLiteral("merge-row-") + order.id);
        // A chosen row: a tint of the accent with an accent border.
        setSurfaceTone(row, ticked ? SurfaceTone::Selected : SurfaceTone::Card);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(14, 10, 14, 10);
        auto* check = new QCheckBox(row);
        check->setChecked(ticked);
        // clicked comes from the user, not from setChecked() above, so drawing the tick does not
        // toggle the order back. A click the checkbox takes does not reach the row, so it toggles
        // once.
        connect(check, &QCheckBox::clicked, state, [state, id] { state->toggleMergeOrder(id); });
        rowLayout->addWidget(check);
        // The label is rich text, so the order's own values are escaped or a "<" in a reference
        // would be read as markup. All three go into one arg() call, which leaves a "%2" inside an
        // order number alone.
        QLabel* text = styledLabel(QStringLiteral("<b>%1</b><br>%2 - %3").arg(order.order_number.toHtmlEscaped(),
                                                                              order.order_type.toHtmlEscaped(), order.reference.toHtmlEscaped()),
                                   600, 14, TextTone::Strong, row);
        text->setTextFormat(Qt::RichText);
        QLabel* amount = styledLabel(formatCurrency(order.grand_total), 800, 15,
                                     TextTone::Strong, row);
        amount->setWordWrap(false);
        // Taps on the texts belong to the row.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        amount->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(text, 1);
        rowLayout->addWidget(amount);
        layout->addWidget(row);
    }
    if (anySelected) {
        const QList<OrderItemSummary> grouped = mergeOrderItems(previewLines);
        auto* preview = new QFrame(content);
        preview->setObjectName(QStringLiteral("orders-merge-preview"));
        setSurfaceTone(preview, SurfaceTone::Card);
        auto* previewLayout = new QVBoxLayout(preview);
        previewLayout->setContentsMargins(16, 14, 16, 14);
        previewLayout->setSpacing(6);
        previewLayout->addWidget(styledLabel(QStringLiteral("Merge Preview"), 900, 17, TextTone::Strong, preview));
        previewLayout->addWidget(styledLabel(QStringLiteral("%1 grouped item(s)").arg(grouped.size()), 600, 13, TextTone::Muted, preview));
        // At most eight lines are listed, though the count above covers all groups: with 11 groups
        // it says 11 and three are left out.
        for (const OrderItemSummary& line : grouped.mid(0, 8)) {
            QLabel* text = styledLabel(QStringLiteral("%1 x %2").arg(QString::number(line.quantity), line.item_name), 600, 14,
                                       TextTone::Body, preview);
            keepPlainLetters(text);
            previewLayout->addWidget(text);
        }
        auto* divider = new QFrame(preview);
        divider->setFixedHeight(1);
        // HexArgb keeps the colour's alpha, which the default name() would drop.
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(kobuBorderSoft(this).name(QColor::HexArgb)));
        previewLayout->addSpacing(4);
        previewLayout->addWidget(divider);
        previewLayout->addSpacing(4);
        // The label at the left, the amount at the right, as on every bill.
        auto* totalRow = new QHBoxLayout;
        totalRow->addWidget(styledLabel(QStringLiteral("Preview total"), 800, 15, TextTone::Strong, preview), 1);
        QLabel* total = styledLabel(formatCurrency(previewTotal), 900, 16, TextTone::Strong, preview);
        total->setObjectName(QStringLiteral("orders-merge-preview-total"));
        total->setWordWrap(false);
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        totalRow->addWidget(total);
        previewLayout->addLayout(totalRow);
        layout->addWidget(preview);
    }
    // Takes up the spare height, so a short list stays at the top.
    layout->addStretch(1);
    return content;
}

} // namespace kobu
