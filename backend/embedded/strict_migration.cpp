#include "backend/embedded/strict_migration.h"

#include "backend/client/types.h"
#include "backend/embedded/schema_migrations.h"

#include <QHash>
#include <QStringList>

#include <sqlite3.h>

namespace kobu {

namespace {

const QString oldPrefix = QStringLiteral("kobu_old_");

QString quoted(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// How a value of the old, loosely typed column comes over.
QString converted(const QString& name, const QString& kind)
{
    const QString c = quoted(name);
    if (kind == QLatin1String("boolean")) {
        const QString text = QStringLiteral("lower(trim(CAST(%1 AS TEXT)))").arg(c);
        return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN %2 IN ('1', '1.0', 'true', 't') THEN 1 "
                              "WHEN %2 IN ('0', '0.0', 'false', 'f') THEN 0 ELSE %1 END")
            .arg(c, text);
    }
    if (kind == QLatin1String("timestamp"))
        return QStringLiteral("CASE WHEN typeof(%1) = 'text' THEN coalesce(strftime('%Y-%m-%dT%H:%M:%fZ', %1), %1) ELSE %1 END").arg(c);
    return c;
}

} // namespace

void rebuildAsStrictTables(sqlite3* db, const QByteArray& script)
{
    const QStringList tables = firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                                                         "AND strict = 0 AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                                         "AND name <> 'schema_migrations' ORDER BY name"));
    // Other tables' keys keep naming the old names, which the new tables take.
    executeSql(db, QStringLiteral("PRAGMA legacy_alter_table = ON"));
    struct LegacyRenames {
        sqlite3* db;
        ~LegacyRenames() { sqlite3_exec(db, "PRAGMA legacy_alter_table = OFF", nullptr, nullptr, nullptr); }
    } restore{db};
    for (const QString& table : tables) {
        for (const QString& index : firstColumn(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                                              "AND sql IS NOT NULL"),
                                           table))
            executeSql(db, QStringLiteral("DROP INDEX %1").arg(quoted(index)));
        executeSql(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(table), quoted(oldPrefix + table)));
    }
    executeSql(db, QString::fromUtf8(script));

    QHash<QString, QString> kinds;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT table_name, column_name, kind FROM schema_column_kinds", -1, &statement, nullptr) != SQLITE_OK)
        throw BackendError(QString::fromUtf8(sqlite3_errmsg(db)));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        kinds.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + QLatin1Char('.')
                         + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))),
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))));
    }
    sqlite3_finalize(statement);

    for (const QString& table : tables) {
        const QStringList kept = firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), oldPrefix + table);
        const QStringList columns = firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), table);
        QStringList names{QStringLiteral("rowid")};
        QStringList values{QStringLiteral("rowid")};
        for (const QString& name : columns) {
            if (!kept.contains(name))
                continue;
            names.append(quoted(name));
            values.append(converted(name, kinds.value(table + QLatin1Char('.') + name)));
        }
        if (columns.isEmpty())
            throw BackendError(QStringLiteral("The table %1 has no strict form; its rows would be lost.").arg(table));
        executeSql(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY rowid")
                    .arg(quoted(table), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                         quoted(oldPrefix + table)));
        executeSql(db, QStringLiteral("DROP TABLE %1").arg(quoted(oldPrefix + table)));
    }
}

} // namespace kobu
