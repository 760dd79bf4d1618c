#pragma once

#include "backend/embedded/store.h"

#include <QObject>

#include <memory>

namespace kobu {

// Owns the Store on the worker thread; jobs reach it as queued calls.
class StoreWorker : public QObject {
    Q_OBJECT
public:
    std::unique_ptr<Store> store;
};

} // namespace kobu
