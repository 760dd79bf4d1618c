#pragma once

#include "backend/client/query.h"
#include "backend/client/realtime.h"
#include "backend/embedded/access_rules.h"
#include "backend/embedded/column_fill.h"
#include "backend/embedded/packed_rows.h"
#include "backend/embedded/schema.h"
#include "backend/embedded/select_list.h"
#include "backend/embedded/store_room.h"
#include "backend/embedded/store_statement.h"

#include <QJsonObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QSqlDatabase>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kobu {

class Store;
class PostgresConnection;

// A new row's id: a UUID led by the time it was made (version 7), each
// after the one before, so the rows a write adds sit side by side in their
// id index and the write changes one page of it rather than one per row.
QString newRowId();
struct StoreShapes;
struct WrittenRows;

// A statement the store built from the schema, and the columns it is about
// where that matters to its reader.
struct BuiltStatement {
    QString text;
    QStringList columns;
};
class SqliteConnectionMarks;

// One transaction of the store: client queries under the caller's rules,
// the same as the store itself, and raw SQL for procedures. Writes record
// their change events, which leave only after the commit.
class StoreTransaction {
public:
    StoreTransaction(Store& store, StoreCaller caller);

    Rows run(const QueryRequest& request);
    // The same, laid out for the trip to the caller's thread. With columns,
    // a plain select on SQLite fills them instead (emplaced when it did).
    void runPacked(const QueryRequest& request, PackedRows& into, std::optional<ColumnFill>* columns = nullptr);
    Rows runAsService(const QueryRequest& request);
    // A select as the store itself, laid out the same way (a procedure's
    // answer of many rows); into columns instead where the caller asked for
    // the answer by column (answerColumnsInto).
    void runPackedAsService(const QueryRequest& request, PackedRows& into);
    // The caller of the procedure running in this transaction reads its
    // answer by column: a packed answer fills these where the store can.
    void answerColumnsInto(std::optional<ColumnFill>* columns) { m_answerColumns = columns; }
    const StoreCaller& caller() const { return m_caller; }
    // Whether a write of this transaction may have changed anyone's rights
    // (members, administrators, accounts, sessions, or a delete's cascades).
    bool mayChangeRights() const { return m_mayChangeRights; }
    // What the column rules need to know of a row beyond its own columns,
    // for this patch of it.
    RowFacts factsOf(const QString& table, const Row& row, const Row& patch);
    // Positional binds only; the SQL text must be the store's own.
    StoreStatement sql(const QString& text, const QVariantList& binds = {});
    // A read at the start of a write whose facts need not be what the last
    // holder of the write lock left (a menu item's price, say): on
    // PostgreSQL it goes ahead of the lock every server's writes queue on,
    // so the lock is held for less. underLock tells whether it was read
    // under the lock all the same (always on SQLite, and once the write
    // wrote anything).
    StoreStatement sqlBeforeLock(const QString& text, const QVariantList& binds, bool& underLock);
    // A column whose value an SQL expression (the store's text, "?" binds)
    // gives as the row goes in, under the write lock.
    struct ComputedColumn {
        QString column;
        QString expression;
        QVariantList binds;
    };
    // Inserts rows as the service, on PostgreSQL with the transaction's
    // next statement rather than a trip of their own (the caller made
    // their ids). Their checks and events follow once that answered.
    // Computed columns apply on PostgreSQL, where a write may have read
    // before the lock; the value the row holds stands in for them until the
    // row is stored, and goes in on SQLite, whose writes hold the lock
    // throughout.
    void insertAhead(const QueryRequest& request, const QList<ComputedColumn>& computed = {});
    // The same for rows each of whose references to other tables' rows the
    // caller read within the rows' restaurant under the write lock in this
    // transaction: the store's crossing check would only read them again.
    void insertAheadInScope(const QueryRequest& request);
    // A row the store itself writes, as its columns' values in any order:
    // on SQLite it goes in without a map of it being made first.
    using Values = std::vector<std::pair<QString, QVariant>>;
    // insertAhead (insertAheadInScope with inScope) for rows given so.
    void insertValuesAhead(const QString& table, const std::vector<Values>& rows, const QList<ComputedColumn>& computed = {},
                           bool inScope = false);
    // Inserts rows given so as the service, answering nothing.
    void insertValues(const QString& table, const std::vector<Values>& rows);
    // The call's answer, when it needs rows as stored: made after the
    // commit, once rows sent ahead are read back.
    void answerOnceStored(std::function<QVariant(StoreTransaction&)> answer) { m_answer = std::move(answer); }
    QVariant answer(QVariant made);
    // A column of a row this transaction inserted, as stored.
    QVariant storedValue(const QString& table, const QString& id, const QString& column);
    // A read of whole rows of a table by id, and its rows from its answer
    // (in the order they went in), as the service reads them.
    std::pair<QString, QVariantList> wholeRowsStatement(const QString& table, const QVariantList& ids) const;
    Rows wholeRowsOf(const QString& table, StoreStatement& answer) const;
    // Waits for rows sent ahead and records them as stored.
    void settleAhead();
    bool hasRowsAhead() const { return !m_ahead.empty(); }
    QString now() const;

