/*
 * Makes SQLite tables afresh under stricter rules and carries their rows over with the same
 * rowids. For the strict form, the old tables are renamed aside, a script creates the new ones,
 * and each table is copied by a single INSERT, or row by row once that INSERT fails. In the second
 * case a refused row is recorded, and stays in the new table with substitute values if other rows
 * refer to it. Checks are added or replaced by editing a table's stored CREATE TABLE text and
 * making the table again from it. No transaction is opened around the whole work, so undoing it
 * after an exception is left to the caller's transaction.
 */
#include "backend/embedded/strict_migration.h"

#include "backend/client/types.h"
#include "backend/embedded/schema.h"
#include "backend/embedded/schema_migrations.h"
#include "backend/embedded/store_statement.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include <sqlite3.h>

namespace kobu {

namespace {

// Marks a table that was renamed aside while its successor is filled. The LIKE pattern in
// declaredReferencesTo spells the same prefix out, so the two have to change together.
const QString oldPrefix = QStringLiteral("kobu_old_");

// Makes a name usable as an SQL identifier, since identifiers cannot be bound as parameters. Inner
// quotes are doubled: a"b becomes "a""b".
QString quoted(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// How a value of the old, loosely typed column comes over.
QString converted(const QString& name, const QString& kind)
{
    // The result is an SQL expression over the old column, not a value. Its conversions fall back
    // to the original value when they don't recognise it, so an odd value reaches the new table's
    // rules and is refused there instead of silently becoming NULL.
    const QString c = quoted(name);
    if (kind == QLatin1String("boolean")) {
        // Casting to text first lets numbers and words share one list: the real 1.0 becomes '1.0'
        // and ' Yes ' becomes 'yes', and both give 1. A word outside both lists, such as 'maybe',
        // comes over unchanged.
        const QString text = QStringLiteral("lower(trim(CAST(%1 AS TEXT)))").arg(c);
        return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN %2 IN ('1', '1.0', 'true', 't', 'yes', 'y', 'on') THEN 1 "
                              "WHEN %2 IN ('0', '0.0', 'false', 'f', 'no', 'n', 'off') THEN 0 ELSE %1 END")
            .arg(c, text);
    }
    // strftime gives NULL for text it cannot read, and coalesce then puts the original back.
    // '2024-03-01 09:30+02:00' becomes '2024-03-01T07:30:00.000Z', as SQLite applies the offset.
    // Its % letters survive arg(), which replaces only numbered markers.
    if (kind == QLatin1String("timestamp"))
        return QStringLiteral("CASE WHEN typeof(%1) = 'text' THEN coalesce(strftime('%Y-%m-%dT%H:%M:%fZ', trim(%1)), %1) ELSE %1 END").arg(c);
    // A date written with a time keeps the day it names.
    if (kind == QLatin1String("date"))
        return QStringLiteral("CASE WHEN typeof(%1) = 'text' AND date(substr(trim(%1), 1, 10)) IS substr(trim(%1), 1, 10) "
                              "AND (length(trim(%1)) = 10 OR substr(trim(%1), 11, 1) IN ('T', ' ')) THEN substr(trim(%1), 1, 10) ELSE %1 END")
            .arg(c);
    // Other kinds, and columns with no recorded kind, are copied as they are.
    return c;
}

QString sqliteText(const unsigned char* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// Goes by the type the value is stored with, not the column's declared one, because a loosely
// typed column can hold a mix. The value is copied out, so it stays valid after the next step;
// NULL becomes an invalid QVariant.
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: return QVariant(sqliteText(sqlite3_column_text(statement, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)), sqlite3_column_bytes(statement, column)));
    default: return QVariant();
    }
}

void bindValues(sqlite3_stmt* statement, const QVariantList& binds)
{
    // SQLite counts parameters from 1, the list from 0.
    for (int i = 0; i < binds.size(); ++i)
        bindValue(statement, i + 1, binds.at(i));
}

