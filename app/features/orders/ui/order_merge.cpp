#include "app/features/orders/ui/order_merge.h"

#include "app/features/orders/order_merge_rules.h"

#include "app/features/orders/order_documents.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/state_cards.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kobu {

namespace {

// A tap anywhere on an order's row ticks it, as its checkbox does.
class MergeOrderRow : public QFrame {
public:
    MergeOrderRow(std::function<void()> onTap, QWidget* parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return QFrame::mouseReleaseEvent(event);
        event->accept();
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
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
}

void OrderMergeView::rebuild()
{
    const QString key = QStringLiteral("orders-merge-view-%1").arg(m_state->viewOpenCount());
    const int position = key == m_scrollKey ? m_scroll->verticalScrollBar()->value() : 0;
    m_scrollKey = key;
    // The old content holds the row or checkbox whose tap led here.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(buildContent());
    m_scroll->verticalScrollBar()->setValue(position);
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
    const QStringList& selected = state->selectedMergeOrderIds();

    auto* header = new QWidget(content);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Merge Orders"), header);
    QFont titleFont = title->font();
    titleFont.setPointSize(28);
    titleFont.setWeight(QFont::Black);
    title->setFont(titleFont);
    headerLayout->addWidget(title, 1);
    headerLayout->addWidget(new StatusPill(QStringLiteral("%1 eligible").arg(eligible.size()), kobuPrimary(this).lighter(180), kobuPrimary(this), header));
    layout->addWidget(header);
    layout->addWidget(new QLabel(QStringLiteral("Only open unpaid orders are shown here."), content));

    auto* merge = new QPushButton(selected.size() > 1 ? QStringLiteral("Merge Selected") : QStringLiteral("Select 2 or more"), content);
    merge->setObjectName(QStringLiteral("orders-merge-button"));
    merge->setEnabled(!state->isSaving() && selected.size() >= 2);
    merge->setMinimumHeight(44);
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
            anySelected = true;
            previewLines.append(order.items);
            previewTotal += order.grand_total;
        }
        const QString id = order.id;
        auto* row = new MergeOrderRow([state, id] { state->toggleMergeOrder(id); }, content);
        row->setObjectName(QStringLiteral("merge-row-") + order.id);
        if (ticked)
            row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                                   .arg(row->objectName(), kobuPrimary(this).lighter(190).name(), kobuPrimary(this).name()));
        auto* rowLayout = new QHBoxLayout(row);
        auto* check = new QCheckBox(row);
        check->setChecked(ticked);
        connect(check, &QCheckBox::clicked, state, [state, id] { state->toggleMergeOrder(id); });
        rowLayout->addWidget(check);
        auto* text = new QLabel(QStringLiteral("<b>%1</b><br>%2 - %3").arg(order.order_number.toHtmlEscaped(), order.order_type.toHtmlEscaped(),
                                                                           order.reference.toHtmlEscaped()),
                                row);
        auto* amount = new QLabel(QStringLiteral("INR ") + indianGroupedAmount(std::max(0.0, order.grand_total)), row);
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
        auto* previewLayout = new QVBoxLayout(preview);
        previewLayout->addWidget(new QLabel(QStringLiteral("Merge Preview"), preview));
        previewLayout->addWidget(new QLabel(QStringLiteral("%1 grouped item(s)").arg(grouped.size()), preview));
        for (const OrderItemSummary& line : grouped.mid(0, 8))
            previewLayout->addWidget(new QLabel(QStringLiteral("%1 x %2").arg(QString::number(line.quantity), line.item_name), preview));
        auto* divider = new QFrame(preview);
        divider->setFrameShape(QFrame::HLine);
        previewLayout->addWidget(divider);
        previewLayout->addWidget(new QLabel(QStringLiteral("Preview total ") + formatCurrency(previewTotal), preview));
        layout->addWidget(preview);
    }
    layout->addStretch(1);
    return content;
}

} // namespace kobu
