#include "app/ui/main.h"

#include "app/shared/app/appearance.h"
#include "app/ui/application_parts.h"
#include "app/ui/kobu_admin_app.h"
#include "app/shared/notifications/live_alerts.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/detached.h"
#include "backend/client/backend.h"
#include "platform/dialogs/desktop_dialogs.h"

#include <QMainWindow>

namespace kobu {

void startApplication(QMainWindow& window, const QStringList& /*arguments*/)
{
    // The backend restores the persisted session as it is made, so the
    // first screen already sees it.
    backend();
    installDesktopDialogs();
    installApplicationParts();
    // These steps finish before anything waits on them: the cached
    // appearance and the push hook are immediate, the printer settings read
    // preferences only.
    runDetached(applyCachedKobuAppearanceForCurrentSession(), QStringLiteral("[Kobu Start]"));
    runDetached(initializeKobuPushNotifications(), QStringLiteral("[Kobu Start]"));
    runDetached(loadSavedThermalPrinterSettings(), QStringLiteral("[Kobu Start]"));
    window.setWindowTitle(QStringLiteral("Kobu"));
    window.setCentralWidget(new KobuAdminApp(&window));
}

} // namespace kobu
