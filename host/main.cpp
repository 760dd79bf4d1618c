#include "app/ui/main.h"
#include "host/main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kobu"));
    QApplication::setOrganizationName(QStringLiteral("Kobu"));
    // Closing the window ends the process; nothing else keeps it alive.
    QApplication::setQuitOnLastWindowClosed(true);

    kobu::HostMainWindow window;
    kobu::startApplication(window);
    window.show();
    return QApplication::exec();
}
