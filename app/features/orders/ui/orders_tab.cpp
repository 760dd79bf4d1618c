/*
 * Hosts the Orders pages over one shared state object. The constructor builds the pages as hidden
 * children of the switcher and files them under view names. Each change signal from the state then
 * rebuilds the page for its current view, and showCurrentView slides to that page when it is not
 * already up. Refused fields and messages return from the state as signals too. The signals are
 * connected before the state is started, so nothing from its first load is missed.
 */
#include "app/features/orders/ui/orders_tab.h"

#include "app/features/orders/ui/merged_bills_view.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/order_editor.h"
#include "app/features/orders/ui/order_merge.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/features/orders/ui/orders_tab_dialogs.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/widgets/directional_view_switcher.h"
#include "app/shared/widgets/field_refusal.h"
#include "app/shared/widgets/top_activity_snack.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace kobu {

OrdersTab::OrdersTab(RestaurantSummary restaurant, UserAccess access, SelectRestaurant selectRestaurant,
                     std::function<void()> viewChanged, QWidget* parent)
    : QWidget(parent)
    , m_selectRestaurant(std::move(selectRestaurant))
    , m_dialogs(std::make_unique<OrdersTabDialogs>(this))
    , m_state(new OrdersTabState(std::move(restaurant), std::move(access), this))
    , m_switcher(new KobuDirectionalViewSwitcher(this))
{
    m_state->setViewChangedCallback(std::move(viewChanged));
    // The state gets a bare pointer while the tab keeps ownership. That holds because the
    // destructor deletes the state in its body, before m_dialogs is released as a member.
    m_state->setPrompts(m_dialogs.get());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_switcher);

    // Each page waits hidden in the switcher until its view is shown.
    m_listView = new OrdersListView(m_state, m_switcher);
    // A child widget that was not hidden explicitly would appear together with its parent, so
    // without this the pages would show on top of each other.
    m_listView->hide();
    m_listView->setSelectRestaurant(m_selectRestaurant);
    m_listView->rebuild();
    m_pageByView.insert(QStringLiteral("list"), m_listView);
    m_detailView = new OrderDetailView(m_state, m_switcher);
    m_detailView->hide();
    m_pageByView.insert(QStringLiteral("detail"), m_detailView);
    // ---- order editing and merging ----
    auto* editView = new OrderEditView(m_state, m_switcher);
    auto* mergeView = new OrderMergeView(m_state, m_switcher);
    editView->hide();
    mergeView->hide();
    m_pageByView.insert(QStringLiteral("edit"), editView);
    m_pageByView.insert(QStringLiteral("merge"), mergeView);
    // Connected ahead of showCurrentView, and Qt runs slots in connection order, so the edit or
    // merge page is already filled when the switcher brings it in. showCurrentView itself does not
    // rebuild these two.
    connect(m_state, &OrdersTabState::changed, this, [this, editView, mergeView] {
        if (m_state->currentView() == QLatin1String("edit"))
            editView->rebuild();
        else if (m_state->currentView() == QLatin1String("merge"))
            mergeView->rebuild();
    });
    // The field name is looked up as a QLineEdit object name inside the edit page. If no such
    // field exists, or it is not on screen, the message goes out as an error snack instead, so a
    // refusal is not lost.
    connect(m_state, &OrdersTabState::fieldRefused, this, [this, editView](const QString& field, const QString& message) {
        auto* shown = editView->findChild<QLineEdit*>(field);
        if (shown && shown->isVisible())
            showFieldRefusal(shown, message);
        else
            showSnack(message, true);
    });
    // ---- end of order editing and merging ----

    // ---- merged bills view ----
    auto* mergedView = new MergedBillsView(m_state, m_switcher);
    mergedView->hide();
    m_pageByView.insert(QStringLiteral("merged"), mergedView);
    // ---- end of merged bills view ----

    connect(m_state, &OrdersTabState::changed, this, &OrdersTab::showCurrentView);
    connect(m_state, &OrdersTabState::snackRequested, this, &OrdersTab::showSnack);
    // Puts the starting page up before the load begins, so the tab is not blank while the state
    // works.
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
    // Access goes in first, so a reload caused by a new restaurant already runs under the new
    // rights. An equal restaurant causes no reload.
    m_state->setAccess(access);
    if (!(restaurant == m_state->restaurant()))
        m_state->setRestaurant(restaurant);
}

QWidget* OrdersTab::currentPage() const
{
    return m_switcher->currentView();
}

void OrdersTab::showCurrentView()
{
    // A view name without a page falls back to the list. The key below then becomes "list" as
    // well, so an unknown name cannot leave the switcher under a key that has no page.
    QWidget* page = m_pageByView.value(m_state->currentView(), m_listView);
    if (page == m_listView)
        m_listView->rebuild();
    else if (page == m_detailView)
        m_detailView->rebuild();
    else if (auto* merged = qobject_cast<MergedBillsView*>(page))
        merged->rebuild();
    // Opening slides the view in from the right, closing from the left.
    const QString key = page == m_listView ? QStringLiteral("list") : m_state->currentView();
    // A change within the same view, such as fresh orders on the list, only rebuilds the page in
    // place. The slide runs only when the key or the page differs.
    if (key != m_switcher->viewKey() || m_switcher->currentView() != page)
        m_switcher->setView(key, m_state->viewDirection(), page);
}

void OrdersTab::showSnack(const QString& message, bool isError)
{
    showTabSnack(this, message, isError);
}

} // namespace kobu
