#pragma once

#include <QStringList>

class QWidget;

namespace kobu {

// The program after its QApplication exists: opens the backend, then the
// main window, and runs until the window closes; gives the exit status.
// A database it cannot use gets one window explaining why and a failure
// status, never a crash.
int runKobu(const QStringList& arguments = {});

// On a terminal of kobu-server, the window says once per outage that the
// server cannot be reached; nothing on the embedded store.
void reportServerOutages(QWidget& window);

} // namespace kobu
