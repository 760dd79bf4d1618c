#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace kobu {

// A result one coroutine waits for and some other code settles later on
// the same thread. Copies share it; the first settle() counts, and the
// waiter resumes on a later event-loop turn, through the context: once the
// context is gone (its owner destroyed), the waiter never resumes.
template <typename T>
class Pending {
public:
    explicit Pending(QObject* context)
        : m_state(std::make_shared<State>())
    {
        m_state->context = context;
    }
    void settle(T value)
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        std::coroutine_handle<> waiter = std::exchange(m_state->waiter, {});
        if (waiter && m_state->context)
            QMetaObject::invokeMethod(m_state->context.data(), [waiter]() { waiter.resume(); }, Qt::QueuedConnection);
    }
    bool isSettled() const { return m_state->value.has_value(); }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { m_state->waiter = handle; }
    T await_resume() { return *m_state->value; }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
        QPointer<QObject> context;
    };
    std::shared_ptr<State> m_state;
};

// One call at a time, in the order they asked (an urgent one goes first):
// the store then commits one program's calls in the order it made them.
// Waiters resume through the context, so none resumes after it is gone.
class TurnQueue {
public:
    explicit TurnQueue(QObject* context)
        : m_context(context)
    {
    }

    class Turn {
    public:
        Turn() = default;
        explicit Turn(TurnQueue* queue)
            : m_queue(queue)
        {
        }
        Turn(Turn&& other) noexcept
            : m_queue(std::exchange(other.m_queue, nullptr))
        {
        }
        Turn& operator=(Turn&& other) noexcept
        {
            if (this != &other) {
                release();
                m_queue = std::exchange(other.m_queue, nullptr);
            }
            return *this;
        }
        ~Turn() { release(); }
        void release()
        {
            if (TurnQueue* queue = std::exchange(m_queue, nullptr))
                queue->handOn();
        }

    private:
        TurnQueue* m_queue = nullptr;
    };

    QCoro::Task<Turn> acquire(bool urgent = false)
    {
        if (!m_busy) {
            m_busy = true;
            co_return Turn(this);
        }
        Pending<bool> granted(m_context);
        if (urgent)
            m_waiting.push_front(granted);
        else
            m_waiting.push_back(granted);
        co_await granted;
        co_return Turn(this);
    }
    bool isBusy() const { return m_busy; }

private:
    void handOn()
    {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        Pending<bool> next = m_waiting.front();
        m_waiting.pop_front();
        next.settle(true);
    }

    QObject* m_context;
    bool m_busy = false;
    std::deque<Pending<bool>> m_waiting;
};

} // namespace kobu
