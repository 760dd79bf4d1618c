#pragma once

#include "app/shared/models/restaurant_summary.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>

namespace kobu {

// Ends an action whose restaurant is no longer shown; its catcher says nothing.
class RestaurantChanged : public std::exception {
public:
    const char* what() const noexcept override { return "The restaurant shown changed."; }
};

// What an action acts on, taken when it starts: the restaurant its tab
// showed then. The restaurant can change while the action waits (the header
// card, an alert card), so the action reads the restaurant only from here,
// and after every wait asks current(): when the tab is gone or shows another
// restaurant, it writes, audits, prints and shows nothing more. A write that
// already happened stays, audited under restaurant().
class RestaurantAction {
public:
    // tab: what shows the restaurant (anything with restaurant()); owner:
    // the object whose life bounds the action, the tab itself by default.
    template <typename Tab>
    explicit RestaurantAction(const Tab& tab, const QObject* owner = nullptr)
        : m_tab(&tab)
        , m_owner(owner ? owner : &tab)
        , m_restaurant(tab.restaurant())
        , m_shownId([shown = &tab] { return shown->restaurant().id; })
    {
    }
    // For a screen that tells its restaurant by id alone; shownId is asked
    // only while owner exists.
    RestaurantAction(RestaurantSummary restaurant, const QObject* owner, std::function<QString()> shownId)
        : m_tab(owner)
        , m_owner(owner)
        , m_restaurant(std::move(restaurant))
        , m_shownId(std::move(shownId))
    {
    }

    const RestaurantSummary& restaurant() const { return m_restaurant; }
    const QString& id() const { return m_restaurant.id; }
    // The owner still exists, whatever its tab shows.
    bool alive() const { return m_tab && m_owner; }
    // The owner still exists and its tab still shows this restaurant.
    bool current() const { return alive() && m_shownId() == m_restaurant.id; }
    // For a wait deep inside a job: throws RestaurantChanged unless current().
    void ensureCurrent() const;

private:
    QPointer<const QObject> m_tab;
    QPointer<const QObject> m_owner;
    RestaurantSummary m_restaurant;
    std::function<QString()> m_shownId;
};

inline void RestaurantAction::ensureCurrent() const
{
    if (!current())
        throw RestaurantChanged();
}

} // namespace kobu
