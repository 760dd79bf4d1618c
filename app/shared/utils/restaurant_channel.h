#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace kobu {

class RealtimeChannel;

// The restaurant's channel namePrefix + id: any change to its rows in one
// of tables calls onChange while receiver lives, and changes missed while a
// server was out of reach call onGap. Null for an empty id.
RealtimeChannel* subscribeRestaurantChannel(const QString& namePrefix, const QString& restaurantId, const QStringList& tables,
                                            const QObject* receiver, std::function<void()> onChange, std::function<void()> onGap);

} // namespace kobu
