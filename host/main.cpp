#include "app/shared/app/startup_probe.h"
#include "host/run_kobu.h"
#include "host/startup.h"
#include "platform/preferences.h"

#include <QApplication>

int main(int argc, char** argv)
{
    kobu::markStartup("main");
    const kobu::HostProcess host(argc, argv);
    QApplication application(argc, argv);
    kobu::setProgramNames();
    // Closing the window ends the process; nothing else keeps it alive.
    QApplication::setQuitOnLastWindowClosed(true);
    kobu::markStartup("application");
    return kobu::runKobu(host.arguments());
}
