/*
 * Runs the database on a thread of its own and lets other threads await it. A call copies its
 * actor and arguments, WorkerCall posts a job to the store's thread, and the coroutine resumes on
 * the thread it came from, with the job's change events queued for the backend just behind it.
 * Queries come back packed and are unpacked by the caller; procedures, functions and internal jobs
 * run inside a store transaction. Jobs write into the waiting coroutine's frame, so a frame must
 * stay alive until its job has answered. The constructor opens the store before anything else uses
 * it, and the destructor closes it behind the pending jobs.
 */
#include "backend/embedded/embedded_backend.h"

#include "backend/embedded/embedded_auth.h"
#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/next_turn.h"
#include "backend/embedded/packed_answer.h"
#include "backend/embedded/password_hashing.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store_worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <chrono>
#include <coroutine>

namespace kobu {

namespace {

// A function posted to a CallTarget.
class PostedCall : public QEvent {
public:
    explicit PostedCall(std::function<void()> function)
        : QEvent(type())
        , run(std::move(function))
    {
    }
    // The static local registers the number once, even when two threads post their first call at
    // the same moment.
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    std::function<void()> run;
};

// Placing, cancelling and tabbing orders, and clearing order data (which
// makes room), go on below the disk reserve, known by the procedure
// called; so do the audit entries those write in their transaction. An
// audit entry the till writes afterwards decides for itself
// (kobu_write_audit_log).
bool worksOrders(const QString& procedure)
{
    // Matched by exact name: a procedure that is not listed runs without the essential mark and is
    // held to the disk reserve.
    static const QSet<QString> names{QStringLiteral("create_pos_order_with_stock"), QStringLiteral("cancel_order_with_admin_passcode"),
                                     QStringLiteral("kobu_mark_order_owner_tab"), QStringLiteral("clear_restaurant_order_data")};
    return names.contains(procedure);
}

} // namespace

// May be called from any thread. The function runs on the thread this target lives in, and Qt owns
// and deletes the event.
void CallTarget::post(std::function<void()> run) { QCoreApplication::postEvent(this, new PostedCall(std::move(run))); }

void StoreWorker::postCall(std::function<void()> run)
{
    // Raised before posting: the store's thread could otherwise start the call, and lower the
    // count, before it had been raised.
    ++m_callsWaiting;
    post([this, run = std::move(run)] {
        // Lowered before the call runs, so the count covers calls still in the queue and not the
        // one running.
        --m_callsWaiting;
        const auto began = std::chrono::steady_clock::now();
        run();
        // Relaxed order is enough for a sum that guards no other data. Only the running time is
        // added, not the time spent in the queue.
        m_callNs.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count(),
                           std::memory_order_relaxed);
    });
}

// The function waits in m_behind, and the event posted for it is only a turn to take one from
// there.
void StoreWorker::postBehindCalls(std::function<void()> run)
{
    {
        const std::lock_guard<std::mutex> lock(m_behindGuard);
        m_behind.push_back(std::move(run));
    }
    post([this] { runBehindCalls(); });
}

// Each turn either takes one function or posts itself again, so there are as many turns as waiting
// functions and front never meets an empty queue. For example, with turn T queued and then call C,
// T finds one call waiting and goes to the back, C runs, and T comes round with none waiting and
// takes its function.
void StoreWorker::runBehindCalls()
{
    // A call came meanwhile: it goes first, and this turn comes round again.
    if (m_callsWaiting > 0) {
        post([this] { runBehindCalls(); });
        return;
    }
    std::function<void()> run;
    {
        const std::lock_guard<std::mutex> lock(m_behindGuard);
        run = std::move(m_behind.front());
        m_behind.pop_front();
    }
    // Run after the lock is released, so threads posting more work do not wait for this job to
    // end.
    run();
}

bool CallTarget::event(QEvent* event)
{
    if (event->type() != PostedCall::type())
        return QObject::event(event);
    // Run in place; Qt deletes the event, and the function with it, once this returns.
    static_cast<PostedCall*>(event)->run();
    return true;
}

