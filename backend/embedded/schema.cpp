#include "backend/embedded/schema.h"

#include "backend/client/types.h"
#include "backend/embedded/text_bounds.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kobu {

namespace {

// Returns the query already run and standing before its first row. A failure throws, since an
// empty result would pass for a table without columns or keys.
QSqlQuery pragma(QSqlDatabase& db, const QString& text)
{
    QSqlQuery query(db);
    if (!query.exec(text))
        throw BackendError(QStringLiteral("Could not read the schema: %1").arg(query.lastError().text()));
    return query;
}

// Pragma arguments cannot be bound; the names come from sqlite_master.
QString quoted(const QString& name)
{
    // Doubling is how SQL writes a quote inside a quoted name: a"b becomes "a""b".
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

// Names must match in case, although SQLite itself ignores it. The pointer leads into columns and
// holds only until that list changes; an unknown name gives null.
const ColumnInfo* TableInfo::column(const QString& name) const
{
    for (const ColumnInfo& info : columns) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

Schema Schema::load(QSqlDatabase& db)
{
    Schema schema;
    // An underscore matches any character in LIKE, so it is escaped; otherwise a table called
    // sqlitedata would be skipped too.
    QSqlQuery tables = pragma(db, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "AND name NOT IN ('schema_migrations', 'schema_column_kinds') ORDER BY name"));
    QStringList names;
    while (tables.next())
        names.append(tables.value(0).toString());

    QHash<QString, QString> declaredKinds;
    // The table of kinds may be absent. Looking for it first avoids the throw a direct SELECT
    // would cause, and the SQL types then decide alone.
    QSqlQuery catalogue = pragma(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'schema_column_kinds'"));
    if (catalogue.next()) {
        QSqlQuery kinds = pragma(db, QStringLiteral("SELECT table_name, column_name, kind FROM schema_column_kinds"));
        while (kinds.next())
            declaredKinds.insert(kinds.value(0).toString() + QLatin1Char('.') + kinds.value(1).toString(), kinds.value(2).toString());
    }

    for (const QString& name : names) {
        TableInfo table;
        table.name = name;
        table.internal = isInternalTable(name);
        QStringList primaryKey;
        QSqlQuery columns = pragma(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name)));
        while (columns.next()) {
            ColumnInfo column;
            column.name = columns.value(1).toString();
            // A TEXT column declared json_array takes its kind from that word and the shape List;
            // with no declaration the string is empty and TEXT itself is used.
            const QString declared = declaredKinds.value(name + QLatin1Char('.') + column.name);
            column.kind = columnKindForDeclaredType(declared.isEmpty() ? columns.value(2).toString() : declared);
            if (declared == QLatin1String("json_array"))
                column.shape = JsonShape::List;
            else if (declared == QLatin1String("json_object"))
                column.shape = JsonShape::Map;
            column.maxCharacters = textBound(name, column.name, column.kind);
            column.notNull = columns.value(3).toInt() != 0;
            const QString defaultValue = columns.value(4).toString().trimmed();
            column.hasDefault = !columns.value(4).isNull();
            column.defaultsToNow = defaultValue.compare(QLatin1String("CURRENT_TIMESTAMP"), Qt::CaseInsensitive) == 0
                || defaultValue.contains(QLatin1String("'now'"));
            // This value is the column's place in the primary key, counted from 1, and 0 outside
            // it, so every part of a composite key is caught.
            if (columns.value(5).toInt() > 0)
                primaryKey.append(column.name);
            table.columns.append(column);
        }
        // Needed beside the index pass below because an INTEGER PRIMARY KEY has no index of its
        // own. Other primary keys usually do, so the same key can appear twice in uniqueKeys.
        if (!primaryKey.isEmpty()) {
            // Sorted so that the declared order does not matter: (restaurant_id, id) is kept as
            // id, restaurant_id. Column names compared with a key must be sorted as well.
            primaryKey.sort();
            table.uniqueKeys.append(primaryKey);
        }

        QSqlQuery keys = pragma(db, QStringLiteral("PRAGMA foreign_key_list(%1)").arg(quoted(name)));
        while (keys.next()) {
            // In order: the column here, the table it points to, the column there and the ON
            // DELETE action. A composite foreign key gives one entry per column. The column there
            // is empty when the constraint names none and so means the primary key.
            table.foreignKeys.append(ForeignKey{keys.value(3).toString(), keys.value(2).toString(),
                                                keys.value(4).toString(), keys.value(6).toString().toUpper()});
        }

        QSqlQuery indexes = pragma(db, QStringLiteral("PRAGMA index_list(%1)").arg(quoted(name)));
        QStringList uniqueIndexes;
        while (indexes.next()) {
            if (indexes.value(2).toInt() != 0)
                uniqueIndexes.append(indexes.value(1).toString());
        }
        for (const QString& index : uniqueIndexes) {
            QSqlQuery parts = pragma(db, QStringLiteral("PRAGMA index_info(%1)").arg(quoted(index)));
            QStringList key;
            // One expression part discards the whole index. Keeping the rest would turn
            // (restaurant_id, lower(email)) into a claim that restaurant_id alone is unique.
            bool plain = true;
            while (parts.next()) {
                // An expression part (lower(email)) has no column name.
                if (parts.value(1).toInt() < 0 || parts.value(2).isNull())
                    plain = false;
                else
                    key.append(parts.value(2).toString());
            }
            if (plain && !key.isEmpty()) {
                key.sort();
                table.uniqueKeys.append(key);
            }
        }
        schema.m_tables.insert(name, table);
    }
    return schema;
}

// Replaces whatever maxCharacters the tables came with and leaves the other fields, internal among
// them, as given. The bound is looked up by table.name, not by the map's key, so the two should
// agree.
Schema Schema::fromTables(QHash<QString, TableInfo> tables)
{
    Schema schema;
    schema.m_tables = std::move(tables);
    for (TableInfo& table : schema.m_tables) {
        for (ColumnInfo& column : table.columns)
            column.maxCharacters = textBound(table.name, column.name, column.kind);
    }
    return schema;
}

// Finds internal tables too, so callers have to look at the internal flag themselves. The pointer
// is good only while this Schema lives unchanged.
const TableInfo* Schema::table(const QString& name) const
{
    auto it = m_tables.constFind(name);
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

// load copies this answer into TableInfo::internal, so a new internal table must be listed here or
// it is loaded as an ordinary one.
bool Schema::isInternalTable(const QString& name)
{
    static const QStringList internal{QStringLiteral("auth_users"), QStringLiteral("auth_sessions"),
                                      QStringLiteral("storage_objects"), QStringLiteral("velor_applied_orders"),
                                      QStringLiteral("passcode_attempts"), QStringLiteral("store_settings"),
                                      QStringLiteral("sign_in_failures"), QStringLiteral("invitation_codes"),
                                      QStringLiteral("passcode_locks"), QStringLiteral("migration_rejects"),
                                      QStringLiteral("order_number_marks")};
    return internal.contains(name);
}

// A name not listed counts as unpublished, so a new table stays so until it is added here.
bool Schema::isPublished(const QString& name)
{
    static const QStringList published{
        QStringLiteral("restaurants"), QStringLiteral("orders"), QStringLiteral("order_items"),
        QStringLiteral("merged_orders"), QStringLiteral("inventory_items"), QStringLiteral("inventory_movements"),
        QStringLiteral("audit_logs"), QStringLiteral("menu_categories"), QStringLiteral("menu_items"),
        QStringLiteral("menu_variants"), QStringLiteral("menu_inventory_recipes"),
        QStringLiteral("restaurant_branding"), QStringLiteral("restaurant_order_settings")};
    return published.contains(name);
}

bool Schema::isHiddenColumn(const QString& table, const QString& column)
{
    // The first two are exact columns; for auth_sessions the ending decides, so a further column
    // ending in _hash is hidden without a change here.
    return (table == QLatin1String("restaurant_branding") && column == QLatin1String("cancel_override_passcode"))
        || (table == QLatin1String("auth_users") && column == QLatin1String("password_hash"))
        || (table == QLatin1String("auth_sessions") && column.endsWith(QLatin1String("_hash")));
}

} // namespace kobu
