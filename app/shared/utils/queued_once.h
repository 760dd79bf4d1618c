#pragma once

#include <functional>

class QObject;

namespace kobu {

// Runs a function on the next turn of the event loop, once however often it
// was asked for before then: a view many changes ask to redraw redraws once,
// and never inside the signal of a widget the redraw deletes. Nothing runs
// once the context is gone.
class QueuedOnce {
public:
    QueuedOnce(QObject* context, std::function<void()> run);
    void request();

private:
    QObject* m_context;
    std::function<void()> m_run;
    bool m_pending = false;
};

} // namespace kobu
