#pragma once

#include "backend/client/column_table.h"
#include "backend/client/types.h"

#include <QCoro/QCoroTask>

#include <QStringList>

#include <optional>

namespace kobu {

struct QueryFilter {
    enum class Op { Eq, Neq, In, EqIgnoreCase, Ilike, Gt, Gte, Lt, Lte, IsNull, JsonEq };
    Op op = Op::Eq;
    QString column;
    QVariant value;
    QString jsonKey;
};

struct QueryOrder {
    QString column;
    bool ascending = true;
    std::optional<bool> nullsFirst;
};

// Everything one chained query carries to the store.
struct QueryRequest {
    enum class Kind { Select, Insert, Update, Delete, Upsert };
    Kind kind = Kind::Select;
    QString table;
    QString columns = QStringLiteral("*");
    QList<QueryFilter> filters;
    QList<QueryOrder> orders;
    std::optional<qint64> limit;
    qint64 offset = 0;
    Rows rows;
    Row patch;
    QString onConflict;
};

// The rows of a select as a table: each column named once, then every
// row's values in column order. A large read then makes no map per row.
// The values and their types are those runQuery gives; a column a row
// lacks reads as an invalid QVariant, as Row::value gives it.
struct RowTable {
    QStringList columns; // in key order, as a Row holds them
    QVariantList values; // row after row, columns.size() each
    qsizetype rowCount = 0;

    const QVariant& at(qsizetype row, qsizetype column) const { return values.at(row * columns.size() + column); }
    // -1 when the table has no such column.
    qsizetype columnIndex(QStringView name) const;
    Row row(qsizetype row) const;
    // The rows of another table after these (pages of one read).
    void append(const RowTable& more);

    static RowTable fromRows(const Rows& rows);
};

// What a Query hands its request to: the backend, or a service entry that
// bypasses the access rules.
class QueryRunner {
public:
    virtual ~QueryRunner() = default;
    virtual QCoro::Task<Rows> runQuery(QueryRequest request) = 0;
    // A select's rows as a table; by default runQuery's rows laid out again.
    virtual QCoro::Task<RowTable> runTableQuery(QueryRequest request);
    // The same rows by column; by default runTableQuery's table laid out again.
    virtual QCoro::Task<ColumnTable> runColumnQuery(QueryRequest request);
};

// A chainable query on one table. A value: copy it freely; every terminal
// takes a copy of the request, so the Query may die before the task ends.
class Query {
public:
    Query(QueryRunner* runner, const QString& table);

    Query& select(const QString& columns = QStringLiteral("*"));
    Query& eq(const QString& column, const QVariant& value);
    Query& neq(const QString& column, const QVariant& value);
    Query& in(const QString& column, const QVariantList& values);
    // Whole-value compare ignoring case; no character acts as a wildcard.
    Query& eqIgnoreCase(const QString& column, const QString& text);
    // Pattern ignoring case: % and _ are wildcards, \ escapes them.
    Query& ilike(const QString& column, const QString& pattern);
    Query& gt(const QString& column, const QVariant& value);
    Query& gte(const QString& column, const QVariant& value);
    Query& lt(const QString& column, const QVariant& value);
    Query& lte(const QString& column, const QVariant& value);
    Query& isNull(const QString& column);
    // column->>key = text
    Query& jsonEq(const QString& column, const QString& key, const QString& text);
    // Without nullsFirst: nulls last ascending, first descending.
    Query& order(const QString& column, bool ascending = true, std::optional<bool> nullsFirst = {});
    Query& limit(qint64 count);
    // Rows from..to, both inclusive.
    Query& range(qint64 from, qint64 to);

    QCoro::Task<Rows> execute() const;
    // The same rows as a table, for reads of many rows.
    QCoro::Task<RowTable> executeTable() const;
    // The same rows by column, for reads of many rows read as typed values.
    QCoro::Task<ColumnTable> executeColumns() const;
    // No row gives nullopt; two or more rows fail.
    QCoro::Task<std::optional<Row>> maybeSingle() const;
    // Anything but exactly one row fails.
    QCoro::Task<Row> single() const;
    // These return the select() columns of the rows written, in input order.
    QCoro::Task<Rows> insert(const Row& row) const;
    QCoro::Task<Rows> insert(const Rows& rows) const;
    QCoro::Task<Rows> update(const Row& patch) const;
    QCoro::Task<Rows> remove() const;
    // onConflict: comma-separated columns of a unique key; a conflicting row
    // gets only the sent columns.
    QCoro::Task<Rows> upsert(const Rows& rows, const QString& onConflict) const;

    const QueryRequest& request() const { return m_request; }

private:
    Query& addFilter(QueryFilter::Op op, const QString& column, const QVariant& value, const QString& key = {});
    QCoro::Task<Rows> run(QueryRequest::Kind kind) const;

    QueryRunner* m_runner;
    QueryRequest m_request;
};

} // namespace kobu
