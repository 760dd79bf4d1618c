#pragma once

#include "backend/embedded/store_statement.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>

struct pg_conn;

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
    StoreStatement run(const QString& text, const QVariantList& binds = {});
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
    void open();

    QString m_location;
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false; // begun by run() and not yet ended
    // Statement texts this connection has prepared, by the name each has
    // on the server: the server parses and plans each text once.
    QHash<QString, QByteArray> m_prepared;
    QHash<QString, QByteArray> m_translated;
};

// The store's SQL in PostgreSQL's words: "?" binds become $n, "x IS ?"
// becomes IS NOT DISTINCT FROM.
QByteArray postgresStatement(const QString& text);
// A migration script written for SQLite's STRICT tables, for PostgreSQL:
// 64-bit integers and doubles, an insertion-order rowid column per table,
// and the few SQLite functions the checks use under their kobu_ names.
QString postgresMigration(const QString& script);

} // namespace kobu