// Made on first use in each thread and living there, so what is posted to it runs on that thread.
// The thread needs a running event loop, or its awaiting coroutines never resume.
CallTarget& callTargetOfThisThread()
{
    thread_local CallTarget target;
    return target;
}

// Runs one job on the store's thread; the awaiting coroutine resumes on its
// own thread on a later event-loop turn, and the job's change events follow
// it to the backend's thread.
class WorkerCall {
public:
    using Job = std::function<void(Store&, QList<ChangeEvent>&)>;

    WorkerCall(EmbeddedBackend& backend, QString viewerId, Job job, bool behindCalls = false)
        : m_state(std::make_shared<State>())
        , m_behindCalls(behindCalls)
    {
        m_state->job = std::move(job);
        m_state->viewerId = std::move(viewerId);
        m_worker = backend.m_worker;
        m_hub = &backend;
    }

    // Always suspends, even when the store is idle, so that a call never finishes within the turn
    // that started it.
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Must be fetched here, while still on the caller's thread; inside the job it would name
        // the store's thread.
        CallTarget* caller = &callTargetOfThisThread();
        // The closures below hold their own copies and never this object, which belongs to the
        // coroutine's frame.
        std::shared_ptr<State> state = m_state;
        StoreWorker* worker = m_worker;
        QPointer<EmbeddedBackend> target(m_hub);
        std::function<void()> run = [state, worker, target, caller, handle]() {
            try {
                // The worker outlasts its store while the backend closes; a job that runs then
                // fails like any other call.
                if (!worker->store)
                    throw BackendError(QStringLiteral("The database is closed."));
                state->job(*worker->store, state->changes);
            } catch (const BackendError& error) {
                // An exception cannot cross from one thread to another by itself, so it is kept in
                // the state and thrown again by await_resume. A failed call announces no changes.
                state->error = error;
                state->changes.clear();
            } catch (const std::exception& error) {
                state->error = BackendError(QString::fromUtf8(error.what()));
                state->changes.clear();
            }
            // The events are queued just before the caller resumes, so
            // they arrive on the turn after the call returned, never
            // sooner and never later.
            caller->post([handle, target, state]() {
                const auto answer = [handle, target, state]() {
                    if (target && !state->changes.isEmpty()) {
                        // All changes of one call carry the same number, which is how they can be
                        // recognised as belonging together.
                        const quint64 sequence = nextChangeSequence();
                        for (ChangeEvent& change : state->changes)
                            change.sequence = sequence;
                        EmbeddedBackend* backend = target.data();
                        QMetaObject::invokeMethod(
                            backend, [backend, state]() { backend->deliverChanges(state->changes, state->viewerId); },
                            Qt::QueuedConnection);
                    }
                    handle.resume();
                };
                // With a hold set, the events and the resumption are handed over as one function,
                // so their order stays the same whenever it is run.
                if (target && target->m_answerHold)
                    target->m_answerHold(answer);
                else
                    answer();
            });
        };
        if (m_behindCalls)
            worker->postBehindCalls(std::move(run));
        else
            worker->postCall(std::move(run));
    }

    // Runs on the caller's thread, so the error appears at the co_await as if the job had been
    // called directly.
    void await_resume() const
    {
        if (m_state->error)
            throw *m_state->error;
    }

private:
    // Shared by the awaiting object and the closures. The store's thread writes it before the
    // answer is posted and the caller reads it afterwards, so the two need no lock.
    struct State {
        Job job;
        QString viewerId;
        QList<ChangeEvent> changes;
        std::optional<BackendError> error;
    };
    std::shared_ptr<State> m_state;
    bool m_behindCalls;
    StoreWorker* m_worker = nullptr;
    EmbeddedBackend* m_hub = nullptr;
};

// Runs as the service actor, whoever is signed in.
QCoro::Task<Rows> ServiceAccess::runQuery(QueryRequest request)
{
    const Actor actor = Actor::service();
    return m_backend.queryAs(actor, request);
}

