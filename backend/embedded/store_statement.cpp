/*
 * Runs SQL on an SQLite connection and reads the rows back, keeping prepared statements for reuse.
 * StatementCache::run() finds or prepares the statement for a text, marks it busy and wraps it in
 * a StoreStatement, which binds the values and takes the first step at once. The caller then moves
 * with next() and reads cells raw, converted to a column kind, or straight into a packed or
 * columnar form. Destroying the handle gives the statement back, so the cache has to outlive its
 * handles. A handle may instead stand on rows already fetched, with no SQLite statement behind it.
 */
#include "backend/embedded/store_statement.h"

#include "backend/embedded/column_fill.h"
#include "backend/embedded/packed_rows.h"
#include "backend/embedded/values.h"

#include <QDateTime>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>

namespace kobu {

namespace {

// SQLite owns the message and may overwrite it on the next call on the connection, so it is copied
// here, before anything else is called.
QString errorText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// True for an empty text, which callers that need at least one byte have to test for themselves.
bool isAscii(QStringView text)
{
    return std::all_of(text.utf16(), text.utf16() + text.size(), [](char16_t c) { return c < 0x80; });
}

// Its characters as bytes; text is ASCII.
void copyAscii(QStringView text, char* into)
{
    // The cast loses nothing only below 0x80. No closing zero is written, and the target needs
    // room for one byte per character.
    std::transform(text.utf16(), text.utf16() + text.size(), into, [](char16_t c) { return char(c); });
}

// Most texts bound are ASCII (ids, times, names): their bytes are made
// straight into memory SQLite takes over, instead of a converted copy that
// SQLite copies again.
void bindText(sqlite3_stmt* statement, int index, QStringView text)
{
    const qsizetype size = text.size();
    if (isAscii(text)) {
        // One byte more than the text keeps the request above zero even for an empty text, so null
        // can only mean that memory ran out; the text then takes the copying way below.
        if (char* bytes = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(size) + 1))) {
            copyAscii(text, bytes);
            bytes[size] = 0;
            // Ownership passes to SQLite with this call, which frees the bytes even if the bind
            // fails, so they must not be freed here.
            sqlite3_bind_text64(statement, index, bytes, sqlite3_uint64(size), sqlite3_free, SQLITE_UTF8);
            return;
        }
    }
    const QByteArray bytes = text.toUtf8();
    // The converted bytes die with this function, hence a copy by SQLite.
    sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

// index counts from 1, as SQLite's parameters do. A typed null, such as value() returns for a NULL
// cell, is bound as NULL again rather than as an empty text.
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        sqlite3_bind_int(statement, index, value.toInt());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    // An unsigned int can pass the range of int, such as 3000000000, so it is bound in 64 bits.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    case QMetaType::QDateTime:
        bindText(statement, index, value.toDateTime().toString(Qt::ISODateWithMs));
        break;
    // Two digits for each part make texts sort as the times do: "09:05:00.000" comes before
    // "10:00:00.000".
    case QMetaType::QTime:
        bindText(statement, index, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        break;
    case QMetaType::QString:
        // Reads the string inside the variant without copying it; the cast is valid only because
        // the type was just matched.
        bindText(statement, index, *static_cast<const QString*>(value.constData()));
        break;
    default:
        bindText(statement, index, value.toString());
        break;
    }
}

// Needs the extended code: the primary code is the same for all constraint failures and could not
// tell them apart. The usual ones become PostgreSQL's codes, so callers treat both stores alike;
// others keep SQLite's own number as text, such as "5" for a busy database.
BackendError sqliteFailure(int extendedCode, const QString& message)
{
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return BackendError(QStringLiteral("duplicate key value violates unique constraint (%1)").arg(message),
                            QStringLiteral("23505"));
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return BackendError(QStringLiteral("violates foreign key constraint (%1)").arg(message), QStringLiteral("23503"));
    case SQLITE_CONSTRAINT_NOTNULL:
        return BackendError(QStringLiteral("null value violates not-null constraint (%1)").arg(message),
                            QStringLiteral("23502"));
    case SQLITE_CONSTRAINT_CHECK: {
        // SQLite names the constraint after "CHECK constraint failed: ".
        const QString constraint = message.section(QStringLiteral(": "), 1);
        // From "CHECK constraint failed: price_range" the name price_range is left. The section
        // runs to the end, so a constraint text that itself holds ": " stays whole; a message
        // without the prefix is shown as it is.
        return BackendError(QStringLiteral("new row violates check constraint \"%1\"").arg(constraint.isEmpty() ? message : constraint),
                            QStringLiteral("23514"));
    }
    case SQLITE_CONSTRAINT_DATATYPE:
        return BackendError(message, QString::fromLatin1(errorcode::invalidValue));
    default:
        return BackendError(message, QString::number(extendedCode));
    }
}

