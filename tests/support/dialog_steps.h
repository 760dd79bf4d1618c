#pragma once

#include <QString>

#include <functional>

class QDialog;

namespace kobu::test {

// The top-level dialog shown now with this window title, or null.
QDialog* visibleDialog(const QString& title);
// Runs a user's steps on the next turn of the running event loop (a 0 ms
// timer), as a person acting on a dialog that a coroutine waits on.
void runInsideTheLoop(std::function<void()> steps);

} // namespace kobu::test
