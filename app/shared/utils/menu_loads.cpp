/*
 * Orders overlapping menu loads by number and wires changes in a restaurant's tables to a
 * callback.
 */
#include "app/shared/utils/menu_loads.h"

#include "backend/client/backend.h"
#include "backend/client/realtime.h"

#include <QPointer>

namespace kobu {

quint64 MenuLoads::begin(bool full)
{
    const quint64 sequence = ++m_sequence;
    if (full)
        m_fullSequence = sequence;
    return sequence;
}

bool MenuLoads::claim(quint64 sequence)
{
    // With loads 1 and 2 running, 2 finishing first makes 1 return false here; 1 finishing first
    // lets both apply.
    if (sequence <= m_appliedSequence)
        return false;
    m_appliedSequence = sequence;
    return true;
}

RealtimeChannel* subscribeMenuChannel(const QString& namePrefix, const QString& restaurantId,
                                      std::initializer_list<const char*> tables, const QObject* receiver,
                                      std::function<void()> onChange)
{
    const QString id = restaurantId.trimmed();
    if (id.isEmpty())
        return nullptr;
    RealtimeChannel* channel = backend().channel(namePrefix + id);
    // The guard turns null when the receiver is destroyed, so a late event no longer reaches the
    // callback.
    const auto onEvent = [guard = QPointer<const QObject>(receiver), onChange = std::move(onChange)](const ChangeEvent&) {
        if (guard)
            onChange();
    };
    const QString filter = QStringLiteral("restaurant_id=eq.") + id;
    for (const char* table : tables)
        channel->onChange(QStringLiteral("*"), QLatin1String(table), filter, onEvent);
    // Comes last, once the handlers for the given tables are registered.
    channel->subscribe();
    return channel;
}

} // namespace kobu