// ---------------------------------------------------------------- StoreStatement

StoreStatement::StoreStatement(StatementCache* cache, sqlite3_stmt* statement, Entry* entry)
    : m_cache(cache)
    , m_statement(statement)
    , m_entry(entry)
{
}

// For rows read beforehand: the handle shares them and has nothing to give back to a cache.
StoreStatement::StoreStatement(std::shared_ptr<const FetchedCells> fetched, int changes)
    : m_changes(changes)
    , m_fetched(std::move(fetched))
{
}

// Guards each read of fetched rows: false before next() has reached the first row, after the last
// one, and for a column outside the result.
bool StoreStatement::onFetchedCell(int column) const
{
    return m_row >= 0 && m_row < m_fetched->rows() && column >= 0 && column < m_fetched->columns();
}

// The statement and entry are taken out of the other handle, not copied; otherwise both
// destructors would release them and a statement in use elsewhere could be reset.
StoreStatement::StoreStatement(StoreStatement&& other) noexcept
    : m_cache(other.m_cache)
    , m_statement(std::exchange(other.m_statement, nullptr))
    , m_entry(std::exchange(other.m_entry, nullptr))
    , m_position(other.m_position)
    , m_rowWaiting(other.m_rowWaiting)
    , m_changes(other.m_changes)
    , m_lastInsertId(other.m_lastInsertId)
    , m_fetched(std::move(other.m_fetched))
    , m_row(other.m_row)
{
}

// Runs on a failed execute() too, so a statement that threw still goes back to the cache.
StoreStatement::~StoreStatement()
{
    if (m_statement)
        m_cache->release(m_statement, m_entry);
}

// Binds the values and takes the first step, so a write is carried out and its errors are thrown
// here, without the caller having to call next().
void StoreStatement::execute(const QVariantList& binds)
{
    // SQLite would treat a parameter without a value as NULL and run anyway; the count is checked
    // so that a missing value is an error.
    const int expected = sqlite3_bind_parameter_count(m_statement);
    if (expected != binds.size())
        throw BackendError(QStringLiteral("Parameter count mismatch: the statement takes %1 values, %2 were given")
                               .arg(expected)
                               .arg(binds.size()));
    // A kept statement's ASCII texts are read by SQLite from its own
    // buffer, until it is reset and its binds cleared: no allocation per
    // text. Others go the usual way. Whatever the path, no text holding
    // U+0000 goes in, as on PostgreSQL.
    size_t room = 0;
    // Goes through all texts before the first bind, so a refused one leaves nothing half bound.
    // The sum also counts texts that are not ASCII and will not use the buffer, so it is at least
    // the room needed.
    for (const QVariant& value : binds) {
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString& text = *static_cast<const QString*>(value.constData());
        if (holdsNullCharacter(text))
            throw nullCharacterRefusal();
        room += size_t(text.size());
    }
    // A private copy has no entry, so it has no buffer to lend and binds in the usual way.
    if (!m_entry)
        room = 0;
    // The buffer only grows and stays with the kept statement, so this caps what one large write
    // can leave behind.
    constexpr size_t mostKept = 64 * 1024;
    if (room == 0 || room > mostKept) {
        for (qsizetype i = 0; i < binds.size(); ++i)
            bindValue(m_statement, int(i) + 1, binds.at(i));
    } else {
        std::vector<char>& texts = m_entry->texts;
        // Has to be done before the first bind: growing later could move the buffer while SQLite
        // holds pointers into it.
        if (texts.size() < room)
            texts.resize(room);
        char* at = texts.data();
        for (qsizetype i = 0; i < binds.size(); ++i) {
            const QVariant& value = binds.at(i);
            if (value.typeId() != QMetaType::QString) {
                bindValue(m_statement, int(i) + 1, value);
                continue;
            }
            const QString& text = *static_cast<const QString*>(value.constData());
            const qsizetype size = text.size();
            // An empty text needs no bytes, and at may already stand at the buffer's end.
            if (size == 0 || !isAscii(text)) {
                bindValue(m_statement, int(i) + 1, value);
                continue;
            }
            copyAscii(text, at);
            // SQLite keeps this pointer without copying. The entry's busy mark is what stops
            // another run from writing over the buffer while this handle lives.
            sqlite3_bind_text64(m_statement, int(i) + 1, at, sqlite3_uint64(size), SQLITE_STATIC, SQLITE_UTF8);
            // "ab" and "xyz" need 5 bytes: the first lies at 0, the second at 2. They are not
            // parted by zeros, as each bind gives its length.
            at += size;
        }
    }
    m_position = Position::BeforeFirst;
    step();
    // The first row is already there but not yet handed out; until next() clears this mark, reads
    // find no row.
    m_rowWaiting = m_position == Position::OnRow;
    if (!m_rowWaiting)
        m_position = Position::End;
    sqlite3* db = sqlite3_db_handle(m_statement);
    // Both belong to the connection, not the statement, so they are taken before another statement
    // can change them. After a plain SELECT they still tell of an earlier write.
    m_changes = sqlite3_changes(db);
    m_lastInsertId = sqlite3_last_insert_rowid(db);
}

