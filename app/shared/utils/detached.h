#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kobu {

// Starts a task nobody waits for. A failure would otherwise vanish with the
// task, so it is written to the debug log under the given tag.
void runDetached(QCoro::Task<> task, QString logTag);

} // namespace kobu
