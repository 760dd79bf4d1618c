/*
 * Lets a test act on a dialog while the event loop runs: queue the steps first, then look up the
 * open dialog by title inside them.
 */
#include "tests/support/dialog_steps.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace kobu::test {

QDialog* visibleDialog(const QString& title)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

void runInsideTheLoop(std::function<void()> steps)
{
    QTimer::singleShot(0, qApp, std::move(steps));
}

} // namespace kobu::test