// The position is set to End before an error is thrown, so a handle that failed in mid-read gives
// no further rows.
void StoreStatement::step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) {
        m_position = Position::OnRow;
        return;
    }
    m_position = Position::End;
    if (result != SQLITE_DONE) {
        sqlite3* db = sqlite3_db_handle(m_statement);
        throw sqliteFailure(sqlite3_extended_errcode(db), errorText(db));
    }
}

bool StoreStatement::next()
{
    if (m_fetched) {
        // A fetched result without columns has no rows to walk, whatever its row count says.
        const qsizetype rows = m_fetched->columns() > 0 ? m_fetched->rows() : 0;
        // Stops one past the last row, so further calls keep answering false.
        if (m_row < rows)
            ++m_row;
        return m_row < rows;
    }
    if (m_rowWaiting) {
        m_rowWaiting = false;
        return true;
    }
    // Once at the end the statement must not be stepped again: SQLite would reset it and run it
    // from the start, repeating a write.
    if (m_position != Position::OnRow)
        return false;
    step();
    return m_position == Position::OnRow;
}

// Gives the cell in the type SQLite stored, without regard to the column's kind. Texts and blobs
// are copied, as SQLite's memory for them lasts only until the next step or reset.
QVariant StoreStatement::value(int column) const
{
    if (m_fetched)
        return onFetchedCell(column) ? m_fetched->value(int(m_row), column) : QVariant();
    if (m_position != Position::OnRow || m_rowWaiting || column < 0 || column >= sqlite3_column_count(m_statement))
        return QVariant();
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_NULL:
        // A null that has a type, and so is valid, for a stored NULL; a cell that does not exist
        // gives an invalid variant instead.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                                   sqlite3_column_bytes(m_statement, column)));
    default: {
        // The text is asked for before its length, since asking may convert it to UTF-8 and the
        // length has to be that of the result.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)));
    }
    }
}

// How a stored value of this kind reads without any conversion; Converted
// when readValue has to turn it into the kind.
StoreStatement::Plain StoreStatement::plainForm(int column, ColumnKind kind) const
{
    if (m_position != Position::OnRow || m_rowWaiting || column < 0 || column >= sqlite3_column_count(m_statement))
        return Plain::Null;
    return plainFormOf(sqlite3_column_type(m_statement, column), kind);
}