    const QList<ChangeEvent>& changes() const { return m_changes; }

    // A whole row of a table as a statement of this transaction read it,
    // for a write of it to start from without reading it again.
    struct KnownRow {
        const TableInfo* table = nullptr;
        qint64 rowid = 0;
        Row row;
        qint64 writesAt = -1; // the transaction's writes when read; -1: not under the lock
    };
    // The select list of a table's whole rows under alias, rowid first, for
    // a procedure's read that knownRow() then takes them from.
    QString wholeRowColumns(const QString& table, const QString& alias) const;
    // A statement text of a procedure's own, built once under its key and
    // kept (the same text each time, so it is found again at once).
    QString keptText(const QString& key, const std::function<QString()>& build) const;
    // The whole row the statement's row holds from column first on.
    KnownRow knownRow(const QString& table, const StoreStatement& statement, int first, bool underLock) const;
    // Writes patch over the row as the store itself, starting from it as
    // known while that is what the store holds (read under the write lock,
    // nothing written since), else reading it first by its id.
    Rows updateKnownRow(const KnownRow& known, const Row& patch);

    // Working orders (placing, paying, completing) and signing in go on
    // below the disk reserve, down to its last part (Store::setDiskReserve).
    void markEssential() { m_essential = true; }
    // The same when check, asked only should the disk be short of room (in
    // this transaction, after the write), says so.
    void markEssentialIf(std::function<bool(StoreTransaction&)> check) { m_essentialIf = std::move(check); }
    bool essential() { return m_essential || (m_essentialIf && m_essentialIf(*this)); }
    // Whether a statement that may write ran.
    bool mayHaveWritten() const { return m_writes > 0; }
    // What the store may still take (Store::roomLeft).
    std::optional<StoreRoom::Left> roomLeft();

    // Commits what the transaction wrote (a counted failure, say), then
    // fails the call with this error.
    void failAfterCommit(const BackendError& error) { m_failure = error; }
    const std::optional<BackendError>& failure() const { return m_failure; }

private:
    struct Resolved;
    struct Embed {
        QString name;
        bool many = false;
        QString local;
        QString remote;
        std::shared_ptr<Resolved> inner;
    };
    struct Resolved {
        const TableInfo* table = nullptr;
        QStringList columns;
        std::vector<Embed> embeds;
        // Columns asked for as their stored text ("details::text").
        QSet<QString> textColumns;
        ColumnKind kindOf(const QString& column) const
        {
            return textColumns.contains(column) ? ColumnKind::Text : table->column(column)->kind;
        }
    };
    struct Fetched {
        qint64 rowid = 0;
        Row row;
    };

    Rows execute(const QueryRequest& request, const StoreCaller& access);
    Rows executeNow(const QueryRequest& request, const StoreCaller& access);
    Rows inserted(const TableInfo& table, const Resolved& returning, const Resolved& full, const std::vector<Fetched>& written,
                  const StoreCaller& access);
    // Rows go in with the table's whole rows read back (readWhole), unless
    // returning is false.
    std::pair<QString, QVariantList> insertStatement(const TableInfo& table, const QList<Row>& rows, qsizetype start,
                                                     qsizetype end, const QList<ComputedColumn>& computed = {},
                                                     bool returning = true) const;
    void readWhole(const TableInfo& table, StoreStatement& query, std::vector<Fetched>& into) const;
    Rows select(const QueryRequest& request, const StoreCaller& access, PackedRows* packInto = nullptr,
                std::optional<ColumnFill>* columnsInto = nullptr);
    Rows insert(const QueryRequest& request, const StoreCaller& access);
    // With known, those are the rows the request matches, as they stand.
    Rows update(const QueryRequest& request, const StoreCaller& access, std::vector<Fetched>* known = nullptr);
    Rows remove(const QueryRequest& request, const StoreCaller& access);
    Rows upsert(const QueryRequest& request, const StoreCaller& access);

