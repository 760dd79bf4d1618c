#pragma once

#include "backend/client/backend.h"
#include "backend/remote/event_stream.h"
#include "backend/remote/turn_queue.h"

#include <QSet>
#include <QUrlQuery>

#include <deque>

namespace kobu {

class HttpClient;
class RemoteAuth;
class RemoteStorage;

// The client interface over the network to kobu-server: the same calls,
// values, errors and change events as the embedded store gives, with the
// store on another machine. Calls go one at a time in the order they were
// made, so the server commits them in that order; this program's own
// change events arrive after its call has returned, as they do embedded.
// While the server cannot be reached every call fails at once with
// outageMessage(); nothing waits to be sent later. While signed in the
// event connection tells whether it can; while signed out (the server holds
// no event connection without a session) a call now and then does.
class RemoteBackend : public Backend {
    Q_OBJECT
public:
    // A call body larger than this is refused here, as the server would.
    static constexpr qint64 maximumCallBytes = 2 * 1024 * 1024;

    // What a call would do, for the words of its failure when no server
    // answers it: whether anything could have been saved.
    enum class CallEffect { Saves, Loads, Asks };

    explicit RemoteBackend(const QString& serverUrl, RemoteOptions options = {}, QObject* parent = nullptr);
    ~RemoteBackend() override;

    // KOBU_SERVER_URL, else the preference "kobu_server_url"; empty when
    // neither is set (the program then uses the embedded store).
    static QString configuredServerUrl();
    // The options of the settings: KOBU_SERVER_CERTIFICATE (or the
    // preference "kobu_server_certificate") names a certificate to trust.
    static RemoteOptions configuredOptions();

    QCoro::Task<Rows> runQuery(QueryRequest request) override;
    QCoro::Task<RowTable> runTableQuery(QueryRequest request) override;
    QCoro::Task<QVariant> rpc(const QString& name, const QVariantMap& params = {}) override;
    QCoro::Task<FunctionResponse> functions(const QString& name, const QVariantMap& body) override;
    Auth& auth() override;
    Storage& storage() override;
    RemoteAuth& remoteAuth() { return *m_auth; }

    // The server's address as given ("http://192.168.1.20:8420").
    const QString& address() const { return m_address; }
    // The window's notice, once per outage.
    QString unreachableNotice() const;
    // A call's failure when the server cannot be reached, worded to follow
    // an action's own words ("Could not place POS order: ..."): nothing was
    // saved, or, when the request went out and no answer came, whether it
    // was is not known.
    QString outageMessage(CallEffect effect, bool requestSent = false) const;
    bool isReachable() const { return !m_offline; }
    // Resolves once every change this program may hear that was committed
    // before now has reached its channels' queue.
    QCoro::Task<> settle();

    // One HTTP call to the server, in turn; its JSON answer.
    struct Call {
        QByteArray method = "POST";
        QString path; // below /v1/
        QUrlQuery query;
        QByteArray body;
        QByteArray contentType = "application/json";
        qint64 maximumBody = maximumCallBytes;
        bool withSession = true;
        CallEffect effect = CallEffect::Saves;
        // A 2xx answer's "rows" read straight into this table, or this
        // list; the answer given back is then empty.
        RowTable* rowsInto = nullptr;
        Rows* rowListInto = nullptr;
    };
    QCoro::Task<QVariantMap> send(Call call);

signals:
    // Once per outage, with the text to show; reachable() follows when it
    // is over.
    void unreachable(const QString& message);

protected:
    void channelSubscribed(RealtimeChannel* channel) override;
    void channelRemoved(RealtimeChannel* channel) override;

private:
    friend class RemoteAuth;
    struct Incoming {
        ChangeEvent change;
        quint64 serverSequence = 0;
        quint64 call = 0;
        QList<qint64> subscriptions;
    };

    enum class Outage { NotSent, NoAnswer, Database, DatabaseUnsure };
    QString failureText(CallEffect effect, Outage outage, const QString& reason = {}) const;
    QCoro::Task<QVariantMap> sendInTurn(Call call);
    QCoro::Task<> subscribeRemotely(QPointer<RealtimeChannel> channel);
    QCoro::Task<> unsubscribeRemotely(qint64 subscription);
    QCoro::Task<> resync();
    QCoro::Task<> announceSession(quint64 generation);
    bool signedIn() const;
    // Whether the server can be reached, found while signed out; the probe
    // under way if there is one.
    QCoro::Task<> probe();
    QCoro::Task<> probeNow();
    QCoro::Task<std::optional<QVariantMap>> subscribeMessage(RealtimeChannel* channel);
    void sessionChanged();
    QVariantMap sessionMessage() const;
    void goOffline();
    void storeStateChanged(bool storeReached);
    QList<QPointer<RealtimeChannel>> takeMissed();
    void reportGaps(const QList<QPointer<RealtimeChannel>>& gaps);
    void onStreamMessage(const QVariantMap& message);
    void releaseHeld();
    void deliver(Incoming incoming);

    QUrl m_base;
    QString m_address;
    RemoteOptions m_options;
    std::optional<QSslConfiguration> m_tls;
    QString m_clientId;
    HttpClient* m_http = nullptr;
    QTimer m_probeTimer;
    int m_probeDelayMs = 0;
    bool m_probing = false;
    QList<Pending<bool>> m_probeWaiters;
    TurnQueue m_turns;
    EventStream* m_stream = nullptr;
    RemoteAuth* m_auth = nullptr;
    RemoteStorage* m_storage = nullptr;

    bool m_offline = false;
    bool m_storeDown = false; // the server is up but cannot reach its database
    bool m_synced = false; // the open connection knows our session and channels
    quint64 m_callNumber = 0;
    quint64 m_callInFlight = 0;
    std::deque<Incoming> m_held;
    quint64 m_lastServerSequence = 0;
    quint64 m_lastLocalSequence = 0;
    qint64 m_nextSubscription = 0;
    QHash<qint64, QPointer<RealtimeChannel>> m_subscriptions;
    QSet<RealtimeChannel*> m_missed;
    quint64 m_sessionGeneration = 0;
    quint64 m_announcedGeneration = 0;
};

} // namespace kobu