// Owns one prepared statement for a scope, so it is finalized on an exception too. Only the first
// statement in the text is prepared.
struct Prepared {
    sqlite3_stmt* statement = nullptr;
    Prepared(sqlite3* db, const QString& sql)
    {
        // When this fails SQLite sets the pointer to null, so throwing here leaves nothing to
        // finalize, although the destructor won't run.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw BackendError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Prepared() { sqlite3_finalize(statement); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
};

// One run of a prepared write; false with SQLite's reason when a rule refused it.
bool stepOnce(sqlite3* db, sqlite3_stmt* statement, const QVariantList& binds, QString* reason)
{
    // The same statement is run again for many rows. A reset keeps the old bindings, so they are
    // cleared separately and no value of the row before can linger.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    bindValues(statement, binds);
    const int status = sqlite3_step(statement);
    if (status == SQLITE_DONE || status == SQLITE_ROW) {
        sqlite3_reset(statement);
        return true;
    }
    if (reason)
        *reason = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_reset(statement);
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_CHECK is 275, and
    // 275 & 0xff is 19, SQLITE_CONSTRAINT. Only constraint and mismatch failures speak about the
    // row itself and return false; others, such as a full disk or a locked database, throw.
    if ((status & 0xff) != SQLITE_CONSTRAINT && (status & 0xff) != SQLITE_MISMATCH)
        throw BackendError(reason ? *reason : QString::fromUtf8(sqlite3_errmsg(db)));
    return false;
}

// The parts of a CREATE TABLE's column list, split at its own commas.
QStringList definitionParts(const QString& createSql)
{
    // Taking the last closing parenthesis leaves table options such as STRICT out. For empty text
    // both positions are -1, the loop doesn't run and the list comes back empty.
    const qsizetype open = createSql.indexOf(QLatin1Char('('));
    const qsizetype close = createSql.lastIndexOf(QLatin1Char(')'));
    QStringList parts;
    QString part;
    int depth = 0;
    bool inText = false;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar c = createSql.at(i);
        // A doubled quote inside a literal flips the flag twice and so leaves it as it was. Commas
        // in literals or nested parentheses don't split: in "id INTEGER, kind TEXT CHECK (kind IN
        // ('a', 'b'))" only the comma after INTEGER does, giving two parts.
        if (c == QLatin1Char('\''))
            inText = !inText;
        else if (!inText && c == QLatin1Char('('))
            ++depth;
        else if (!inText && c == QLatin1Char(')'))
            --depth;
        if (!inText && depth == 0 && c == QLatin1Char(',')) {
            parts.append(part.trimmed());
            part.clear();
            continue;
        }
        part.append(c);
    }
    if (!part.trimmed().isEmpty())
        parts.append(part.trimmed());
    return parts;
}

// The column a failed write of a row names in SQLite's reason; empty when
// it names none.
QString failingColumn(SqliteMigrationDatabase& db, const QString& table, const QString& reason, const QStringList& columns)
{
    // These patterns follow the wording of SQLite's messages, for example "cannot store TEXT value
    // in INTEGER column orders.count", which yields count. Should the wording differ, no column is
    // found and the caller can't mend the row.
    static const QRegularExpression typed(QStringLiteral("value in \\w+ column \\w+\\.(\\w+)$"));
    static const QRegularExpression notNull(QStringLiteral("^NOT NULL constraint failed: \\w+\\.(\\w+)$"));
    static const QRegularExpression check(QStringLiteral("^CHECK constraint failed: (.+)$"));
    static const QRegularExpression unique(QStringLiteral("^UNIQUE constraint failed: (.+)$"));
    QRegularExpressionMatch match = typed.match(reason);
    if (!match.hasMatch())
        match = notNull.match(reason);
    if (match.hasMatch())
        return match.captured(1);
    // Finds whole words, so total is not found in subtotal. When several columns occur, the one
    // latest in the given column order wins, not the one latest in the text.
    const auto namedIn = [&columns](const QString& text) {
        QString last;
        for (const QString& column : columns) {
            if (QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(column))).match(text).hasMatch())
                last = column;
        }
        return last;
    };
    match = check.match(reason);
    if (match.hasMatch()) {
        // SQLite reports a named check by its name and an unnamed one by its expression, so the
        // search below accepts a part that contains either.
        const QString rule = match.captured(1);
        const QList<QVariantList> created = db.select(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {table});
        for (const QString& part : definitionParts(created.value(0).value(0).toString())) {
            if (!part.contains(QStringLiteral("CONSTRAINT %1 ").arg(rule)) && !part.contains(rule))
                continue;
            // A column's definition begins with the column's name, which settles it. A table-level
            // part begins with CONSTRAINT or CHECK instead, so the expression is searched:
            // "CONSTRAINT span CHECK (starts <= ends)" gives ends if ends comes later in columns.
            // Cutting at CHECK keeps the constraint's own name out of the search.
            const QString first = part.section(QLatin1Char(' '), 0, 0);
            return columns.contains(first) ? first : namedIn(part.mid(part.indexOf(QLatin1String("CHECK"))));
        }
        return {};
    }
    match = unique.match(reason);
    if (match.hasMatch()) {
        const QString what = match.captured(1);
        // For an index on expressions SQLite names the index; otherwise it lists the columns, as
        // in "orders.day, orders.number", of which the last, number, is taken.
        static const QRegularExpression index(QStringLiteral("^index '(\\w+)'$"));
        const QRegularExpressionMatch named = index.match(what);
        if (!named.hasMatch())
            return what.section(QStringLiteral(", "), -1).section(QLatin1Char('.'), -1);
        const QList<QVariantList> created = db.select(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"),
                                                      {named.captured(1)});
        const QString sql = created.value(0).value(0).toString();
        // Starting at the first parenthesis keeps the index's and table's names from being taken
        // for a column.
        return namedIn(sql.mid(sql.indexOf(QLatin1Char('('))));
    }
    return {};
}

