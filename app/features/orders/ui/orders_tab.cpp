#include "app/features/orders/ui/orders_tab.h"

#include "app/features/orders/ui/merged_bills_view.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/order_editor.h"
#include "app/features/orders/ui/order_merge.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/features/orders/ui/orders_tab_dialogs.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/widgets/top_activity_snack.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace kobu {

OrdersTab::OrdersTab(RestaurantSummary restaurant, UserAccess access, SelectRestaurant selectRestaurant,
                     std::function<void()> viewChanged, QWidget* parent)
    : QWidget(parent)
    , m_selectRestaurant(std::move(selectRestaurant))
    , m_dialogs(std::make_unique<OrdersTabDialogs>(this))
    , m_state(new OrdersTabState(std::move(restaurant), std::move(access), this))
    , m_pages(new QStackedWidget(this))
{
    m_state->setViewChangedCallback(std::move(viewChanged));
    m_state->setPrompts(m_dialogs.get());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    m_listView = new OrdersListView(m_state, m_pages);
    m_listView->setSelectRestaurant(m_selectRestaurant);
    m_listView->rebuild();
    m_pageByView.insert(QStringLiteral("list"), m_listView);
    m_pages->addWidget(m_listView);
    m_detailView = new OrderDetailView(m_state, m_pages);
    m_pageByView.insert(QStringLiteral("detail"), m_detailView);
    m_pages->addWidget(m_detailView);
    // ---- order editing and merging ----
    auto* editView = new OrderEditView(m_state, m_pages);
    auto* mergeView = new OrderMergeView(m_state, m_pages);
    m_pageByView.insert(QStringLiteral("edit"), editView);
    m_pageByView.insert(QStringLiteral("merge"), mergeView);
    m_pages->addWidget(editView);
    m_pages->addWidget(mergeView);
    connect(m_state, &OrdersTabState::changed, this, [this, editView, mergeView] {
        if (m_state->currentView() == QLatin1String("edit"))
            editView->rebuild();
        else if (m_state->currentView() == QLatin1String("merge"))
            mergeView->rebuild();
    });
    // ---- end of order editing and merging ----

    // ---- merged bills view ----
    auto* mergedView = new MergedBillsView(m_state, m_pages);
    m_pageByView.insert(QStringLiteral("merged"), mergedView);
    m_pages->addWidget(mergedView);
    // ---- end of merged bills view ----

    connect(m_state, &OrdersTabState::changed, this, &OrdersTab::showCurrentView);
    connect(m_state, &OrdersTabState::snackRequested, this, &OrdersTab::showSnack);
    showCurrentView();
    m_state->start();
}

OrdersTab::~OrdersTab()
{
    // The state goes first so nothing it finishes reaches a half-gone view.
    delete m_state;
}

void OrdersTab::setInputs(const RestaurantSummary& restaurant, const UserAccess& access)
{
    m_state->setAccess(access);
    if (!(restaurant == m_state->restaurant()))
        m_state->setRestaurant(restaurant);
}

QWidget* OrdersTab::currentPage() const
{
    return m_pages->currentWidget();
}

void OrdersTab::showCurrentView()
{
    QWidget* page = m_pageByView.value(m_state->currentView(), m_listView);
    if (page == m_listView)
        m_listView->rebuild();
    else if (page == m_detailView)
        m_detailView->rebuild();
    else if (auto* merged = qobject_cast<MergedBillsView*>(page))
        merged->rebuild();
    m_pages->setCurrentWidget(page);
}

void OrdersTab::showSnack(const QString& message, bool isError)
{
    showTabSnack(this, message, isError);
}

} // namespace kobu
