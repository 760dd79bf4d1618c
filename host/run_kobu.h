#pragma once

#include <QStringList>

namespace kobu {

// The program after its QApplication exists: opens the backend, then the
// main window, and runs until the window closes; gives the exit status.
// A database it cannot use gets one window explaining why and a failure
// status, never a crash.
int runKobu(const QStringList& arguments = {});

} // namespace kobu
