#include "app/shared/utils/detached.h"

#include "app/shared/utils/row_values.h"

#include <QDebug>

namespace kobu {
namespace {

QCoro::Task<> awaitLogging(QCoro::Task<> task, QString logTag)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qDebug().noquote() << logTag << cleanSupabaseErrorText(error);
    } catch (...) {
        qDebug().noquote() << logTag << "unknown failure";
    }
}

} // namespace

void runDetached(QCoro::Task<> task, QString logTag)
{
    // The wrapper starts at once and frees itself when it ends.
    [[maybe_unused]] auto running = awaitLogging(std::move(task), std::move(logTag));
}

} // namespace kobu