QCoro::Task<QVariant> ServiceAccess::rpc(const QString& name, const QVariantMap& params)
{
    const Actor actor = Actor::service();
    return m_backend.callProcedure(actor, name, params);
}

EmbeddedBackend::EmbeddedBackend(const QString& path, QObject* parent)
    : Backend(parent)
    , m_path(path)
    , m_auth(new EmbeddedAuth(*this))
    , m_storage(new EmbeddedStorage(*this))
    , m_passwordHashing(new PasswordHashing(this))
{
    m_thread.setObjectName(QStringLiteral("kobu-store"));
    // Made without a parent, because Qt does not move an object that has one to another thread.
    m_worker = new StoreWorker;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    std::optional<BackendError> failure;
    int version = 0;
    StoreWorker* worker = m_worker;
    // The blocking call lets the lambda write to locals of this constructor, and nothing below
    // starts before the store is open or has failed.
    QMetaObject::invokeMethod(
        m_worker,
        [worker, path, &failure, &version]() {
            try {
                worker->store = std::make_unique<Store>(path);
                version = worker->store->schemaVersion();
            } catch (const BackendError& error) {
                failure = error;
            } catch (const std::exception& error) {
                failure = BackendError(QString::fromLocal8Bit(error.what()));
            }
        },
        Qt::BlockingQueuedConnection);
    m_schemaVersion = version;
    // The destructor does not run when a constructor throws, so the thread is stopped and the
    // worker deleted here.
    if (failure) {
        m_thread.quit();
        m_thread.wait();
        delete m_worker;
        m_worker = nullptr;
        throw *failure;
    }
    registerBuiltInProcedures(*this);
    // Needs the open store, and comes before the constructor ends so that the first outside call
    // already runs as the restored user.
    m_auth->restorePersistedSession();
    // Rows of a file database hold image addresses from earlier runs.
    if (path != QLatin1String(":memory:"))
        m_storage->startServing();
}

EmbeddedBackend::~EmbeddedBackend()
{
    if (!m_worker)
        return;
    // Queued after every pending job, so those finish first.
    StoreWorker* worker = m_worker;
    QMetaObject::invokeMethod(m_worker, [worker]() { worker->store.reset(); }, Qt::BlockingQueuedConnection);
    // The worker is deleted from this thread only after its own has ended, so none of its events
    // can still be running.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

// A non-empty KOBU_DATABASE wins over the default place. Only the path is worked out here; the
// folder is not created.
QString EmbeddedBackend::defaultDatabasePath()
{
    const QString configured = qEnvironmentVariable("KOBU_DATABASE");
    if (!configured.isEmpty())
        return configured;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("kobu.sqlite3"));
}

// Without a session this is a default Actor, standing for nobody signed in.
Actor EmbeddedBackend::sessionActor() const
{
    const std::optional<Session> session = m_auth->currentSession();
    return session ? Actor::user(session->user.id) : Actor();
}

Auth& EmbeddedBackend::auth() { return *m_auth; }
Storage& EmbeddedBackend::storage() { return *m_storage; }

void EmbeddedBackend::actAsUser(const QString& userId, const QString& email) { m_auth->actAsUser(userId, email); }

// A later registration under the same name replaces the earlier one. Calls already under way keep
// the copy they took.
void EmbeddedBackend::registerProcedure(const QString& name, Procedure procedure)
{
    m_procedures.insert(name, std::move(procedure));
}

// Time the store's thread spent in ordinary calls; work posted behind them is not included.
qint64 EmbeddedBackend::storeCallTimeNs() const { return m_worker ? m_worker->callTimeNs() : 0; }

void EmbeddedBackend::registerFunction(const QString& name, ServerFunction function)
{
    m_functions.insert(name, std::move(function));
}

QCoro::Task<Rows> EmbeddedBackend::runQuery(QueryRequest request)
{
    // Read when the call is made, so signing in or out while it waits does not change whom it runs
    // as.
    const Actor actor = sessionActor();
    return queryAs(actor, request);
}

