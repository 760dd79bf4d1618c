#include "backend/client/realtime.h"

namespace kobu {

namespace {
// Touched only on the thread the application's backend calls return on.
quint64 g_changeSequence = 0;
} // namespace

quint64 nextChangeSequence() { return ++g_changeSequence; }

quint64 currentChangeSequence() { return g_changeSequence; }

RealtimeChannel::RealtimeChannel(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
}

RealtimeChannel& RealtimeChannel::onChange(const QString& event, const QString& table, const QString& filter,
                                           Callback callback)
{
    static const QStringList kinds{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                   QStringLiteral("*")};
    const QString kind = event.trimmed().toUpper();
    if (!kinds.contains(kind))
        throw BackendError(QStringLiteral("Unknown change event \"%1\"").arg(event),
                           QString::fromLatin1(errorcode::badRequest));
    Binding binding{{kind, table.trimmed(), {}, {}}, std::move(callback)};
    const QString trimmedFilter = filter.trimmed();
    if (!trimmedFilter.isEmpty()) {
        const qsizetype marker = trimmedFilter.indexOf(QStringLiteral("=eq."));
        if (marker <= 0)
            throw BackendError(QStringLiteral("Unsupported change filter \"%1\"").arg(filter),
                               QString::fromLatin1(errorcode::badRequest));
        binding.match.filterColumn = trimmedFilter.left(marker).trimmed();
        binding.match.filterValue = trimmedFilter.mid(marker + 4);
    }
    m_bindings.append(std::move(binding));
    return *this;
}

RealtimeChannel& RealtimeChannel::onGap(std::function<void()> callback)
{
    m_gapCallbacks.append(std::move(callback));
    return *this;
}

RealtimeChannel& RealtimeChannel::subscribe()
{
    if (m_subscribed)
        return *this;
    m_subscribedAt = currentChangeSequence();
    m_subscribed = true;
    emit subscribed();
    return *this;
}

QList<ChangeBinding> RealtimeChannel::bindings() const
{
    QList<ChangeBinding> list;
    for (const Binding& binding : m_bindings)
        list.append(binding.match);
    return list;
}

void RealtimeChannel::reportGap()
{
    if (!m_subscribed)
        return;
    // A callback may remove this channel; copy them first.
    const QList<std::function<void()>> callbacks = m_gapCallbacks;
    for (const std::function<void()>& callback : callbacks) {
        if (callback)
            callback();
    }
}

void RealtimeChannel::deliver(const ChangeEvent& change)
{
    if (!m_subscribed || (change.sequence != 0 && change.sequence <= m_subscribedAt))
        return;
    // A callback may remove this channel; copy the bindings first.
    const QList<Binding> bindings = m_bindings;
    for (const Binding& binding : bindings) {
        const ChangeBinding& match = binding.match;
        if (match.table != change.table)
            continue;
        if (match.event != QLatin1String("*") && match.event != change.event)
            continue;
        if (!match.filterColumn.isEmpty()) {
            const Row& row = change.event == QLatin1String("DELETE") ? change.oldRow : change.newRow;
            if (!row.contains(match.filterColumn) || changeFilterText(row.value(match.filterColumn)) != match.filterValue)
                continue;
        }
        if (binding.callback)
            binding.callback(change);
    }
}

QString changeFilterText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

} // namespace kobu
