#include "app/features/super_admin/ui/super_admin_page.h"

#include "app/shared/app/session_actions.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_queries.h"
#include "app/shared/widgets/themed_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

QCoro::Task<> loadSuperAdminRestaurants(QPointer<SuperAdminPage> page)
{
    QList<RestaurantSummary> summaries;
    try {
        summaries = co_await fetchAllRestaurants();
    } catch (...) {
    }
    if (!page)
        co_return;
    QList<SuperAdminRestaurant> restaurants;
    for (const RestaurantSummary& summary : summaries)
        restaurants.append(SuperAdminRestaurant::fromSummary(summary));
    page->showRestaurants(restaurants);
}

SuperAdminPage::SuperAdminPage(OpenRestaurant openRestaurant, QWidget* parent)
    : QWidget(parent)
    , m_openRestaurant(std::move(openRestaurant))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    auto* appBar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Super Admin"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(kobuWindowsFont(900, 22));
    appBar->addWidget(title, 1);
    auto* logout = new QPushButton(QStringLiteral("Logout"), this);
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setFlat(true);
    connect(logout, &QPushButton::clicked, this,
        [] { runDetached(signOutKobuSession(), QStringLiteral("[Kobu Super Admin]")); });
    appBar->addWidget(logout);
    column->addLayout(appBar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* listHost = new QWidget;
    m_list = new QVBoxLayout(listHost);
    m_list->addStretch(1);
    scroll->setWidget(listHost);
    column->addWidget(scroll, 1);
    runDetached(loadSuperAdminRestaurants(QPointer<SuperAdminPage>(this)), QStringLiteral("[Kobu Super Admin]"));
}

QString SuperAdminPage::title() const { return findChild<QLabel*>(QStringLiteral("title"))->text(); }

void SuperAdminPage::showRestaurants(const QList<SuperAdminRestaurant>& restaurants)
{
    m_restaurants = restaurants;
    for (const SuperAdminRestaurant& restaurant : restaurants) {
        auto* open = new QPushButton(restaurant.name, m_list->parentWidget());
        open->setFlat(true);
        connect(open, &QPushButton::clicked, this, [this, restaurant] { openRestaurantAppInterface(restaurant); });
        m_list->insertWidget(m_list->count() - 1, open);
    }
}

void SuperAdminPage::openRestaurantAppInterface(const SuperAdminRestaurant& restaurant)
{
    if (m_openRestaurant)
        m_openRestaurant(restaurant);
}

} // namespace kobu