// The rows of old come into table one by one: what breaks a rule is set
// aside, or kept with safe values where other rows name it.
void copyRowByRow(sqlite3* handle, SqliteMigrationDatabase& db, const QString& table, const QStringList& copied,
                  const QStringList& conversions, const QString& migration, SetAsideRows& setAside)
{
    const QString old = oldPrefix + table;
    QStringList oldNames;
    // All the old columns are read, even those the new table lacks, so the record of a refused row
    // can hold the whole of it.
    for (const QVariantList& column : db.select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {old}))
        oldNames.append(column.value(0).toString());
    QStringList raw;
    for (const QString& name : std::as_const(oldNames))
        raw.append(quoted(name));
    QStringList names;
    // The first mark is for the rowid, which is inserted ahead of the columns: two copied columns
    // need three marks.
    QStringList marks{QStringLiteral("?")};
    for (const QString& name : copied) {
        names.append(quoted(name));
        marks.append(QStringLiteral("?"));
    }
    const QList<UpgradeColumn> declared = db.columns(table);
    const auto declaredColumn = [&declared](const QString& name) {
        for (const UpgradeColumn& column : declared) {
            if (column.name == name)
                return column;
        }
        return UpgradeColumn{};
    };
    // References are looked up in the old tables while they exist, because a new table may not
    // have received its rows yet.
    const auto tableOf = [&db](const QString& name) { return db.hasTable(oldPrefix + name) ? oldPrefix + name : name; };

    // Each row carries the rowid, then the raw old values, then the converted ones. With three old
    // columns the raw values are in columns 1 to 3 and the converted ones start at 4.
    Prepared rows(handle, QStringLiteral("SELECT rowid, %1, %2 FROM %3 ORDER BY rowid")
                              .arg(raw.join(QStringLiteral(", ")), conversions.join(QStringLiteral(", ")), quoted(old)));
    Prepared insert(handle, QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3)")
                                .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(rows.statement)) == SQLITE_ROW) {
        const qint64 rowid = sqlite3_column_int64(rows.statement, 0);
        QVariantList stored;
        for (int i = 0; i < oldNames.size(); ++i)
            stored.append(columnValue(rows.statement, 1 + i));
        // The rowid takes place 0, so the value of copied[i] stands at values[i + 1].
        QVariantList values{rowid};
        for (int i = 0; i < copied.size(); ++i)
            values.append(columnValue(rows.statement, 1 + int(oldNames.size()) + i));
        QString reason;
        if (stepOnce(handle, insert.statement, values, &reason))
            continue;
        QString column = failingColumn(db, table, reason, copied);
        // Shifted by one to match values. An unknown column gives indexOf -1 and so 0, which the
        // code below reads as "no column to mend".
        qsizetype at = copied.indexOf(column) + 1;
        // A word of a vocabulary written in another case or with spaces.
        if (at > 0 && reason.startsWith(QLatin1String("CHECK")) && values.at(at).typeId() == QMetaType::QString) {
            // The change is tried on a copy, so values still holds the untidied text if this fails
            // as well. ' Open ' is tried as 'open'; a row that passes this way is not recorded as
            // set aside.
            QVariantList tidied = values;
            tidied[at] = values.at(at).toString().trimmed().toLower();
            // The retry is skipped when tidying changed nothing. No reason is asked for, which
            // keeps the first one for the record.
            if (tidied.at(at) != values.at(at) && stepOnce(handle, insert.statement, tidied, nullptr))
                continue;
        }
        QVariantMap row;
        for (qsizetype i = 0; i < oldNames.size(); ++i)
            row.insert(oldNames.at(i), stored.at(i));
        const QString shown = oldNames.contains(column) ? QStringLiteral("%1 = %2: ").arg(column, storedValueText(row.value(column))) : QString();
        SetAsideRow entry{table, rowid, restaurantOfRow(table, row), rowAsJson(oldNames, stored), shown + reason, false, migration};
        // A row nothing refers to is left out of the new table, and its record keeps the old
        // values as they were before conversion.
        if (!isNamedByOthers(db, table, row, tableOf)) {
            setAside.append(entry);
            continue;
        }
        // Other rows name it: it stays, with the nearest values that pass.
        QMap<QString, QVariant> replaced;
        bool inserted = false;
        // A row may break several rules, and SQLite reports one at a time, so each pass works on
        // one column. The limit of one pass more than there are columns also ends the case where
        // two columns keep failing in turn.
        for (int attempt = 0; attempt <= copied.size() && !inserted; ++attempt) {
            // Reached when the reason names no column, or one that isn't copied, such as a NOT
            // NULL column the old table lacked. There is no value to replace then.
            if (at <= 0)
                throw BackendError(QStringLiteral("Row %1 of %2 cannot be kept: %3").arg(rowid).arg(table, reason));
            bool otherColumn = false;
            for (const QVariant& candidate : safeValues(db, table, declaredColumn(column), rowid, values.at(at))) {
                values[at] = candidate;
                replaced.insert(column, candidate);
                if (stepOnce(handle, insert.statement, values, &reason)) {
                    inserted = true;
                    break;
                }
                const QString next = failingColumn(db, table, reason, copied);
                // If the same column fails again, the next candidate is tried. If another column
                // is named, the current candidate stays in values and the next pass mends that
                // column.
                if (next != column) {
                    column = next;
                    at = copied.indexOf(column) + 1;
                    otherColumn = true;
                    break;
                }
            }
            // Every candidate for this column was refused, or there was none. The rebuild stops
            // rather than drop a row that others refer to.
            if (!inserted && !otherColumn)
                throw BackendError(QStringLiteral("Row %1 of %2 cannot be kept: %3").arg(rowid).arg(table, reason));
        }
        if (!inserted)
            throw BackendError(QStringLiteral("Row %1 of %2 cannot be kept: %3").arg(rowid).arg(table, reason));
        QStringList kept;
        for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
            kept.append(QStringLiteral("%1 = %2").arg(it.key(), storedValueText(it.value())));
        // The entry was built before the replacements, so it still shows the original values and
        // the first reason; the values now stored are added to the reason.
        entry.kept = true;
        entry.reason += QStringLiteral("; kept with %1, since other rows refer to it").arg(kept.join(QStringLiteral(", ")));
        setAside.append(entry);
    }
    // A read that broke off must not pass for a finished one, since the old table is dropped
    // later.
    if (status != SQLITE_DONE)
        throw BackendError(QString::fromUtf8(sqlite3_errmsg(handle)));
}

