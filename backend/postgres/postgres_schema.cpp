/*
 * Brings a PostgreSQL database up to the store's schema, reads that schema back from the system
 * catalogues, and can empty the tables again. An upgrade is one transaction under an advisory
 * lock: it installs the SQL functions, finds which versions are recorded, runs the others after
 * translating them from SQLite's text, and records each one, so a failure leaves the database as
 * it was. The upgrade helpers reach the database through an adapter on the same connection, so
 * their reads and writes belong to that transaction too. Loading the schema queries
 * schema_column_kinds, so that table has to exist first.
 */
#include "backend/postgres/postgres_schema.h"

#include "backend/client/types.h"
#include "backend/embedded/schema_migrations.h"
#include "backend/embedded/set_aside_rows.h"
#include "backend/embedded/values.h"
#include "backend/postgres/postgres_connection.h"
#include "platform/clock.h"


#include <algorithm>

namespace kobu {

namespace {

// Taken for the whole migration, so two servers never migrate at once.
constexpr qint64 migrationLock = 0x6b6f62756d6967;

// SQLite's functions that the migrations' checks and the store's JSON
// filter use, in PostgreSQL. kobu_address is the store's normal form of an
// e-mail address for the migrations, as near as PostgreSQL's own functions
// come: the store makes the form itself for everything it writes. Timestamps and dates stay canonical text, so
// that text order is time order on both stores. kobu_refuse fails the
// statement it runs in: a check sent ahead of the statement it guards.
const char* const functions = R"sql(
CREATE OR REPLACE FUNCTION kobu_timestamp(value text) RETURNS text LANGUAGE sql AS $f$
    SELECT CASE
        WHEN value IS NULL THEN NULL
        WHEN value = 'now' THEN to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
        WHEN value ~ '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$'
            THEN to_char(value::timestamptz AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
    END
$f$;
CREATE OR REPLACE FUNCTION kobu_date(value text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT CASE WHEN value ~ '^\d{4}-\d\d-\d\d$' THEN to_char(value::date, 'YYYY-MM-DD') END
$f$;
CREATE OR REPLACE FUNCTION kobu_json_valid(value text) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    PERFORM value::jsonb;
    RETURN true;
EXCEPTION WHEN others THEN
    RETURN false;
END
$f$;
CREATE OR REPLACE FUNCTION kobu_json_type(value text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT jsonb_typeof(value::jsonb)
$f$;
CREATE OR REPLACE FUNCTION kobu_json_key(path text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT substring(path from '^\$\."?([^"]*)"?$')
$f$;
CREATE OR REPLACE FUNCTION json_type(doc text, path text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT CASE jsonb_typeof(doc::jsonb -> kobu_json_key(path))
        WHEN 'boolean' THEN doc::jsonb ->> kobu_json_key(path)
        ELSE jsonb_typeof(doc::jsonb -> kobu_json_key(path))
    END
$f$;
CREATE OR REPLACE FUNCTION json_extract(doc text, path text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT doc::jsonb ->> kobu_json_key(path)
$f$;
CREATE OR REPLACE FUNCTION json_array_length(doc text) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$
    SELECT jsonb_array_length(doc::jsonb)
$f$;
CREATE OR REPLACE FUNCTION kobu_refuse(message text, code text) RETURNS boolean LANGUAGE plpgsql AS $f$
BEGIN
    RAISE EXCEPTION USING MESSAGE = message, ERRCODE = code;
END
$f$;
CREATE OR REPLACE FUNCTION kobu_lower(value text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$
    SELECT lower(value)
$f$;
CREATE OR REPLACE FUNCTION kobu_charge_amounts_valid(doc text) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    charge jsonb;
    amount jsonb;
    figure double precision;
BEGIN
    IF doc IS NULL OR doc = '[]' THEN
        RETURN true;
    END IF;
    BEGIN
        IF jsonb_typeof(doc::jsonb) <> 'array' THEN
            RETURN true;
        END IF;
        FOR charge IN SELECT value FROM jsonb_array_elements(doc::jsonb) LOOP
            CONTINUE WHEN jsonb_typeof(charge) <> 'object';
            amount := charge -> 'amount';
            CONTINUE WHEN amount IS NULL OR jsonb_typeof(amount) = 'null';
            IF jsonb_typeof(amount) = 'string' AND (amount #>> '{}') !~ '^([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN
                RETURN false;
            END IF;
            IF jsonb_typeof(amount) NOT IN ('number', 'string') THEN
                RETURN false;
            END IF;
            -- Beyond a double's range either way fails, as on SQLite.
            figure := (amount #>> '{}')::double precision;
            IF NOT (figure >= 0 AND figure < 1e308) THEN
                RETURN false;
            END IF;
        END LOOP;
        RETURN true;
    EXCEPTION WHEN others THEN
        RETURN false;
    END;
END
$f$;
CREATE OR REPLACE FUNCTION kobu_address(value text) RETURNS text LANGUAGE sql STABLE AS $f$
    SELECT lower(regexp_replace(
        CASE WHEN current_setting('server_encoding') = 'UTF8' THEN normalize(value, NFKC) ELSE value END,
        '^[[:space:]\u0085\u00a0\u00ad\u1680\u180e\u2000-\u200f\u2028-\u202f\u205f-\u2064\u3000\ufeff]+|[[:space:]\u0085\u00a0\u00ad\u1680\u180e\u2000-\u200f\u2028-\u202f\u205f-\u2064\u3000\ufeff]+$',
        '', 'g'))
$f$;
)sql";

// Turns the one-letter confdeltype of pg_constraint into the words of an ON DELETE clause.
// PostgreSQL's code for no action, "a", has no branch of its own and falls through to the last
// line, as would an unknown letter.
QString onDeleteName(const QString& code)
{
    if (code == QLatin1String("c"))
        return QStringLiteral("CASCADE");
    if (code == QLatin1String("n"))
        return QStringLiteral("SET NULL");
    if (code == QLatin1String("r"))
        return QStringLiteral("RESTRICT");
    if (code == QLatin1String("d"))
        return QStringLiteral("SET DEFAULT");
    return QStringLiteral("NO ACTION");
}

// The database as an upgrade sees it; statements in the store's SQL.
class PostgresMigrationDatabase : public MigrationDatabase {
public:
    // Keeps a reference, so the connection must outlive this object.
    explicit PostgresMigrationDatabase(PostgresConnection& connection)
        : m_connection(connection)
    {
    }
    QList<QVariantList> select(const QString& sql, const QVariantList& binds) override
    {
        // Every statement of the upgrade names what it reads: the width of
        // its rows is the count of its top-level commas.
        StoreStatement statement = m_connection.run(sql, binds);
        // Taken from the text rather than from the answer, so a "SELECT *" would be read as one
        // column wide.
        const int width = selectedColumns(sql);
        QList<QVariantList> rows;
        while (statement.next()) {
            QVariantList row;
            for (int i = 0; i < width; ++i)
                row.append(statement.value(i));
            rows.append(row);
        }
        return rows;
    }
    // A failure throws, and PostgreSQL then refuses further statements until a rollback. A write
    // that is allowed to fail goes through tryWrite() instead.
    void write(const QString& sql, const QVariantList& binds) override { m_connection.run(sql, binds); }
    // Runs a write that may fail without losing the transaction around it. PostgreSQL aborts the
    // whole transaction on an error, so the savepoint gives it a point to return to; a transaction
    // must already be open, since SAVEPOINT is an error outside one.
    bool tryWrite(const QString& sql, const QVariantList& binds, QString* reason) override
    {
        m_connection.runScript(QStringLiteral("SAVEPOINT kobu_try"));
        try {
            m_connection.run(sql, binds);
        } catch (const BackendError& error) {
            // The reason is filled on failure alone, and a caller that does not need it may pass
            // null.
            if (reason)
                *reason = error.message();
            // ROLLBACK TO undoes the write but keeps the savepoint itself, so it is released as
            // well; otherwise each failed try would leave one more behind until the transaction
            // ends.
            m_connection.runScript(QStringLiteral("ROLLBACK TO SAVEPOINT kobu_try; RELEASE SAVEPOINT kobu_try"));
            return false;
        }
        m_connection.runScript(QStringLiteral("RELEASE SAVEPOINT kobu_try"));
        return true;
    }
    // Describes a table in SQLite's type names, in declared order and without the rowid column.
    // The LEFT JOIN keeps columns that have no row in schema_column_kinds; their kind comes out as
    // an empty string.
    QList<UpgradeColumn> columns(const QString& table) override
    {
        QList<UpgradeColumn> columns;
        const QList<QVariantList> rows = select(QStringLiteral(
            "SELECT c.column_name, c.data_type, c.is_nullable, c.column_default, k.kind FROM information_schema.columns c "
            "LEFT JOIN schema_column_kinds k ON k.table_name = c.table_name AND k.column_name = c.column_name "
            "WHERE c.table_schema = current_schema() AND c.table_name = ? AND c.column_name <> 'rowid' ORDER BY c.ordinal_position"),
            {table});
        for (const QVariantList& row : rows) {
            const QString type = row.value(1).toString();
            // Whole-number types become INTEGER and double precision becomes REAL; whatever else
            // the server reports, boolean included, counts as TEXT.
            columns.append(UpgradeColumn{row.value(0).toString(),
                                         type == QLatin1String("bigint") || type == QLatin1String("integer") ? QStringLiteral("INTEGER")
                                             : type == QLatin1String("double precision")                     ? QStringLiteral("REAL")
                                                                                                             : QStringLiteral("TEXT"),
                                         row.value(2).toString() == QLatin1String("NO"), constantDefault(row.value(3)),
                                         row.value(4).toString()});
        }
        return columns;
    }
    // Finds the foreign keys pointing at the table, each as referencing table, referencing column
    // and referenced column. It reads the first column pair of a key (conkey[1], confkey[1]), so
    // it relies on keys being of one column.
    QList<RowReference> declaredReferencesTo(const QString& table) override
    {
        QList<RowReference> references;
        const QList<QVariantList> keys = select(QStringLiteral(
            "SELECT cl.relname, a.attname, fa.attname FROM pg_constraint c "
            "JOIN pg_class cl ON cl.oid = c.conrelid JOIN pg_class fcl ON fcl.oid = c.confrelid "
            "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1] "
            "JOIN pg_attribute fa ON fa.attrelid = c.confrelid AND fa.attnum = c.confkey[1] "
            "WHERE c.contype = 'f' AND fcl.relname = ? AND cl.relnamespace = current_schema()::regnamespace"),
            {table});
        for (const QVariantList& key : keys)
            references.append(RowReference{key.value(0).toString(), key.value(1).toString(), key.value(2).toString()});
        return references;
    }
    // The constant 1 gives select() a width of one, and whether any row came back is the answer.
    bool hasTable(const QString& table) override
    {
        return !select(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = ?"),
                       {table})
                    .isEmpty();
    }
    QString dialect(const QString& expression) const override { return postgresMigration(expression); }

private:
    // Counts the columns a SELECT names by its commas outside parentheses, plus one. For "SELECT
    // a, coalesce(b, c) FROM t" the first comma is at depth 0 and the second at depth 1, which
    // makes 2. Quotes are not recognised, so a column list must not hold a comma or parenthesis
    // inside a literal, nor a subquery whose " FROM " would end the count early.
    static int selectedColumns(const QString& sql)
    {
        const qsizetype from = sql.indexOf(QLatin1String(" FROM "));
        int depth = 0;
        int columns = 1;
        // Starts at 7, just past "SELECT ", so the text must begin with exactly that. Without a "
        // FROM " the index is -1, the loop does not run and the width is 1.
        for (qsizetype i = 7; i < from; ++i) {
            const QChar c = sql.at(i);
            depth += c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
            if (depth == 0 && c == QLatin1Char(','))
                ++columns;
        }
        return columns;
    }
    PostgresConnection& m_connection;
};

} // namespace

// Applies the migrations up to upTo that are not recorded yet and returns the highest version the
// database then has. It opens and ends its own transaction, so the caller must not have one open.
int migratePostgres(PostgresConnection& connection, int upTo)
{
    connection.runScript(QStringLiteral("BEGIN"));
    // The migration being worked on, for the error message; empty means that a failure belongs to
    // none of them.
    QString current;
    try {
        // Comes before the version list is read: a second server waits here until the first has
        // finished, and then finds its versions recorded. The lock belongs to the transaction, so
        // COMMIT or ROLLBACK releases it.
        connection.run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {migrationLock});
        // Installed on every call, ahead of the scripts whose checks call them. CREATE OR REPLACE
        // makes the repetition harmless and brings changed bodies to a database that has no
        // migration left to run.
        connection.runScript(QString::fromUtf8(functions));
        connection.runScript(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                                            "version BIGINT NOT NULL PRIMARY KEY, applied_at TEXT NOT NULL)"));
        QList<int> applied;
        StoreStatement done = connection.run(QStringLiteral("SELECT version FROM schema_migrations"));
        while (done.next())
            applied.append(done.value(0).toInt());
        // max_element of an empty list gives end(), which must not be dereferenced, so a new
        // database starts from 0.
        int version = applied.isEmpty() ? 0 : *std::max_element(applied.begin(), applied.end());
        // Thrown while current is still empty, so the catch below rolls back and passes the
        // message on without a migration's name.
        if (version > latestSchemaVersion())
            throw BackendError(QStringLiteral("The database was made by a newer version of Kobu (schema %1; this version knows up to %2).")
                                   .arg(version)
                                   .arg(latestSchemaVersion()),
                               QString::fromLatin1(errorcode::unusableDatabase));
        // Fixed before the loop and not updated by it, so the whole first run counts as new even
        // after its first migration is recorded.
        const bool fresh = applied.isEmpty();
        PostgresMigrationDatabase upgrade(connection);
        // Gathers rows over all the migrations of this run; they are recorded once, after the
        // last.
        SetAsideRows setAside;
        for (const Migration& migration : schemaMigrations()) {
            // Tests each version for itself instead of comparing with the highest: a database that
            // has 1, 2 and 4 still gets 3.
            if (applied.contains(migration.version) || migration.version > upTo)
                continue;
            current = migration.file;
            // A migration skipped on a new database is still recorded below, so a later run, when
            // the database is no longer new, does not pick it up.
            if (!fresh || !skippedWhenNew(migration.version)) {
                QString script = QString::fromUtf8(migration.script);
                // Collected from the SQLite text before translation, since each check's expression
                // is translated separately when its constraint is added.
                const QList<AddedCheck> checks = takeAddedChecks(script);
                connection.runScript(postgresMigration(script));
                // The rows that would break a check are settled before it goes on.
                settleRowsBreaking(upgrade, checks, migration.file, setAside);
                // ADD CONSTRAINT checks the rows already in the table, so one row still breaking
                // the check fails the statement and with it the whole upgrade.
                for (const AddedCheck& check : checks)
                    connection.runScript(postgresMigration(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 CHECK (%3);")
                                                               .arg(check.table, check.name, check.expression)));
            }
            // Written in the transaction of the migration itself, so a version cannot be recorded
            // without its changes, nor the changes kept without the record.
            connection.run(QStringLiteral("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)"),
                           {migration.version, canonicalTimestamp(clock().nowUtc())});
            // Filling a gap must not lower the result: applying 3 to a database at 4 leaves 4.
            version = std::max(version, migration.version);
        }
        // From here on a failure, even of the COMMIT, is not blamed on the last migration.
        current.clear();
        recordSetAside(upgrade, setAside);
        connection.runScript(QStringLiteral("COMMIT"));
        return version;
    } catch (const BackendError& error) {
        // The rollback can fail too, for instance when the connection is gone. That error is
        // dropped so that the caller gets the first one, which tells the cause.
        try {
            connection.runScript(QStringLiteral("ROLLBACK"));
        } catch (const BackendError&) {
        }
        throw BackendError(current.isEmpty() ? error.message() : QStringLiteral("Migration %1 failed: %2").arg(current, error.message()),
                           error.code());
    }
}

// Builds the schema in passes: tables with their columns first, then foreign keys and unique keys,
// which are attached only to tables the first pass found.
Schema loadPostgresSchema(PostgresConnection& connection)
{
    QHash<QString, TableInfo> tables;
    // Declared kinds by "table.column". They carry what PostgreSQL's own types do not tell, such
    // as that a text column holds a JSON list.
    QHash<QString, QString> declaredKinds;
    StoreStatement kinds = connection.run(QStringLiteral("SELECT table_name, column_name, kind FROM schema_column_kinds"));
    while (kinds.next())
        declaredKinds.insert(kinds.value(0).toString() + QLatin1Char('.') + kinds.value(1).toString(), kinds.value(2).toString());

    // The join on BASE TABLE leaves out views, and ordering by ordinal_position lets the columns
    // be appended in declared order.
    StoreStatement columns = connection.run(QStringLiteral(
        "SELECT c.table_name, c.column_name, c.data_type, c.is_nullable, c.column_default "
        "FROM information_schema.columns c JOIN information_schema.tables t "
        "ON t.table_schema = c.table_schema AND t.table_name = c.table_name AND t.table_type = 'BASE TABLE' "
        "WHERE c.table_schema = current_schema() AND c.table_name NOT IN ('schema_migrations', 'schema_column_kinds') "
        "AND c.column_name <> 'rowid' ORDER BY c.table_name, c.ordinal_position"));
    while (columns.next()) {
        const QString tableName = columns.value(0).toString();
        // Creates the entry at a table's first column and finds it again for the others. The
        // reference is not kept beyond this turn, since a later insertion may move the hash's
        // contents.
        TableInfo& table = tables[tableName];
        table.name = tableName;
        table.internal = Schema::isInternalTable(tableName);
        ColumnInfo column;
        column.name = columns.value(1).toString();
        const QString declared = declaredKinds.value(tableName + QLatin1Char('.') + column.name);
        // The declared kind wins over the server's type, which serves when none is declared.
        column.kind = columnKindForDeclaredType(declared.isEmpty() ? columns.value(2).toString() : declared);
        if (declared == QLatin1String("json_array"))
            column.shape = JsonShape::List;
        else if (declared == QLatin1String("json_object"))
            column.shape = JsonShape::Map;
        column.notNull = columns.value(3).toString() == QLatin1String("NO");
        const QVariant defaultValue = columns.value(4);
        column.hasDefault = !defaultValue.isNull();
        // The server gives a default back as expression text, for example
        // kobu_timestamp('now'::text), so the quoted word is searched for within it.
        column.defaultsToNow = defaultValue.toString().contains(QLatin1String("'now'"));
        table.columns.append(column);
    }

    StoreStatement keys = connection.run(QStringLiteral(
        "SELECT cl.relname, a.attname, fcl.relname, fa.attname, c.confdeltype::text FROM pg_constraint c "
        "JOIN pg_class cl ON cl.oid = c.conrelid JOIN pg_class fcl ON fcl.oid = c.confrelid "
        "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1] "
        "JOIN pg_attribute fa ON fa.attrelid = c.confrelid AND fa.attnum = c.confkey[1] "
        "WHERE c.contype = 'f' AND cl.relnamespace = current_schema()::regnamespace ORDER BY c.conname"));
    while (keys.next()) {
        // Looks up with find() because operator[] would add an empty entry for a table the column
        // pass left out.
        auto table = tables.find(keys.value(0).toString());
        if (table != tables.end())
            table->foreignKeys.append(ForeignKey{keys.value(1).toString(), keys.value(2).toString(), keys.value(3).toString(),
                                                 onDeleteName(keys.value(4).toString())});
    }

    // Unique keys of plain columns; one on an expression (lower(email)) is
    // no conflict target.
    StoreStatement unique = connection.run(QStringLiteral(
        "SELECT t.relname, i.indexrelid::bigint, a.attname FROM pg_index i "
        "JOIN pg_class t ON t.oid = i.indrelid "
        "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey) "
        "WHERE i.indisunique AND i.indexprs IS NULL AND t.relnamespace = current_schema()::regnamespace "
        "ORDER BY i.indexrelid"));
    // The query gives one row per key column, so a unique key on (a, b) arrives as two rows with
    // the same index number and is joined here into one list. The hash has no order of its own;
    // the list beside it keeps the query's.
    QHash<qint64, std::pair<QString, QStringList>> indexes;
    QList<qint64> order;
    while (unique.next()) {
        const qint64 index = unique.value(1).toLongLong();
        if (!indexes.contains(index))
            order.append(index);
        auto& entry = indexes[index];
        entry.first = unique.value(0).toString();
        entry.second.append(unique.value(2).toString());
    }
    for (qint64 index : order) {
        auto& [tableName, key] = indexes[index];
        auto table = tables.find(tableName);
        // A key on rowid alone is left out, as that column is not among those loaded above. Tables
        // missing from the first pass, such as schema_migrations, are passed over too.
        if (table == tables.end() || key == QStringList{QStringLiteral("rowid")})
            continue;
        // Sorted by name, so keys on (a, b) and (b, a) count as the same and are kept once. The
        // stored order is therefore not the index's column order.
        key.sort();
        if (!table->uniqueKeys.contains(key))
            table->uniqueKeys.append(key);
    }
    return Schema::fromTables(std::move(tables));
}

// Deletes every row of the current schema's tables except the two that record migrations and
// column kinds, so the database stays migrated. The script has its own BEGIN and COMMIT and must
// not run inside another transaction.
void emptyPostgresTables(PostgresConnection& connection)
{
    QStringList names;
    StoreStatement tables = connection.run(QStringLiteral(
        "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
        "AND table_type = 'BASE TABLE' AND table_name NOT IN ('schema_migrations', 'schema_column_kinds') ORDER BY table_name"));
    // Quoted so that a name that is a reserved word or has capitals still reaches its table.
    while (tables.next())
        names.append(QLatin1Char('"') + tables.value(0).toString() + QLatin1Char('"'));
    // Plain deletes with the keys' triggers off: far quicker than TRUNCATE
    // on the few rows a test leaves.
    QString script = QStringLiteral("BEGIN; SET LOCAL session_replication_role = replica;");
    // With the foreign key triggers off, nothing is checked or cascaded, so the tables can go in
    // name order whatever refers to what. This holds because every table is emptied in the same
    // transaction. SET LOCAL ends with the COMMIT, which turns the triggers on again for the
    // connection's later work.
    for (const QString& name : std::as_const(names))
        script += QStringLiteral(" DELETE FROM %1;").arg(name);
    connection.runScript(script + QStringLiteral(" COMMIT"));
}

} // namespace kobu
