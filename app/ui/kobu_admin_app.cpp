#include "app/ui/kobu_admin_app.h"

#include "app/features/auth/ui/auth_gate.h"
#include "app/shared/theme/ui/polish_surface.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/fade_overlay.h"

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

    // A theme change fades from the old colours to the new over 300 ms: the
    // picture of the window in the old theme fades out over the restyled one.
    auto& controller = KobuThemeController::instance();
    connect(&controller, &KobuThemeController::aboutToChange, this, [this] {
        KobuFadeOverlay::endAll(this);
        m_beforeThemeChange = isVisible() ? grab() : QPixmap();
    });
    connect(&controller, &KobuThemeController::changed, this, [this] {
        if (m_beforeThemeChange.isNull())
            return;
        new KobuFadeOverlay(this, rect(), 300, {std::exchange(m_beforeThemeChange, {}), QPoint(), QEasingCurve::InOutCubic});
    });
}

} // namespace kobu
