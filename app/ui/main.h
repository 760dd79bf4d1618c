#pragma once

class QMainWindow;

namespace kobu {

// The application's entry point: sets up the process-wide services and puts
// the root view into the host's main window.
void startApplication(QMainWindow& window);

} // namespace kobu
