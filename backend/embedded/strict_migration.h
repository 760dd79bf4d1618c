#pragma once

#include "backend/embedded/set_aside_rows.h"

#include <QByteArray>

struct sqlite3;

namespace kobu {

// An SQLite database as an upgrade sees it.
class SqliteMigrationDatabase : public MigrationDatabase {
public:
    explicit SqliteMigrationDatabase(sqlite3* db)
        : m_db(db)
    {
    }
    QList<QVariantList> select(const QString& sql, const QVariantList& binds = {}) override;
    void write(const QString& sql, const QVariantList& binds = {}) override;
    bool tryWrite(const QString& sql, const QVariantList& binds, QString* reason) override;
    QList<UpgradeColumn> columns(const QString& table) override;
    QList<RowReference> declaredReferencesTo(const QString& table) override;
    bool hasTable(const QString& table) override;

private:
    sqlite3* m_db;
};

// Rebuilds every table that is not STRICT yet from script (which creates
// them again, STRICT, under their own names) and copies the rows over with
// their rowids, converting what loose typing let in: booleans written as
// text or as yes/no, timestamps in other ISO forms, numbers written as
// text, words of a vocabulary in other cases. A row that still breaks a
// rule is set aside whole, or kept with the nearest safe value when other
// rows name it. Runs inside the caller's transaction with foreign keys off.
void rebuildAsStrictTables(sqlite3* db, const QByteArray& script, const QString& migration, SetAsideRows& setAside);

// A check a migration takes off a table: "ALTER TABLE t DROP CONSTRAINT n;"
// on one line. On SQLite it is only ever replaced: the same script adds a
// check of the same name, which takes its place.
struct DroppedCheck {
    QString table;
    QString name;
};
// Takes those statements out of a script, in their order.
QList<DroppedCheck> takeDroppedChecks(QString& script);

// SQLite can neither add nor replace a check on a table: each table is made
// again with its checks added or replaced where they stood, and its rows
// (all of which pass them by now) copied over with their rowids; its
// indexes and triggers are made again as they were.
void addChecksToTables(sqlite3* db, const QList<AddedCheck>& checks, const QList<DroppedCheck>& dropped = {});

} // namespace kobu
