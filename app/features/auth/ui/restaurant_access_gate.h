#pragma once

#include "app/features/auth/restaurant_access_gate_state.h"
#include "app/shared/app/access_gate_pages.h"

#include <QWidget>

class QVBoxLayout;

namespace kobu {

// The shell and the console the gate opens, as the application builds them.
// Called once at start, before the first gate; a page without a builder
// shows empty.
void installAccessGatePages(AccessGatePages pages);

// Shows what the signed-in user's access opens: the console, a restaurant
// opened from it, the workspace, or why nothing opens.
class RestaurantAccessGate : public QWidget {
    Q_OBJECT
public:
    explicit RestaurantAccessGate(QWidget* parent = nullptr);

    RestaurantAccessGateState& state() const { return *m_state; }
    QWidget* page() const { return m_page; }

private:
    void syncFromState();
    void showPage(QWidget* page);
    void askForWaitingInvitation();

    RestaurantAccessGateState* m_state;
    QVBoxLayout* m_layout;
    QWidget* m_page = nullptr;
    // What the shown page was built for, so it is rebuilt only when that changes.
    RestaurantAccessGateState::Page m_shownKind = RestaurantAccessGateState::Page::Splash;
    int m_shownGeneration = -1;
    std::optional<RestaurantSummary> m_shownRestaurant;
};

} // namespace kobu
