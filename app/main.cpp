/*
 * Accepts the main window and leaves it as it is.
 */
#include "app/main.h"

#include <QMainWindow>

namespace kobu {

void startApplication(QMainWindow& window)
{
    Q_UNUSED(window);
}

} // namespace kobu