QCoro::Task<RowTable> EmbeddedBackend::runTableQuery(QueryRequest request)
{
    const Actor actor = sessionActor();
    // runQueryCall takes ownership of the QueryCall made here.
    QCoro::Task<QueryAnswer> call = runQueryCall(new QueryCall{actor, request, QueryCall::Shape::table, {}});
    QueryAnswer answer = co_await std::move(call);
    co_return std::move(answer.table);
}

QCoro::Task<ColumnTable> EmbeddedBackend::runColumnQuery(QueryRequest request)
{
    const Actor actor = sessionActor();
    QCoro::Task<QueryAnswer> call = runQueryCall(new QueryCall{actor, request, QueryCall::Shape::columns, {}});
    QueryAnswer answer = co_await std::move(call);
    co_return std::move(answer.columns);
}

QCoro::Task<Rows> EmbeddedBackend::queryAs(const Actor& actor, const QueryRequest& request)
{
    QCoro::Task<QueryAnswer> call = runQueryCall(new QueryCall{actor, request, QueryCall::Shape::rows, {}});
    QueryAnswer answer = co_await std::move(call);
    co_return std::move(answer.rows);
}

// Text already in the given buffer is kept and the rows are written after it, so a caller can pass
// the opening part of its answer.
QCoro::Task<QByteArray> EmbeddedBackend::queryJsonAs(const Actor& actor, const QueryRequest& request, QByteArray into)
{
    QCoro::Task<QueryAnswer> call = runQueryCall(new QueryCall{actor, request, QueryCall::Shape::json, std::move(into)});
    QueryAnswer answer = co_await std::move(call);
    co_return std::move(answer.json);
}

// The frame outlives the job: a running coroutine is never destroyed.
// g++ 12 destroys temporaries inside a co_await expression twice, so every
// awaited object here is a named local.
QCoro::Task<EmbeddedBackend::QueryAnswer> EmbeddedBackend::runQueryCall(QueryCall* incoming)
{
    const std::unique_ptr<QueryCall> owned(incoming);
    const QueryRequest call = owned->request;
    const Actor caller = owned->actor;
    const QueryCall::Shape shape = owned->shape;
    PackedRows packed;
    // Buffers of earlier queries are used again, so a new answer need not grow one from nothing.
    // The pool is touched only before and after the wait, never by the store's thread.
    if (!m_packingBuffers.empty()) {
        packed.reuseBuffer(std::move(m_packingBuffers.back()));
        m_packingBuffers.pop_back();
    }
    // The job writes through this pointer into the frame, which stays put while the coroutine is
    // suspended.
    PackedRows* target = &packed;
    // Rows asked for by column go straight into columns where the store can.
    std::optional<ColumnFill> filled;
    std::optional<ColumnFill>* columns = shape == QueryCall::Shape::columns ? &filled : nullptr;
    const QPointer<EmbeddedBackend> self(this);
    // The caller is the one the query runs for; the viewer is the session of this process, whose
    // id deliverChanges compares before passing events on.
    const Actor viewer = sessionActor();
    WorkerCall::Job job = [target, columns, caller, viewer, call](Store& store, QList<ChangeEvent>& changes) {
        store.query(call, caller, viewer, changes, *target, columns);
    };
    WorkerCall work(*this, viewer.userId, std::move(job));
    co_await work;
    QueryAnswer answer;
    switch (shape) {
    case QueryCall::Shape::rows:
        answer.rows = packed.unpack();
        break;
    case QueryCall::Shape::json:
        answer.json = std::move(owned->jsonBefore);
        // JSON takes more room than the packed form, so half as much again and 64 bytes are set
        // aside: 1000 packed bytes reserve 1000 + 500 + 64 = 1564 beyond the text already there.
        answer.json.reserve(answer.json.size() + qsizetype(packed.byteSize() + packed.byteSize() / 2 + 64));
        packed.appendJson(answer.json);
        break;
    case QueryCall::Shape::table:
        answer.table = packed.unpackTable();
        break;
    case QueryCall::Shape::columns:
        // The store may have answered with packed rows instead, and then filled is still empty.
        answer.columns = filled ? filled->takeTable() : packed.unpackColumns();
        break;
    }
    // A few buffers of a usual size are kept; a huge one goes.
    std::string buffer = packed.takeBuffer();
    // The backend may have gone during the wait, and its pool with it. At most four buffers are
    // kept, each of up to 4 MiB by capacity rather than by the bytes in use.
    if (self && m_packingBuffers.size() < 4 && buffer.capacity() <= 4 * 1024 * 1024)
        m_packingBuffers.push_back(std::move(buffer));
    co_return answer;
}

