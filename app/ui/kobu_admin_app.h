#pragma once

#include <QPixmap>
#include <QWidget>

namespace kobu {

class AuthGate;

// The root view: the session gate inside the polish surface, restyled with
// the theme whenever the theme mode changes.
class KobuAdminApp : public QWidget {
    Q_OBJECT
public:
    explicit KobuAdminApp(QWidget* parent = nullptr);
    AuthGate* authGate() const { return m_gate; }

private:
    AuthGate* m_gate;
    QPixmap m_beforeThemeChange;
};

} // namespace kobu
