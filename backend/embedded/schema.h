#pragma once

#include "backend/embedded/values.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kobu {

// What a JSON column must hold at its top.
enum class JsonShape { Any, List, Map };

struct ColumnInfo {
    QString name;
    ColumnKind kind = ColumnKind::Text;
    JsonShape shape = JsonShape::Any;
    bool notNull = false;
    bool hasDefault = false;
    // A default of the current time: the store writes its clock's now.
    bool defaultsToNow = false;
    // The most characters a text or JSON value written here may hold; 0
    // for no bound (text_bounds.h).
    int maxCharacters = 0;
};

struct ForeignKey {
    QString column;
    QString targetTable;
    QString targetColumn;
    QString onDelete; // "CASCADE", "SET NULL", "NO ACTION" ...
};

struct TableInfo {
    QString name;
    QList<ColumnInfo> columns;
    QList<ForeignKey> foreignKeys;
    // Plain-column unique keys (the primary key included), as sorted column sets.
    QList<QStringList> uniqueKeys;
    bool internal = false;

    const ColumnInfo* column(const QString& name) const;
    bool hasColumn(const QString& name) const { return column(name) != nullptr; }
};

// Ids of other tables' rows kept without a declared key, because history
// must outlive the row; while the row exists it must be the restaurant's own.
struct LooseReference {
    const char* table;
    const char* column;
    const char* target;
};
inline constexpr LooseReference looseReferences[] = {
    {"order_items", "menu_item_id", "menu_items"},
    {"order_items", "variant_id", "menu_variants"},
    {"kobu_owner_tabs", "order_id", "orders"},
    {"inventory_movements", "order_id", "orders"},
    {"inventory_movements", "order_item_id", "order_items"},
    {"inventory_movements", "menu_item_id", "menu_items"},
    {"inventory_movements", "menu_variant_id", "menu_variants"},
    {"inventory_movements", "corrects_movement_id", "inventory_movements"},
};

// The tables and columns as the migrations declared them, read once at open.
// STRICT tables declare only INTEGER, REAL and TEXT; the kinds beyond those
// (boolean, JSON, timestamp, date) come from schema_column_kinds.
class Schema {
public:
    // Throws BackendError when the catalogue cannot be read.
    static Schema load(QSqlDatabase& db);
    // A schema another store's catalogue gave.
    static Schema fromTables(QHash<QString, TableInfo> tables);

    const TableInfo* table(const QString& name) const;
    QStringList tableNames() const { return m_tables.keys(); }

    // Tables that are the store's own and never reach the client API.
    static bool isInternalTable(const QString& name);
    // Tables whose committed writes become change events.
    static bool isPublished(const QString& name);
    // Columns never returned to anyone.
    static bool isHiddenColumn(const QString& table, const QString& column);

private:
    QHash<QString, TableInfo> m_tables;
};

} // namespace kobu
