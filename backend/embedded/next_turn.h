#pragma once

#include <QObject>

#include <coroutine>

namespace kobu {

// co_await nextTurn() resumes on this thread's next event-loop turn, so a
// call that has nothing to wait for still never completes inside the call.
class NextTurn {
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto* context = new QObject;
        QMetaObject::invokeMethod(
            context,
            [context, handle]() {
                context->deleteLater();
                handle.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

inline NextTurn nextTurn() { return {}; }

} // namespace kobu
