#pragma once

#include "backend/client/types.h"

#include <QObject>

#include <functional>

namespace kobu {

struct ChangeEvent {
    QString event; // "INSERT", "UPDATE" or "DELETE"
    QString table;
    Row newRow; // empty for DELETE
    Row oldRow; // empty for INSERT
    // Order of the write among all writes; 0 when unknown.
    quint64 sequence = 0;
};

// Writes are numbered when their call returns. A channel hears only the
// writes numbered after it subscribed, as a live feed would.
quint64 nextChangeSequence();
quint64 currentChangeSequence();

// One subscription of a channel as the app gave it.
struct ChangeBinding {
    QString event; // "INSERT", "UPDATE", "DELETE" or "*"
    QString table;
    QString filterColumn; // empty: every row
    QString filterValue;
};

// Table-change subscriptions under one name. Events reach the callbacks on
// the thread the channel lives on, after the writing call has returned.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const ChangeEvent&)>;

    explicit RealtimeChannel(const QString& name, QObject* parent = nullptr);

    const QString& name() const { return m_name; }

    // event: "INSERT", "UPDATE", "DELETE" or "*"; filter: "column=eq.value"
    // or empty. Throws BackendError on a malformed event kind or filter.
    RealtimeChannel& onChange(const QString& event, const QString& table, const QString& filter, Callback callback);
    // Called once each time events may have been missed (the connection to
    // a server dropped and came back): a screen reloads once.
    RealtimeChannel& onGap(std::function<void()> callback);
    RealtimeChannel& subscribe();
    bool isSubscribed() const { return m_subscribed; }
    // The bindings, in registration order; a remote backend sends them on
    // subscribe(), so bindings added later stay on this side only.
    QList<ChangeBinding> bindings() const;

    // Hands one event to every matching binding (after subscribe()).
    void deliver(const ChangeEvent& change);
    // Tells the gap callbacks (after subscribe()).
    void reportGap();

signals:
    void subscribed();

private:
    struct Binding {
        ChangeBinding match;
        Callback callback;
    };
    QString m_name;
    QList<Binding> m_bindings;
    QList<std::function<void()>> m_gapCallbacks;
    bool m_subscribed = false;
    quint64 m_subscribedAt = 0;
};

// The text a change filter compares with: booleans "true"/"false", numbers
// in their shortest form, everything else as text.
QString changeFilterText(const QVariant& value);

} // namespace kobu
