/*
 * Folds repeated requests into one queued call by means of a pending flag.
 */
#include "app/shared/utils/queued_once.h"

#include <QMetaObject>
#include <QObject>

namespace kobu {

QueuedOnce::QueuedOnce(QObject* context, std::function<void()> run)
    : m_context(context)
    , m_run(std::move(run))
{
}

void QueuedOnce::request()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(m_context, [this] {
        // Cleared before the run, so that a request made inside m_run queues another turn.
        m_pending = false;
        m_run();
    }, Qt::QueuedConnection);
}

} // namespace kobu
