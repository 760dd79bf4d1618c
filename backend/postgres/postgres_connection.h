#pragma once

#include "backend/embedded/store_statement.h"

#include <QHash>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace kobu {

// Whether a database location names a PostgreSQL server (a connection URI
// or key=value string) rather than an SQLite file.
bool isPostgresLocation(const QString& location);

// One libpq connection of the store. Statements are the store's SQLite
// text; postgresStatement() turns them into PostgreSQL's, once per text.
// Every value read comes back in the forms SQLite gives (integer, double,
// text or null), so the layers above read both stores alike.
class PostgresConnection {
public:
    // Connects, with the session in UTC; throws BackendError.
    explicit PostgresConnection(const QString& location);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // "BEGIN IMMEDIATE" begins a write transaction holding the write lock
    // every server on the database takes; "BEGIN WRITE" begins one without
    // it yet, and "LOCK WRITES" then takes it.
    // The BEGIN and the lock go with the next statement, in one trip.
    StoreStatement run(const QString& text, const QVariantList& binds = {});
    // A read at the start of a write that need not wait for the write lock:
    // it goes with what waits (the BEGIN, say) but ahead of the lock, which
    // then goes with the next statement. underLock tells whether the lock
    // was held or sent with it all the same.
    StoreStatement runBeforeLock(const QString& text, const QVariantList& binds, bool& underLock);
    // Several statements of a transaction in one trip, each one's answer
    // in turn; a failure of one fails them all.
    std::vector<StoreStatement> runTogether(const QList<std::pair<QString, QVariantList>>& statements);
    // A statement whose answer nobody reads (a notification): it goes with
    // the next one run, and its failure fails that one.
    void runLater(const QString& text, const QVariantList& binds = {});
    // A statement that goes with the next one run, whose answer answerOf()
    // gives afterwards (sending it first if nothing went since).
    qint64 runAhead(const QString& text, const QVariantList& binds = {});
    StoreStatement answerOf(qint64 ticket);
    // COMMIT, and in the same trip a statement run right after it; that
    // statement's answer, or nothing when it failed or did not run.
    std::optional<StoreStatement> commitThen(const QString& text, const QVariantList& binds);
    // COMMIT of a transaction that only read: sent, and its answer read
    // before the connection's next use, since the reader has its rows.
    void commitUnawaited();
    // A script of several statements without binds (migrations).
    void runScript(const QString& script);
    bool inTransaction() const;
    // Connects again after the server went away; throws when it still cannot.
    void reconnect();
    bool isBroken() const;
    pg_conn* handle() const { return m_conn; }
    int socket() const;
    // Reads what arrived and takes the notifications on channel whose
    // payload ({"s": sender, "c": [entries]}) another sender sent. False
    // when the connection is lost.
    bool takeNotifications(const QString& channel, const QString& ownSender, QList<QJsonObject>& entries);
    const QString& location() const { return m_location; }

private:
    struct Outgoing {
        QByteArray statement;
        std::vector<QByteArray> texts;
        std::vector<const char*> values;
        // Its name on the server when prepared, and whether this trip
        // prepares it (under the store's text, key).
        QByteArray preparedName;
        bool prepare = false;
        QString key;
        // Whether its answer is wanted (the last one's always is), and
        // under which ticket when runAhead() sent it.
        bool kept = false;
        qint64 ticket = 0;
        // Its failure fails neither the trip nor the transaction (it runs
        // after the COMMIT): it just gives no answer.
        bool optional = false;
        static Outgoing of(QByteArray statement, const QVariantList& binds);
    };
    // The store's text in PostgreSQL's words, prepared once where it can be.
    Outgoing outgoingOf(const QString& text, const QVariantList& binds);
    pg_result* send(Outgoing* last);
    // The answers of kept statements of the last trip, in order, and those
    // of statements run ahead, by ticket, until answerOf() takes them.
    std::vector<pg_result*> m_kept;
    QHash<qint64, pg_result*> m_ahead;
    qint64 m_tickets = 0;
    void clearAhead();
    // The answer of a COMMIT sent without waiting, read before anything else.
    void settleCommit();
    bool m_commitInFlight = false;
    // Takes the result over; its cells are read as the caller asks.
    StoreStatement statementOf(pg_result* result, qint64 answerNs);
    // After a failed COMMIT trip: a transaction the server still holds
    // (the COMMIT never ran) is rolled back.
    void endFailedCommit();
    // Statements that were to go with the next one and never will.
    void dropDeferred();
    void forgetPrepared(const QString& text);
    void open();
    // One trip to the server and back, counted for the transaction's log.
    void countTrip(const char* what);
    void logTransactionEnd(const QString& how);

    QString m_location;
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false; // begun by run() and not yet ended
    // Statements that go with the next one; whether the transaction's BEGIN
    // and the write lock are among them.
    std::vector<Outgoing> m_deferred;
    bool m_beginWaiting = false;
    bool m_lockWaiting = false;
    // Statement texts this connection has prepared, by the name each has
    // on the server: the server parses and plans each text once.
    QHash<QString, QByteArray> m_prepared;
    qsizetype m_preparedChars = 0;
    qint64 m_preparedNames = 0;
    QHash<QString, QByteArray> m_translated;
    qsizetype m_translatedChars = 0;
    // What the running transaction cost, for kobu.postgres.transactions.
    int m_trips = 0;
    int m_tripsLocked = 0;
    bool m_locked = false;
    QElapsedTimer m_sinceBegin;
    QElapsedTimer m_sinceLock;
};

// The store's SQL in PostgreSQL's words: "?" binds become $n, "x IS ?"
// becomes IS NOT DISTINCT FROM.
QByteArray postgresStatement(const QString& text);
// A migration script written for SQLite's STRICT tables, for PostgreSQL:
// 64-bit integers and doubles, an insertion-order rowid column per table,
// and the few SQLite functions the checks use under their kobu_ names.
QString postgresMigration(const QString& script);

} // namespace kobu
