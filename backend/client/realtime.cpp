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
    Binding binding{kind, table.trimmed(), {}, {}, std::move(callback)};
    const QString trimmedFilter = filter.trimmed();
    if (!trimmedFilter.isEmpty()) {
        const qsizetype marker = trimmedFilter.indexOf(QStringLiteral("=eq."));
        if (marker <= 0)
            throw BackendError(QStringLiteral("Unsupported change filter \"%1\"").arg(filter),
                               QString::fromLatin1(errorcode::badRequest));
        binding.filterColumn = trimmedFilter.left(marker).trimmed();
        binding.filterValue = trimmedFilter.mid(marker + 4);
    }
    m_bindings.append(std::move(binding));
    return *this;
}

RealtimeChannel& RealtimeChannel::subscribe()
{
    if (!m_subscribed)
        m_subscribedAt = currentChangeSequence();
    m_subscribed = true;
    return *this;
}

void RealtimeChannel::deliver(const ChangeEvent& change)
{
    if (!m_subscribed || (change.sequence != 0 && change.sequence <= m_subscribedAt))
        return;
    // A callback may remove this channel; copy the bindings first.
    const QList<Binding> bindings = m_bindings;
    for (const Binding& binding : bindings) {
        if (binding.table != change.table)
            continue;
        if (binding.event != QLatin1String("*") && binding.event != change.event)
            continue;
        if (!binding.filterColumn.isEmpty()) {
            const Row& row = change.event == QLatin1String("DELETE") ? change.oldRow : change.newRow;
            if (!row.contains(binding.filterColumn)
                || changeFilterText(row.value(binding.filterColumn)) != binding.filterValue)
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
