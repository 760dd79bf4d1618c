#pragma once

#include "backend/client/auth.h"

#include <QObject>
#include <QPointer>

#include <optional>

// app/features/auth: sign-in, the session it follows and the access gate
// that decides what the user sees, with their views in ui/. The pages the
// gate opens (the shell, the console) are built by their features and handed
// in by app/ui (app/shared/app/access_gate_pages.h).

namespace kobu {

// Follows the backend's session: resolving (first time only), signed out or
// signed in. Each new session's appearance is resolved before it is shown,
// and a newer session event always wins over an older one still resolving.
class AuthGateState : public QObject {
    Q_OBJECT
public:
    enum class Page { Splash, Login, Access };

    explicit AuthGateState(QObject* parent = nullptr);

    bool isResolving() const { return m_resolving; }
    const std::optional<Session>& session() const { return m_session; }
    Page page() const;

signals:
    void changed();

private:
    void resolve(std::optional<Session> session);
    friend QCoro::Task<> resolveAuthGateSession(QPointer<AuthGateState> gate, std::optional<Session> session,
        int number);

    bool m_resolving = true;
    std::optional<Session> m_session;
    int m_counter = 0;
};

} // namespace kobu
