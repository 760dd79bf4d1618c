#include "host/run_kobu.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kobu"));
    QApplication::setOrganizationName(QStringLiteral("Kobu"));
    // Closing the window ends the process; nothing else keeps it alive.
    QApplication::setQuitOnLastWindowClosed(true);
    return kobu::runKobu();
}