// The store's rename of a table keeps other tables' keys naming the name,
// which the new table then takes.
struct LegacyRenames {
    explicit LegacyRenames(sqlite3* db)
        : db(db)
    {
        // The setting belongs to the connection, so an object of this type has to live across all
        // the renames. SQLite still rewrites REFERENCES clauses on a rename while foreign key
        // enforcement is on, so this relies on enforcement being off.
        executeSql(db, QStringLiteral("PRAGMA legacy_alter_table = ON"));
    }
    // Runs during unwinding too, so it calls SQLite directly and ignores the result instead of
    // throwing. The setting ends up off whatever it was before.
    ~LegacyRenames() { sqlite3_exec(db, "PRAGMA legacy_alter_table = OFF", nullptr, nullptr, nullptr); }
    sqlite3* db;
};

} // namespace

// Reads all rows before returning, so a caller can write to the same tables while going through
// the result. A read that fails midway throws and gives no partial list.
QList<QVariantList> SqliteMigrationDatabase::select(const QString& sql, const QVariantList& binds)
{
    Prepared query(m_db, sql);
    bindValues(query.statement, binds);
    QList<QVariantList> rows;
    const int columns = sqlite3_column_count(query.statement);
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(query.statement)) == SQLITE_ROW) {
        QVariantList row;
        for (int i = 0; i < columns; ++i)
            row.append(columnValue(query.statement, i));
        rows.append(row);
    }
    if (status != SQLITE_DONE)
        throw BackendError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    return rows;
}

