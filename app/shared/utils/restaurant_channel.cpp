/*
 * Opens a realtime channel for one restaurant, hangs the change and gap handlers on it, and
 * subscribes last, when they are all in place.
 */
#include "app/shared/utils/restaurant_channel.h"

#include "backend/client/backend.h"
#include "backend/client/realtime.h"

#include <QPointer>

namespace kobu {

RealtimeChannel* subscribeRestaurantChannel(const QString& namePrefix, const QString& restaurantId, const QStringList& tables,
                                            const QObject* receiver, std::function<void()> onChange, std::function<void()> onGap)
{
    const QString id = restaurantId.trimmed();
    if (id.isEmpty())
        return nullptr;
    RealtimeChannel* channel = backend().channel(namePrefix + id);
    // The QPointer turns null when receiver is destroyed, so a late event is dropped instead of
    // reaching a dead object.
    const auto onEvent = [guard = QPointer<const QObject>(receiver), onChange = std::move(onChange)](const ChangeEvent&) {
        if (guard)
            onChange();
    };
    // For id 42 the filter is "restaurant_id=eq.42", which rows of other restaurants do not match.
    const QString filter = QStringLiteral("restaurant_id=eq.") + id;
    for (const QString& table : tables)
        channel->onChange(QStringLiteral("*"), table, filter, onEvent);
    channel->onGap([guard = QPointer<const QObject>(receiver), onGap = std::move(onGap)] {
        if (guard)
            onGap();
    });
    channel->subscribe();
    return channel;
}

} // namespace kobu