QCoro::Task<QVariant> EmbeddedBackend::rpc(const QString& name, const QVariantMap& params)
{
    const Actor actor = sessionActor();
    return callProcedure(actor, name, params);
}

QCoro::Task<RowTable> EmbeddedBackend::rpcTable(const QString& name, const QVariantMap& params)
{
    QCoro::Task<QVariant> call = runProcedure(sessionActor(), name, params);
    const QVariant answer = co_await std::move(call);
    // A procedure answers either with packed rows or with an ordinary value, and both end up as
    // the same table.
    if (answer.metaType() == QMetaType::fromType<PackedAnswer>())
        co_return answer.value<PackedAnswer>().rows->unpackTable();
    co_return rowTableOf(answer);
}

QCoro::Task<ColumnTable> EmbeddedBackend::rpcColumns(const QString& name, const QVariantMap& params)
{
    // Filled on the store's thread, read here once the call is back.
    std::optional<ColumnFill> filled;
    QCoro::Task<QVariant> call = runProcedure(sessionActor(), name, params, &filled);
    const QVariant answer = co_await std::move(call);
    // Tried from the most direct form to the least: columns filled by the store, packed rows, then
    // a plain value turned into rows first.
    if (filled)
        co_return filled->takeTable();
    if (answer.metaType() == QMetaType::fromType<PackedAnswer>())
        co_return answer.value<PackedAnswer>().rows->unpackColumns();
    co_return ColumnTable::fromRowTable(rowTableOf(answer));
}

// Turns a packed answer into a list of maps, so callers need not know that form; other values pass
// through unchanged.
QCoro::Task<QVariant> EmbeddedBackend::callProcedure(Actor actor, QString name, QVariantMap params)
{
    QCoro::Task<QVariant> call = runProcedure(std::move(actor), std::move(name), std::move(params));
    QVariant answer = co_await std::move(call);
    if (answer.metaType() != QMetaType::fromType<PackedAnswer>())
        co_return answer;
    // Every caller gets the rows as maps.
    Rows rows = answer.value<PackedAnswer>().rows->unpack();
    QVariantList list;
    list.reserve(rows.size());
    for (Row& row : rows)
        list.append(QVariant(std::move(row)));
    co_return list;
}

// Looks up the procedure and runs it in one transaction. A packed answer is returned as it is, for
// rpcTable, rpcColumns and callProcedure to unpack in their own way.
QCoro::Task<QVariant> EmbeddedBackend::runProcedure(Actor actor, QString name, QVariantMap params,
                                                    std::optional<ColumnFill>* columns)
{
    const QString procedureName = std::move(name);
    const QVariantMap arguments = std::move(params);
    const Actor caller = std::move(actor);
    // An unknown name gives an empty function, which the next test catches. This comes before the
    // sign-in check, so an unknown name is reported as such to everyone.
    const Procedure procedure = m_procedures.value(procedureName);
    if (!procedure) {
        // Waits one turn so that an early refusal reaches the caller no sooner than an answer from
        // the store could.
        co_await nextTurn();
        throw BackendError(
            QStringLiteral("Could not find the function public.%1 in the schema cache").arg(procedureName),
            QString::fromLatin1(errorcode::unknownProcedure));
    }
    if (caller.kind == Actor::Kind::Anonymous) {
        co_await nextTurn();
        throw BackendError(QStringLiteral("Not signed in."), QString::fromLatin1(errorcode::notAllowed));
    }
    QVariant result;
    QVariant* target = &result;
    const Actor viewer = sessionActor();
    const bool essential = worksOrders(procedureName);
    WorkerCall::Job job = [target, caller, viewer, procedure, arguments, columns, essential](Store& store,
                                                                                         QList<ChangeEvent>& changes) {
        *target = store.write(
            caller, viewer,
            [&](StoreTransaction& transaction) {
                // Marked before the procedure runs, so that its first write already counts as
                // essential.
                if (essential)
                    transaction.markEssential();
                transaction.answerColumnsInto(columns);
                return procedure(transaction, arguments);
            },
            changes);
    };
    WorkerCall work(*this, viewer.userId, std::move(job));
    co_await work;
    co_return result;
}

