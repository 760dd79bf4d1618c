#pragma once

#include "backend/client/backend.h"
#include "backend/embedded/access_rules.h"

#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kobu {

class ColumnFill;
class EmbeddedAuth;
class EmbeddedStorage;
class EmbeddedBackend;
class PasswordHashing;
class Store;
class StoreTransaction;
class StoreWorker;

// The store itself as a query entry: no access rules. For tests, the
// operator tool and the store's own procedures; never for the application.
class ServiceAccess : public QueryRunner {
public:
    explicit ServiceAccess(EmbeddedBackend& backend)
        : m_backend(backend)
    {
    }
    Query from(const QString& table) { return Query(this, table); }
    QCoro::Task<Rows> runQuery(QueryRequest request) override;
    QCoro::Task<QVariant> rpc(const QString& name, const QVariantMap& params = {});

private:
    EmbeddedBackend& m_backend;
};

// The default backend: one SQLite database, every statement on one worker
// thread, change events delivered on this object's thread after commit.
class EmbeddedBackend : public Backend {
    Q_OBJECT
public:
    // Runs inside one write transaction as the caller; a throw rolls it back.
    using Procedure = std::function<QVariant(StoreTransaction&, const QVariantMap&)>;
    using ServerFunction = std::function<FunctionResponse(StoreTransaction&, const QVariantMap&)>;

    // Opens (creating and migrating) the database at path; ":memory:" for a
    // private in-memory one. Throws BackendError when it cannot.
    explicit EmbeddedBackend(const QString& path = defaultDatabasePath(), QObject* parent = nullptr);
    ~EmbeddedBackend() override;

    // KOBU_DATABASE, else kobu.sqlite3 in the user's application-data folder.
    static QString defaultDatabasePath();

    QCoro::Task<Rows> runQuery(QueryRequest request) override;
    QCoro::Task<RowTable> runTableQuery(QueryRequest request) override;
    QCoro::Task<ColumnTable> runColumnQuery(QueryRequest request) override;
    QCoro::Task<QVariant> rpc(const QString& name, const QVariantMap& params = {}) override;
    QCoro::Task<RowTable> rpcTable(const QString& name, const QVariantMap& params = {}) override;
    QCoro::Task<ColumnTable> rpcColumns(const QString& name, const QVariantMap& params = {}) override;
    QCoro::Task<FunctionResponse> functions(const QString& name, const QVariantMap& body) override;
    Auth& auth() override;
    Storage& storage() override;

    ServiceAccess& service() { return m_service; }
    PasswordHashing& passwordHashing() { return *m_passwordHashing; }
    // Who this process's calls act for: its session's user, or nobody.
    Actor sessionActor() const;

    // The same calls made for a given user (kobu-server acts for each
    // caller this way); the rules and refusals are those of the session's.
    QCoro::Task<Rows> queryAs(const Actor& actor, const QueryRequest& request);
    // The same rows as a JSON array (wire::appendJson's text), written
    // straight from the store's packed rows after what into holds: an
    // answer is written once, in the buffer it is sent from.
    QCoro::Task<QByteArray> queryJsonAs(const Actor& actor, const QueryRequest& request, QByteArray into = {});
    QCoro::Task<QVariant> callProcedure(Actor actor, QString name, QVariantMap params);
    QCoro::Task<FunctionResponse> callFunction(Actor actor, QString name, QVariantMap body);
    // Hands every committed change to observer on the store's thread.
    void setCommitObserver(std::function<void(Store&, const Actor&, const QList<ChangeEvent>&)> observer);
    // Room kept free for the database for the calls from now on, and on
    // PostgreSQL the most the database may take; see StoreRoom.
    void setDiskReserve(qint64 bytes, std::optional<qint64> databaseLimit = std::nullopt);
    // Called on the store's thread; see Store::setHearingObserver.
    void setHearingObserver(std::function<void(bool hearing)> observer);
    // Acts as this user from now on, without a password (tests and tools).
    void actAsUser(const QString& userId, const QString& email = {});

    // Runs body in one write transaction as the store itself (accounts,
    // storage); its change events reach the session's subscribers.
    QCoro::Task<QVariant> runAsStore(Procedure body, QVariantMap arguments = {});
    // The same behind every other call waiting for the store, even one
    // made later: the password calls of the network, so that a flood of
    // them never holds up a terminal's calls (renewing its session, an
    // order).
    QCoro::Task<QVariant> runAsStoreBehindCalls(Procedure body, QVariantMap arguments = {});
    // The same as the session's user, or as a given user, under that user's rules.
    QCoro::Task<QVariant> runAsSessionUser(Procedure body, QVariantMap arguments = {});
    QCoro::Task<QVariant> runAsUser(Actor actor, Procedure body, QVariantMap arguments = {});
    // As the store itself, blocking; only before the event loop needs the answer.
    QVariant runAsStoreNow(const Procedure& body, const QVariantMap& arguments = {});

    void registerProcedure(const QString& name, Procedure procedure);
    void registerFunction(const QString& name, ServerFunction function);
    bool hasProcedure(const QString& name) const { return m_procedures.contains(name); }
    // How long the store's calls ran in all, in nanoseconds.
    qint64 storeCallTimeNs() const;
    bool hasFunction(const QString& name) const { return m_functions.contains(name); }

    // Tests: each answer reaches its caller only when hold calls the function
    // it is handed, as from a store across a network; unset, at once.
    using AnswerHold = std::function<void(std::function<void()> answer)>;
    void setAnswerHold(AnswerHold hold) { m_answerHold = std::move(hold); }

    const QString& path() const { return m_path; }
    int schemaVersion() const { return m_schemaVersion; }
    // A consistent copy of the database, taken while in use; refuses an
    // existing file.
    QCoro::Task<> backupTo(const QString& file);

private:
    friend class ServiceAccess;
    friend class WorkerCall;

    struct QueryCall {
        enum class Shape { rows, json, table, columns };
        Actor actor;
        QueryRequest request;
        Shape shape = Shape::rows;
        QByteArray jsonBefore; // for Shape::json
    };
    struct QueryAnswer {
        Rows rows;
        QByteArray json;
        RowTable table;
        ColumnTable columns;
    };
    QCoro::Task<QueryAnswer> runQueryCall(QueryCall* incoming);
    // The procedure's answer as it made it (rows it packed stay packed);
    // with columns, rows it would pack fill them where the store can.
    QCoro::Task<QVariant> runProcedure(Actor actor, QString name, QVariantMap params,
                                       std::optional<ColumnFill>* columns = nullptr);
    QCoro::Task<QVariant> runJob(Actor actor, Procedure body, QVariantMap arguments, bool behindCalls = false);
    void deliverChanges(const QList<ChangeEvent>& changes, const QString& viewerId);

    QString m_path;
    int m_schemaVersion = 0;
    QThread m_thread;
    StoreWorker* m_worker = nullptr;
    ServiceAccess m_service{*this};
    EmbeddedAuth* m_auth = nullptr;
    EmbeddedStorage* m_storage = nullptr;
    PasswordHashing* m_passwordHashing = nullptr;
    QHash<QString, Procedure> m_procedures;
    QHash<QString, ServerFunction> m_functions;
    std::vector<std::string> m_packingBuffers; // room for query results, kept between calls
    AnswerHold m_answerHold;
};

} // namespace kobu
