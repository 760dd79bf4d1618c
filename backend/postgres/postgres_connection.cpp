/*
 * Runs the store's statements, written in SQLite's manner, on PostgreSQL through libpq, and
 * returns rows that stay the server's text until a cell is read. A statement is first translated,
 * its binds turned to text and a prepared name chosen; then it runs at once or waits in m_deferred
 * until send() carries the whole queue in one pipelined trip. BEGIN and the write lock wait there
 * too, so a transaction costs nothing until its first real statement. A COMMIT may be left
 * unanswered, and its answer must be read before the connection is used again. Server failures
 * surface as BackendError.
 */
#include "backend/postgres/postgres_connection.h"

#include "backend/embedded/packed_rows.h"
#include "backend/embedded/values.h"
#include "backend/remote/wire_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include <libpq-fe.h>

namespace kobu {

namespace {

// QT_LOGGING_RULES="kobu.postgres.*=true" shows what each transaction costs
// (trips to the server, those made holding the write lock, how long it was
// held) and every statement sent.
Q_LOGGING_CATEGORY(transactionLog, "kobu.postgres.transactions", QtWarningMsg)
Q_LOGGING_CATEGORY(statementLog, "kobu.postgres.statements", QtWarningMsg)

// Type ids of pg_type the store reads or binds.
constexpr Oid boolOid = 16;
constexpr Oid int8Oid = 20;
constexpr Oid int2Oid = 21;
constexpr Oid int4Oid = 23;
constexpr Oid float4Oid = 700;
constexpr Oid float8Oid = 701;
constexpr Oid numericOid = 1700;

// Servers exclude each other only while they use the same key: one running with another number
// would write beside the rest instead of queueing.
constexpr qint64 writeLock = 0x6b6f6275777269;

// SQLite's write transaction holds the one write lock from its start; here
// every server on the database queues on one advisory lock, so stock and
// numbers are decided by one writer at a time, as on SQLite.
const QByteArray& lockStatement()
{
    // The text is also how run() and runBeforeLock() recognise a waiting lock, so the lock must be
    // queued from here and nowhere else. PostgreSQL frees an xact lock when its transaction ends,
    // which is why no unlock is ever sent.
    static const QByteArray statement = QByteArrayLiteral("SELECT pg_advisory_xact_lock(") + QByteArray::number(writeLock) + ')';
    return statement;
}

// Clears its result on every way out, a throw included; PQclear accepts null. A copy would clear
// the same result a second time, so hand the pointer on with std::exchange instead.
struct ResultOwner {
    PGresult* result = nullptr;
    ~ResultOwner() { PQclear(result); }
};

// libpq returns null for a field the error does not carry, and for a null result; both become an
// empty string, which callers test with isEmpty().
QString fieldOf(const PGresult* result, int field)
{
    const char* text = PQresultErrorField(result, field);
    return text ? QString::fromUtf8(text) : QString();
}

// The error a failed statement stands for, with SQLSTATE as its code (the
// codes the store already gives for SQLite's failures).
BackendError postgresFailure(const PGresult* result, pg_conn* conn)
{
    const QString state = fieldOf(result, PG_DIAG_SQLSTATE);
    QString message = fieldOf(result, PG_DIAG_MESSAGE_PRIMARY);
    // A failure libpq met by itself, such as a lost connection, has no primary message in the
    // result; the connection's own text stands in for it.
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const QString constraint = fieldOf(result, PG_DIAG_CONSTRAINT_NAME);
    if (state == QLatin1String("23505"))
        return BackendError(QStringLiteral("duplicate key value violates unique constraint (%1)").arg(constraint), state);
    if (state == QLatin1String("23514"))
        return BackendError(QStringLiteral("new row violates check constraint \"%1\"").arg(constraint), state);
    // No SQLSTATE, class 08 (connection exceptions) and the 57P codes (server shutting down or
    // starting) all become the one unreachable code. So 57P01 reads as a lost server, while 57014,
    // a cancelled query, keeps its own state.
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        return BackendError(QStringLiteral("The database server cannot be reached: %1").arg(message),
                            QString::fromLatin1(errorcode::unreachable));
    return BackendError(message, state);
}

qint64 integerOf(const char* text, int length)
{
    qint64 number = 0;
    const auto read = std::from_chars(text, text + length, number);
    // The whole text must have been read: a number followed by anything else would otherwise pass
    // as its first digits.
    if (read.ec == std::errc() && read.ptr == text + length)
        return number;
    // Reached for text from_chars does not take whole, such as a leading plus sign; what Qt cannot
    // read either gives 0.
    return QByteArray::fromRawData(text, length).toLongLong();
}

// Types whose text must be converted before it is handed on, which keeps them off the plain text
// path of packValueAs. Bool belongs here because the server writes it as t or f while the store
// reads 1 or 0.
bool isNumberType(Oid type)
{
    switch (type) {
    case boolOid:
    case int2Oid:
    case int4Oid:
    case int8Oid:
    case float4Oid:
    case float8Oid:
    case numericOid: return true;
    default: return false;
    }
}

// PostgreSQL writes the doubles beyond numbers as words Qt does not read.
double floatOf(const char* text, int length)
{
    // Most are plain numbers: read in place, as exactly as Qt reads them.
    if (const std::optional<double> decimal = wire::shortDecimal(text, text + length))
        return *decimal;
    double value = 0;
    const auto read = std::from_chars(text, text + length, value);
    if (read.ec == std::errc() && read.ptr == text + length)
        return value;
    const QByteArray number = QByteArray::fromRawData(text, length);
    if (number == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (number == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    if (number == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    return number.toDouble();
}

QVariant cellValue(const PGresult* result, int row, int column)
{
    // A null keeps the type QString instead of being an invalid variant, so it is valid and
    // isNull() at once; Outgoing::of sends such a value back as SQL NULL.
    if (PQgetisnull(result, row, column))
        return QVariant(QMetaType::fromType<QString>());
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
    case boolOid: return QVariant(qint64(text[0] == 't' ? 1 : 0));
    case int2Oid:
    case int4Oid:
    case int8Oid: return QVariant(integerOf(text, length));
    case float4Oid:
    case float8Oid: return QVariant(floatOf(text, length));
    // PostgreSQL gives sums over BIGINT as numeric, so whole numbers must stay integers here: "12"
    // becomes the integer 12, while "12.50" becomes the double 12.5.
    case numericOid: {
        const QByteArray number = QByteArray::fromRawData(text, length);
        if (number.contains('.') || number.contains('e') || number.contains('N'))
            return QVariant(number.toDouble());
        return QVariant(number.toLongLong());
    }
    default: return QVariant(QString::fromUtf8(text, length));
    }
}

// Replaces libpq's default processor, which prints every notice to stderr.
void ignoreNotice(void*, const char*) {}

} // namespace

// Takes the result over: m_result clears it with PQclear, so the caller must not. The pointers
// PQgetvalue gives out are good only as long as that result lives.
FetchedCells::FetchedCells(PGresult* result)
    : m_result(result, PQclear)
    , m_columns(PQnfields(result))
    , m_rows(PQntuples(result))
{
}

QVariant FetchedCells::value(int row, int column) const { return cellValue(m_result.get(), row, column); }

// The usual cases go in without a QVariant or a QString between; every
// other one as readValue gives it, so both ways give the same values.
void FetchedCells::packValueAs(int row, int column, ColumnKind kind, PackedRows& packed, std::optional<std::string>* lastText) const
{
    const PGresult* result = m_result.get();
    const bool isNull = PQgetisnull(result, row, column);
    const char* text = isNull ? nullptr : PQgetvalue(result, row, column);
    const int length = isNull ? 0 : PQgetlength(result, row, column);
    const Oid type = PQftype(result, column);
    // Only a cell whose bytes go out unchanged can be compared with the text before it. Nulls, and
    // cells that need converting, are passed as nullopt.
    const bool plainText = !isNull && !isNumberType(type)
        && (kind == ColumnKind::Text || kind == ColumnKind::Timestamp || kind == ColumnKind::Date);
    // True means the cell is already written; writing on would put one value too many into the
    // row.
    if (packed.writeRepeatOf(lastText, plainText ? std::optional<std::string_view>(std::string_view(text, size_t(length))) : std::nullopt))
        return;
    if (isNull) {
        packed.writeNull();
        return;
    }
    if (plainText) {
        packed.writeUtf8(text, length);
        return;
    }
    // A quick path is taken only where the server's type fits the kind asked for. Every other
    // pairing, such as Real asked of a BIGINT cell, leaves the switch and takes the general way at
    // the end.
    switch (kind) {
    case ColumnKind::Bool:
        if (type == boolOid) {
            packed.writeBool(text[0] == 't');
            return;
        }
        if (type == int2Oid || type == int4Oid || type == int8Oid) {
            // Yes-or-no columns kept as integers, as SQLite has them, arrive here: 0 is false and
            // any other number is true.
            packed.writeBool(integerOf(text, length) != 0);
            return;
        }
        break;
    case ColumnKind::Int:
        if (type == int2Oid || type == int4Oid || type == int8Oid) {
            packed.writeInt(integerOf(text, length));
            return;
        }
        break;
    case ColumnKind::Real:
        if (type == float4Oid || type == float8Oid) {
            packed.writeDouble(floatOf(text, length));
            return;
        }
        break;
    case ColumnKind::Json:
        // The same JSON text (most orders' empty charges) is parsed once
        // per read, as on SQLite.
        if (!isNumberType(type)) {
            const std::string_view stored(text, size_t(length));
            if (packed.writeDecodedBefore(stored))
                return;
            // Must be taken before writeValue: it marks where the decoded value begins, so that
            // rememberDecoded can find its bytes for the next cell with the same text.
            const size_t start = packed.byteSize();
            packed.writeValue(readValue(kind, cellValue(result, row, column)));
            packed.rememberDecoded(stored, start);
            return;
        }
        break;
    default: break;
    }
    packed.writeValue(readValue(kind, cellValue(result, row, column)));
}

// Tells a PostgreSQL location, as a URL or in libpq's keyword form, from any other. A keyword
// string is recognised only by dbname= or host=, found anywhere in it and in lower case.
bool isPostgresLocation(const QString& location)
{
    return location.startsWith(QLatin1String("postgresql:")) || location.startsWith(QLatin1String("postgres:"))
        || location.contains(QLatin1String("dbname=")) || location.contains(QLatin1String("host="));
}

// Numbers the question marks from left to right, leaving those inside quotes alone: "a = ? AND b =
// '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2". The binds must therefore come in the
// order of the marks.
QByteArray postgresStatement(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    int bind = 0;
    QChar quote;
    for (const QChar c : text) {
        // While a quote is open, only the same character closes it. A doubled quote, as in
        // 'it''s', closes and opens again at once, so the scan is still inside the string
        // afterwards.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out.append(c);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out.append(c);
        } else if (c == QLatin1Char('?')) {
            out.append(QLatin1Char('$') + QString::number(++bind));
        } else {
            out.append(c);
        }
    }
    // SQLite's IS treats two nulls as equal, while PostgreSQL's IS takes only words such as NULL
    // or TRUE. These patterns look for $n, so they must run after the numbering: "x IS ?" becomes
    // "x IS $1" and then "x IS NOT DISTINCT FROM $1".
    static const QRegularExpression isNotBind(QStringLiteral("\\bIS NOT (\\$\\d+)"));
    static const QRegularExpression isBind(QStringLiteral("\\bIS (\\$\\d+)"));
    out.replace(isNotBind, QStringLiteral("IS DISTINCT FROM \\1"));
    out.replace(isBind, QStringLiteral("IS NOT DISTINCT FROM \\1"));
    return out.toUtf8();
}

// Rewrites a schema script from SQLite's dialect: "CREATE TABLE t (n INTEGER) STRICT;" loses
// STRICT, n becomes BIGINT and a rowid column is put before it. The kobu_ functions it brings in
// must exist in the database before a statement that calls them runs.
QString postgresMigration(const QString& script)
{
    QString out = script;
    // The patterns match upper and lower case exactly as written and see plain text, so words
    // inside literals and comments are rewritten as well.
    static const QList<std::pair<QRegularExpression, QString>> rewrites{
        {QRegularExpression(QStringLiteral("\\)\\s*STRICT\\s*;")), QStringLiteral(");")},
        {QRegularExpression(QStringLiteral("\\bINTEGER\\b")), QStringLiteral("BIGINT")},
        {QRegularExpression(QStringLiteral("\\bREAL\\b")), QStringLiteral("DOUBLE PRECISION")},
        {QRegularExpression(QStringLiteral("strftime\\('%Y-%m-%dT%H:%M:%fZ', ")), QStringLiteral("kobu_timestamp(")},
        {QRegularExpression(QStringLiteral("\\bdate\\(")), QStringLiteral("kobu_date(")},
        {QRegularExpression(QStringLiteral("\\bjson_valid\\(")), QStringLiteral("kobu_json_valid(")},
        {QRegularExpression(QStringLiteral("\\bjson_type\\(")), QStringLiteral("kobu_json_type(")},
        // SQLite's "a IS b" compares values null-safely.
        {QRegularExpression(QStringLiteral("\\bIS (?!NULL\\b|NOT\\b)(\\w+)")), QStringLiteral("IS NOT DISTINCT FROM \\1")},
        // Insertion order, as SQLite's rowid gives it.
        {QRegularExpression(QStringLiteral("CREATE TABLE (\\w+) \\(")),
         QStringLiteral("CREATE TABLE \\1 (\n    rowid BIGINT GENERATED BY DEFAULT AS IDENTITY UNIQUE,")},
    };
    // Each rule works on what the ones before it left, so a new rule's place in the list matters.
    for (const auto& [pattern, replacement] : rewrites)
        out.replace(pattern, replacement);
    return out;
}

// Connects at once, so constructing one throws when the server cannot be reached.
PostgresConnection::PostgresConnection(const QString& location)
    : m_location(location)
{
    open();
}

// Whatever still waits in m_deferred is discarded unsent, and the server rolls back a transaction
// left open when its connection closes.
PostgresConnection::~PostgresConnection()
{
    clearAhead();
    if (m_conn)
        PQfinish(m_conn);
}

// Makes a new session in place of any old one. Unread answers, a COMMIT in flight and prepared
// names all belonged to the old session, so each is reset here.
void PostgresConnection::open()
{
    clearAhead();
    // Must be cleared before runScript below, whose settleCommit would otherwise wait on the new
    // connection for an answer that belonged to the old one.
    m_commitInFlight = false;
    if (m_conn)
        PQfinish(m_conn);
    m_conn = PQconnectdb(m_location.toUtf8().constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString reason = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        // PQconnectdb hands back an object even when it fails, which still has to be freed. The
        // null left behind makes isBroken() true, so the next use tries again.
        PQfinish(m_conn);
        m_conn = nullptr;
        throw BackendError(QStringLiteral("The database server cannot be reached: %1").arg(reason),
                           QString::fromLatin1(errorcode::unreachable));
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    // Prepared statements live in the server's session. m_preparedNames is not reset with them, so
    // later names go on counting.
    m_prepared.clear();
    m_preparedChars = 0;
    // These settings hold for one session and have to be made on each new one. With UTC, the text
    // of times with a zone does not depend on how the server is set up.
    runScript(QStringLiteral("SET TIME ZONE 'UTC'; SET client_min_messages = warning"));
}

// The descriptor may change whenever open() replaces the connection, so whoever watches it has to
// ask again after a reconnect.
int PostgresConnection::socket() const { return m_conn ? PQsocket(m_conn) : -1; }

// Appends to entries without clearing it. False means the connection is unusable; true says only
// that it works, even when nothing had arrived.
bool PostgresConnection::takeNotifications(const QString& channel, const QString& ownSender, QList<QJsonObject>& entries)
{
    // PQnotifies looks only at input already read, so PQconsumeInput has to come first; it does
    // not wait for more.
    if (!m_conn || PQconsumeInput(m_conn) == 0 || PQstatus(m_conn) != CONNECTION_OK)
        return false;
    const QByteArray name = channel.toUtf8();
    while (PGnotify* notice = PQnotifies(m_conn)) {
        if (name == notice->relname) {
            const QJsonObject payload = QJsonDocument::fromJson(QByteArray(notice->extra)).object();
            // PostgreSQL delivers a NOTIFY to the session that sent it too, if it listens, so a
            // server's own changes are left out here. A payload that is not a JSON object yields
            // no entries.
            if (payload.value(QStringLiteral("s")).toString() != ownSender) {
                for (const QJsonValue& entry : payload.value(QStringLiteral("c")).toArray())
                    entries.append(entry.toObject());
            }
        }
        // Each notice is libpq's allocation and is freed here whether or not its channel matched.
        PQfreemem(notice);
    }
    return true;
}

void PostgresConnection::countTrip(const char* what)
{
    ++m_trips;
    if (m_locked)
        ++m_tripsLocked;
    qCDebug(statementLog, "%s%s", m_locked ? "[locked] " : "", what);
}

void PostgresConnection::logTransactionEnd(const QString& how)
{
    if (m_locked)
        qCDebug(transactionLog, "%s: %d trips, %d holding the write lock for %.2f ms, %.2f ms in all", qPrintable(how),
                m_trips, m_tripsLocked, double(m_sinceLock.nsecsElapsed()) / 1e6, double(m_sinceBegin.nsecsElapsed()) / 1e6);
    else
        qCDebug(transactionLog, "%s: %d trips, %.2f ms", qPrintable(how), m_trips, double(m_sinceBegin.nsecsElapsed()) / 1e6);
    // Cleared whatever the log settings are, so trips made after the transaction are not counted
    // as holding the lock.
    m_locked = false;
}

// Tells what libpq last noticed without asking the server: a connection the server has closed
// still looks sound until it is next used, which is why send() has a second attempt.
bool PostgresConnection::isBroken() const { return !m_conn || PQstatus(m_conn) != CONNECTION_OK; }

void PostgresConnection::reconnect() { open(); }

bool PostgresConnection::inTransaction() const { return m_inTransaction; }

void PostgresConnection::runScript(const QString& script)
{
    settleCommit();
    if (isBroken())
        reconnect();
    // What was queued earlier must reach the server before the script, or the order the caller
    // gave would be lost.
    if (!m_deferred.empty())
        send(nullptr);
    const QByteArray text = script.toUtf8();
    countTrip(text.constData());
    // PQexec, unlike the calls with parameters, takes several statements in one text. It stops at
    // the first that fails and returns only the last result.
    ResultOwner owner{PQexec(m_conn, text.constData())};
    const ExecStatusType status = PQresultStatus(owner.result);
    // A script of comments alone (a migration whose statements all went
    // elsewhere) runs nothing.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        throw postgresFailure(owner.result, m_conn);
}

// Runs a statement in front of a write lock that has not been sent yet, so that the others need
// not wait while it is answered. underLock comes back true when no lock was waiting to be passed,
// and the statement then went the usual way.
StoreStatement PostgresConnection::runBeforeLock(const QString& text, const QVariantList& binds, bool& underLock)
{
    const auto lock = std::find_if(m_deferred.begin(), m_deferred.end(),
                                   [](const Outgoing& item) { return item.statement == lockStatement(); });
    underLock = !m_lockWaiting || lock == m_deferred.end();
    if (underLock)
        return run(text, binds);
    Outgoing held = std::move(*lock);
    m_deferred.erase(lock);
    // Left set, it would make send() take this trip for the one that brings the lock, and count
    // and time it so.
    m_lockWaiting = false;
    // Back in the queue whatever happens: the write's next statement
    // must not go without it.
    struct Requeue {
        PostgresConnection* connection;
        Outgoing* held;
        ~Requeue()
        {
            // Once the transaction has ended, a requeued lock would go out with statements that
            // have nothing to do with it.
            if (connection->m_inTransaction) {
                connection->m_deferred.push_back(std::move(*held));
                connection->m_lockWaiting = true;
            }
        }
    } requeue{this, &held};
    return run(text, binds);
}

// Queues a statement whose answer nobody reads. Its failure shows only as the failure of the trip
// that carries it, thrown to whoever caused that trip.
void PostgresConnection::runLater(const QString& text, const QVariantList& binds)
{
    m_deferred.push_back(outgoingOf(text, binds));
}

// Queues a statement whose answer is wanted later, and returns the ticket for answerOf(). The
// answer comes with whichever trip goes next, so it costs none of its own.
qint64 PostgresConnection::runAhead(const QString& text, const QVariantList& binds)
{
    Outgoing outgoing = outgoingOf(text, binds);
    outgoing.kept = true;
    // Counted up before use, because send() takes ticket 0 to mean that no one will ask for the
    // answer.
    outgoing.ticket = ++m_tickets;
    m_deferred.push_back(std::move(outgoing));
    return m_tickets;
}

// Returns the answer at once when an earlier trip brought it, and otherwise sends the queue now.
// Each ticket can be redeemed once, since take() removes the answer.
StoreStatement PostgresConnection::answerOf(qint64 ticket)
{
    const bool waiting = std::any_of(m_deferred.cbegin(), m_deferred.cend(), [ticket](const Outgoing& item) { return item.ticket == ticket; });
    if (waiting) {
        settleCommit();
        if (isBroken())
            throw BackendError(QStringLiteral("The database server cannot be reached: the connection was lost."),
                               QString::fromLatin1(errorcode::unreachable));
        send(nullptr);
    }
    // Nothing is found when the trip failed, when the statement was dropped by a rollback, or when
    // a later BEGIN or a reconnect cleared the answers.
    PGresult* result = m_ahead.take(ticket);
    if (!result)
        throw BackendError(QStringLiteral("The database server gave no answer to a statement sent ahead."),
                           QString::fromLatin1(errorcode::unreachable));
    return statementOf(result, 0);
}

// Frees the answers nobody fetched; tickets for them are void from here on.
void PostgresConnection::clearAhead()
{
    for (PGresult* result : std::as_const(m_ahead))
        PQclear(result);
    m_ahead.clear();
}

// Commits and runs one more statement in the same trip. An empty result means the transaction was
// ended but the statement gave no answer, because it failed or was not sent, so the caller has to
// run it itself if it needs it.
std::optional<StoreStatement> PostgresConnection::commitThen(const QString& text, const QVariantList& binds)
{
    settleCommit();
    // A lost connection, a BEGIN that never left and a missing transaction are cases run() already
    // handles, so it gets the COMMIT alone.
    if (isBroken() || m_beginWaiting || !m_inTransaction) {
        run(QStringLiteral("COMMIT"));
        return std::nullopt;
    }
    m_inTransaction = false;
    m_deferred.push_back(outgoingOf(QStringLiteral("COMMIT"), {}));
    Outgoing after = outgoingOf(text, binds);
    // The transaction is already committed when this statement runs, so its failure, or that of
    // its preparing, must not be thrown as if the COMMIT had failed.
    after.optional = true;
    QElapsedTimer answered;
    answered.start();
    PGresult* answer = nullptr;
    try {
        answer = send(&after);
    } catch (const BackendError&) {
        // What went before the COMMIT failed, so it never ran.
        endFailedCommit();
        throw;
    }
    StoreStatement statement = statementOf(answer, answered.nsecsElapsed());
    logTransactionEnd(QStringLiteral("COMMIT"));
    if (!answer)
        return std::nullopt;
    return statement;
}

// Ends a transaction without waiting for the server's answer, which settleCommit() reads on the
// next use. A failure is then only logged, so this suits transactions that wrote nothing.
void PostgresConnection::commitUnawaited()
{
    settleCommit();
    // With statements still waiting, their failures have to reach the caller, so the COMMIT goes
    // the usual way and is awaited.
    if (isBroken() || m_beginWaiting || !m_inTransaction || !m_deferred.empty()) {
        run(QStringLiteral("COMMIT"));
        return;
    }
    m_inTransaction = false;
    qCDebug(statementLog, "COMMIT (its answer is read on the next use)");
    logTransactionEnd(QStringLiteral("COMMIT"));
    if (PQsendQuery(m_conn, "COMMIT") == 1) {
        // libpq accepts no new command while this answer is unread, so each path that talks to the
        // server calls settleCommit() first.
        m_commitInFlight = true;
        return;
    }
    // Not sent: a connection still up must not keep the transaction open.
    if (!isBroken())
        endFailedCommit();
}

void PostgresConnection::settleCommit()
{
    if (!m_commitInFlight)
        return;
    m_commitInFlight = false;
    // PQgetResult waits for the server, and has to be called until it returns null before the
    // connection is free for the next command.
    while (PGresult* result = PQgetResult(m_conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            qCDebug(transactionLog, "A read's COMMIT failed: %s", PQresultErrorMessage(result));
        PQclear(result);
    }
    // The reader's rows stand either way; no transaction is left open.
    if (!isBroken() && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        endFailedCommit();
}

PostgresConnection::Outgoing PostgresConnection::outgoingOf(const QString& text, const QVariantList& binds)
{
    // A text's length follows what a client asks (the values of a list it
    // filters by): a long one is translated and sent afresh each time, and
    // the translations kept stay within a bound.
    constexpr qsizetype keptTextChars = 64 * 1024;
    constexpr qsizetype translatedChars = 4 * 1024 * 1024;
    // A text of 65,536 characters is still kept; one character more and it is neither cached nor
    // prepared.
    const bool keep = text.size() <= keptTextChars;
    if (!keep)
        return Outgoing::of(postgresStatement(text), binds);
    auto found = m_translated.constFind(text);
    if (found == m_translated.constEnd()) {
        // The cache is emptied whole rather than entry by entry: holding 4,194,300 characters, a
        // new text of 100 would pass the 4,194,304 allowed, so everything goes and the new text
        // starts it again.
        if (m_translatedChars + text.size() > translatedChars) {
            m_translated.clear();
            m_translatedChars = 0;
        }
        found = m_translated.insert(text, postgresStatement(text));
        m_translatedChars += text.size();
    }
    Outgoing outgoing = Outgoing::of(found.value(), binds);
    // Each text is parsed and planned once per connection; a connection
    // holds a bounded number of them, and the rest go unprepared. A text
    // counts as prepared from the trip that prepares it on.
    constexpr qsizetype mostPrepared = 2000;
    constexpr qsizetype preparedChars = 4 * 1024 * 1024;
    outgoing.preparedName = m_prepared.value(text);
    // Once either bound is reached, new texts go unprepared. Nothing is evicted, so the texts
    // prepared first keep their names until the connection is replaced.
    if (outgoing.preparedName.isEmpty() && m_prepared.size() < mostPrepared && m_preparedChars + text.size() <= preparedChars) {
        outgoing.preparedName = "kobu_" + QByteArray::number(++m_preparedNames);
        outgoing.prepare = true;
        outgoing.key = text;
        // Entered before the server has seen it, so a second use of the text in the same trip
        // finds the name and does not prepare it twice. In return, whoever drops or fails this
        // item must call forgetPrepared.
        m_prepared.insert(text, outgoing.preparedName);
        m_preparedChars += text.size();
    }
    return outgoing;
}

PostgresConnection::Outgoing PostgresConnection::Outgoing::of(QByteArray statement, const QVariantList& binds)
{
    Outgoing outgoing;
    outgoing.statement = std::move(statement);
    // Every value goes as text of no declared type, so it takes the type of
    // what it meets (a bigint column, substr's length), as SQLite's values do.
    outgoing.texts.resize(size_t(binds.size()));
    // values points into texts, so texts must stay unchanged until the statement is sent. Moving
    // an Outgoing keeps the pointers good, as the buffers themselves do not move. A null pointer
    // is how libpq is told of SQL NULL, so skipped binds need nothing more.
    outgoing.values.assign(size_t(binds.size()), nullptr);
    for (qsizetype i = 0; i < binds.size(); ++i) {
        const QVariant& value = binds.at(i);
        if (!value.isValid() || value.isNull())
            continue;
        QByteArray& text = outgoing.texts[size_t(i)];
        switch (value.typeId()) {
        // 1 and 0 are understood by an integer column and by a boolean one alike.
        case QMetaType::Bool: text = value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0"); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong: text = QByteArray::number(value.toLongLong()); break;
        // Seventeen significant digits bring back exactly the same double: 0.1 travels as
        // 0.10000000000000001.
        case QMetaType::Double: text = QByteArray::number(value.toDouble(), 'g', 17); break;
        default:
            text = value.toString().toUtf8();
            // Sent as a C string, the text would end at its first U+0000.
            if (text.contains('\0'))
                throw nullCharacterRefusal();
            break;
        }
        outgoing.values[size_t(i)] = text.constData();
    }
    return outgoing;
}

// The statements waiting to go (a BEGIN, the write lock, checks,
// notifications) and then last, in one trip: in a pipeline the server runs
// them in order and answers them together; a failure of one fails the
// rest. Null without last, else last's result.
PGresult* PostgresConnection::send(Outgoing* last)
{
    // The queue and its flags are emptied before anything is sent, because reconnect() below runs
    // a script, and runScript would send a queue that was not empty a second time.
    std::vector<Outgoing> items = std::move(m_deferred);
    m_deferred.clear();
    if (last)
        items.push_back(std::move(*last));
    // True while the BEGIN is among these items, so the server has seen nothing of the transaction
    // and it can be started over on another connection.
    const bool freshTransaction = m_beginWaiting;
    const bool takesLock = m_lockWaiting;
    m_beginWaiting = false;
    m_lockWaiting = false;
    // Texts whose preparing did not succeed are prepared again next time.
    std::vector<bool> prepared(items.size(), false);
    // outgoingOf entered the names in advance. Leaving one whose preparing failed would make each
    // later use execute a name the server does not know.
    const auto forgetUnprepared = [&] {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].prepare && !prepared[i])
                forgetPrepared(items[i].key);
        }
    };
    for (int attempt = 0;; ++attempt) {
        // Each item's answers: a prepare's, then the statement's.
        bool sent = PQenterPipelineMode(m_conn) == 1;
        for (const Outgoing& item : items) {
            // Preparing and executing are two commands in the pipeline, each with its own answer,
            // which the reading loop below has to match one for one.
            if (item.prepare)
                sent = sent && PQsendPrepare(m_conn, item.preparedName.constData(), item.statement.constData(),
                                             int(item.values.size()), nullptr) == 1;
            sent = sent && (item.preparedName.isEmpty()
                                ? PQsendQueryParams(m_conn, item.statement.constData(), int(item.values.size()), nullptr,
                                                    item.values.data(), nullptr, nullptr, 0)
                                : PQsendQueryPrepared(m_conn, item.preparedName.constData(), int(item.values.size()),
                                                      item.values.data(), nullptr, nullptr, 0))
                    == 1;
        }
        // Flushes the trip and marks its end. Up to this mark, statements outside an explicit
        // transaction stand or fall together.
        sent = sent && PQpipelineSync(m_conn) == 1;
        // Set before the trip is counted, so that the trip bringing the lock counts as one holding
        // it.
        if (takesLock)
            m_locked = true;
        countTrip(last ? items.back().statement.constData() : "(statements that waited)");
        PGresult* answer = nullptr;
        PGresult* failure = nullptr;
        std::vector<PGresult*> kept;
        std::vector<std::pair<qint64, PGresult*>> ahead;
        // Frees every answer but failure, which is cleared separately because the error is still
        // to be built from it.
        const auto clearAnswers = [&] {
            PQclear(answer);
            for (PGresult* result : kept)
                PQclear(result);
            for (const auto& item : ahead)
                PQclear(item.second);
        };
        if (sent) {
            for (size_t i = 0; i < items.size() && sent; ++i) {
                // Step 0 reads the answer to a prepare, step 1 the statement's own. A BEGIN
                // followed by a newly prepared SELECT gives 1 + 2 = 3 answers, then the sync.
                for (int step = items[i].prepare ? 0 : 1; step < 2; ++step) {
                    PGresult* result = PQgetResult(m_conn);
                    // A null where an answer is due means the connection was lost or is out of
                    // step, so nothing more of this trip can be relied on.
                    if (!result) {
                        sent = false;
                        break;
                    }
                    const ExecStatusType status = PQresultStatus(result);
                    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
                    // Only the first real failure is kept. The statements after it come back as
                    // aborted, which says nothing about the cause.
                    if (!ok && status != PGRES_PIPELINE_ABORTED && !failure && !items[i].optional) {
                        failure = result;
                    } else if (ok && step == 1 && last && i + 1 == items.size()) {
                        answer = result;
                    } else if (ok && step == 1 && items[i].ticket != 0) {
                        ahead.emplace_back(items[i].ticket, result);
                    } else if (ok && step == 1 && items[i].kept) {
                        // Collected in the order sent, which runTogether relies on to match
                        // answers to statements.
                        kept.push_back(result);
                    } else {
                        PQclear(result);
                    }
                    // Holds even if the statement itself then fails: a prepared statement outlives
                    // a rollback.
                    if (step == 0 && ok)
                        prepared[i] = true;
                    // Each statement's results end with a null.
                    while (PGresult* rest = PQgetResult(m_conn))
                        PQclear(rest);
                }
            }
            if (sent) {
                PGresult* sync = PQgetResult(m_conn);
                sent = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
                PQclear(sync);
            }
        }
        // libpq leaves pipeline mode only after every answer has been read, the sync included.
        if (sent && PQexitPipelineMode(m_conn) == 1) {
            forgetUnprepared();
            // Thrown only once the pipeline is left, so the caller can send its ROLLBACK on this
            // connection.
            if (failure) {
                const ResultOwner owner{failure};
                clearAnswers();
                throw postgresFailure(failure, m_conn);
            }
            m_kept = std::move(kept);
            // Stored only when the whole trip succeeded; after a failed one, answerOf() finds
            // nothing for its tickets and throws.
            for (const auto& [ticket, result] : ahead)
                m_ahead.insert(ticket, result);
            // Started when the answer is in, so the time held in the log leaves out the wait for
            // the lock and the rest of that trip.
            if (takesLock)
                m_sinceLock.start();
            return answer;
        }
        clearAnswers();
        PQclear(failure);
        forgetUnprepared();
        const bool broken = isBroken();
        // Read before reconnect(), which frees the connection this message belongs to.
        const QString reason = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        // A connection the server ended (a restart, say) shows only now; a
        // transaction of which nothing reached the server starts on a new
        // one, where nothing is prepared yet. A connection left in an
        // unknown state is replaced.
        if (attempt == 0 && freshTransaction && broken) {
            reconnect();
            for (Outgoing& item : items) {
                // The old session's names mean nothing on the new one, so these go as plain text
                // this once. open() emptied m_prepared, so their next use prepares them afresh.
                item.preparedName.clear();
                item.prepare = false;
            }
            continue;
        }
        if (!broken)
            reconnect();
        throw BackendError(QStringLiteral("The database server cannot be reached: %1").arg(reason),
                           QString::fromLatin1(errorcode::unreachable));
    }
}

// The size is subtracted only if the text was still there: open() may have emptied the table and
// zeroed the count in the meantime.
void PostgresConnection::forgetPrepared(const QString& text)
{
    if (m_prepared.remove(text))
        m_preparedChars -= text.size();
}

// These statements never reached the server, so the names outgoingOf entered for them have to go
// too.
void PostgresConnection::dropDeferred()
{
    for (const Outgoing& item : m_deferred) {
        if (item.prepare)
            forgetPrepared(item.key);
    }
    m_deferred.clear();
}

// Rolls back directly rather than through run(), since it is called while a COMMIT is being
// settled. An idle connection has nothing open and costs no trip; the answer is not looked at.
void PostgresConnection::endFailedCommit()
{
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
        countTrip("ROLLBACK");
        PQclear(PQexec(m_conn, "ROLLBACK"));
    }
}

// The words BEGIN, BEGIN WRITE, BEGIN IMMEDIATE, LOCK WRITES, COMMIT and ROLLBACK are matched
// exactly and steer the transaction; any other text is sent as a statement. Those that only queue
// something return an empty result at once.
StoreStatement PostgresConnection::run(const QString& text, const QVariantList& binds)
{
    settleCommit();
    const bool ending = text == QLatin1String("COMMIT") || text == QLatin1String("ROLLBACK");
    if (isBroken()) {
        // A transaction dies with its connection: its later statements fail
        // until the store rolls it back; only then is there a new one. One
        // of which nothing reached the server yet starts on a new connection.
        if (m_inTransaction && !m_beginWaiting && text != QLatin1String("ROLLBACK"))
            throw BackendError(QStringLiteral("The database server cannot be reached: the connection was lost."),
                               QString::fromLatin1(errorcode::unreachable));
        // The server undoes a transaction when its connection is lost, so the rollback counts as
        // done. A reconnect that fails here is ignored, as the next statement tries again and
        // reports it.
        if (text == QLatin1String("ROLLBACK")) {
            m_inTransaction = false;
            m_beginWaiting = false;
            m_lockWaiting = false;
            dropDeferred();
            try {
                reconnect();
            } catch (const BackendError&) {
            }
            return StoreStatement(std::make_shared<FetchedCells>(), 0);
        }
        reconnect();
    }
    if (ending) {
        m_inTransaction = false;
        // Nothing of it reached the server, nor waits to but its BEGIN and
        // the lock: there is nothing to end.
        const bool nothingWaits = std::all_of(m_deferred.cbegin(), m_deferred.cend(), [](const Outgoing& item) {
            return item.statement.startsWith("BEGIN ") || item.statement == lockStatement();
        });
        // BEGIN then COMMIT with nothing between costs no trip. If a runLater statement waits, a
        // COMMIT goes on below and takes BEGIN, statement and COMMIT out in one trip, while a
        // ROLLBACK drops them all unsent.
        if (m_beginWaiting && (nothingWaits || text == QLatin1String("ROLLBACK"))) {
            m_beginWaiting = false;
            m_lockWaiting = false;
            dropDeferred();
            logTransactionEnd(text);
            return StoreStatement(std::make_shared<FetchedCells>(), 0);
        }
        // What waits for a rolled-back transaction would be undone anyway.
        if (text == QLatin1String("ROLLBACK")) {
            m_lockWaiting = false;
            dropDeferred();
        }
    }
    // The lock goes with the next statement, which needs it anyway.
    if (text == QLatin1String("LOCK WRITES")) {
        m_deferred.push_back(Outgoing::of(lockStatement(), {}));
        m_lockWaiting = true;
        return StoreStatement(std::make_shared<FetchedCells>(), 0);
    }
    if (text == QLatin1String("BEGIN IMMEDIATE") || text == QLatin1String("BEGIN") || text == QLatin1String("BEGIN WRITE")) {
        // A write reads committed rows statement by statement, so what it
        // reads once it holds the lock is what the last writer left. The
        // BEGIN goes with the transaction's first statement.
        clearAhead();
        m_trips = 0;
        m_tripsLocked = 0;
        m_locked = false;
        m_sinceBegin.start();
        m_sinceLock.invalidate();
        // A plain BEGIN is for reading: REPEATABLE READ gives all its statements one snapshot.
        m_deferred.push_back(Outgoing::of(text == QLatin1String("BEGIN") ? QByteArrayLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")
                                                                          : QByteArrayLiteral("BEGIN ISOLATION LEVEL READ COMMITTED"),
                                          {}));
        // BEGIN WRITE queues no lock; it is taken when the caller says LOCK WRITES, so what it
        // reads before then keeps no other writer waiting.
        if (text == QLatin1String("BEGIN IMMEDIATE")) {
            m_deferred.push_back(Outgoing::of(lockStatement(), {}));
            m_lockWaiting = true;
        }
        m_beginWaiting = true;
        m_inTransaction = true;
        return StoreStatement(std::make_shared<FetchedCells>(), 0);
    }
    Outgoing outgoing = outgoingOf(text, binds);
    ResultOwner owner{nullptr};
    QElapsedTimer answered;
    answered.start();
    // With nothing waiting and nothing to prepare, one plain call does without the pipeline. A
    // first use goes through send(), which prepares and executes in a single trip.
    if (m_deferred.empty() && !outgoing.prepare) {
        countTrip(outgoing.statement.constData());
        owner.result = outgoing.preparedName.isEmpty()
            ? PQexecParams(m_conn, outgoing.statement.constData(), int(outgoing.values.size()), nullptr, outgoing.values.data(),
                           nullptr, nullptr, 0)
            : PQexecPrepared(m_conn, outgoing.preparedName.constData(), int(outgoing.values.size()), outgoing.values.data(),
                             nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(owner.result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // A COMMIT that failed may leave the transaction open on the server, although
            // m_inTransaction already says it is over.
            if (ending)
                endFailedCommit();
            throw postgresFailure(owner.result, m_conn);
        }
    } else if (!ending) {
        owner.result = send(&outgoing);
    } else {
        try {
            owner.result = send(&outgoing);
        } catch (const BackendError&) {
            // What went before the COMMIT failed, so it never ran.
            endFailedCommit();
            throw;
        }
    }
    // The exchange empties owner, so the result passes to FetchedCells and is cleared only there.
    StoreStatement statement = statementOf(std::exchange(owner.result, nullptr), answered.nsecsElapsed());
    if (ending)
        logTransactionEnd(text);
    return statement;
}

// Runs several statements in one trip and returns their answers in the same order. Statements that
// already waited go along first, but their answers are not among those returned. If one fails, the
// call throws and returns none.
std::vector<StoreStatement> PostgresConnection::runTogether(const QList<std::pair<QString, QVariantList>>& statements)
{
    if (statements.isEmpty())
        return {};
    settleCommit();
    if (isBroken()) {
        if (m_inTransaction && !m_beginWaiting)
            throw BackendError(QStringLiteral("The database server cannot be reached: the connection was lost."),
                               QString::fromLatin1(errorcode::unreachable));
        reconnect();
    }
    // All but the last are queued as kept: of three statements, two wait here and the third goes
    // as send()'s last, its answer added after theirs.
    for (qsizetype i = 0; i + 1 < statements.size(); ++i) {
        m_deferred.push_back(outgoingOf(statements.at(i).first, statements.at(i).second));
        m_deferred.back().kept = true;
    }
    Outgoing last = outgoingOf(statements.last().first, statements.last().second);
    QElapsedTimer answered;
    answered.start();
    PGresult* answer = send(&last);
    const qint64 answerNs = answered.nsecsElapsed();
    // Taken at once, because the next send() overwrites m_kept.
    std::vector<PGresult*> kept = std::move(m_kept);
    m_kept.clear();
    kept.push_back(answer);
    std::vector<StoreStatement> answers;
    answers.reserve(kept.size());
    for (PGresult* result : kept)
        answers.push_back(statementOf(result, answerNs));
    return answers;
}

// Takes ownership of the result; null gives an empty statement.
StoreStatement PostgresConnection::statementOf(PGresult* result, qint64 answerNs)
{
    if (!result)
        return StoreStatement(std::make_shared<FetchedCells>(), 0);
    // The cells stay the server's text until read.
    auto fetched = std::make_shared<FetchedCells>(result);
    qCDebug(statementLog, "  answered in %.3f ms, %d rows", double(answerNs) / 1e6, fetched->rows());
    const char* affected = PQcmdTuples(result);
    // PQcmdTuples gives an empty string for commands that count no rows, such as CREATE TABLE,
    // which becomes 0. Its text lies inside the result, which the statement now holds.
    return StoreStatement(std::move(fetched), affected && *affected ? QByteArray(affected).toInt() : 0);
}

} // namespace kobu