void SqliteMigrationDatabase::write(const QString& sql, const QVariantList& binds)
{
    QString reason;
    if (!tryWrite(sql, binds, &reason))
        throw BackendError(reason);
}

// False means a constraint or type rule refused the write. Text that doesn't prepare, and other
// failures, throw here as well.
bool SqliteMigrationDatabase::tryWrite(const QString& sql, const QVariantList& binds, QString* reason)
{
    Prepared statement(m_db, sql);
    return stepOnce(m_db, statement.statement, binds, reason);
}

QList<UpgradeColumn> SqliteMigrationDatabase::columns(const QString& table)
{
    QHash<QString, QString> kinds;
    // The table of kinds may not exist yet; the columns then come back with an empty kind, as does
    // a column it doesn't list.
    if (hasTable(QStringLiteral("schema_column_kinds"))) {
        for (const QVariantList& row : select(QStringLiteral("SELECT column_name, kind FROM schema_column_kinds WHERE table_name = ?"), {table}))
            kinds.insert(row.value(0).toString(), row.value(1).toString());
    }
    QList<UpgradeColumn> columns;
    for (const QVariantList& row : select(QStringLiteral("SELECT name, upper(type), \"notnull\", dflt_value FROM pragma_table_info(?)"), {table})) {
        const QString name = row.value(0).toString();
        columns.append(UpgradeColumn{name, row.value(1).toString(), row.value(2).toInt() != 0, constantDefault(row.value(3)), kinds.value(name)});
    }
    return columns;
}

QList<RowReference> SqliteMigrationDatabase::declaredReferencesTo(const QString& table)
{
    QList<RowReference> references;
    const QList<QVariantList> keys = select(QStringLiteral(
        "SELECT m.name, k.\"from\", coalesce(k.\"to\", 'id') FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS k "
        "WHERE m.type = 'table' AND m.name NOT LIKE 'kobu\\_old\\_%' ESCAPE '\\' AND k.\"table\" = ?"),
        {table});
    for (const QVariantList& key : keys)
        references.append(RowReference{key.value(0).toString(), key.value(1).toString(), key.value(2).toString()});
    return references;
}

bool SqliteMigrationDatabase::hasTable(const QString& table)
{
    return !select(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).isEmpty();
}

