#pragma once

#include <QStringList>

class QMainWindow;

namespace kobu {

// The application's entry point: sets up the process-wide services and puts
// the root view into the host's main window. The host hands over the
// program's arguments; the application takes no options.
void startApplication(QMainWindow& window, const QStringList& arguments = {});

} // namespace kobu