    const TableInfo& tableFor(const QString& name, const StoreCaller& access) const;
    const ColumnInfo& columnFor(const TableInfo& table, const QString& column) const;
    // Only a select reads columns as text; a write's answer refuses it.
    Resolved resolve(const TableInfo& table, const QString& columns, const StoreCaller& access, bool reading = false) const;
    void resolveEntries(Resolved& target, const QList<SelectEntry>& entries, const StoreCaller& access) const;
    std::vector<Fetched> fetch(const Resolved& resolved, const QString& where, const QVariantList& binds,
                               const QString& orderBy, const QString& limit, const StoreCaller& access,
                               PackedRows* packInto = nullptr, bool byIndexOrder = false,
                               std::optional<ColumnFill>* columnsInto = nullptr);
    // Rows without embeds straight into columns, on SQLite; sortHere puts
    // them in rowid order.
    void fillColumns(const QStringList& sqlColumns, const QList<ColumnKind>& kinds, const std::vector<int>& keyOrder,
                     const QString& text, const QVariantList& binds, bool sortHere, std::optional<ColumnFill>& into);
    void packWithEmbeds(const Resolved& resolved, const QStringList& sqlColumns, const QList<ColumnKind>& kinds,
                        const std::vector<int>& keyOrder, const QString& text, const QString& where, const QVariantList& binds,
                        const QString& orderBy, const QString& limit,
                        const StoreCaller& access, PackedRows& into);
    std::vector<Fetched> fetchByRowids(const Resolved& resolved, const QList<qint64>& rowids,
                                       const StoreCaller& access);
    Resolved allColumns(const TableInfo& table) const;
    void addFilters(const TableInfo& table, const QList<QueryFilter>& filters, QStringList& clauses,
                    QVariantList& binds) const;
    static void refuseStrangersRead(const TableInfo& table, const QList<QueryFilter>& filters, const StoreCaller& access);
    static void addRule(const RowRule& rule, QStringList& clauses, QVariantList& binds);
    QString orderClause(const TableInfo& table, const QList<QueryOrder>& orders) const;
    QList<qint64> matchingRowids(const TableInfo& table, const QList<QueryFilter>& filters, Access access,
                                 const StoreCaller& user);
    Row storedValues(const TableInfo& table, const Row& values, bool inserting) const;
    Row checkedInsert(const TableInfo& table, const Row& stored, const StoreCaller& access);
    qint64 insertRow(const TableInfo& table, const Row& stored);
    // With readBack, the rows as they now stand go to into.
    void updateRows(const TableInfo& table, const Row& stored, const QList<qint64>& rowids,
                    const Resolved* readBack = nullptr, std::vector<Fetched>* into = nullptr);
    void settleCompletedOrders(const TableInfo& table, const QList<qint64>& rowids);
    void settleOrders(const QStringList& completedIds);
    static bool checksReadStore(const TableInfo& table, const StoreCaller& access);
    void insertBatch(const TableInfo& table, const QList<Row>& rows, std::vector<Fetched>& into);
    template<typename RowList>
    bool insertTold(const TableInfo& table, const RowList& rows, const StoreCaller& access, std::vector<Fetched>& into);
    // What follows the store's own rows going in, when nothing is answered.
    void settleInserted(const TableInfo& table, const std::vector<Fetched>& written, const StoreCaller& access);
    // Runs one insert of count rows that reads nothing back and puts the
    // rows as stored in into: told rows (as a read gives them, in the order
    // they went in) take the rowids they got; else the rows are read back
    // (by their ids where their rowids do not follow one another).
    void placeRows(const TableInfo& table, const QString& text, const QVariantList& binds, qsizetype count,
                   std::vector<Fetched> told, const std::function<QVariantList()>& ids, std::vector<Fetched>& into);
    // How the table's rows read right after a write, told from the values
    // written; null where they are read back.
    const WrittenRows* writtenRows(const TableInfo& table);
    // A row going in (its stored values) as a read gives it once written;
    // nothing when a column it leaves out has no plain default.
    std::optional<Row> insertedRow(const TableInfo& table, const WrittenRows& shape, const Row& stored) const;
    // A row as a read gives it after the stored values were written over it.
    static Row updatedRow(const TableInfo& table, const Row& before, const Row& stored);
    void recordOpeningStocks(const TableInfo& table, const QList<qint64>& rowids, const StoreCaller& access);
    static void refusePasscodeWrite(const TableInfo& table, const Row& values, const StoreCaller& access);
    QStringList restaurantsOf(const TableInfo& table, const QList<qint64>& rowids);
    void refuseMove(const TableInfo& table, const Row& stored, const QList<qint64>& rowids);
    void refuseLinesOfClosedOrders(const TableInfo& table, const QList<qint64>& rowids, const StoreCaller& access);
    void refuseTabsOfClosedOrders(const TableInfo& table, const QList<qint64>& rowids, const StoreCaller& access);
    void refigureOrdersOf(const TableInfo& table, const QList<qint64>& rowids, const StoreCaller& access);
    void checkRestaurantScope(const TableInfo& table, const QList<qint64>& rowids, const QStringList& written = {});
    // With range, keys are the first and last of a run of keys.
    void checkRestaurantScope(const TableInfo& table, const QString& keyColumn, const QVariantList& keys,
                              const QStringList& written = {}, bool range = false);
    QList<ForeignKey> scopedReferences(const TableInfo& table, const QStringList& written) const;
    BuiltStatement scopeCheck(const TableInfo& table, const QString& keyColumn, const QStringList& written,
                                     qsizetype count, bool range = false) const;
    void recordChange(const QString& kind, const TableInfo& table, const Row& newRow, const Row& oldRow);
    void recordCascade(const TableInfo& table, const Rows& deleted, QSet<QString>& seen, int depth);
    Rows inOrder(const std::vector<Fetched>& fetched, const QList<qint64>& rowids) const;
    static void checkWrite(const QString& table, Access access, const StoreCaller& user, const Row& row);
    void noteStatement(const QString& text);

