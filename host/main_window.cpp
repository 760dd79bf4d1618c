#include "host/main_window.h"

namespace kobu {

HostMainWindow::HostMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kobu"));
    setGeometry(kLeft, kTop, kWidth, kHeight);
}

} // namespace kobu
