#pragma once

#include "backend/embedded/set_aside_rows.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace kobu {

// One numbered script of migrations/, applied once per database.
struct Migration {
    int version = 0;
    QString file;
    QByteArray script;
};

// The scripts in order of their numbers.
const QList<Migration>& schemaMigrations();
int latestSchemaVersion();

// Whether a new database records this migration without running it: a later
// one creates, strict, every table it would make.
bool skippedWhenNew(int version);

// The store's own SQL functions, which the rules of its tables call: every
// connection that writes those tables or checks the file needs them.
void addStoreSqlFunctions(sqlite3* db);

// Runs one migration on db inside the caller's transaction, then checks every
// foreign key; throws BackendError with the reason. Rows it cannot keep as
// they were (see set_aside_rows.h) go to setAside. Checks the script adds
// to existing tables ("ALTER TABLE t ADD CONSTRAINT n CHECK (e);") go on
// after the rest of it.
void applyMigration(sqlite3* db, const Migration& migration, SetAsideRows& setAside);

// The store's text functions on a connection: kobu_lower(text), lower()
// for every script, and kobu_address(text), an e-mail address's normal form
// (accounts::normalAddress).
void addTextFunctions(sqlite3* db);

// Plain statements on a raw connection, for the migrations; both throw
// BackendError with SQLite's reason.
void executeSql(sqlite3* db, const QString& sql);
// The first column of every row, as text.
QStringList firstColumn(sqlite3* db, const QString& sql, const QString& bind = {});

// The tables, with their columns, that a database at this version holds;
// worked out once per version on a private database in memory.
const QHash<QString, QStringList>& expectedTables(int version);

} // namespace kobu