    Store& m_store;
    StoreCaller m_caller;
    StoreCaller m_service;
    std::optional<ColumnFill>* m_answerColumns = nullptr;
    QList<ChangeEvent> m_changes;
    std::optional<BackendError> m_failure;
    // Rows sent ahead and not yet answered.
    struct Ahead {
        const TableInfo* table = nullptr;
        qint64 ticket = 0;
        qsizetype changesAt = -1;
    };
    std::vector<Ahead> m_ahead;
    // Whether rows sent ahead failed to be read back.
    bool m_aheadUnread = false;
    std::function<QVariant(StoreTransaction&)> m_answer;
    bool m_mayChangeRights = false;
    // The table whose rows going in now the caller showed to stay in their
    // restaurant.
    const TableInfo* m_scopeShown = nullptr;
    // Statements that may have written so far.
    qint64 m_writes = 0;
    bool m_essential = false;
    std::function<bool(StoreTransaction&)> m_essentialIf;
};

// The database (an SQLite file, or PostgreSQL for a location that names a
// server) and its schema. Lives on the store's worker thread:
// the connection belongs to the thread that opened it.
class Store {
public:
    // Opens (creating when missing) and migrates; throws BackendError, with
    // the code errorcode::unusableDatabase when an existing file is damaged,
    // another program's, from a newer version or missing tables.
    explicit Store(const QString& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const Schema& schema() const { return m_schema; }
    int schemaVersion() const { return m_schemaVersion; }
    const QString& path() const { return m_path; }
    bool isPostgres() const { return m_postgres != nullptr; }
    // Statement texts and row layouts built from the schema, kept.
    StoreShapes& shapes() const { return *m_shapes; }

    // One client query in its own transaction, its rows packed into rows.
    // With columns, a select on SQLite may fill them instead (emplaced when
    // it did).
    void query(const QueryRequest& request, const Actor& actor, const Actor& viewer, QList<ChangeEvent>& changes,
               PackedRows& rows, std::optional<ColumnFill>* columns = nullptr);
    // Runs body inside one write transaction; changes are those the viewer may see.
    QVariant write(const Actor& actor, const Actor& viewer, const std::function<QVariant(StoreTransaction&)>& body,
                   QList<ChangeEvent>& changes);
    // A consistent copy of the whole database, taken while in use.
    void backupTo(const QString& file);

    // Room kept free for the database (0: none; see StoreRoom). Below it a
    // write that changed rows is refused unless essential
    // (StoreTransaction::markEssential), and below its last part
    // (lastDiskReserve) every one is.
    void setDiskReserve(qint64 bytes) { m_room.setReserve(bytes); }
    static qint64 lastDiskReserve(qint64 reserve) { return StoreRoom::lastReserve(reserve); }
    // PostgreSQL: the most the database may take (StoreRoom::setDatabaseLimit).
    void setDatabaseLimit(std::optional<qint64> bytes) { m_room.setDatabaseLimit(bytes); }
    // What the store may still take; nothing where it cannot be told.
    std::optional<StoreRoom::Left> roomLeft() { return m_room.left(*this); }

    StoreCaller accessOf(const Actor& actor);
    // The same for a caller that may be known only by its session token:
    // nullopt when the token names no live session (an expired one is
    // deleted). Nobody and the store itself cost no statement.
    std::optional<StoreCaller> callerOf(const Actor& actor);
    // The callers of several session tokens (none for a dead one) in one
    // read; expired sessions are deleted, as callerOf() does.
    QHash<QString, std::optional<StoreCaller>> callersOf(const QStringList& tokens);
    StoreStatement exec(const QString& text, const QVariantList& binds = {});
    // A statement whose only answer is a failure: on PostgreSQL, inside a
    // transaction, it goes with the next statement's trip (at the latest
    // the COMMIT's), whose failure it then is; else it runs now.
    void execChecked(const QString& text, const QVariantList& binds);
    // Statements run in one trip on PostgreSQL (in turn on SQLite), so a
    // later one must not need an earlier one's answer.
    // On PostgreSQL: a statement that goes with the next one, and its
    // answer once that went.
    qint64 execAhead(const QString& text, const QVariantList& binds);
    StoreStatement execBeforeLock(const QString& text, const QVariantList& binds, bool& underLock);
    StoreStatement answerOf(qint64 ticket);
    std::vector<StoreStatement> execTogether(const QList<std::pair<QString, QVariantList>>& statements);

    // Hears every change of each successful write, on the store's thread
    // right after its commit, with the actor that made it (kobu-server
    // decides there who may see each change). It must not throw.
    // On PostgreSQL it also hears the commits of the other servers on the
    // database, as the service actor.
    using CommitObserver = std::function<void(Store&, const Actor&, const QList<ChangeEvent>&)>;
    void setCommitObserver(CommitObserver observer);
    // PostgreSQL: hears when the other servers' changes go unheard (false):
    // the connection that listens for them was lost, or the rows they named
    // could not be read; and when it listens again and has read them (true).
    // Changes made while nobody listened are not heard.
    using HearingObserver = std::function<void(bool hearing)>;
    void setHearingObserver(HearingObserver observer);

private:
    void checkExistingDatabase();
    void configure();
    void migrate();
    void rollbackQuietly();
    StoreCaller signedInCaller(const Actor& actor);
    // callerOf()'s reading of its statement's rows; an expired session is
    // deleted only when asked.
    std::optional<StoreCaller> callerFrom(const Actor& actor, StoreStatement& rights, bool deleteExpired);
    bool readWithKnownRights(const QueryRequest& request, const Actor& actor, PackedRows& rows);
    // A session's rights as last seen, for its actor now (PostgreSQL only).
    std::optional<StoreCaller> knownRights(const Actor& actor) const;
    void rememberRights(const Actor& actor, const StoreCaller& caller);
    // write() with the rights assumed (checked before the commit; checked
    // tells whether that point was passed) or read first.
    QVariant writeAs(const Actor& actor, const Actor& viewer, const std::function<QVariant(StoreTransaction&)>& body,
                     QList<ChangeEvent>& changes, const StoreCaller* assumed, bool& checked);
    bool inTransaction();
    static QList<ChangeEvent> visibleTo(const StoreCaller& access, const QList<ChangeEvent>& changes);
    void announce(const QList<ChangeEvent>& changes);
    void listenToOtherServers();
    void hearOtherServers();
    void readAnnounced(QList<QJsonObject> entries);
    std::optional<QString> readAndTell(const QList<QJsonObject>& entries);
    void readAgainSoon();
    void listenAgainSoon();
    void hearingChanged(bool hearing);

    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<StatementCache> m_statements;
    std::unique_ptr<StoreShapes> m_shapes;
    std::unique_ptr<SqliteConnectionMarks> m_marks;
    std::unique_ptr<PostgresConnection> m_postgres;
    Schema m_schema;
    int m_schemaVersion = 0;
    CommitObserver m_commitObserver;
    // The tokens the commit observer asked for last, and their rights as
    // read in the trip that just told of changes (the COMMIT's, or that of
    // the rows another server wrote), for the observer's call.
    QStringList m_tokensAsked;
    std::optional<StoreStatement> m_callersRead;
    QStringList m_callersReadFor;
    // PostgreSQL: each session's rights as its last read found them.
    QHash<QString, StoreCaller> m_knownRights;
    // PostgreSQL: this store's name in its notifications, and the second
    // connection that listens for the other servers' ones.
    QString m_instance;
    std::unique_ptr<PostgresConnection> m_listener;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_listenRetry;
    // Announced changes whose rows could not be read yet, in order.
    QList<QJsonObject> m_unread;
    int m_unreadTries = 0;
    std::unique_ptr<QTimer> m_unreadRetry;
    HearingObserver m_hearingObserver;
    bool m_hearingLost = false;
    StoreRoom m_room;
};

} // namespace kobu
