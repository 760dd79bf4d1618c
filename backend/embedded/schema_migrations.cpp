/*
 * Loads the numbered SQL scripts built into the program and runs one of them at a time on a raw
 * SQLite connection. The script list is read once and shared; its last entry gives the newest
 * schema version. applyMigration sends the strict rebuild down its own path, runs other scripts as
 * text with their added and dropped checks taken out first, and ends both paths with a foreign key
 * check. expectedTables replays the scripts on a private database in memory to learn the tables
 * and columns of a version, and keeps the result. Failures reach the caller as BackendError.
 */
#include "backend/embedded/schema_migrations.h"

#include "backend/client/types.h"
#include "backend/embedded/accounts.h"
#include "backend/embedded/strict_migration.h"
#include "backend/embedded/values.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <sqlite3.h>

#include <map>

// Resources of a static library need an explicit start, outside any namespace.
static void initMigrationResources()
{
    Q_INIT_RESOURCE(migrations);
}

namespace kobu {

namespace {

// Null counts as valid, in line with a CHECK, which a null result does not fail.
void chargeAmountsValidSql(sqlite3_context* context, int, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_int(context, 1);
        return;
    }
    // The text is fetched before its length, because fetching it may convert the value to UTF-8
    // and so change the number of bytes.
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    sqlite3_result_int(context, chargeAmountsValid(QByteArrayView(text, sqlite3_value_bytes(values[0]))) ? 1 : 0);
}

// A text function of one argument: null stays null.
template <QString (*change)(const QString&)>
void textFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const QByteArray changed = change(QString::fromUtf8(text, sqlite3_value_bytes(values[0]))).toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, since the byte array is gone once this
    // function returns.
    sqlite3_result_text(context, changed.constData(), int(changed.size()), SQLITE_TRANSIENT);
}

// A free function, so that it fits textFunction's template parameter. Unlike SQLite's built-in
// lower(), which by default folds ASCII letters only, it folds other alphabets too.
QString lowered(const QString& text) { return text.toLower(); }

// The migration that makes every table STRICT; its script creates every
// table of the migrations before it except the store settings, which were
// strict from the start.
constexpr int strictTablesVersion = 4;
constexpr int storeSettingsVersion = 3;

// Replays the migrations up to version on an empty database and reads back what they made. From
// version 4 on it takes the same shortcut as a new database: 1 and 2 are skipped, 3 and 4 run,
// then the later ones. For version 2 there is no strict script to stand in for them, so both 1 and
// 2 run.
QHash<QString, QStringList> buildExpected(int version)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        // SQLite can hand out a connection even when opening fails, so it is closed here too.
        sqlite3_close(db);
        throw BackendError(QStringLiteral("Could not open a database in memory."));
    }
    QHash<QString, QStringList> tables;
    addTextFunctions(db);
    try {
        const bool shortcut = version >= strictTablesVersion;
        SetAsideRows none;
        for (const Migration& migration : schemaMigrations()) {
            // Stopping at the first higher number relies on the list being in ascending order.
            if (migration.version > version)
                break;
            if (!shortcut || !skippedWhenNew(migration.version))
                applyMigration(db, migration, none);
        }
        // The underscore is escaped because LIKE takes a bare one for any character; only names
        // that start with "sqlite_" are left out.
        for (const QString& table : firstColumn(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                                   "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")))
            tables.insert(table, firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), table));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return tables;
}

} // namespace

const QList<Migration>& schemaMigrations()
{
    // Built on the first call and shared from then on, so callers may keep references to its
    // entries.
    static const QList<Migration> all = [] {
        // Must come before the folder is listed; otherwise the linked-in scripts may not be
        // registered and the list would be empty.
        initMigrationResources();
        QList<Migration> list;
        const QDir folder(QStringLiteral(":/kobu/migrations"));
        // Files come in name order, which is number order only while the numbers have equal width:
        // "0010_b.sql" sorts after "0009_a.sql", but "10_b.sql" would sort before "9_a.sql".
        for (const QString& file : folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
            QFile source(folder.filePath(file));
            // A file that cannot be opened gives an empty script, which applyMigration refuses
            // with the file's name.
            source.open(QIODevice::ReadOnly);
            list.append(Migration{file.section(QLatin1Char('_'), 0, 0).toInt(), file, source.readAll()});
        }
        return list;
    }();
    return all;
}