// Runs with the service's rights and without a sign-in check, so the body must decide for itself
// what its arguments allow.
QCoro::Task<QVariant> EmbeddedBackend::runAsStore(Procedure body, QVariantMap arguments)
{
    return runJob(Actor::service(), std::move(body), std::move(arguments));
}

QCoro::Task<QVariant> EmbeddedBackend::runAsStoreBehindCalls(Procedure body, QVariantMap arguments)
{
    return runJob(Actor::service(), std::move(body), std::move(arguments), true);
}

QCoro::Task<QVariant> EmbeddedBackend::runAsSessionUser(Procedure body, QVariantMap arguments)
{
    const Actor actor = sessionActor();
    return runAsUser(actor, std::move(body), std::move(arguments));
}

// The same as runAsStore but with the given user's rights; an anonymous caller is refused before
// anything reaches the store.
QCoro::Task<QVariant> EmbeddedBackend::runAsUser(Actor caller, Procedure body, QVariantMap arguments)
{
    const Actor actor = std::move(caller);
    if (actor.kind == Actor::Kind::Anonymous) {
        co_await nextTurn();
        throw BackendError(QStringLiteral("Not signed in."), QString::fromLatin1(errorcode::notAllowed));
    }
    QCoro::Task<QVariant> work = runJob(actor, std::move(body), std::move(arguments));
    const QVariant result = co_await std::move(work);
    co_return result;
}

QCoro::Task<QVariant> EmbeddedBackend::runJob(Actor actor, Procedure body, QVariantMap arguments, bool behindCalls)
{
    // The arguments are moved into locals of the frame, and the job then copies them, so the
    // store's thread shares no data with the caller except the result.
    const Actor caller = std::move(actor);
    const Procedure procedure = std::move(body);
    const QVariantMap values = std::move(arguments);
    QVariant result;
    QVariant* target = &result;
    // Read on the calling thread, because the session belongs to EmbeddedAuth and not to the
    // store.
    const Actor viewer = sessionActor();
    WorkerCall::Job job = [target, caller, viewer, procedure, values](Store& store, QList<ChangeEvent>& changes) {
        *target = store.write(
            caller, viewer, [&](StoreTransaction& transaction) { return procedure(transaction, values); }, changes);
    };
    WorkerCall work(*this, viewer.userId, std::move(job), behindCalls);
    co_await work;
    co_return result;
}

