// The process-wide backend: kobu-server when one is configured, else the
// embedded store.
#include "backend/client/backend.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/remote/remote_backend.h"

#include <QCoreApplication>
#include <QPointer>

namespace kobu {

namespace {
// A QPointer turns null when its object is destroyed, so a deleted backend is never handed out.
QPointer<Backend> installedBackend;
QPointer<Backend> defaultBackend;
} // namespace

Backend& backend()
{
    if (installedBackend)
        return *installedBackend;
    // Built on first use and owned by the application object; an installed backend merely hides
    // it.
    if (!defaultBackend) {
        const QString server = RemoteBackend::configuredServerUrl();
        if (server.isEmpty())
            defaultBackend = new EmbeddedBackend(EmbeddedBackend::defaultDatabasePath(), QCoreApplication::instance());
        else
            defaultBackend = new RemoteBackend(server, RemoteBackend::configuredOptions(), QCoreApplication::instance());
    }
    return *defaultBackend;
}

// Null brings the default back; the caller keeps ownership.
void setBackend(Backend* backend) { installedBackend = backend; }

} // namespace kobu
