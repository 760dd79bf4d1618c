#pragma once

#include "backend/client/types.h"
#include "backend/embedded/column_fill.h"
#include "backend/embedded/values.h"

#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
struct pg_result;

namespace kobu {

class PackedRows;
class StatementCache;
class PostgresConnection;

// The rows a PostgreSQL statement gave, kept as the server sent them (text)
// and read cell by cell in the form SQLite would give (integer, double,
// text, or a null QString). Defined with the PostgreSQL connection.
class FetchedCells {
public:
    FetchedCells() = default;
    explicit FetchedCells(pg_result* result);
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    QVariant value(int row, int column) const;
    // Writes readValue(kind, value(row, column)) into packed, straight from
    // the server's text where the column's type is the kind's own.
    void packValueAs(int row, int column, ColumnKind kind, PackedRows& packed, std::optional<std::string>* lastText) const;

private:
    std::shared_ptr<pg_result> m_result;
    int m_columns = 0;
    int m_rows = 0;
};

// Binds a value the way Qt's SQLite driver binds it (index from 1).
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value);

// The error a failed SQLite call stands for, with the codes callers tell apart.
BackendError sqliteFailure(int extendedCode, const QString& message);

// One statement run on the store's connection. Its prepared form belongs to
// the store's cache and goes back there, reset, when this handle dies.
class StoreStatement {
public:
    StoreStatement(StoreStatement&& other) noexcept;
    StoreStatement& operator=(StoreStatement&&) = delete;
    StoreStatement(const StoreStatement&) = delete;
    StoreStatement& operator=(const StoreStatement&) = delete;
    ~StoreStatement();

    // Moves to the next row; false past the last. Throws BackendError.
    bool next();
    // A column of the current row as Qt's SQLite driver gives it: integer,
    // double, text, bytes, or a null QString.
    QVariant value(int column) const;
    // readValue(kind, value(column)) without the detour for the usual cases.
    QVariant valueAs(int column, ColumnKind kind) const;
    // Writes valueAs(column, kind) into packed. With lastText (this column's
    // text in the row before, empty when it was no text), a repeated text
    // goes in as a repeat.
    void packValueAs(int column, ColumnKind kind, PackedRows& packed, std::optional<std::string>* lastText = nullptr) const;
    // Appends the current row to the fill: to its column k, valueAs(order[k]
    // + 1, kinds[order[k]]) (a select's columns follow its rowid), as the
    // packing and ColumnTable::fromRowTable would hold it.
    void fillRowAs(const std::vector<int>& order, const QList<ColumnKind>& kinds, ColumnFill& fill) const;
    // The current row's rowid, read as column 0 of the store's selects.
    qint64 rowidAt(int column) const;
    // Of a write, taken when it ran.
    int numRowsAffected() const { return m_changes; }
    qint64 lastInsertId() const { return m_lastInsertId; }

    struct Entry; // the cache's record of a kept statement

private:
    friend class StatementCache;
    friend class PostgresConnection;
    StoreStatement(std::shared_ptr<const FetchedCells> fetched, int changes);
    bool onFetchedCell(int column) const;
    StoreStatement(StatementCache* cache, sqlite3_stmt* statement, Entry* entry);
    void execute(const QVariantList& binds);
    void step();

    enum class Plain { Null, Bool, Int, Real, Text, Converted };
    Plain plainForm(int column, ColumnKind kind) const;
    static Plain plainFormOf(int sqliteType, ColumnKind kind);
    // A cell of the current row on SQLite.
    void fillCell(int column, ColumnKind kind, ColumnFill::Column& into) const;

    enum class Position { BeforeFirst, OnRow, End };
    StatementCache* m_cache = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    Entry* m_entry = nullptr; // null: not cached, finalized on release
    Position m_position = Position::End;
    bool m_rowWaiting = false;
    int m_changes = 0;
    qint64 m_lastInsertId = 0;
    std::shared_ptr<const FetchedCells> m_fetched; // set for PostgreSQL
    qsizetype m_row = -1;
};

// Prepared statements kept by their SQL text, so each text is parsed once.
// SQLite prepares a kept statement again by itself after a schema change.
// What is kept is bounded in memory too: a text's size follows what a
// client asks (the values of a list it filters by), so one larger than
// keptStatementBytes is made afresh each time, and the least used go once
// the kept ones take keptBytes.
class StatementCache {
public:
    static constexpr qint64 keptStatementBytes = 1024 * 1024;
    static constexpr qint64 keptBytes = 32 * 1024 * 1024;

    explicit StatementCache(sqlite3* db, int capacity = 256);
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // Prepares (or takes the kept form of) text, binds and runs it.
    StoreStatement run(const QString& text, const QVariantList& binds = {});
    sqlite3* db() const { return m_db; }

private:
    friend class StoreStatement;
    struct TextHash {
        size_t operator()(const QString& text) const noexcept { return qHash(text); }
    };
    sqlite3_stmt* prepare(const QString& text, bool keep);
    void release(sqlite3_stmt* statement, StoreStatement::Entry* entry);
    // Makes room for one more of this size.
    void evictIdle(qint64 bytes);

    sqlite3* m_db = nullptr;
    int m_capacity = 0;
    qint64 m_keptBytes = 0;
    quint64 m_uses = 0;
    std::unordered_map<QString, std::unique_ptr<StoreStatement::Entry>, TextHash> m_entries;
    // The same entries by where their text's characters are: a caller's
    // kept text finds its statement without hashing it.
    std::unordered_map<const QChar*, StoreStatement::Entry*> m_byCharacters;
};

struct StoreStatement::Entry {
    sqlite3_stmt* statement = nullptr;
    const QString* text = nullptr; // its key in the cache
    bool busy = false;
    quint64 lastUse = 0;
    qint64 bytes = 0; // the statement's and its key's
    // Where its ASCII texts are put for SQLite to read while bound; kept
    // for the next run.
    std::vector<char> texts;
};

} // namespace kobu