// SQLite types each value, not the column, so any kind may meet any stored type. An integer 5 in a
// Real column is Converted, and JSON always is, since it has to be parsed.
StoreStatement::Plain StoreStatement::plainFormOf(int type, ColumnKind kind)
{
    if (type == SQLITE_NULL)
        return Plain::Null;
    switch (kind) {
    case ColumnKind::Bool: return type == SQLITE_INTEGER ? Plain::Bool : Plain::Converted;
    case ColumnKind::Int: return type == SQLITE_INTEGER ? Plain::Int : Plain::Converted;
    case ColumnKind::Real: return type == SQLITE_FLOAT ? Plain::Real : Plain::Converted;
    case ColumnKind::Text:
    case ColumnKind::Timestamp:
    case ColumnKind::Date: return type == SQLITE_TEXT ? Plain::Text : Plain::Converted;
    case ColumnKind::Json: break;
    }
    return Plain::Converted;
}

// Unlike value(), gives an invalid variant for a stored NULL.
QVariant StoreStatement::valueAs(int column, ColumnKind kind) const
{
    if (m_fetched)
        return onFetchedCell(column) ? readValue(kind, m_fetched->value(int(m_row), column)) : QVariant();
    switch (plainForm(column, kind)) {
    case Plain::Null: return QVariant();
    case Plain::Bool: return QVariant(sqlite3_column_int64(m_statement, column) != 0);
    case Plain::Int: return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
    case Plain::Real: return QVariant(sqlite3_column_double(m_statement, column));
    case Plain::Text:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                                          sqlite3_column_bytes(m_statement, column)));
    case Plain::Converted: break;
    }
    return readValue(kind, value(column));
}

// lastText, which may be null, carries the column's previous text from row to row, so that a
// repeated text need not be written out again. Each path writes one cell, even where there is
// nothing to read, to keep the packed row's columns in step.
void StoreStatement::packValueAs(int column, ColumnKind kind, PackedRows& packed,
                                 std::optional<std::string>* lastText) const
{
    if (m_fetched) {
        if (onFetchedCell(column)) {
            m_fetched->packValueAs(int(m_row), column, kind, packed, lastText);
            return;
        }
        // A cell without text ends the run of repeats; the next text must not be compared with one
        // from before the gap.
        if (lastText)
            lastText->reset();
        packed.writeNull();
        return;
    }
    if (m_position != Position::OnRow || m_rowWaiting || column < 0 || column >= sqlite3_column_count(m_statement)) {
        packed.writeRepeatOf(lastText, std::nullopt);
        packed.writeNull();
        return;
    }
    // The cell's value once, then its type and contents from it, as
    // fillCell reads them.
    sqlite3_value* cell = sqlite3_column_value(m_statement, column);
    const Plain form = plainFormOf(sqlite3_value_type(cell), kind);
    if (form == Plain::Text) {
        // The cell's text is asked for once, for the repeat check and the
        // packing both.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        const int size = sqlite3_value_bytes(cell);
        if (!packed.writeRepeatOf(lastText, std::string_view(text, size_t(size))))
            packed.writeUtf8(text, size);
        return;
    }
    packed.writeRepeatOf(lastText, std::nullopt);
    switch (form) {
    case Plain::Null: packed.writeNull(); return;
    case Plain::Bool: packed.writeBool(sqlite3_value_int64(cell) != 0); return;
    case Plain::Int: packed.writeInt(sqlite3_value_int64(cell)); return;
    case Plain::Real: packed.writeDouble(sqlite3_value_double(cell)); return;
    // Text was dealt with above and is listed only to cover the whole enumeration.
    case Plain::Text:
    case Plain::Converted: break;
    }
    // The same JSON text is parsed once per read.
    if (kind == ColumnKind::Json && sqlite3_value_type(cell) == SQLITE_TEXT) {
        const std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(cell)), size_t(sqlite3_value_bytes(cell)));
        if (packed.writeDecodedBefore(text))
            return;
        // Taken before the value is written, so that the bytes from here on are the packed form
        // remembered for this text.
        const size_t start = packed.byteSize();
        packed.writeValue(valueAs(column, kind));
        packed.rememberDecoded(text, start);
        return;
    }
    packed.writeValue(valueAs(column, kind));
}

