#pragma once

#include "backend/client/auth.h"
#include "backend/client/query.h"
#include "backend/client/realtime.h"
#include "backend/client/storage.h"
#include "backend/client/types.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace kobu {

// What the application calls. Every call resumes on the caller's thread on a
// later event-loop turn, never inside the call; failures throw BackendError.
class Backend : public QObject, public QueryRunner {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Backend() override;

    Query from(const QString& table) { return Query(this, table); }
    virtual QCoro::Task<QVariant> rpc(const QString& name, const QVariantMap& params = {}) = 0;
    // A procedure that answers rows, its rows as a table (no map per row);
    // anything in its answer that is no row is left out.
    virtual QCoro::Task<RowTable> rpcTable(const QString& name, const QVariantMap& params = {});
    // The same rows by column (a procedure answering many rows read as typed
    // values); by default rpcTable's table laid out again.
    virtual QCoro::Task<ColumnTable> rpcColumns(const QString& name, const QVariantMap& params = {});
    // A status outside 2xx throws FunctionError.
    virtual QCoro::Task<FunctionResponse> functions(const QString& name, const QVariantMap& body) = 0;
    virtual Auth& auth() = 0;
    virtual Storage& storage() = 0;

    // One channel per name: asking again for a live name gives the same one.
    RealtimeChannel* channel(const QString& name);
    // Stops its events at once; the channel is deleted later.
    void removeChannel(RealtimeChannel* channel);

signals:
    // A backend behind a server could not reach it (or the server could not
    // reach its database) and now can again: what a screen loaded or heard
    // meanwhile may be stale, so it reloads once. The embedded store never
    // says it.
    void reachable();

protected:
    // The rows of a procedure's answer as rpcTable gives them.
    static RowTable rowTableOf(const QVariant& answer);
    // Hands a committed change to every subscribed channel.
    void dispatchChange(const ChangeEvent& change);
    // A backend behind a server tells it which channels listen.
    virtual void channelSubscribed(RealtimeChannel* channel);
    virtual void channelRemoved(RealtimeChannel* channel);
    // The channel is still the one its name gives.
    bool isLiveChannel(const RealtimeChannel* channel) const;
    QList<RealtimeChannel*> liveChannels() const;

private:
    QHash<QString, QPointer<RealtimeChannel>> m_channels;
};

// The process-wide backend: the installed one, or else the embedded store at
// its default place, made on first use.
Backend& backend();
// Installs a backend (not owned); nullptr goes back to the default.
void setBackend(Backend* backend);

} // namespace kobu
