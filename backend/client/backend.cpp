/*
 * Implements what backends share: turning procedure answers into tables, and keeping the realtime
 * channels. rpcColumns builds on rpcTable, which awaits rpc and passes the answer to rowTableOf.
 * The channels sit in one hash by name as guarded pointers, and delivery and the subscription hook
 * both check a channel against it first.
 */
#include "backend/client/backend.h"

namespace kobu {

Backend::~Backend()
{
    // Channels are created without a parent, so they are deleted here; one that is already gone
    // reads as null, and deleting null does nothing.
    for (const QPointer<RealtimeChannel>& channel : std::as_const(m_channels))
        delete channel.data();
}

QCoro::Task<RowTable> Backend::rpcTable(const QString& name, const QVariantMap& params)
{
    QCoro::Task<QVariant> call = rpc(name, params);
    const QVariant answer = co_await std::move(call);
    co_return rowTableOf(answer);
}

QCoro::Task<ColumnTable> Backend::rpcColumns(const QString& name, const QVariantMap& params)
{
    QCoro::Task<RowTable> call = rpcTable(name, params);
    const RowTable table = co_await std::move(call);
    co_return ColumnTable::fromRowTable(table);
}

RowTable Backend::rowTableOf(const QVariant& answer)
{
    Rows rows;
    if (answer.typeId() == QMetaType::QVariantList) {
        for (const QVariant& element : answer.toList()) {
            if (element.typeId() == QMetaType::QVariantMap)
                rows.append(element.toMap());
        }
    }
    return RowTable::fromRows(rows);
}

RealtimeChannel* Backend::channel(const QString& name)
{
    // A new name gets a null slot and a deleted channel leaves one, so both cases create a channel
    // below.
    QPointer<RealtimeChannel>& slot = m_channels[name];
    if (!slot) {
        auto* created = new RealtimeChannel(name);
        slot = created;
        connect(created, &RealtimeChannel::subscribed, this, [this, created] {
            if (isLiveChannel(created))
                channelSubscribed(created);
        });
    }
    return slot.data();
}

void Backend::channelSubscribed(RealtimeChannel*) {}

void Backend::channelRemoved(RealtimeChannel*) {}

bool Backend::isLiveChannel(const RealtimeChannel* channel) const
{
    // A removed channel can wait for deletion while a new one holds its name; only the new one
    // passes.
    return channel && m_channels.value(channel->name()) == channel;
}

QList<RealtimeChannel*> Backend::liveChannels() const
{
    QList<RealtimeChannel*> live;
    for (const QPointer<RealtimeChannel>& channel : m_channels) {
        if (channel)
            live.append(channel.data());
    }
    return live;
}

void Backend::removeChannel(RealtimeChannel* channel)
{
    if (!channel)
        return;
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        if (it.value() == channel) {
            // Leaves the hash before the deferred deletion, so dispatchChange skips it from now
            // on.
            m_channels.erase(it);
            channelRemoved(channel);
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