// order picks and arranges the columns: the k-th column of fill gets the kind at order[k]. The
// result's column 0 lies ahead of those kinds, hence the + 1: an order[k] of 2 reads column 3.
void StoreStatement::fillRowAs(const std::vector<int>& order, const QList<ColumnKind>& kinds, ColumnFill& fill) const
{
    const bool onRow = !m_fetched && m_position == Position::OnRow && !m_rowWaiting;
    // Zero where the handle is not on an SQLite row, which sends each cell through valueAs; that
    // also handles fetched rows and missing cells.
    const int count = onRow ? sqlite3_column_count(m_statement) : 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const int column = order[k] + 1;
        const ColumnKind kind = kinds.at(order[k]);
        ColumnFill::Column& into = fill.column(qsizetype(k));
        if (column < count)
            fillCell(column, kind, into);
        else
            into.appendValue(valueAs(column, kind));
    }
}

// Does not check the position or the column; fillRowAs has done so. Each path appends one value,
// which keeps the columns of equal length, and a stored type that does not fit the kind falls
// through to the conversion at the end.
void StoreStatement::fillCell(int column, ColumnKind kind, ColumnFill::Column& into) const
{
    // The cell's value once, then its type and contents from it: each
    // sqlite3_column_* call looks the column up again. The connection is
    // this thread's alone, which the value's reads rely on.
    sqlite3_value* cell = sqlite3_column_value(m_statement, column);
    const int type = sqlite3_value_type(cell);
    if (type == SQLITE_NULL) {
        into.appendMissing();
        return;
    }
    // As plainForm tells the usual cases.
    switch (kind) {
    case ColumnKind::Bool:
        if (type == SQLITE_INTEGER) {
            into.appendBool(sqlite3_value_int64(cell) != 0);
            return;
        }
        break;
    case ColumnKind::Int:
        if (type == SQLITE_INTEGER) {
            into.appendInt(sqlite3_value_int64(cell));
            return;
        }
        break;
    case ColumnKind::Real:
        if (type == SQLITE_FLOAT) {
            into.appendReal(sqlite3_value_double(cell));
            return;
        }
        break;
    case ColumnKind::Text:
    case ColumnKind::Timestamp:
    case ColumnKind::Date:
        if (type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
            into.appendText(std::string_view(text, size_t(sqlite3_value_bytes(cell))));
            return;
        }
        break;
    case ColumnKind::Json:
        if (type == SQLITE_TEXT) {
            // The same document is read once per read.
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
            const std::string_view stored(text, size_t(sqlite3_value_bytes(cell)));
            // Only a document not met before is parsed; it is appended together with its stored
            // text, by which the next equal one is found.
            if (!into.appendOtherBefore(stored))
                into.appendOther(valueAs(column, kind), stored);
            return;
        }
        break;
    }
    into.appendValue(valueAs(column, kind));
}

// On an SQLite row the integer is read directly, without looking at its type, so the caller has to
// name a column that exists. Without a row the result is 0.
qint64 StoreStatement::rowidAt(int column) const
{
    if (m_fetched || m_position != Position::OnRow || m_rowWaiting)
        return value(column).toLongLong();
    return sqlite3_column_int64(m_statement, column);
}

// ---------------------------------------------------------------- StatementCache

StatementCache::StatementCache(sqlite3* db, int capacity)
    : m_db(db)
    , m_capacity(capacity)
{
}

// Has to run before the connection is closed, as SQLite does not close one that still has
// statements. Private copies are not in the map; their handles finalize them.
StatementCache::~StatementCache()
{
    for (auto& [text, entry] : m_entries)
        sqlite3_finalize(entry->statement);
}

// The caller owns the statement returned. keep tells SQLite that it will live long, so that it
// does not tie up the connection's small pool of quick memory.
sqlite3_stmt* StatementCache::prepare(const QString& text, bool keep)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v3(m_db, bytes.constData(), int(bytes.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0,
                                          &statement, nullptr);
    if (result != SQLITE_OK) {
        // The error is read before finalizing, which could change what the connection reports.
        const BackendError error = sqliteFailure(sqlite3_extended_errcode(m_db), errorText(m_db));
        sqlite3_finalize(statement);
        throw error;
    }
    if (!statement) // only blanks or a comment
        throw BackendError(QStringLiteral("Unable to execute statement: it is empty"));
    return statement;
}

