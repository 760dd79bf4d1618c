#include "app/ui/kobu_admin_app.h"

#include "app/features/auth/ui/auth_gate.h"
#include "app/shared/theme/ui/polish_surface.h"
#include "app/shared/theme/ui/theme_controller.h"

#include <QLocale>
#include <QVBoxLayout>

namespace kobu {

KobuAdminApp::KobuAdminApp(QWidget* parent)
    : QWidget(parent)
    , m_gate(new AuthGate)
{
    // The controller follows the theme-mode notifier and restyles every
    // window, so the gate and its pages keep their state across a change.
    installKobuTheme();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    setWindowTitle(QStringLiteral("Kobu"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KobuWindowsPolishSurface(m_gate, this));
}

} // namespace kobu