// Blocks until the jobs queued earlier and this one are done. It must not be called from the
// store's own thread, which would then wait for itself.
QVariant EmbeddedBackend::runAsStoreNow(const Procedure& body, const QVariantMap& arguments)
{
    QVariant result;
    std::optional<BackendError> failure;
    StoreWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker,
        [&]() {
            try {
                // The changes are dropped, since no viewer is named and nobody is told of them.
                QList<ChangeEvent> changes;
                result = worker->store->write(
                    Actor::service(), Actor(), [&](StoreTransaction& transaction) { return body(transaction, arguments); },
                    changes);
            } catch (const BackendError& error) {
                failure = error;
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        throw *failure;
    return result;
}

QCoro::Task<FunctionResponse> EmbeddedBackend::functions(const QString& name, const QVariantMap& body)
{
    const Actor actor = sessionActor();
    return callFunction(actor, name, body);
}

QCoro::Task<FunctionResponse> EmbeddedBackend::callFunction(Actor caller, QString name, QVariantMap body)
{
    const ServerFunction function = m_functions.value(name);
    const QVariantMap request = std::move(body);
    const Actor actor = std::move(caller);
    if (!function) {
        co_await nextTurn();
        throw FunctionError(404, QVariantMap{{QStringLiteral("error"), QStringLiteral("Requested function was not found")}},
                            QStringLiteral("Requested function was not found"));
    }
    if (actor.kind == Actor::Kind::Anonymous) {
        co_await nextTurn();
        throw FunctionError(401, QVariantMap{{QStringLiteral("error"), QStringLiteral("Not signed in.")}},
                            QStringLiteral("Not signed in."));
    }
    FunctionResponse response;
    FunctionResponse* target = &response;
    // A remote caller (known by its token) hears its events through kobu-server.
    const Actor viewer = actor.sessionToken.isEmpty() ? actor : sessionActor();
    WorkerCall::Job job = [target, actor, viewer, function, request](Store& store, QList<ChangeEvent>& changes) {
        store.write(
            actor, viewer,
            [&](StoreTransaction& transaction) {
                *target = function(transaction, request);
                return QVariant();
            },
            changes);
    };
    WorkerCall work(*this, viewer.userId, std::move(job));
    co_await work;
    // Looked at after the transaction has ended, so a failing status does not by itself undo what
    // the function wrote. Status 409 with an error text in the body throws that text; without one
    // the message is "Function failed with status 409".
    if (response.status < 200 || response.status > 299) {
        const QString message = response.body.toMap().value(QStringLiteral("error")).toString();
        throw FunctionError(response.status, response.body,
                            message.isEmpty() ? QStringLiteral("Function failed with status %1").arg(response.status)
                                              : message);
    }
    co_return response;
}

void EmbeddedBackend::setCommitObserver(std::function<void(Store&, const Actor&, const QList<ChangeEvent>&)> observer)
{
    StoreWorker* worker = m_worker;
    // The blocking call keeps the captured reference valid until the observer has moved into the
    // store. Changes from jobs queued before this one are not observed.
    QMetaObject::invokeMethod(
        m_worker, [worker, &observer]() { worker->store->setCommitObserver(std::move(observer)); },
        Qt::BlockingQueuedConnection);
}

void EmbeddedBackend::setDiskReserve(qint64 bytes, std::optional<qint64> databaseLimit)
{
    StoreWorker* worker = m_worker;
    // Both limits are set in a single turn of the store's thread, so no job runs with one new and
    // one old. An empty databaseLimit is passed on as it is.
    QMetaObject::invokeMethod(
        m_worker,
        [worker, bytes, databaseLimit]() {
            worker->store->setDiskReserve(bytes);
            worker->store->setDatabaseLimit(databaseLimit);
        },
        Qt::BlockingQueuedConnection);
}

void EmbeddedBackend::setHearingObserver(std::function<void(bool hearing)> observer)
{
    StoreWorker* worker = m_worker;
    // Waits for the same reason as setCommitObserver: the lambda moves out of this call's
    // parameter.
    QMetaObject::invokeMethod(
        m_worker, [worker, &observer]() { worker->store->setHearingObserver(std::move(observer)); },
        Qt::BlockingQueuedConnection);
}

QCoro::Task<> EmbeddedBackend::backupTo(const QString& file)
{
    // Copied because the caller's string may be gone by the time the job runs. The backup takes
    // its turn among the store's calls, and later ones wait until it is done.
    const QString target = file;
    WorkerCall::Job job = [target](Store& store, QList<ChangeEvent>&) { store.backupTo(target); };
    WorkerCall work(*this, {}, std::move(job));
    co_await work;
}

void EmbeddedBackend::deliverChanges(const QList<ChangeEvent>& changes, const QString& viewerId)
{
    // Visibility was decided for the session of the call; a session changed
    // since then sees none of them.
    if (sessionActor().userId != viewerId)
        return;
    for (const ChangeEvent& change : changes)
        dispatchChange(change);
}

} // namespace kobu