// Looks for the text first by the address of its characters, which spares hashing or comparing a
// long text, then by its contents. An idle kept statement is reused; otherwise one is prepared.
StoreStatement StatementCache::run(const QString& text, const QVariantList& binds)
{
    StoreStatement::Entry* entry = nullptr;
    sqlite3_stmt* statement = nullptr;
    // A text sharing its characters with a kept key is that key: the entry
    // keeps them alive, so no other text can be where they are.
    StoreStatement::Entry* known = nullptr;
    const auto shared = m_byCharacters.find(text.constData());
    if (shared != m_byCharacters.end() && shared->second->text->size() == text.size())
        known = shared->second;
    if (!known) {
        const auto found = m_entries.find(text);
        if (found != m_entries.end())
            known = found->second.get();
    }
    if (!known) {
        statement = prepare(text, true);
        // SQLite's own memory plus the key's characters at two bytes each, so a text of 100
        // characters adds 200.
        const qint64 bytes = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_MEMUSED, 0) + 2 * text.size();
        // A statement too large to keep leaves entry null and is finalized when its handle goes.
        if (bytes <= keptStatementBytes) {
            evictIdle(bytes);
            auto made = std::make_unique<StoreStatement::Entry>();
            made->statement = statement;
            made->bytes = bytes;
            m_keptBytes += bytes;
            entry = made.get();
            const auto kept = m_entries.emplace(text, std::move(made)).first;
            // Points at the key inside the map, so the map must not move its keys when it grows,
            // as the standard node-based ones do not.
            entry->text = &kept->first;
            m_byCharacters[kept->first.constData()] = entry;
        }
    } else if (!known->busy) {
        entry = known;
        statement = entry->statement;
    } else {
        // The same text still open further up the stack: a private copy.
        statement = prepare(text, false);
    }
    if (entry) {
        // Set before execute(), so that the same text run again while this handle is open gets a
        // copy of its own.
        entry->busy = true;
        entry->lastUse = ++m_uses;
    }
    // The handle takes charge before anything can fail in execute(): if that throws, its
    // destructor releases the statement and clears the busy mark.
    StoreStatement handle(this, statement, entry);
    handle.execute(binds);
    return handle;
}

void StatementCache::release(sqlite3_stmt* statement, StoreStatement::Entry* entry)
{
    if (!entry) {
        sqlite3_finalize(statement);
        return;
    }
    // The reset ends the statement's hold on the database. Its result is not needed, as it only
    // repeats an error that step() has already thrown.
    sqlite3_reset(statement);
    // A reset keeps the binds, which may point into the entry's text buffer; they have to go
    // before the entry is marked idle and the buffer is written again.
    sqlite3_clear_bindings(statement);
    entry->busy = false;
}

// Makes room for one more statement of the given size by dropping the least recently used idle
// ones. With a capacity of 3 and entries last used at 5, 9 and 7, the one at 5 goes, or the one at
// 7 if the first is busy.
void StatementCache::evictIdle(qint64 bytes)
{
    while (int(m_entries.size()) >= m_capacity || (!m_entries.empty() && m_keptBytes + bytes > keptBytes)) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (!it->second->busy && (oldest == m_entries.end() || it->second->lastUse < oldest->second->lastUse))
                oldest = it;
        }
        // All are in use: the new statement is kept all the same, and the cache stays above its
        // limits until a later call finds idle ones.
        if (oldest == m_entries.end())
            return;
        sqlite3_finalize(oldest->second->statement);
        m_keptBytes -= oldest->second->bytes;
        // Done while the key still exists. An address left behind would lead to a freed entry once
        // another text came to lie there.
        const auto shared = m_byCharacters.find(oldest->first.constData());
        if (shared != m_byCharacters.end() && shared->second == oldest->second.get())
            m_byCharacters.erase(shared);
        m_entries.erase(oldest);
    }
}

} // namespace kobu
