#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace kobu {

// A row an upgrade could not keep as it was: moved whole out of its table
// into migration_rejects, or, when other rows name it, kept in place with
// the nearest value the rules allow (and reported all the same).
struct SetAsideRow {
    QString table;
    qint64 rowid = 0;
    QString restaurantId;
    // The row as it was stored, as a JSON object.
    QString row;
    QString reason;
    bool kept = false;
    QString migration;
};
using SetAsideRows = QList<SetAsideRow>;

// A column as a table declares it.
struct UpgradeColumn {
    QString name;
    QString type; // INTEGER, REAL or TEXT as SQLite spells them
    bool notNull = false;
    // The declared default when it is a constant; else invalid.
    QVariant constantDefault;
    // boolean, timestamp, date, json_array, json_object, or empty.
    QString kind;
};

// A column of one table whose values name rows of another by one column.
struct RowReference {
    QString table;
    QString column;
    QString targetColumn;
};

// What an upgrade does to its database, on SQLite or PostgreSQL alike:
// statements in the store's SQL with "?" binds.
class MigrationDatabase {
public:
    virtual ~MigrationDatabase() = default;
    virtual QList<QVariantList> select(const QString& sql, const QVariantList& binds = {}) = 0;
    // Throws BackendError.
    virtual void write(const QString& sql, const QVariantList& binds = {}) = 0;
    // A write that may break a rule: false, with nothing of it left, when it did.
    virtual bool tryWrite(const QString& sql, const QVariantList& binds, QString* reason) = 0;
    virtual QList<UpgradeColumn> columns(const QString& table) = 0;
    // The declared keys that name the table's rows.
    virtual QList<RowReference> declaredReferencesTo(const QString& table) = 0;
    // Those and the loose ones.
    QList<RowReference> referencesTo(const QString& table);
    virtual bool hasTable(const QString& table) = 0;
    // An expression of a migration script (SQLite's words) as this database says it.
    virtual QString dialect(const QString& expression) const { return expression; }
};

// A declared default as a constant ('text', 'text'::type, a number);
// invalid for an expression.
QVariant constantDefault(const QVariant& declared);

// A check a migration adds to a table that exists already:
// "ALTER TABLE t ADD CONSTRAINT n CHECK (e);" on one line.
struct AddedCheck {
    QString table;
    QString name;
    QString expression;
};
// Takes those statements out of a script, in their order.
QList<AddedCheck> takeAddedChecks(QString& script);

// The column an added check is about: the one column of the table it names.
QString checkedColumn(const AddedCheck& check, const QList<UpgradeColumn>& columns);

// Before checks go on a table: each row that breaks one is set aside, or
// kept with the nearest value that passes when other rows name it.
void settleRowsBreaking(MigrationDatabase& db, const QList<AddedCheck>& checks, const QString& migration,
                        SetAsideRows& into);

// Whether other rows (in referencing tables as named by tableOf) name the
// row of table whose values are given by column.
bool isNamedByOthers(MigrationDatabase& db, const QString& table, const QVariantMap& row,
                     const std::function<QString(const QString&)>& tableOf);

// Values a kept row may take in place of one it cannot keep, nearest first:
// null where allowed, the declared default, the value of the row before
// (timestamps, dates), an empty list or map, zero, one, and for text the
// value made unique by the row's number.
QVariantList safeValues(MigrationDatabase& db, const QString& table, const UpgradeColumn& column, qint64 rowid,
                        const QVariant& current);

// The row as a JSON object, each value as stored: numbers as numbers (an
// infinity as the text "Infinity"), bytes as x'..' text.
QString rowAsJson(const QStringList& columns, const QVariantList& values);
// A value as reasons show it: as rowAsJson writes it, text without quotes.
QString storedValueText(const QVariant& value);
// The restaurant a row belongs to, when its table has one.
QString restaurantOfRow(const QString& table, const QVariantMap& row);

// Keeps the rows in migration_rejects and tells each restaurant's audit log
// (the platform's for rows of no restaurant) how many of which tables.
void recordSetAside(MigrationDatabase& db, const SetAsideRows& rows);

} // namespace kobu
