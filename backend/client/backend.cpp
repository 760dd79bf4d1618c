#include "backend/client/backend.h"

namespace kobu {

Backend::~Backend()
{
    for (const QPointer<RealtimeChannel>& channel : std::as_const(m_channels))
        delete channel.data();
}

RealtimeChannel* Backend::channel(const QString& name)
{
    QPointer<RealtimeChannel>& slot = m_channels[name];
    if (!slot)
        slot = new RealtimeChannel(name);
    return slot.data();
}

void Backend::removeChannel(RealtimeChannel* channel)
{
    if (!channel)
        return;
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        if (it.value() == channel) {
            m_channels.erase(it);
            break;
        }
    }
    channel->deleteLater();
}

void Backend::dispatchChange(const ChangeEvent& change)
{
    // A callback may add or remove channels; deliver to those live now.
    const QList<QPointer<RealtimeChannel>> channels = m_channels.values();
    for (const QPointer<RealtimeChannel>& channel : channels) {
        if (channel && m_channels.value(channel->name()) == channel)
            channel->deliver(change);
    }
}

} // namespace kobu
