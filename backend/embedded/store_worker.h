#pragma once

#include "backend/embedded/store.h"

#include <QEvent>
#include <QObject>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kobu {

// Runs functions posted to it on its thread, in the order they were posted
// (with the thread's other posted events), as queued calls would, without
// making a slot object and a meta-call per call.
class CallTarget : public QObject {
public:
    void post(std::function<void()> run);

protected:
    bool event(QEvent* event) override;
};

// The calling thread's target, made on its first call and kept while the
// thread lives: an answer needs no object made and deleted per call.
CallTarget& callTargetOfThisThread();

// Owns the Store on the worker thread; jobs reach it as posted calls, in
// two lanes: calls run in the order posted, and a job posted behind the
// calls runs only when no call waits, even one posted after it.
class StoreWorker : public CallTarget {
    Q_OBJECT
public:
    std::unique_ptr<Store> store;

    void postCall(std::function<void()> run);
    void postBehindCalls(std::function<void()> run);
    // How long the calls ran on the worker, in all: what the store's time
    // went to, whatever the threads that wait for their answers are doing.
    qint64 callTimeNs() const { return m_callNs.load(std::memory_order_relaxed); }

private:
    // Takes the first job behind the calls once none waits.
    void runBehindCalls();

    std::atomic<int> m_callsWaiting{0};
    std::atomic<qint64> m_callNs{0};
    std::mutex m_behindGuard;
    std::deque<std::function<void()>> m_behind;
};

} // namespace kobu
