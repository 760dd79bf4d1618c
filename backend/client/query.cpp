#include "backend/client/query.h"

namespace kobu {

namespace {

QCoro::Task<Rows> runRequest(QueryRunner* runner, const QueryRequest& request)
{
    return runner->runQuery(request);
}

QCoro::Task<std::optional<Row>> atMostOne(QCoro::Task<Rows> rowsTask)
{
    const Rows rows = co_await std::move(rowsTask);
    if (rows.size() > 1)
        throw BackendError(QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                           QString::fromLatin1(errorcode::notSingle));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

QCoro::Task<Row> exactlyOne(QCoro::Task<Rows> rowsTask)
{
    const Rows rows = co_await std::move(rowsTask);
    if (rows.size() != 1)
        throw BackendError(QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                           QString::fromLatin1(errorcode::notSingle));
    co_return rows.first();
}

} // namespace

qsizetype RowTable::columnIndex(QStringView name) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i) == name)
            return i;
    }
    return -1;
}

Row RowTable::row(qsizetype row) const
{
    Row shaped;
    for (qsizetype c = 0; c < columns.size(); ++c)
        shaped.insert(shaped.cend(), columns.at(c), at(row, c));
    return shaped;
}

void RowTable::append(const RowTable& more)
{
    if (more.rowCount == 0)
        return;
    if (rowCount == 0) {
        *this = more;
        return;
    }
    if (more.columns == columns) {
        values << more.values;
        rowCount += more.rowCount;
        return;
    }
    Rows rows;
    rows.reserve(rowCount + more.rowCount);
    for (qsizetype r = 0; r < rowCount; ++r)
        rows << row(r);
    for (qsizetype r = 0; r < more.rowCount; ++r)
        rows << more.row(r);
    *this = fromRows(rows);
}

RowTable RowTable::fromRows(const Rows& rows)
{
    RowTable table;
    QMap<QString, bool> names;
    for (const Row& row : rows) {
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            names.insert(it.key(), true);
    }
    table.columns = names.keys();
    table.rowCount = rows.size();
    table.values.reserve(rows.size() * table.columns.size());
    for (const Row& row : rows) {
        for (const QString& column : std::as_const(table.columns))
            table.values.append(row.value(column));
    }
    return table;
}

QCoro::Task<RowTable> QueryRunner::runTableQuery(QueryRequest request)
{
    QCoro::Task<Rows> read = runQuery(request);
    const Rows rows = co_await std::move(read);
    co_return RowTable::fromRows(rows);
}

QCoro::Task<ColumnTable> QueryRunner::runColumnQuery(QueryRequest request)
{
    QCoro::Task<RowTable> read = runTableQuery(request);
    const RowTable table = co_await std::move(read);
    co_return ColumnTable::fromRowTable(table);
}

Query::Query(QueryRunner* runner, const QString& table)
    : m_runner(runner)
{
    m_request.table = table;
}

Query& Query::select(const QString& columns)
{
    m_request.columns = columns;
    return *this;
}

Query& Query::addFilter(QueryFilter::Op op, const QString& column, const QVariant& value, const QString& key)
{
    m_request.filters.append(QueryFilter{op, column, value, key});
    return *this;
}

Query& Query::eq(const QString& column, const QVariant& value) { return addFilter(QueryFilter::Op::Eq, column, value); }
Query& Query::neq(const QString& column, const QVariant& value) { return addFilter(QueryFilter::Op::Neq, column, value); }
Query& Query::in(const QString& column, const QVariantList& values) { return addFilter(QueryFilter::Op::In, column, values); }
Query& Query::eqIgnoreCase(const QString& column, const QString& text) { return addFilter(QueryFilter::Op::EqIgnoreCase, column, text); }
Query& Query::ilike(const QString& column, const QString& pattern) { return addFilter(QueryFilter::Op::Ilike, column, pattern); }
Query& Query::gt(const QString& column, const QVariant& value) { return addFilter(QueryFilter::Op::Gt, column, value); }
Query& Query::gte(const QString& column, const QVariant& value) { return addFilter(QueryFilter::Op::Gte, column, value); }
Query& Query::lt(const QString& column, const QVariant& value) { return addFilter(QueryFilter::Op::Lt, column, value); }
Query& Query::lte(const QString& column, const QVariant& value) { return addFilter(QueryFilter::Op::Lte, column, value); }
Query& Query::isNull(const QString& column) { return addFilter(QueryFilter::Op::IsNull, column, {}); }

Query& Query::jsonEq(const QString& column, const QString& key, const QString& text)
{
    return addFilter(QueryFilter::Op::JsonEq, column, text, key);
}

Query& Query::order(const QString& column, bool ascending, std::optional<bool> nullsFirst)
{
    m_request.orders.append(QueryOrder{column, ascending, nullsFirst});
    return *this;
}

Query& Query::limit(qint64 count)
{
    m_request.limit = count;
    return *this;
}

Query& Query::range(qint64 from, qint64 to)
{
    m_request.offset = from;
    m_request.limit = std::max<qint64>(0, to - from + 1);
    return *this;
}

QCoro::Task<Rows> Query::run(QueryRequest::Kind kind) const
{
    QueryRequest request = m_request;
    request.kind = kind;
    return runRequest(m_runner, request);
}

QCoro::Task<Rows> Query::execute() const { return run(QueryRequest::Kind::Select); }

QCoro::Task<RowTable> Query::executeTable() const
{
    QueryRequest request = m_request;
    request.kind = QueryRequest::Kind::Select;
    return m_runner->runTableQuery(request);
}

QCoro::Task<ColumnTable> Query::executeColumns() const
{
    QueryRequest request = m_request;
    request.kind = QueryRequest::Kind::Select;
    return m_runner->runColumnQuery(request);
}
// Coroutine arguments go in as named values: g++ 12 mishandles temporaries
// passed by value to a coroutine.
QCoro::Task<std::optional<Row>> Query::maybeSingle() const
{
    QCoro::Task<Rows> rows = execute();
    return atMostOne(std::move(rows));
}
QCoro::Task<Row> Query::single() const
{
    QCoro::Task<Rows> rows = execute();
    return exactlyOne(std::move(rows));
}

QCoro::Task<Rows> Query::insert(const Row& row) const { return insert(Rows{row}); }

QCoro::Task<Rows> Query::insert(const Rows& rows) const
{
    QueryRequest request = m_request;
    request.kind = QueryRequest::Kind::Insert;
    request.rows = rows;
    return runRequest(m_runner, request);
}

QCoro::Task<Rows> Query::update(const Row& patch) const
{
    QueryRequest request = m_request;
    request.kind = QueryRequest::Kind::Update;
    request.patch = patch;
    return runRequest(m_runner, request);
}

QCoro::Task<Rows> Query::remove() const { return run(QueryRequest::Kind::Delete); }

QCoro::Task<Rows> Query::upsert(const Rows& rows, const QString& onConflict) const
{
    QueryRequest request = m_request;
    request.kind = QueryRequest::Kind::Upsert;
    request.rows = rows;
    request.onConflict = onConflict;
    return runRequest(m_runner, request);
}

} // namespace kobu