void rebuildAsStrictTables(sqlite3* db, const QByteArray& script, const QString& migration, SetAsideRows& setAside)
{
    // Picks the tables that are not strict yet, without SQLite's own and without
    // schema_migrations, which keeps its form. The list is taken before the renames, so it holds
    // the plain names.
    const QStringList tables = firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                                                         "AND strict = 0 AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                                         "AND name <> 'schema_migrations' ORDER BY name"));
    const LegacyRenames renames(db);
    for (const QString& table : tables) {
        // A renamed table keeps its indexes, and index names are unique across the schema, so they
        // would stand in the way of the script creating them again. Indexes without SQL text are
        // those SQLite made for UNIQUE and PRIMARY KEY; they can't be dropped and go with their
        // table.
        for (const QString& index : firstColumn(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                                              "AND sql IS NOT NULL"),
                                           table))
            executeSql(db, QStringLiteral("DROP INDEX %1").arg(quoted(index)));
        executeSql(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(table), quoted(oldPrefix + table)));
    }
    // Runs after all the renames, when every name it creates is free.
    executeSql(db, QString::fromUtf8(script));

    SqliteMigrationDatabase upgrade(db);
    QHash<QString, QString> kinds;
    // Keyed by table and column together, as in "orders.paid", because the same column name can
    // have different kinds in different tables.
    for (const QVariantList& row : upgrade.select(QStringLiteral("SELECT table_name, column_name, kind FROM schema_column_kinds")))
        kinds.insert(row.value(0).toString() + QLatin1Char('.') + row.value(1).toString(), row.value(2).toString());

    for (const QString& table : tables) {
        const QStringList kept = firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), oldPrefix + table);
        const QStringList columns = firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), table);
        if (columns.isEmpty())
            throw BackendError(QStringLiteral("The table %1 has no strict form; its rows would be lost.").arg(table));
        QStringList copied;
        QStringList names;
        QStringList values;
        for (const QString& name : columns) {
            // A column only the new table has is left out of the INSERT and takes its default. One
            // only the old table has is not carried over.
            if (!kept.contains(name))
                continue;
            copied.append(name);
            names.append(quoted(name));
            values.append(converted(name, kinds.value(table + QLatin1Char('.') + name)));
        }
        // All rows at once; one by one only when some row breaks a rule.
        executeSql(db, QStringLiteral("SAVEPOINT kobu_copy"));
        try {
            executeSql(db, QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %3 FROM %4 ORDER BY rowid")
                        .arg(quoted(table), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                             quoted(oldPrefix + table)));
            executeSql(db, QStringLiteral("RELEASE kobu_copy"));
        } catch (const BackendError&) {
            // Rolling back to a savepoint undoes the rows but leaves the savepoint open, so it is
            // released as well. The row by row copy then starts from an empty table; otherwise the
            // rowids already inserted would clash.
            executeSql(db, QStringLiteral("ROLLBACK TO kobu_copy"));
            executeSql(db, QStringLiteral("RELEASE kobu_copy"));
            copyRowByRow(db, upgrade, table, copied, values, migration, setAside);
        }
    }
    // Kept until every table came over: whether other rows name a row is
    // read from them.
    for (const QString& table : tables)
        executeSql(db, QStringLiteral("DROP TABLE %1").arg(quoted(oldPrefix + table)));
}

QList<DroppedCheck> takeDroppedChecks(QString& script)
{
    // Takes the statement only where it starts a line and has this exact spacing. "ALTER TABLE
    // orders DROP CONSTRAINT orders_state;" gives orders and orders_state, and its line break goes
    // with it.
    static const QRegularExpression statement(QStringLiteral("^ALTER TABLE (\\w+) DROP CONSTRAINT (\\w+);[ \\t]*\\n?"),
                                              QRegularExpression::MultilineOption);
    QList<DroppedCheck> dropped;
    QRegularExpressionMatchIterator found = statement.globalMatch(script);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        dropped.append(DroppedCheck{match.captured(1), match.captured(2)});
    }
    // Changes the caller's script, which is left without these statements. They are collected
    // first, since their names are gone from the text afterwards.
    script.remove(statement);
    return dropped;
}

namespace {

// Where the expression of the check named name stands in a CREATE TABLE:
// from just after its opening parenthesis to its closing one.
std::pair<qsizetype, qsizetype> checkExpression(const QString& created, const QString& name)
{
    static const QRegularExpression clause(QStringLiteral("\\bCONSTRAINT (\\w+) CHECK \\("));
    QRegularExpressionMatchIterator found = clause.globalMatch(created);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        if (match.captured(1) != name)
            continue;
        // Starts at 1 because the match already took the opening parenthesis. In "CONSTRAINT c
        // CHECK (n IN (1, 2))" the inner pair goes to 2 and back to 1, and the last one reaches 0,
        // so the range covers "n IN (1, 2)".
        int depth = 1;
        bool inText = false;
        for (qsizetype i = match.capturedEnd(); i < created.size(); ++i) {
            const QChar c = created.at(i);
            if (c == QLatin1Char('\''))
                inText = !inText;
            else if (!inText && c == QLatin1Char('('))
                ++depth;
            else if (!inText && c == QLatin1Char(')') && --depth == 0)
                return {match.capturedEnd(), i};
        }
    }
    // No clause of that name, or its parenthesis is not closed; the caller tests for the negative
    // start.
    return {-1, -1};
}

} // namespace

