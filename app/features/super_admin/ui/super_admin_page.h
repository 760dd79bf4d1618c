#pragma once

#include "app/features/super_admin/super_admin_restaurant.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QVBoxLayout;

namespace kobu {

// The platform administrators' console: its title, the restaurants it can
// open and sign-out.
class SuperAdminPage : public QWidget {
    Q_OBJECT
public:
    using OpenRestaurant = std::function<void(const SuperAdminRestaurant&)>;

    explicit SuperAdminPage(OpenRestaurant openRestaurant, QWidget* parent = nullptr);

    QString title() const;
    // The restaurants listed once loaded.
    QList<SuperAdminRestaurant> restaurants() const { return m_restaurants; }
    void openRestaurantAppInterface(const SuperAdminRestaurant& restaurant);

private:
    friend QCoro::Task<> loadSuperAdminRestaurants(QPointer<SuperAdminPage> page);
    void showRestaurants(const QList<SuperAdminRestaurant>& restaurants);

    OpenRestaurant m_openRestaurant;
    QList<SuperAdminRestaurant> m_restaurants;
    QVBoxLayout* m_list;
};

} // namespace kobu