int latestSchemaVersion() { return schemaMigrations().isEmpty() ? 0 : schemaMigrations().last().version; }

void addStoreSqlFunctions(sqlite3* db)
{
    // Deterministic and harmless, as a check's functions must be.
    if (sqlite3_create_function_v2(db, "kobu_charge_amounts_valid", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, chargeAmountsValidSql, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw BackendError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// With the constants above this is true for versions below 4 other than 3.
bool skippedWhenNew(int version) { return version < strictTablesVersion && version != storeSettingsVersion; }

void applyMigration(sqlite3* db, const Migration& migration, SetAsideRows& setAside)
{
    if (migration.script.isEmpty())
        throw BackendError(QStringLiteral("Could not read migration %1").arg(migration.file));
    // Comes before any script, because table checks that call the function fail on a connection
    // without it.
    addStoreSqlFunctions(db);
    if (migration.version == strictTablesVersion) {
        rebuildAsStrictTables(db, migration.script, migration.file, setAside);
    } else {
        QString script = QString::fromUtf8(migration.script);
        // Both calls cut their statements out of script, so executeSql runs just what is left.
        const QList<AddedCheck> checks = takeAddedChecks(script);
        const QList<DroppedCheck> dropped = takeDroppedChecks(script);
        executeSql(db, script);
        if (!checks.isEmpty() || !dropped.isEmpty()) {
            SqliteMigrationDatabase upgrade(db);
            // Rows are settled after the script has shaped the tables and before the checks go on,
            // so no stored row breaks a new rule.
            settleRowsBreaking(upgrade, checks, migration.file, setAside);
            addChecksToTables(db, checks, dropped);
        }
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA foreign_key_check", -1, &statement, nullptr);
    QString dangling;
    if (statement && sqlite3_step(statement) == SQLITE_ROW)
        dangling = QStringLiteral("a row of %1 names a missing row of %2")
                       .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))));
    sqlite3_finalize(statement);
    if (!dangling.isEmpty())
        throw BackendError(dangling);
}

void addTextFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "kobu_lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, textFunction<lowered>, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "kobu_address", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               textFunction<accounts::normalAddress>, nullptr, nullptr, nullptr);
}

void executeSql(sqlite3* db, const QString& sql)
{
    char* failure = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &failure) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it.
        const QString reason = QString::fromUtf8(failure ? failure : sqlite3_errmsg(db));
        sqlite3_free(failure);
        throw BackendError(reason);
    }
}

QStringList firstColumn(sqlite3* db, const QString& sql, const QString& bind)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw BackendError(QString::fromUtf8(sqlite3_errmsg(db)));
    const QByteArray value = bind.toUtf8();
    // A null bind means the statement has no parameter; an empty string that is not null is still
    // bound.
    if (!bind.isNull())
        sqlite3_bind_text(statement, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    QStringList values;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW)
        values.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    // Read before the statement is finalized, so that no later call on the connection can replace
    // the message.
    const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    if (status != SQLITE_DONE)
        throw BackendError(reason);
    return values;
}

const QHash<QString, QStringList>& expectedTables(int version)
{
    // The lock is held while building, so two threads never build the same version twice.
    // References handed out stay valid after it is released, because inserting into a std::map
    // does not move its entries. If building throws, nothing is stored and the next call tries
    // again.
    static QMutex guard;
    static std::map<int, QHash<QString, QStringList>> built;
    const QMutexLocker lock(&guard);
    auto found = built.find(version);
    if (found == built.end())
        found = built.emplace(version, buildExpected(version)).first;
    return found->second;
}

} // namespace kobu
