/*
 * Swaps one child page for another as the session state changes, beginning with a splash. The
 * constructor connects to the state and then syncs once by hand, which covers a session that was
 * resolved before the connection existed.
 */
#include "app/features/auth/ui/auth_gate.h"

#include "app/features/auth/ui/login_page.h"
#include "app/features/auth/ui/restaurant_access_gate.h"
#include "app/features/auth/ui/splash_screen.h"

#include <QVBoxLayout>

namespace kobu {

AuthGate::AuthGate(QWidget* parent)
    : QWidget(parent)
    , m_state(new AuthGateState(this))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_page = new SplashScreen(QStringLiteral("Kobu Admin"), QStringLiteral("Checking login session..."), this);
    m_layout->addWidget(m_page);
    connect(m_state, &AuthGateState::changed, this, &AuthGate::syncFromState);
    syncFromState();
}

void AuthGate::syncFromState()
{
    // A refreshed session keeps the access gate (and everything below it).
    const AuthGateState::Page kind = m_state->page();
    if (kind == m_shownKind)
        return;
    m_shownKind = kind;
    QWidget* next = kind == AuthGateState::Page::Login ? static_cast<QWidget*>(new LoginPage(this))
                                                       : static_cast<QWidget*>(new RestaurantAccessGate(this));
    m_page->hide();
    // Deleted later, not at once: the change may have been set off by the old page, whose code
    // could still be running.
    m_page->deleteLater();
    m_page = next;
    m_layout->addWidget(next);
    next->show();
}

} // namespace kobu
