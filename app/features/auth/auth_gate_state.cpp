/*
 * Turns session changes into the page to show. The constructor handles the current session and
 * then listens for more; each one gets a number and a detached run that settles the appearance
 * before storing the session and emitting changed().
 */
#include "app/features/auth/auth_gate_state.h"

#include "app/shared/app/appearance.h"
#include "app/shared/utils/detached.h"
#include "backend/client/backend.h"

#include <QPointer>

namespace kobu {

QCoro::Task<> resolveAuthGateSession(QPointer<AuthGateState> gate, std::optional<Session> session, int number)
{
    if (!session) {
        applyKobuSettingsAppearance(QStringLiteral("system"));
    } else {
        auto resolving = resolveKobuAppearanceForSession(*session);
        co_await std::move(resolving);
    }
    // The gate may be gone after the wait, or overtaken: if runs 1 and 2 overlap, m_counter is 2
    // and run 1 stops here.
    if (!gate || gate->m_counter != number)
        co_return;
    gate->m_session = session;
    gate->m_resolving = false;
    emit gate->changed();
}

AuthGateState::AuthGateState(QObject* parent)
    : QObject(parent)
{
    Auth& auth = backend().auth();
    resolve(auth.currentSession());
    connect(&auth, &Auth::sessionChanged, this, [this] { resolve(backend().auth().currentSession()); });
}

void AuthGateState::resolve(std::optional<Session> session)
{
    const int number = ++m_counter;
    runDetached(resolveAuthGateSession(QPointer<AuthGateState>(this), std::move(session), number),
        QStringLiteral("[Kobu Auth]"));
}

AuthGateState::Page AuthGateState::page() const
{
    if (m_resolving)
        return Page::Splash;
    return m_session ? Page::Access : Page::Login;
}

} // namespace kobu
