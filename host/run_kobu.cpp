/*
 * Opens the backend first, then builds, fills and shows the main window, and hands control to Qt's
 * event loop, whose exit status it returns.
 */
#include "host/run_kobu.h"

#include "app/shared/app/startup_probe.h"
#include "app/ui/main.h"
#include "backend/client/backend.h"
#include "backend/embedded/embedded_backend.h"
#include "host/database_problem.h"
#include "host/main_window.h"

#include <QApplication>

namespace kobu {

int runKobu(const QStringList& arguments)
{
    // The store opens, or says why it cannot, before any screen exists.
    try {
        backend();
    } catch (const BackendError& error) {
        return showDatabaseProblem(EmbeddedBackend::defaultDatabasePath(), error.message());
    } catch (const std::exception& error) {
        return showDatabaseProblem(EmbeddedBackend::defaultDatabasePath(), QString::fromLocal8Bit(error.what()));
    }
    markStartup("store");
    // A local, so it is destroyed once exec() has returned, before the caller can tear down its
    // QApplication.
    HostMainWindow window;
    startApplication(window, arguments);
    markStartup("views");
    window.show();
    markStartup("shown");
    return QApplication::exec();
}

} // namespace kobu
