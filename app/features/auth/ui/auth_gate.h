#pragma once

#include "app/features/auth/auth_gate_state.h"

#include <QWidget>

class QVBoxLayout;

namespace kobu {

// The root view's home: a splash while the first session resolves, then the
// login page or the restaurant access gate.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    explicit AuthGate(QWidget* parent = nullptr);

    AuthGateState& state() const { return *m_state; }
    QWidget* page() const { return m_page; }

private:
    void syncFromState();

    AuthGateState* m_state;
    QVBoxLayout* m_layout;
    QWidget* m_page = nullptr;
    AuthGateState::Page m_shownKind = AuthGateState::Page::Splash;
};

} // namespace kobu
