#pragma once

#include "backend/embedded/store.h"

#include <QEvent>
#include <QObject>

#include <functional>
#include <memory>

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

// Owns the Store on the worker thread; jobs reach it as posted calls.
class StoreWorker : public CallTarget {
    Q_OBJECT
public:
    std::unique_ptr<Store> store;
};

} // namespace kobu