void addChecksToTables(sqlite3* db, const QList<AddedCheck>& checks, const QList<DroppedCheck>& dropped)
{
    QMap<QString, QStringList> added; // constraint clauses per table, in order
    QMap<QString, QList<AddedCheck>> replaced;
    QStringList order;
    // A dropped check is paired with the new one of the same table and name and replaced where it
    // stands. Dropping without a successor is refused.
    for (const DroppedCheck& check : dropped) {
        const auto replacement = std::find_if(checks.cbegin(), checks.cend(), [&check](const AddedCheck& added) {
            return added.table == check.table && added.name == check.name;
        });
        if (replacement == checks.cend())
            throw BackendError(QStringLiteral("The check %1 of %2 is dropped without a new one of its name.").arg(check.name, check.table));
        if (!order.contains(check.table))
            order.append(check.table);
        replaced[check.table].append(*replacement);
    }
    for (const AddedCheck& check : checks) {
        if (!order.contains(check.table))
            order.append(check.table);
        const QList<AddedCheck>& inPlace = replaced.value(check.table);
        // A check that replaces an old one in place must not be added as a clause too, or the
        // table would carry it twice.
        if (std::none_of(inPlace.cbegin(), inPlace.cend(), [&check](const AddedCheck& other) { return other.name == check.name; }))
            added[check.table].append(QStringLiteral("CONSTRAINT %1 CHECK (%2)").arg(check.name, check.expression));
    }
    const LegacyRenames renames(db);
    for (const QString& table : std::as_const(order)) {
        QString remade = firstColumn(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), table).value(0);
        if (remade.isEmpty())
            throw BackendError(QStringLiteral("No table %1 to add checks to.").arg(table));
        for (const AddedCheck& check : replaced.value(table)) {
            // Looked up afresh for each check, because the replacement before may have changed the
            // text's length and so moved the positions.
            const auto [from, to] = checkExpression(remade, check.name);
            if (from < 0)
                throw BackendError(QStringLiteral("No check %1 on %2 to replace.").arg(check.name, table));
            remade.replace(from, to - from, check.expression);
        }
        if (added.contains(table)) {
            // New clauses go before the last parenthesis, behind the columns, where SQLite wants
            // table constraints; what follows it is kept. "n INTEGER\n) STRICT" becomes "n
            // INTEGER,\n    CONSTRAINT c CHECK (n > 0)\n) STRICT".
            const qsizetype close = remade.lastIndexOf(QLatin1Char(')'));
            remade = remade.left(close).trimmed() + QStringLiteral(",\n    ") + added.value(table).join(QStringLiteral(",\n    "))
                + QStringLiteral("\n") + remade.mid(close);
        }
        // Dropping the table drops its indexes and triggers: they are made
        // again from their own statements once the rows are back.
        const auto schemaOf = [db, &table](const char* type, const char* column) {
            return firstColumn(db, QStringLiteral("SELECT %1 FROM sqlite_master WHERE type = '%2' AND tbl_name = ? AND sql IS NOT NULL "
                                                  "ORDER BY rowid")
                                       .arg(QLatin1String(column), QLatin1String(type)),
                               table);
        };
        // Has to be read before the drops below, which remove these statements from sqlite_master.
        const QStringList madeAgain = schemaOf("index", "sql") + schemaOf("trigger", "sql");
        for (const QString& index : schemaOf("index", "name"))
            executeSql(db, QStringLiteral("DROP INDEX %1").arg(quoted(index)));
        for (const QString& trigger : schemaOf("trigger", "name"))
            executeSql(db, QStringLiteral("DROP TRIGGER %1").arg(quoted(trigger)));
        // An empty table (every table of a new store) is simply made again:
        // a rename reads the whole schema again, a new store's most work.
        if (firstColumn(db, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted(table))).isEmpty()) {
            executeSql(db, QStringLiteral("DROP TABLE %1").arg(quoted(table)));
            executeSql(db, remade);
        } else {
            executeSql(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(table), quoted(oldPrefix + table)));
            executeSql(db, remade);
            QStringList names;
            for (const QString& name : firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), table))
                names.append(quoted(name));
            // Both tables have the same columns, so one list of names serves both sides. A row
            // that breaks a new check makes the INSERT fail; no rows are set aside here.
            executeSql(db, QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3 ORDER BY rowid")
                               .arg(quoted(table), names.join(QStringLiteral(", ")), quoted(oldPrefix + table)));
            executeSql(db, QStringLiteral("DROP TABLE %1").arg(quoted(oldPrefix + table)));
        }
        // Made after the copy, so insert triggers don't fire for rows that were merely moved.
        // Indexes come first in the list, then triggers.
        for (const QString& made : madeAgain)
            executeSql(db, made);
    }
}

} // namespace kobu
