#include "backend/embedded/store.h"

#include "backend/embedded/accounts.h"
#include "backend/embedded/connection_marks.h"
#include "backend/embedded/order_figures.h"
#include "backend/embedded/order_numbers.h"
#include "backend/embedded/passcode_hash.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/stock_effects.h"
#include "backend/embedded/workforce_rules.h"
#include "backend/embedded/schema_migrations.h"
#include "backend/embedded/strict_migration.h"
#include "backend/embedded/text_bounds.h"
#include "backend/postgres/postgres_connection.h"
#include "backend/postgres/postgres_schema.h"
#include "platform/clock.h"
#include "platform/owner_only_file.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace kobu {

namespace {

constexpr int chunkSize = 500;

QString quote(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString marks(qsizetype count)
{
    QString text;
    text.reserve(2 * count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            text.append(QLatin1Char(','));
        text.append(QLatin1Char('?'));
    }
    return text;
}

BackendError unknownColumn(const QString& table, const QString& column)
{
    return BackendError(QStringLiteral("column %1.%2 does not exist").arg(table, column),
                        QString::fromLatin1(errorcode::unknownColumn));
}

// A JSON column declared as a list or a map takes nothing else.
void checkJsonShape(const ColumnInfo& column, const QVariant& value)
{
    if (column.kind != ColumnKind::Json || column.shape == JsonShape::Any || value.isNull() || !value.isValid())
        return;
    const int type = value.typeId();
    const bool list = type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QJsonArray;
    const bool map = type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QJsonObject
        || value.metaType() == QMetaType::fromType<JsonObjectText>();
    if (column.shape == JsonShape::List ? list : map)
        return;
    throw BackendError(QStringLiteral("invalid input for column %1: a JSON %2 is expected, not \"%3\"")
                           .arg(column.name, column.shape == JsonShape::List ? QStringLiteral("list") : QStringLiteral("map"),
                                value.toString()),
                       QString::fromLatin1(errorcode::invalidValue));
}

BackendError unusable(const QString& reason)
{
    return BackendError(reason, QString::fromLatin1(errorcode::unusableDatabase));
}

BackendError notAllowed(const QString& table)
{
    return BackendError(QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table),
                        QString::fromLatin1(errorcode::notAllowed));
}

sqlite3* handleOf(QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

QString rowKey(const QVariant& value)
{
    return changeFilterText(value);
}

QAtomicInteger<quint64> connectionCounter;

// The database holds password hashes and sessions: readable by its owner
// only. SQLite makes a new file as it opens it, under an owner-only mask
// (its write-ahead log and shared memory files take the file's mode); no
// empty file is made beforehand. Files an earlier version left open to
// others are closed up.
#ifdef Q_OS_UNIX
struct OwnerOnlyFiles {
    OwnerOnlyFiles() : previous(::umask(077)) {}
    ~OwnerOnlyFiles() { ::umask(previous); }
    mode_t previous;
};
#else
struct OwnerOnlyFiles {};
#endif

void keepToOwner(const QString& path)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (QFileInfo::exists(file) && QFile::permissions(file) != ownerOnly)
            QFile::setPermissions(file, ownerOnly);
    }
}

const QString passcodeColumn = QStringLiteral("cancel_override_passcode");
const QString restaurantColumn = QStringLiteral("restaurant_id");

QVariantList rowidBinds(const QList<qint64>& rowids)
{
    QVariantList binds;
    for (qint64 rowid : rowids)
        binds.append(rowid);
    return binds;
}

} // namespace

QString newRowId()
{
    // 48 bits of milliseconds, then 12 of a count within the millisecond.
    static std::atomic<quint64> last{0};
    const quint64 now = quint64(std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch())) << 12;
    quint64 seen = last.load(std::memory_order_relaxed);
    quint64 next = 0;
    do {
        next = std::max(now, seen + 1);
    } while (!last.compare_exchange_weak(seen, next, std::memory_order_relaxed));
    const quint64 random = QRandomGenerator::system()->generate64();
    const quint64 millis = next >> 12;
    std::array<char, 16> bytes{};
    for (int i = 0; i < 6; ++i)
        bytes[size_t(i)] = char((millis >> (40 - 8 * i)) & 0xff);
    bytes[6] = char(0x70 | ((next >> 8) & 0x0f));
    bytes[7] = char(next & 0xff);
    bytes[8] = char(0x80 | ((random >> 56) & 0x3f));
    for (int i = 9; i < 16; ++i)
        bytes[size_t(i)] = char((random >> (8 * (15 - i))) & 0xff);
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size()))).toString(QUuid::WithoutBraces);
}

struct WrittenRows;

// What the store builds again and again from the schema: per table and
// set of columns, the head of a read, the list a write reads back, and the
// order a row's map takes the columns in; and whole statements by a key
// naming what they are made of. Each is built once; the schema does not
// change while the store is open.
struct StoreShapes {
    struct Columns {
        QString selectHead; // SELECT t.rowid, t."a", ... FROM "table" AS t
        QString returning;  // rowid, "a", ...
        QList<ColumnKind> kinds;
        std::vector<int> keyOrder;
    };
    using Statement = BuiltStatement;

    // The columns anyone may read back (hidden ones left out).
    const QStringList& visibleColumns(const TableInfo& table)
    {
        const auto known = m_visible.find(&table);
        if (known != m_visible.end())
            return known->second;
        QStringList columns;
        for (const ColumnInfo& column : table.columns) {
            if (!Schema::isHiddenColumn(table.name, column.name))
                columns.append(column.name);
        }
        return m_visible.emplace(&table, std::move(columns)).first->second;
    }

    // The table's whole rows, as visibleColumns() gives them.
    std::shared_ptr<const Columns> wholeRowsOf(const TableInfo& table)
    {
        const auto known = m_whole.find(&table);
        if (known != m_whole.end())
            return known->second;
        return m_whole.emplace(&table, columnsOf(table, visibleColumns(table))).first->second;
    }

    std::shared_ptr<const Columns> columnsOf(const TableInfo& table, const QStringList& columns)
    {
        QString key = table.name;
        for (const QString& column : columns) {
            key.append(QChar(0x1f));
            key.append(column);
        }
        const auto known = m_columns.find(key);
        if (known != m_columns.end())
            return known->second;
        auto made = std::make_shared<Columns>();
        QStringList selected{QStringLiteral("t.rowid")};
        QStringList returned{QStringLiteral("rowid")};
        for (const QString& column : columns) {
            selected.append(QStringLiteral("t.") + quote(column));
            returned.append(quote(column));
            made->kinds.append(table.column(column)->kind);
        }
        made->selectHead = QStringLiteral("SELECT %1 FROM %2 AS t").arg(selected.join(QStringLiteral(", ")), quote(table.name));
        made->returning = returned.join(QStringLiteral(", "));
        made->keyOrder.resize(size_t(columns.size()));
        std::iota(made->keyOrder.begin(), made->keyOrder.end(), 0);
        std::sort(made->keyOrder.begin(), made->keyOrder.end(), [&](int a, int b) { return columns.at(a) < columns.at(b); });
        if (m_columns.size() >= maxKept)
            m_columns.clear();
        m_columns.emplace(std::move(key), made);
        return made;
    }

    // What build tells of the rows a write makes in the table (null: they
    // are read back), told once.
    template<typename Build>
    const WrittenRows* writtenRowsOf(const TableInfo& table, Build build)
    {
        const auto known = m_written.find(&table);
        if (known != m_written.end())
            return known->second.get();
        return m_written.emplace(&table, build()).first->second.get();
    }

    // The statement kept under key, else the one build makes (then kept).
    template<typename Build>
    std::shared_ptr<const Statement> statement(const QString& key, Build build)
    {
        const auto known = m_statements.find(key);
        if (known != m_statements.end())
            return known->second;
        auto made = std::make_shared<const Statement>(build());
        if (m_statements.size() >= maxKept)
            m_statements.clear();
        m_statements.emplace(key, made);
        return made;
    }

private:
    struct TextHash {
        size_t operator()(const QString& text) const noexcept { return qHash(text); }
    };
    static constexpr size_t maxKept = 1024;
    std::unordered_map<const TableInfo*, QStringList> m_visible;
    std::unordered_map<const TableInfo*, std::shared_ptr<const Columns>> m_whole;
    std::unordered_map<const TableInfo*, std::unique_ptr<const WrittenRows>> m_written;
    std::unordered_map<QString, std::shared_ptr<const Columns>, TextHash> m_columns;
    std::unordered_map<QString, std::shared_ptr<const Statement>, TextHash> m_statements;
};

// How a read gives the rows of a table right after a write, told from the
// values written without reading them: SQLite adds nothing of its own to a
// STRICT table without triggers beyond the defaults of the columns left out.
// Per visible column (layout's order), the value a row that leaves it out
// reads with; none where that default is not a plain value.
struct WrittenRows {
    std::shared_ptr<const StoreShapes::Columns> layout;
    QList<std::optional<QVariant>> defaults;
    // Each visible column's place in the layout, by name, and its facts by
    // place.
    QHash<QString, int> places;
    std::vector<const ColumnInfo*> columns;
    // The places of the columns a new row takes the time of its write in;
    // false when a hidden column does too.
    std::vector<int> nowPlaces;
    bool nowVisible = true;
};

namespace {

// A key naming a statement's parts: a kind letter, then each part, the
// columns and a count.
QString shapeKey(char kind, std::initializer_list<QStringView> parts, const QStringList& columns = {}, qsizetype count = 0)
{
    qsizetype length = 24;
    for (QStringView part : parts)
        length += part.size() + 1;
    for (const QString& column : columns)
        length += column.size() + 1;
    QString key;
    key.reserve(length);
    key.append(QLatin1Char(kind));
    for (QStringView part : parts) {
        key.append(QChar(0x1f));
        key.append(part);
    }
    for (const QString& column : columns) {
        key.append(QChar(0x1e));
        key.append(column);
    }
    key.append(QChar(0x1d));
    key.append(QString::number(count));
    return key;
}

// Placing, paying and completing orders go on below the disk reserve, and
// so do removals, which make room.
bool worksOrders(const QueryRequest& request)
{
    using Kind = QueryRequest::Kind;
    if (request.kind == Kind::Delete)
        return true;
    if (request.table == QLatin1String("orders"))
        return request.kind == Kind::Insert || request.kind == Kind::Update;
    if (request.table == QLatin1String("order_items"))
        return request.kind == Kind::Insert;
    return request.table == QLatin1String("merged_orders") && request.kind == Kind::Update;
}

} // namespace

// ---------------------------------------------------------------- Store

Store::Store(const QString& path)
    : m_path(path)
    , m_connectionName(QStringLiteral("kobu-store-%1").arg(++connectionCounter))
    , m_shapes(std::make_unique<StoreShapes>())
{

    if (isPostgresLocation(path)) {
        m_postgres = std::make_unique<PostgresConnection>(path);
        m_instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_schemaVersion = migratePostgres(*m_postgres);
        m_schema = loadPostgresSchema(*m_postgres);
        return;
    }
    const bool inMemory = path == QLatin1String(":memory:");
    bool existed = false;
    if (!inMemory) {
        const QFileInfo info(path);
        QDir().mkpath(info.absolutePath());
        existed = info.exists();
    }
    // SQLite counts its memory under one process-wide lock on every
    // allocation, and nothing here reads the counts. Only heeded before
    // SQLite's first use, so asked for before the first store opens.
    static const int memoryCounts = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memoryCounts);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    try {
        bool opened = false;
        {
            const OwnerOnlyFiles mask;
            opened = m_db.open();
        }
        if (!opened)
            throw BackendError(QStringLiteral("Could not open the database %1: %2").arg(path, m_db.lastError().text()));
        if (!inMemory)
            keepToOwner(path);
        sqlite3* handle = handleOf(m_db);
        if (!handle)
            throw BackendError(QStringLiteral("The SQLite driver gave no database handle."));
        m_statements = std::make_unique<StatementCache>(handle);
        // The file's checks call them, its quick check too.
        addStoreSqlFunctions(handle);
        if (existed)
            checkExistingDatabase();
        configure();
        migrate();
        m_schema = Schema::load(m_db);
        if (!inMemory)
            m_marks = std::make_unique<SqliteConnectionMarks>(path);
    } catch (...) {
        m_marks.reset();
        m_statements.reset();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

Store::~Store()
{
    // Given up first: they would keep the closing connection from folding
    // the write-ahead log back into the file.
    m_marks.reset();
    // Kept statements would keep the connection from closing.
    m_statements.reset();
    m_listenRetry.reset();
    m_unreadRetry.reset();
    m_notifier.reset();
    m_listener.reset();
    m_postgres.reset();
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void Store::configure()
{
    sqlite3* handle = m_statements->db();
    addTextFunctions(handle);
    exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // Reports read a month of orders and lines again and again: with the
    // default 2 MB of cache every read goes back to the file. 32 MB holds a
    // busy month; a larger cache only made a quarter's report hold more.
    exec(QStringLiteral("PRAGMA cache_size = -32768"));
}

// Before anything is written: a file that is damaged, another program's,
// from a newer version or missing tables is refused as it is.
void Store::checkExistingDatabase()
{
    QStringList problems;
    try {
        StoreStatement check = exec(QStringLiteral("PRAGMA quick_check"));
        while (check.next() && problems.size() < 3) {
            const QString line = check.value(0).toString();
            if (line != QLatin1String("ok"))
                problems.append(line);
        }
    } catch (const BackendError& error) {
        if (error.message().contains(QLatin1String("not a database")))
            throw unusable(QStringLiteral("The file is not a database, or it is damaged beyond reading."));
        throw unusable(QStringLiteral("The database is damaged: %1.").arg(error.message()));
    }
    if (!problems.isEmpty())
        throw unusable(QStringLiteral("The database is damaged: %1.").arg(problems.join(QStringLiteral("; "))));

    QStringList tables;
    StoreStatement listed = exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    while (listed.next())
        tables.append(listed.value(0).toString());
    // A file with no tables (an empty one too: a first start cut short)
    // holds nothing to lose: it becomes a new database.
    if (tables.isEmpty())
        return;
    if (!tables.contains(QStringLiteral("schema_migrations")))
        throw unusable(QStringLiteral("The file is not a Kobu database."));
    StoreStatement newest = exec(QStringLiteral("SELECT coalesce(max(version), 0) FROM schema_migrations"));
    const int version = newest.next() ? newest.value(0).toInt() : 0;
    if (version == 0 && tables.size() == 1)
        return;
    if (version > latestSchemaVersion())
        throw unusable(QStringLiteral("The database was made by a newer version of Kobu (schema %1; this version knows up to %2).")
                           .arg(version)
                           .arg(latestSchemaVersion()));
    QStringList missing;
    const QHash<QString, QStringList>& expected = expectedTables(version);
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (!tables.contains(it.key())) {
            missing.append(it.key());
            continue;
        }
        QStringList columns;
        StoreStatement info = exec(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {it.key()});
        while (info.next())
            columns.append(info.value(0).toString());
        for (const QString& column : it.value()) {
            if (!columns.contains(column))
                missing.append(it.key() + QLatin1Char('.') + column);
        }
    }
    if (!missing.isEmpty()) {
        missing.sort();
        throw unusable(QStringLiteral("The database lacks tables or columns it should have: %1.").arg(missing.join(QStringLiteral(", "))));
    }
}

// All pending migrations in one transaction, with keys not enforced while
// tables are rebuilt (each migration checks them as a whole at its end).
void Store::migrate()
{
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    QString current;
    try {
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                            "version BIGINT NOT NULL PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL)"));
        QSet<int> applied;
        StoreStatement done = exec(QStringLiteral("SELECT version FROM schema_migrations"));
        while (done.next())
            applied.insert(done.value(0).toInt());
        m_schemaVersion = applied.isEmpty() ? 0 : *std::max_element(applied.begin(), applied.end());
        // A new database gets the strict tables at once: the loose ones of
        // the first migrations would only be rebuilt.
        const bool fresh = applied.isEmpty();
        sqlite3* handle = handleOf(m_db);
        SetAsideRows setAside;
        for (const Migration& migration : schemaMigrations()) {
            if (applied.contains(migration.version))
                continue;
            current = migration.file;
            if (!fresh || !skippedWhenNew(migration.version))
                applyMigration(handle, migration, setAside);
            exec(QStringLiteral("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)"),
                 {migration.version, canonicalTimestamp(clock().nowUtc())});
            m_schemaVersion = std::max(m_schemaVersion, migration.version);
        }
        current.clear();
        SqliteMigrationDatabase upgrade(handle);
        recordSetAside(upgrade, setAside);
        exec(QStringLiteral("COMMIT"));
    } catch (const BackendError& error) {
        rollbackQuietly();
        throw BackendError(current.isEmpty() ? error.message() : QStringLiteral("Migration %1 failed: %2").arg(current, error.message()),
                           error.code());
    }
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

StoreStatement Store::exec(const QString& text, const QVariantList& binds)
{
    if (m_postgres)
        return m_postgres->run(text, binds);
    return m_statements->run(text, binds);
}

void Store::execChecked(const QString& text, const QVariantList& binds)
{
    if (m_postgres && m_postgres->inTransaction())
        m_postgres->runLater(text, binds);
    else
        exec(text, binds);
}

qint64 Store::execAhead(const QString& text, const QVariantList& binds)
{
    if (!m_postgres)
        throw BackendError(QStringLiteral("Statements are sent ahead only to PostgreSQL."));
    return m_postgres->runAhead(text, binds);
}

StoreStatement Store::execBeforeLock(const QString& text, const QVariantList& binds, bool& underLock)
{
    if (m_postgres)
        return m_postgres->runBeforeLock(text, binds, underLock);
    underLock = true;
    return exec(text, binds);
}

StoreStatement Store::answerOf(qint64 ticket)
{
    if (!m_postgres)
        throw BackendError(QStringLiteral("Statements are sent ahead only to PostgreSQL."));
    return m_postgres->answerOf(ticket);
}

std::vector<StoreStatement> Store::execTogether(const QList<std::pair<QString, QVariantList>>& statements)
{
    if (m_postgres)
        return m_postgres->runTogether(statements);
    std::vector<StoreStatement> answers;
    for (const auto& [text, binds] : statements)
        answers.push_back(exec(text, binds));
    return answers;
}

StoreCaller Store::accessOf(const Actor& actor)
{
    StoreCaller access;
    access.actor = actor;
    if (actor.kind != Actor::Kind::User)
        return access;
    std::optional<StoreCaller> caller = callerOf(actor);
    return caller ? std::move(*caller) : StoreCaller{};
}

// One statement, so a call's rights cost one trip to the database. A token
// that names no live session gives nothing; an expired one is deleted.
namespace {

// What one row of a rights read says of its caller: platform admin ('p')
// or a restaurant role ('m').
void addRight(StoreCaller& access, const QString& part, const QVariant& first, const QVariant& second)
{
    if (part == QLatin1String("p")) {
        const QString role = first.toString().trimmed().toLower();
        const bool active = second.isNull() || second.toLongLong() != 0;
        if (active && (role == QLatin1String("super_admin") || role == QLatin1String("admin")))
            access.platformAdmin = true;
    } else if (part == QLatin1String("m")) {
        access.restaurantRoles[first.toString()] |= roleBit(second.toString());
    }
}

// The rights of every session named by its token hash, in one statement:
// each row says its part and the session it is of.
QString callersStatement(qsizetype sessions)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), sessions);
    return QStringLiteral(
               "WITH s AS (SELECT access_token_hash AS h, user_id, expires_at FROM auth_sessions WHERE access_token_hash IN (%1)) "
               "SELECT 's', s.h, s.user_id, s.expires_at FROM s "
               "UNION ALL SELECT 'u', s.h, u.email, NULL FROM auth_users AS u, s WHERE u.id = s.user_id "
               "UNION ALL SELECT 'p', s.h, a.role, CAST(a.is_active AS TEXT) FROM platform_admins AS a, s WHERE a.user_id = s.user_id "
               "UNION ALL SELECT 'm', s.h, m.restaurant_id, m.role FROM restaurant_members AS m, s WHERE m.user_id = s.user_id AND m.is_active = 1")
        .arg(marks.join(QLatin1Char(',')));
}

// The statement that reads one user's rights (by session token or id):
// each row says in its first column what it is; the user's id comes from
// the session when the caller is known by its token.
std::pair<QString, QVariantList> callerStatement(const Actor& actor, bool sqlite = false)
{
    const bool byToken = !actor.sessionToken.isEmpty();
    // SQLite makes a temporary table of a WITH read more than once; by id,
    // its one value is named in each part instead.
    static const QString byUserIdOnSqlite = QStringLiteral(
        "SELECT 's', CAST(?1 AS TEXT), CAST(NULL AS TEXT) "
        "UNION ALL SELECT 'u', u.email, NULL FROM auth_users AS u WHERE u.id = CAST(?1 AS TEXT) "
        "UNION ALL SELECT 'p', a.role, CAST(a.is_active AS TEXT) FROM platform_admins AS a WHERE a.user_id = CAST(?1 AS TEXT) "
        "UNION ALL SELECT 'm', m.restaurant_id, m.role FROM restaurant_members AS m WHERE m.user_id = CAST(?1 AS TEXT) AND m.is_active = 1");
    if (sqlite && !byToken)
        return {byUserIdOnSqlite, {actor.userId}};
    static const QString byUserId = QStringLiteral("WITH s AS (SELECT CAST(? AS TEXT) AS user_id, CAST(NULL AS TEXT) AS expires_at) ");
    static const QString bySession = QStringLiteral("WITH s AS (SELECT user_id, expires_at FROM auth_sessions WHERE access_token_hash = ?) ");
    static const QString parts = QStringLiteral(
        "SELECT 's', s.user_id, s.expires_at FROM s "
        "UNION ALL SELECT 'u', u.email, NULL FROM auth_users AS u, s WHERE u.id = s.user_id "
        "UNION ALL SELECT 'p', a.role, CAST(a.is_active AS TEXT) FROM platform_admins AS a, s WHERE a.user_id = s.user_id "
        "UNION ALL SELECT 'm', m.restaurant_id, m.role FROM restaurant_members AS m, s WHERE m.user_id = s.user_id AND m.is_active = 1");
    return {(byToken ? bySession : byUserId) + parts, {byToken ? accounts::tokenHash(actor.sessionToken) : actor.userId}};
}

bool sameRights(const StoreCaller& a, const StoreCaller& b)
{
    return a.actor.userId == b.actor.userId && a.email == b.email && a.platformAdmin == b.platformAdmin
        && a.restaurantRoles == b.restaurantRoles;
}

} // namespace

std::optional<StoreCaller> Store::callerOf(const Actor& actor)
{
    if (actor.kind != Actor::Kind::User) {
        StoreCaller access;
        access.actor = actor;
        return access;
    }
    const auto [text, binds] = callerStatement(actor, !m_postgres);
    StoreStatement rights = exec(text, binds);
    return callerFrom(actor, rights, true);
}

std::optional<StoreCaller> Store::callerFrom(const Actor& actor, StoreStatement& rights, bool deleteExpired)
{
    StoreCaller access;
    access.actor = actor;
    const bool byToken = !actor.sessionToken.isEmpty();
    bool found = false;
    bool userFound = false;
    QString expiresAt;
    while (rights.next()) {
        const QString part = rights.value(0).toString();
        if (part == QLatin1String("s")) {
            found = true;
            if (byToken)
                access.actor.userId = rights.value(1).toString();
            expiresAt = rights.value(2).toString();
        } else if (part == QLatin1String("u")) {
            userFound = true;
            access.email = rights.value(1).toString();
        } else {
            addRight(access, part, rights.value(1), rights.value(2));
        }
    }
    if (!byToken)
        return access;
    if (found && expiresAt <= canonicalTimestamp(clock().nowUtc())) {
        if (deleteExpired)
            exec(QStringLiteral("DELETE FROM auth_sessions WHERE access_token_hash = ?"), {accounts::tokenHash(actor.sessionToken)});
        return std::nullopt;
    }
    if (!found || !userFound)
        return std::nullopt;
    access.actor.sessionToken.clear();
    return access;
}

QHash<QString, std::optional<StoreCaller>> Store::callersOf(const QStringList& tokens)
{
    m_tokensAsked = tokens;
    QHash<QString, std::optional<StoreCaller>> callers;
    QHash<QString, QString> tokenOf; // by hash
    QVariantList hashes;
    for (const QString& token : tokens) {
        const QString hash = accounts::tokenHash(token);
        tokenOf.insert(hash, token);
        hashes.append(hash);
    }
    // Read right after the commit that asks, when its trip could carry it.
    std::optional<StoreStatement> rights;
    if (m_callersRead && m_callersReadFor == tokens)
        rights.emplace(std::move(*m_callersRead));
    m_callersRead.reset();
    if (!rights && !tokens.isEmpty())
        rights.emplace(exec(callersStatement(tokens.size()), hashes));
    if (!rights)
        return callers;
    struct Found {
        StoreCaller access;
        QString expiresAt;
        bool userFound = false;
    };
    QHash<QString, Found> found; // by hash
    while (rights->next()) {
        const QString part = rights->value(0).toString();
        Found& session = found[rights->value(1).toString()];
        if (part == QLatin1String("s")) {
            session.access.actor = Actor::user(rights->value(2).toString());
            session.expiresAt = rights->value(3).toString();
        } else if (part == QLatin1String("u")) {
            session.userFound = true;
            session.access.email = rights->value(2).toString();
        } else {
            addRight(session.access, part, rights->value(2), rights->value(3));
        }
    }
    const QString now = canonicalTimestamp(clock().nowUtc());
    QVariantList expired;
    for (auto it = tokenOf.cbegin(); it != tokenOf.cend(); ++it) {
        const auto session = found.constFind(it.key());
        if (session == found.cend() || session->access.actor.userId.isEmpty()) {
            callers.insert(it.value(), std::nullopt);
        } else if (session->expiresAt <= now) {
            expired.append(it.key());
            callers.insert(it.value(), std::nullopt);
        } else {
            callers.insert(it.value(), session->userFound ? std::optional<StoreCaller>(session->access) : std::nullopt);
        }
    }
    if (!expired.isEmpty()) {
        QStringList marks;
        marks.fill(QStringLiteral("?"), expired.size());
        exec(QStringLiteral("DELETE FROM auth_sessions WHERE access_token_hash IN (%1)").arg(marks.join(QLatin1Char(','))), expired);
    }
    return callers;
}

// Inside the call's transaction. A dead session ends the call; an expired
// token's deletion is kept.
StoreCaller Store::signedInCaller(const Actor& actor)
{
    std::optional<StoreCaller> caller = callerOf(actor);
    if (caller)
        return std::move(*caller);
    exec(QStringLiteral("COMMIT"));
    throw accounts::sessionEndedError();
}

void Store::query(const QueryRequest& request, const Actor& actor, const Actor& viewer, QList<ChangeEvent>& changes,
                  PackedRows& rows, std::optional<ColumnFill>* columns)
{
    if (request.kind == QueryRequest::Kind::Select) {
        if (readWithKnownRights(request, actor, rows))
            return;
        exec(QStringLiteral("BEGIN"));
        try {
            StoreCaller caller = signedInCaller(actor);
            rememberRights(actor, caller);
            StoreTransaction transaction(*this, std::move(caller));
            transaction.runPacked(request, rows, m_postgres ? nullptr : columns);
            // The rows are read: the reader need not wait for the end of a
            // transaction that wrote nothing.
            if (m_postgres)
                m_postgres->commitUnawaited();
            else
                exec(QStringLiteral("COMMIT"));
            return;
        } catch (...) {
            if (inTransaction())
                rollbackQuietly();
            throw;
        }
    }
    write(actor, viewer,
          [&](StoreTransaction& transaction) {
              if (worksOrders(request))
                  transaction.markEssential();
              transaction.runPacked(request, rows);
              return QVariant();
          },
          changes);
}

// A session's rights seldom change between its reads: on PostgreSQL a read
// goes with the rights its session had at its last read, in the same trip
// as (and after) the statement that reads them now, so both see one
// snapshot. The rows stand only when the rights are still the same; else
// the read is made again the usual way. False when it was not made here.
bool Store::readWithKnownRights(const QueryRequest& request, const Actor& actor, PackedRows& rows)
{
    if (!m_postgres)
        return false;
    const std::optional<StoreCaller> assumed = knownRights(actor);
    if (!assumed)
        return false;
    const PackedRows::Mark start = rows.mark();
    exec(QStringLiteral("BEGIN"));
    try {
        const auto [text, binds] = callerStatement(actor);
        const qint64 ticket = execAhead(text, binds);
        StoreTransaction transaction(*this, *assumed);
        transaction.runPacked(request, rows);
        StoreStatement rights = answerOf(ticket);
        const std::optional<StoreCaller> caller = callerFrom(actor, rights, false);
        if (caller && sameRights(*caller, *assumed)) {
            m_postgres->commitUnawaited();
            return true;
        }
    } catch (const std::exception&) {
        // Made again the usual way, which meets its own failure if any.
    } catch (...) {
        rows.undoTo(start);
        if (inTransaction())
            rollbackQuietly();
        throw;
    }
    rows.undoTo(start);
    m_knownRights.remove(actor.sessionToken);
    if (inTransaction())
        rollbackQuietly();
    return false;
}

QVariant Store::write(const Actor& actor, const Actor& viewer,
                      const std::function<QVariant(StoreTransaction&)>& body, QList<ChangeEvent>& changes)
{
    // On PostgreSQL a write, like a read, goes with its session's rights as
    // last seen, checked against those read in its first trip before
    // anything of it is committed; a write under rights that changed is
    // rolled back and made again the usual way. A failure before that check
    // is met again the usual way too, so it is the one the caller's real
    // rights meet.
    if (std::optional<StoreCaller> assumed = knownRights(actor)) {
        bool checked = false;
        try {
            return writeAs(actor, viewer, body, changes, &*assumed, checked);
        } catch (const std::exception&) {
            if (checked)
                throw;
        }
        m_knownRights.remove(actor.sessionToken);
    }
    bool checked = false;
    return writeAs(actor, viewer, body, changes, nullptr, checked);
}

std::optional<StoreCaller> Store::knownRights(const Actor& actor) const
{
    if (!m_postgres || actor.kind != Actor::Kind::User || actor.sessionToken.isEmpty())
        return std::nullopt;
    const auto known = m_knownRights.constFind(actor.sessionToken);
    if (known == m_knownRights.constEnd())
        return std::nullopt;
    StoreCaller assumed = known.value();
    const QString userId = assumed.actor.userId;
    assumed.actor = actor;
    assumed.actor.userId = userId;
    assumed.actor.sessionToken.clear();
    return assumed;
}

void Store::rememberRights(const Actor& actor, const StoreCaller& caller)
{
    if (!m_postgres || actor.sessionToken.isEmpty())
        return;
    if (m_knownRights.size() >= 1000)
        m_knownRights.clear();
    m_knownRights.insert(actor.sessionToken, caller);
}

QVariant Store::writeAs(const Actor& actor, const Actor& viewer, const std::function<QVariant(StoreTransaction&)>& body,
                        QList<ChangeEvent>& changes, const StoreCaller* assumed, bool& checked)
{
    // On PostgreSQL the caller's rights are read before the lock every
    // server's writes queue on, so the lock is held for the write alone.
    exec(m_postgres ? QStringLiteral("BEGIN WRITE") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        qint64 rightsTicket = 0;
        StoreCaller caller;
        if (assumed) {
            const auto [text, binds] = callerStatement(actor);
            rightsTicket = execAhead(text, binds);
            caller = *assumed;
        } else {
            caller = signedInCaller(actor);
            rememberRights(actor, caller);
        }
        const Actor signedIn = caller.actor;
        if (m_postgres)
            exec(QStringLiteral("LOCK WRITES"));
        StoreTransaction transaction(*this, std::move(caller));
        const bool measured = m_room.reserve() > 0 && m_path != QLatin1String(":memory:");
        const sqlite3_int64 changedBefore = measured && !m_postgres ? sqlite3_total_changes64(m_statements->db()) : 0;
        QVariant result = body(transaction);
        // What changed no row took no room.
        if (measured && (m_postgres ? transaction.mayHaveWritten() : sqlite3_total_changes64(m_statements->db()) != changedBefore))
            m_room.check(*this, [&transaction] { return transaction.essential(); });
        if (assumed) {
            StoreStatement rights = answerOf(rightsTicket);
            const std::optional<StoreCaller> current = callerFrom(actor, rights, false);
            if (!current || !sameRights(*current, *assumed))
                throw BackendError(QStringLiteral("The caller's rights changed during the write."));
        }
        checked = true;
        // A viewer known by its token is the caller itself, whose rights
        // were read at the start and stand unless the write touched them.
        const Actor& viewerActor = viewer.sessionToken.isEmpty() ? viewer : signedIn;
        StoreCaller viewing;
        if (!transaction.changes().isEmpty()) {
            if (viewerActor.kind == Actor::Kind::User && signedIn.kind == Actor::Kind::User && viewerActor.userId == signedIn.userId
                && !viewerActor.userId.isEmpty() && !transaction.mayChangeRights()) {
                viewing = transaction.caller();
                viewing.actor = viewerActor;
            } else {
                viewing = accessOf(viewerActor);
            }
        }
        if (m_postgres)
            announce(transaction.changes());
        // The commit observer's sessions are read in the COMMIT's trip,
        // right after it, as it would read them once it is told.
        try {
            if (m_postgres && m_commitObserver && !transaction.changes().isEmpty() && !m_tokensAsked.isEmpty()) {
                QVariantList hashes;
                for (const QString& token : std::as_const(m_tokensAsked))
                    hashes.append(accounts::tokenHash(token));
                std::optional<StoreStatement> callers = m_postgres->commitThen(callersStatement(hashes.size()), hashes);
                if (callers)
                    m_callersRead.emplace(std::move(*callers));
                m_callersReadFor = m_tokensAsked;
            } else {
                exec(QStringLiteral("COMMIT"));
            }
        } catch (const BackendError& error) {
            // A COMMIT whose answer the lost connection took may have been
            // kept: never reported as a write that was not made.
            if (error.code() == QLatin1String(errorcode::unreachable))
                throw BackendError(QStringLiteral("The database server stopped answering at the commit, so whether the change was "
                                                  "kept is not known (%1). Check before doing it again.")
                                       .arg(error.message()),
                                   QString::fromLatin1(errorcode::outcomeUnknown));
            throw;
        }
        // Rows sent ahead went with the COMMIT: their events get the rows as
        // stored (what was sent stands in should that answer be missing).
        if (transaction.hasRowsAhead()) {
            try {
                transaction.settleAhead();
            } catch (const BackendError& error) {
                qWarning("Rows written were not read back: %s", qPrintable(error.message()));
            }
        }
        if (transaction.failure())
            throw *transaction.failure();
        result = transaction.answer(std::move(result));
        changes += visibleTo(viewing, transaction.changes());
        if (m_commitObserver && !transaction.changes().isEmpty())
            m_commitObserver(*this, signedIn, transaction.changes());
        m_callersRead.reset();
        return result;
    } catch (...) {
        m_callersRead.reset();
        if (inTransaction())
            rollbackQuietly();
        throw;
    }
}

void Store::setCommitObserver(CommitObserver observer)
{
    m_commitObserver = std::move(observer);
    if (m_postgres && m_commitObserver && !m_listener)
        listenToOtherServers();
}

void Store::setHearingObserver(HearingObserver observer) { m_hearingObserver = std::move(observer); }

void Store::hearingChanged(bool hearing)
{
    if (m_hearingLost == !hearing)
        return;
    m_hearingLost = !hearing;
    if (m_hearingObserver)
        m_hearingObserver(hearing);
}

// Inside the transaction: PostgreSQL sends the notifications at its commit,
// and never when it rolls back. Each names the row; a listening server reads
// it itself, so a payload stays small whatever the row holds.
void Store::announce(const QList<ChangeEvent>& changes)
{
    if (changes.isEmpty())
        return;
    QList<QByteArray> payloads;
    QJsonArray batch;
    qsizetype size = 0;
    for (const ChangeEvent& change : changes) {
        const Row& row = change.event == QLatin1String("DELETE") ? change.oldRow : change.newRow;
        const QJsonObject entry{{QStringLiteral("k"), change.event},
                                {QStringLiteral("t"), change.table},
                                {QStringLiteral("id"), row.value(QStringLiteral("id")).toString()},
                                {QStringLiteral("r"), row.value(restaurantColumn).toString()}};
        const qsizetype entrySize = QJsonDocument(entry).toJson(QJsonDocument::Compact).size() + 1;
        // Notification payloads must stay under 8000 bytes.
        if (size + entrySize > 7000 && !batch.isEmpty()) {
            payloads.append(QJsonDocument(QJsonObject{{QStringLiteral("s"), m_instance}, {QStringLiteral("c"), batch}}).toJson(QJsonDocument::Compact));
            batch = QJsonArray();
            size = 0;
        }
        batch.append(entry);
        size += entrySize;
    }
    payloads.append(QJsonDocument(QJsonObject{{QStringLiteral("s"), m_instance}, {QStringLiteral("c"), batch}}).toJson(QJsonDocument::Compact));
    // They go with the COMMIT, in its trip.
    for (const QByteArray& payload : payloads)
        m_postgres->runLater(QStringLiteral("SELECT pg_notify('kobu_changes', ?)"), {QString::fromUtf8(payload)});
}

void Store::listenToOtherServers()
{
    try {
        m_listener = std::make_unique<PostgresConnection>(m_path);
        m_listener->runScript(QStringLiteral("LISTEN kobu_changes"));
    } catch (const BackendError& error) {
        qWarning("Changes of other servers are not heard yet: %s", qPrintable(error.message()));
        m_listener.reset();
        hearingChanged(false);
        listenAgainSoon();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_listener->socket()), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { hearOtherServers(); });
    // Changes still unread keep the gap open until they are read.
    if (m_unread.isEmpty())
        hearingChanged(true);
}

void Store::listenAgainSoon()
{
    if (!m_listenRetry) {
        m_listenRetry = std::make_unique<QTimer>();
        m_listenRetry->setSingleShot(true);
        m_listenRetry->setInterval(1000);
        QObject::connect(m_listenRetry.get(), &QTimer::timeout, m_listenRetry.get(), [this] {
            if (!m_listener && m_commitObserver)
                listenToOtherServers();
        });
    }
    m_listenRetry->start();
}

// Between jobs on the store's thread: the rows are read as they are now,
// and a row gone since is left to the delete that follows.
void Store::hearOtherServers()
{
    QList<QJsonObject> entries;
    if (!m_listener->takeNotifications(QStringLiteral("kobu_changes"), m_instance, entries)) {
        // The server went away: listen again on a new connection soon. The
        // notifier is inside its own signal, so it goes once that returns.
        m_notifier.release()->deleteLater();
        m_listener.reset();
        hearingChanged(false);
        listenAgainSoon();
        return;
    }
    if (entries.isEmpty() || !m_commitObserver)
        return;
    readAnnounced(std::move(entries));
}

// The rows other servers announced, read as they are now. A connection the
// database ended shows only when used: reading fails once, and again it
// goes on a new connection. When that fails too, the terminals hear of a
// gap (they reload once it is back) and the changes are read again then.
void Store::readAnnounced(QList<QJsonObject> entries)
{
    if (!m_unread.isEmpty())
        entries = std::exchange(m_unread, {}) + entries;
    for (int attempt = 0;; ++attempt) {
        std::optional<QString> failure = readAndTell(entries);
        if (!failure) {
            m_unreadTries = 0;
            if (m_unreadRetry)
                m_unreadRetry->setInterval(0);
            if (m_listener)
                hearingChanged(true);
            return;
        }
        if (attempt == 0 && !failure->isEmpty())
            continue;
        hearingChanged(false);
        // A database that answers (it is listened to) yet never gives these
        // rows: the terminals' reload reads them instead, so the gap closes.
        constexpr int triesAtMost = 60;
        if (m_listener && ++m_unreadTries >= triesAtMost) {
            qWarning("Changes of other servers could not be read; the terminals reload instead: %s", qPrintable(*failure));
            m_unreadTries = 0;
            hearingChanged(true);
            return;
        }
        qWarning("Changes of other servers could not be read yet; read again once the database answers: %s", qPrintable(*failure));
        // Past this many the rows are read by the terminals' reload alone.
        constexpr qsizetype keptAtMost = 10000;
        m_unread = entries.size() > keptAtMost ? QList<QJsonObject>() : entries;
        readAgainSoon();
        return;
    }
}

void Store::readAgainSoon()
{
    if (!m_unreadRetry) {
        m_unreadRetry = std::make_unique<QTimer>();
        m_unreadRetry->setSingleShot(true);
        QObject::connect(m_unreadRetry.get(), &QTimer::timeout, m_unreadRetry.get(), [this] {
            if (m_commitObserver)
                readAnnounced({});
        });
    }
    // Sooner at first, then once a second.
    m_unreadRetry->setInterval(std::clamp(m_unreadRetry->interval() * 2, 100, 1000));
    m_unreadRetry->start();
}

// Tells the commit observer of the changes entries name; the reason when
// their rows could not be read.
std::optional<QString> Store::readAndTell(const QList<QJsonObject>& entries)
{
    QList<ChangeEvent> changes;
    try {
        StoreTransaction reader(*this, accessOf(Actor::service()));
        // The rows named, read per table in one statement each, all in one
        // trip and with them the sessions listening; the events keep the
        // order they were sent in.
        QHash<QString, QVariantList> named; // ids per table
        for (const QJsonObject& entry : std::as_const(entries)) {
            const QString table = entry.value(QStringLiteral("t")).toString();
            const QString id = entry.value(QStringLiteral("id")).toString();
            if (Schema::isPublished(table) && !id.isEmpty() && entry.value(QStringLiteral("k")).toString() != QLatin1String("DELETE")
                && !named[table].contains(id))
                named[table].append(id);
        }
        QHash<QString, QHash<QString, Row>> rows; // per table, by id
        QList<std::pair<QString, QVariantList>> reads;
        const QStringList tables = named.keys();
        for (const QString& table : tables)
            reads.append(reader.wholeRowsStatement(table, named.value(table)));
        const bool withCallers = !m_tokensAsked.isEmpty() && !tables.isEmpty();
        if (withCallers) {
            QVariantList hashes;
            for (const QString& token : std::as_const(m_tokensAsked))
                hashes.append(accounts::tokenHash(token));
            reads.append({callersStatement(hashes.size()), hashes});
        }
        std::vector<StoreStatement> answers = execTogether(reads);
        for (qsizetype i = 0; i < tables.size(); ++i) {
            for (Row& row : reader.wholeRowsOf(tables.at(i), answers.at(size_t(i))))
                rows[tables.at(i)].insert(row.value(QStringLiteral("id")).toString(), std::move(row));
        }
        if (withCallers) {
            m_callersRead.reset();
            m_callersRead.emplace(std::move(answers.back()));
            m_callersReadFor = m_tokensAsked;
        }
        for (const QJsonObject& entry : std::as_const(entries)) {
            ChangeEvent change;
            change.event = entry.value(QStringLiteral("k")).toString();
            change.table = entry.value(QStringLiteral("t")).toString();
            const QString id = entry.value(QStringLiteral("id")).toString();
            if (!Schema::isPublished(change.table) || id.isEmpty())
                continue;
            if (change.event == QLatin1String("DELETE")) {
                change.oldRow.insert(QStringLiteral("id"), id);
                const QString restaurant = entry.value(QStringLiteral("r")).toString();
                if (!restaurant.isEmpty())
                    change.oldRow.insert(restaurantColumn, restaurant);
                changes.append(change);
                continue;
            }
            const QHash<QString, Row>& ofTable = rows[change.table];
            const auto found = ofTable.constFind(id);
            if (found == ofTable.constEnd())
                continue;
            change.newRow = found.value();
            changes.append(change);
        }
    } catch (const BackendError& error) {
        m_callersRead.reset();
        return error.message();
    }
    if (!changes.isEmpty())
        m_commitObserver(*this, Actor::service(), changes);
    m_callersRead.reset();
    return std::nullopt;
}

bool Store::inTransaction()
{
    if (m_postgres)
        return m_postgres->inTransaction();
    sqlite3* handle = handleOf(m_db);
    return handle && sqlite3_get_autocommit(handle) == 0;
}

void Store::rollbackQuietly()
{
    try {
        exec(QStringLiteral("ROLLBACK"));
    } catch (const BackendError&) {
        // A failed COMMIT may have closed the transaction already.
    }
}

QList<ChangeEvent> Store::visibleTo(const StoreCaller& access, const QList<ChangeEvent>& changes)
{
    QList<ChangeEvent> visible;
    for (const ChangeEvent& change : changes) {
        const Row& row = change.event == QLatin1String("DELETE") ? change.oldRow : change.newRow;
        if (rowAllowed(change.table, Access::Events, access, row))
            visible.append(change);
    }
    return visible;
}

void Store::backupTo(const QString& file)
{
    if (QFileInfo::exists(file))
        throw BackendError(QStringLiteral("%1 already exists; choose a new file name.").arg(file));
    // The copy holds password hashes, sessions and invitation codes: it is
    // made owner-only before a byte goes in, and both writers below keep the
    // mode of the file they are given.
    {
        QFile created;
        if (!createOwnerOnlyFile(created, file))
            throw BackendError(QStringLiteral("Could not create %1.").arg(file));
    }
    if (m_postgres) {
        // pg_dump reads one snapshot: a consistent copy while servers write.
        QProcess dump;
        dump.start(QStringLiteral("pg_dump"), {QStringLiteral("--dbname"), m_path, QStringLiteral("--file"), file});
        if (!dump.waitForFinished(-1) || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
            QFile::remove(file);
            throw BackendError(QStringLiteral("Backup to %1 failed: %2")
                                   .arg(file, dump.error() == QProcess::FailedToStart ? QStringLiteral("pg_dump could not be started")
                                                                                      : QString::fromLocal8Bit(dump.readAllStandardError()).trimmed()));
        }
        return;
    }
    sqlite3* source = handleOf(m_db);
    sqlite3* target = nullptr;
    const QByteArray name = QFile::encodeName(file);
    if (sqlite3_open(name.constData(), &target) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(target));
        sqlite3_close(target);
        QFile::remove(file);
        throw BackendError(QStringLiteral("Could not create %1: %2").arg(file, reason));
    }
    // One step copies every page under one read lock: a consistent copy.
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    int status = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(target);
    if (backup)
        sqlite3_backup_finish(backup);
    const QString reason = QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_close(target);
    if (status != SQLITE_DONE) {
        QFile::remove(file);
        throw BackendError(QStringLiteral("Backup to %1 failed: %2").arg(file, reason));
    }
}

// ---------------------------------------------------------------- StoreTransaction

StoreTransaction::StoreTransaction(Store& store, StoreCaller caller)
    : m_store(store)
    , m_caller(std::move(caller))
{
    m_service.actor = Actor::service();
}

Rows StoreTransaction::run(const QueryRequest& request) { return execute(request, m_caller); }
Rows StoreTransaction::runAsService(const QueryRequest& request) { return execute(request, m_service); }

void StoreTransaction::runPacked(const QueryRequest& request, PackedRows& into, std::optional<ColumnFill>* columns)
{
    if (request.kind != QueryRequest::Kind::Select || m_caller.actor.kind == Actor::Kind::Anonymous)
        into.append(run(request));
    else
        into.append(select(request, m_caller, &into, columns));
}

void StoreTransaction::runPackedAsService(const QueryRequest& request, PackedRows& into)
{
    into.append(select(request, m_service, &into, m_answerColumns));
}

namespace {

// The tables whose rows say who may read and write what.
bool holdsRights(const QString& table)
{
    return table == QLatin1String("restaurant_members") || table == QLatin1String("platform_admins")
        || table == QLatin1String("auth_users") || table == QLatin1String("auth_sessions");
}

} // namespace

void StoreTransaction::noteStatement(const QString& text)
{
    if (!QStringView(text).trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
        m_mayChangeRights = true;
        ++m_writes;
    }
}

StoreStatement StoreTransaction::sql(const QString& text, const QVariantList& binds)
{
    noteStatement(text);
    StoreStatement statement = m_store.exec(text, binds);
    settleAhead();
    return statement;
}

StoreStatement StoreTransaction::sqlBeforeLock(const QString& text, const QVariantList& binds, bool& underLock)
{
    // Whatever the write sent already must go under the lock.
    if (!m_ahead.empty() || !m_changes.isEmpty()) {
        underLock = true;
        return sql(text, binds);
    }
    noteStatement(text);
    return m_store.execBeforeLock(text, binds, underLock);
}

QVariant StoreTransaction::answer(QVariant made)
{
    return m_answer ? m_answer(*this) : made;
}

QVariant StoreTransaction::storedValue(const QString& table, const QString& id, const QString& column)
{
    if (!m_aheadUnread && m_ahead.empty()) {
        for (const ChangeEvent& change : std::as_const(m_changes)) {
            if (change.event == QLatin1String("INSERT") && change.table == table
                && change.newRow.value(QStringLiteral("id")).toString() == id)
                return change.newRow.value(column);
        }
    }
    const TableInfo& info = tableFor(table, m_service);
    StoreStatement stored = m_store.exec(QStringLiteral("SELECT %1 FROM %2 WHERE \"id\" = ?").arg(quote(columnFor(info, column).name), quote(info.name)), {id});
    return stored.next() ? stored.value(0) : QVariant();
}

QString StoreTransaction::now() const { return canonicalTimestamp(clock().nowUtc()); }

std::optional<StoreRoom::Left> StoreTransaction::roomLeft() { return m_store.roomLeft(); }

Rows StoreTransaction::execute(const QueryRequest& request, const StoreCaller& access)
{
    Rows rows = executeNow(request, access);
    // Rows sent ahead went with this request's first trip.
    settleAhead();
    return rows;
}

Rows StoreTransaction::executeNow(const QueryRequest& request, const StoreCaller& access)
{
    if (access.actor.kind == Actor::Kind::Anonymous)
        throw BackendError(QStringLiteral("Not signed in."), QString::fromLatin1(errorcode::notAllowed));
    if (request.kind != QueryRequest::Kind::Select)
        ++m_writes;
    // A delete's cascades reach further than its table.
    if (request.kind == QueryRequest::Kind::Delete || (request.kind != QueryRequest::Kind::Select && holdsRights(request.table)))
        m_mayChangeRights = true;
    switch (request.kind) {
    case QueryRequest::Kind::Select: return select(request, access);
    case QueryRequest::Kind::Insert: return insert(request, access);
    case QueryRequest::Kind::Update: return update(request, access);
    case QueryRequest::Kind::Delete: return remove(request, access);
    case QueryRequest::Kind::Upsert: return upsert(request, access);
    }
    return {};
}

const TableInfo& StoreTransaction::tableFor(const QString& name, const StoreCaller& access) const
{
    const TableInfo* table = m_store.schema().table(name);
    if (!table || (table->internal && !access.isService()))
        throw BackendError(QStringLiteral("relation \"public.%1\" does not exist").arg(name),
                           QString::fromLatin1(errorcode::unknownTable));
    return *table;
}

const ColumnInfo& StoreTransaction::columnFor(const TableInfo& table, const QString& column) const
{
    const ColumnInfo* info = table.column(column);
    if (!info || Schema::isHiddenColumn(table.name, column))
        throw unknownColumn(table.name, column);
    return *info;
}

StoreTransaction::Resolved StoreTransaction::resolve(const TableInfo& table, const QString& columns,
                                                     const StoreCaller& access, bool reading) const
{
    // Every column, the usual case, needs no parsing.
    const QStringView trimmed = QStringView(columns).trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("*"))
        return allColumns(table);
    Resolved resolved;
    resolved.table = &table;
    resolveEntries(resolved, parseSelectList(columns), access);
    if (!reading && !resolved.textColumns.isEmpty())
        throw BackendError(QStringLiteral("A write gives no column as text: %1").arg(columns),
                           QString::fromLatin1(errorcode::badRequest));
    return resolved;
}

void StoreTransaction::resolveEntries(Resolved& target, const QList<SelectEntry>& entries,
                                      const StoreCaller& access) const
{
    const TableInfo& table = *target.table;
    for (const SelectEntry& entry : entries) {
        if (entry.name == QLatin1String("*")) {
            for (const ColumnInfo& column : table.columns) {
                if (!Schema::isHiddenColumn(table.name, column.name) && !target.columns.contains(column.name))
                    target.columns.append(column.name);
            }
            continue;
        }
        if (!entry.relation) {
            if (!table.hasColumn(entry.name))
                throw unknownColumn(table.name, entry.name);
            // A hidden column is never returned, even when named.
            if (Schema::isHiddenColumn(table.name, entry.name))
                continue;
            if (!target.columns.contains(entry.name))
                target.columns.append(entry.name);
            if (entry.asText) {
                // Numbers and booleans are not stored as text on every store.
                const ColumnKind kind = table.column(entry.name)->kind;
                if (kind == ColumnKind::Bool || kind == ColumnKind::Int || kind == ColumnKind::Real)
                    throw BackendError(QStringLiteral("column %1.%2 cannot be read as text").arg(table.name, entry.name),
                                       QString::fromLatin1(errorcode::badRequest));
                target.textColumns.insert(entry.name);
            }
            continue;
        }
        const TableInfo* related = m_store.schema().table(entry.name);
        if (!related || (related->internal && !access.isService()))
            throw BackendError(QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                                   .arg(table.name, entry.name),
                               QString::fromLatin1(errorcode::unknownRelation));
        QList<Embed> candidates;
        for (const ForeignKey& key : table.foreignKeys) {
            if (key.targetTable == related->name)
                candidates.append(Embed{entry.name, false, key.column, key.targetColumn, nullptr});
        }
        if (candidates.isEmpty()) {
            for (const ForeignKey& key : related->foreignKeys) {
                if (key.targetTable == table.name)
                    candidates.append(Embed{entry.name, true, key.targetColumn, key.column, nullptr});
            }
        }
        if (candidates.size() != 1) {
            const QString text = candidates.isEmpty()
                ? QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                : QStringLiteral("More than one relationship was found for '%1' and '%2'");
            throw BackendError(text.arg(table.name, entry.name), QString::fromLatin1(errorcode::unknownRelation));
        }
        Embed embed = candidates.first();
        embed.inner = std::make_shared<Resolved>();
        embed.inner->table = related;
        resolveEntries(*embed.inner, entry.children, access);
        target.embeds.push_back(std::move(embed));
    }
}

StoreTransaction::Resolved StoreTransaction::allColumns(const TableInfo& table) const
{
    Resolved resolved;
    resolved.table = &table;
    resolved.columns = m_store.shapes().visibleColumns(table);
    return resolved;
}

std::vector<StoreTransaction::Fetched> StoreTransaction::fetch(const Resolved& resolved, const QString& where,
                                                               const QVariantList& binds, const QString& orderBy,
                                                               const QString& limit, const StoreCaller& access,
                                                               PackedRows* packInto, bool byIndexOrder,
                                                               std::optional<ColumnFill>* columnsInto)
{
    const TableInfo& table = *resolved.table;
    QStringList sqlColumns = resolved.columns;
    for (const Embed& embed : resolved.embeds) {
        if (!sqlColumns.contains(embed.local))
            sqlColumns.append(embed.local);
    }
    const std::shared_ptr<const StoreShapes::Columns> shape = m_store.shapes().columnsOf(table, sqlColumns);
    QList<ColumnKind> kinds = shape->kinds;
    for (qsizetype i = 0; !resolved.textColumns.isEmpty() && i < sqlColumns.size(); ++i) {
        if (resolved.textColumns.contains(sqlColumns.at(i)))
            kinds[i] = ColumnKind::Text;
    }
    // Rows of an IN read come by its index, not in stored order, and
    // SQLite would copy each whole row into a sort for ORDER BY rowid: a
    // read that takes every row is put in order here by rowid instead.
    const bool sortHere = byIndexOrder && packInto && resolved.embeds.empty() && !m_store.isPostgres() && limit.isEmpty()
        && orderBy == QLatin1String("ORDER BY t.rowid");
    QString text = shape->selectHead;
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    if (!sortHere)
        text += QLatin1Char(' ') + orderBy;
    if (!limit.isEmpty())
        text += QLatin1Char(' ') + limit;

    // Rows are built in key order, each value going in at the map's end.
    const std::vector<int>& keyOrder = shape->keyOrder;
    std::vector<Fetched> fetched;
    if (columnsInto && packInto && resolved.embeds.empty() && !m_store.isPostgres()) {
        fillColumns(sqlColumns, kinds, keyOrder, text, binds, sortHere, *columnsInto);
        return fetched;
    }
    if (packInto && resolved.embeds.empty()) {
        std::vector<int> keyIds;
        for (int i : keyOrder)
            keyIds.push_back(packInto->keyId(sqlColumns.at(i)));
        std::vector<std::optional<std::string>> lastTexts(keyOrder.size());
        // Rows to be put in order are packed aside, each on its own: a
        // repeat of the row before would not hold once they move.
        struct Placed {
            qint64 rowid;
            size_t start;
            size_t end;
        };
        std::vector<Placed> placed;
        std::string kept;
        if (sortHere)
            kept = packInto->swapBytes(std::string());
        try {
            StoreStatement query = m_store.exec(text, binds);
            while (query.next()) {
                const size_t start = packInto->byteSize();
                packInto->beginRow(int(keyOrder.size()));
                for (size_t k = 0; k < keyOrder.size(); ++k) {
                    packInto->writeKey(keyIds[k]);
                    query.packValueAs(keyOrder[k] + 1, kinds.at(keyOrder[k]), *packInto,
                                      sortHere ? nullptr : &lastTexts[k]);
                }
                if (sortHere)
                    placed.push_back({query.value(0).toLongLong(), start, packInto->byteSize()});
            }
        } catch (...) {
            if (sortHere)
                packInto->swapBytes(std::move(kept));
            throw;
        }
        if (sortHere) {
            const std::string aside = packInto->swapBytes(std::move(kept));
            std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.rowid < b.rowid; });
            for (const Placed& row : placed)
                packInto->writePacked(std::string_view(aside).substr(row.start, row.end - row.start));
        }
        return fetched;
    }
    bool flatEmbeds = packInto != nullptr;
    for (const Embed& embed : resolved.embeds)
        flatEmbeds = flatEmbeds && embed.inner->embeds.empty();
    if (flatEmbeds) {
        packWithEmbeds(resolved, sqlColumns, kinds, keyOrder, text, where, binds, orderBy, limit, access, *packInto);
        return fetched;
    }
    {
        StoreStatement query = m_store.exec(text, binds);
        while (query.next()) {
            Fetched item;
            item.rowid = query.value(0).toLongLong();
            for (int i : keyOrder)
                item.row.insert(item.row.cend(), sqlColumns.at(i), query.valueAs(i + 1, kinds.at(i)));
            fetched.push_back(std::move(item));
        }
    }

    for (const Embed& embed : resolved.embeds) {
        QSet<QString> seen;
        QVariantList values;
        for (const Fetched& item : fetched) {
            const QVariant value = item.row.value(embed.local);
            if (value.isNull() || seen.contains(rowKey(value)))
                continue;
            seen.insert(rowKey(value));
            values.append(value);
        }
        const bool remoteSelected = embed.inner->columns.contains(embed.remote);
        Resolved inner = *embed.inner;
        if (!inner.columns.contains(embed.remote))
            inner.columns.append(embed.remote);
        QHash<QString, QVariantList> related;
        const RowRule rule = rowRule(inner.table->name, Access::Read, access);
        for (qsizetype start = 0; start < values.size() && !rule.none; start += chunkSize) {
            const QVariantList chunk = values.mid(start, chunkSize);
            QStringList clauses{QStringLiteral("t.%1 IN (%2)").arg(quote(embed.remote), marks(chunk.size()))};
            QVariantList innerBinds = chunk;
            addRule(rule, clauses, innerBinds);
            for (Fetched& child : fetch(inner, clauses.join(QStringLiteral(" AND ")), innerBinds,
                                        QStringLiteral("ORDER BY t.rowid"), {}, access)) {
                const QString key = rowKey(child.row.value(embed.remote));
                if (!remoteSelected)
                    child.row.remove(embed.remote);
                related[key].append(child.row);
            }
        }
        for (Fetched& item : fetched) {
            const QVariant value = item.row.value(embed.local);
            const QVariantList matches = value.isNull() ? QVariantList() : related.value(rowKey(value));
            if (embed.many)
                item.row.insert(embed.name, matches);
            else
                item.row.insert(embed.name, matches.isEmpty() ? QVariant() : matches.first());
        }
    }
    // Join columns fetched only for the embeds leave again.
    for (qsizetype i = resolved.columns.size(); i < sqlColumns.size(); ++i) {
        for (Fetched& item : fetched)
            item.row.remove(sqlColumns.at(i));
    }
    return fetched;
}

void StoreTransaction::fillColumns(const QStringList& sqlColumns, const QList<ColumnKind>& kinds,
                                   const std::vector<int>& keyOrder, const QString& text, const QVariantList& binds,
                                   bool sortHere, std::optional<ColumnFill>& into)
{
    QStringList names;
    for (int i : keyOrder)
        names.append(sqlColumns.at(i));
    ColumnFill& fill = into.emplace(names);
    std::vector<std::pair<qint64, qsizetype>> rowids;
    {
        StoreStatement query = m_store.exec(text, binds);
        while (query.next()) {
            query.fillRowAs(keyOrder, kinds, fill);
            if (sortHere)
                rowids.emplace_back(query.rowidAt(0), fill.rowCount());
            fill.rowDone();
        }
    }
    if (sortHere && !std::is_sorted(rowids.begin(), rowids.end())) {
        std::sort(rowids.begin(), rowids.end());
        QList<qsizetype> rows;
        rows.reserve(qsizetype(rowids.size()));
        for (const auto& [rowid, row] : rowids)
            rows.append(row);
        fill.keepRows(rows);
    }
    fill.settle();
}

// Rows with their embedded rows (one level) packed as they are read: no
// map is built for any of them. Each parent's own columns are packed aside
// with its join values kept; the embedded rows are packed per join value;
// then each parent goes out with its embeds after its columns.
void StoreTransaction::packWithEmbeds(const Resolved& resolved, const QStringList& sqlColumns,
                                      const QList<ColumnKind>& kinds, const std::vector<int>& keyOrder,
                                      const QString& text, const QString& where, const QVariantList& binds,
                                      const QString& orderBy, const QString& limit, const StoreCaller& access,
                                      PackedRows& into)
{
    struct Parent {
        std::string packed;
        QVariantList joins; // per embed
    };
    const qsizetype shown = resolved.columns.size();
    std::vector<int> shownOrder;
    std::vector<int> keyIds;
    for (int i : keyOrder) {
        if (i < shown) {
            shownOrder.push_back(i);
            keyIds.push_back(into.keyId(sqlColumns.at(i)));
        }
    }
    std::vector<int> joinIndex;
    for (const Embed& embed : resolved.embeds)
        joinIndex.push_back(int(sqlColumns.indexOf(embed.local)));

    // How each embed's rows are read and packed.
    struct EmbedRead {
        QStringList columns;
        bool remoteSelected = false;
        int remoteIndex = 0;
        QList<ColumnKind> kinds;
        std::vector<int> order;
        std::vector<int> keyIds;
        QString head;
        RowRule rule;
    };
    std::vector<EmbedRead> reads;
    for (const Embed& embed : resolved.embeds) {
        EmbedRead read;
        const TableInfo& table = *embed.inner->table;
        read.columns = embed.inner->columns;
        read.remoteSelected = read.columns.contains(embed.remote);
        if (!read.remoteSelected)
            read.columns.append(embed.remote);
        read.remoteIndex = int(read.columns.indexOf(embed.remote));
        const std::shared_ptr<const StoreShapes::Columns> shape = m_store.shapes().columnsOf(table, read.columns);
        read.kinds = shape->kinds;
        for (qsizetype i = 0; !embed.inner->textColumns.isEmpty() && i < read.columns.size(); ++i) {
            if (embed.inner->textColumns.contains(read.columns.at(i)))
                read.kinds[i] = ColumnKind::Text;
        }
        read.order = shape->keyOrder;
        std::erase_if(read.order, [&](int i) { return i == read.remoteIndex && !read.remoteSelected; });
        for (int i : read.order)
            read.keyIds.push_back(into.keyId(read.columns.at(i)));
        read.head = shape->selectHead + QStringLiteral(" WHERE ");
        read.rule = rowRule(table.name, Access::Read, access);
        reads.push_back(std::move(read));
    }

    // On PostgreSQL the embedded rows are chosen by the parents' own filter,
    // so parents and embeds come in one trip (one snapshot: the same rows).
    std::vector<StoreStatement> together;
    std::vector<int> togetherIndex(resolved.embeds.size(), -1);
    if (m_store.isPostgres()) {
        QList<std::pair<QString, QVariantList>> statements{{text, binds}};
        for (size_t e = 0; e < resolved.embeds.size(); ++e) {
            const Embed& embed = resolved.embeds[e];
            const EmbedRead& read = reads[e];
            if (read.rule.none)
                continue;
            QString parentsOf = QStringLiteral("SELECT t.%1 FROM %2 AS t").arg(quote(embed.local), quote(resolved.table->name));
            if (!where.isEmpty())
                parentsOf += QStringLiteral(" WHERE ") + where;
            if (!limit.isEmpty())
                parentsOf += QLatin1Char(' ') + orderBy + QLatin1Char(' ') + limit;
            QStringList clauses{QStringLiteral("t.%1 IN (%2)").arg(quote(embed.remote), parentsOf)};
            QVariantList innerBinds = binds;
            addRule(read.rule, clauses, innerBinds);
            togetherIndex[e] = int(statements.size());
            statements.append({read.head + clauses.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY t.rowid"), innerBinds});
        }
        together = m_store.execTogether(statements);
    }

    std::vector<Parent> parents;
    {
        std::vector<std::optional<std::string>> lastTexts(shownOrder.size());
        StoreStatement query = together.empty() ? m_store.exec(text, binds) : std::move(together.front());
        while (query.next()) {
            Parent parent;
            std::string kept = into.swapBytes({});
            for (size_t k = 0; k < shownOrder.size(); ++k) {
                into.writeKey(keyIds[k]);
                query.packValueAs(shownOrder[k] + 1, kinds.at(shownOrder[k]), into, &lastTexts[k]);
            }
            parent.packed = into.swapBytes(std::move(kept));
            for (int index : joinIndex)
                parent.joins.append(query.valueAs(index + 1, kinds.at(index)));
            parents.push_back(std::move(parent));
        }
    }

    struct Children {
        int count = 0;
        std::string packed;
    };
    std::vector<QHash<QString, Children>> childrenOf(resolved.embeds.size());
    for (size_t e = 0; e < resolved.embeds.size(); ++e) {
        const Embed& embed = resolved.embeds[e];
        const EmbedRead& read = reads[e];
        QHash<QString, Children>& children = childrenOf[e];
        const auto take = [&](StoreStatement& child) {
            while (child.next()) {
                Children& mine = children[rowKey(child.valueAs(read.remoteIndex + 1, read.kinds.at(read.remoteIndex)))];
                if (!embed.many && mine.count > 0)
                    continue;
                std::string kept = into.swapBytes(std::move(mine.packed));
                into.beginMapValue(int(read.order.size()));
                for (size_t k = 0; k < read.order.size(); ++k) {
                    into.writeKey(read.keyIds[k]);
                    child.packValueAs(read.order[k] + 1, read.kinds.at(read.order[k]), into, nullptr);
                }
                mine.packed = into.swapBytes(std::move(kept));
                ++mine.count;
            }
        };
        if (!together.empty()) {
            if (togetherIndex[e] >= 0)
                take(together[size_t(togetherIndex[e])]);
            continue;
        }
        QSet<QString> seen;
        QVariantList values;
        for (const Parent& parent : parents) {
            const QVariant& value = parent.joins.at(qsizetype(e));
            if (value.isNull())
                continue;
            const QString key = rowKey(value);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            values.append(value);
        }
        for (qsizetype start = 0; start < values.size() && !read.rule.none; start += chunkSize) {
            const QVariantList chunk = values.mid(start, chunkSize);
            QStringList clauses{QStringLiteral("t.%1 IN (%2)").arg(quote(embed.remote), marks(chunk.size()))};
            QVariantList innerBinds = chunk;
            addRule(read.rule, clauses, innerBinds);
            StoreStatement child = m_store.exec(read.head + clauses.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY t.rowid"),
                                                innerBinds);
            take(child);
        }
    }

    std::vector<int> embedKeyIds;
    for (const Embed& embed : resolved.embeds)
        embedKeyIds.push_back(into.keyId(embed.name));
    for (const Parent& parent : parents) {
        into.beginRow(int(shownOrder.size() + resolved.embeds.size()));
        into.writePacked(parent.packed);
        for (size_t e = 0; e < resolved.embeds.size(); ++e) {
            into.writeKey(embedKeyIds[e]);
            const QVariant& value = parent.joins.at(qsizetype(e));
            const Children* found = nullptr;
            if (!value.isNull()) {
                const auto it = childrenOf[e].constFind(rowKey(value));
                if (it != childrenOf[e].constEnd())
                    found = &it.value();
            }
            if (resolved.embeds[e].many) {
                into.beginListValue(found ? found->count : 0);
                if (found)
                    into.writePacked(found->packed);
            } else if (found) {
                into.writePacked(found->packed);
            } else {
                into.writeNull();
            }
        }
    }
}

std::vector<StoreTransaction::Fetched> StoreTransaction::fetchByRowids(const Resolved& resolved,
                                                                       const QList<qint64>& rowids,
                                                                       const StoreCaller& access)
{
    std::vector<Fetched> all;
    const RowRule rule = rowRule(resolved.table->name, Access::Read, access);
    for (qsizetype start = 0; start < rowids.size() && !rule.none; start += chunkSize) {
        const QList<qint64> chunk = rowids.mid(start, chunkSize);
        QVariantList binds;
        for (qint64 rowid : chunk)
            binds.append(rowid);
        QStringList clauses{QStringLiteral("t.rowid IN (%1)").arg(marks(chunk.size()))};
        addRule(rule, clauses, binds);
        for (Fetched& item : fetch(resolved, clauses.join(QStringLiteral(" AND ")), binds,
                                   QStringLiteral("ORDER BY t.rowid"), {}, access))
            all.push_back(std::move(item));
    }
    return all;
}

Rows StoreTransaction::inOrder(const std::vector<Fetched>& fetched, const QList<qint64>& rowids) const
{
    QHash<qint64, const Row*> byRowid;
    for (const Fetched& item : fetched)
        byRowid.insert(item.rowid, &item.row);
    Rows rows;
    for (qint64 rowid : rowids) {
        if (const Row* row = byRowid.value(rowid))
            rows.append(*row);
    }
    return rows;
}

void StoreTransaction::addRule(const RowRule& rule, QStringList& clauses, QVariantList& binds)
{
    if (rule.all)
        return;
    if (rule.none) {
        clauses.append(QStringLiteral("1 = 0"));
        return;
    }
    clauses.append(rule.sql);
    binds += rule.binds;
}

void StoreTransaction::addFilters(const TableInfo& table, const QList<QueryFilter>& filters, QStringList& clauses,
                                  QVariantList& binds) const
{
    for (const QueryFilter& filter : filters) {
        const ColumnInfo& column = columnFor(table, filter.column);
        const QString target = QStringLiteral("t.") + quote(column.name);
        using Op = QueryFilter::Op;
        const bool comparison = filter.op == Op::Eq || filter.op == Op::Neq || filter.op == Op::Gt
            || filter.op == Op::Gte || filter.op == Op::Lt || filter.op == Op::Lte || filter.op == Op::In;
        if (comparison && column.kind == ColumnKind::Json)
            throw BackendError(QStringLiteral("column %1.%2 is JSON: compare one of its members instead")
                                   .arg(table.name, column.name),
                               QString::fromLatin1(errorcode::badRequest));
        switch (filter.op) {
        case Op::Eq:
        case Op::Neq:
        case Op::Gt:
        case Op::Gte:
        case Op::Lt:
        case Op::Lte: {
            static const QHash<Op, QString> operators{{Op::Eq, QStringLiteral("=")},  {Op::Neq, QStringLiteral("<>")},
                                                      {Op::Gt, QStringLiteral(">")},  {Op::Gte, QStringLiteral(">=")},
                                                      {Op::Lt, QStringLiteral("<")},  {Op::Lte, QStringLiteral("<=")}};
            clauses.append(QStringLiteral("%1 %2 ?").arg(target, operators.value(filter.op)));
            binds.append(storeValue(column.kind, filter.value, column.name));
            break;
        }
        case Op::In: {
            const QVariantList values = filter.value.toList();
            if (values.isEmpty()) {
                clauses.append(QStringLiteral("1 = 0"));
                break;
            }
            clauses.append(QStringLiteral("%1 IN (%2)").arg(target, marks(values.size())));
            QVariantList stored;
            stored.reserve(values.size());
            bool texts = true;
            for (const QVariant& value : values) {
                stored.append(storeValue(column.kind, value, column.name));
                texts = texts && stored.last().typeId() == QMetaType::QString;
            }
            // SQLite puts the list into an index first: values in its order
            // each go at the end instead of being searched for and split
            // in. A set either way, so the rows are the same.
            if (texts)
                std::sort(stored.begin(), stored.end(), [](const QVariant& a, const QVariant& b) {
                    const QString& x = *static_cast<const QString*>(a.constData());
                    const QString& y = *static_cast<const QString*>(b.constData());
                    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
                });
            binds += stored;
            break;
        }
        case Op::EqIgnoreCase:
            clauses.append(QStringLiteral("kobu_lower(%1) = kobu_lower(?)").arg(target));
            binds.append(filter.value.toString());
            break;
        case Op::Ilike:
            clauses.append(QStringLiteral("kobu_lower(%1) LIKE kobu_lower(?) ESCAPE '\\'").arg(target));
            binds.append(filter.value.toString());
            break;
        case Op::IsNull:
            clauses.append(target + QStringLiteral(" IS NULL"));
            break;
        case Op::JsonEq: {
            if (column.kind != ColumnKind::Json)
                throw BackendError(QStringLiteral("column %1.%2 is not JSON").arg(table.name, column.name),
                                   QString::fromLatin1(errorcode::badRequest));
            static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z0-9_]+$"));
            if (!keyPattern.match(filter.jsonKey).hasMatch())
                throw BackendError(QStringLiteral("Unsupported JSON key \"%1\"").arg(filter.jsonKey),
                                   QString::fromLatin1(errorcode::badRequest));
            const QString path = QStringLiteral("$.\"%1\"").arg(filter.jsonKey);
            clauses.append(QStringLiteral("(CASE json_type(%1, ?) WHEN 'true' THEN 'true' WHEN 'false' THEN 'false' "
                                          "ELSE CAST(json_extract(%1, ?) AS TEXT) END) = ?")
                               .arg(target));
            binds << path << path << filter.value.toString();
            break;
        }
        }
    }
}

QString StoreTransaction::orderClause(const TableInfo& table, const QList<QueryOrder>& orders) const
{
    if (orders.isEmpty())
        return QStringLiteral("ORDER BY t.rowid");
    QStringList parts;
    for (const QueryOrder& order : orders) {
        const ColumnInfo& column = columnFor(table, order.column);
        const QString target = QStringLiteral("t.") + quote(column.name);
        // Nulls sort as the largest value unless told otherwise. A column
        // that holds no nulls goes without, so its index can give the order.
        const bool nullsFirst = order.nullsFirst.value_or(!order.ascending);
        if (!column.notNull)
            parts.append(QStringLiteral("(%1 IS NULL) %2").arg(target, nullsFirst ? QStringLiteral("DESC") : QStringLiteral("ASC")));
        parts.append(target + (order.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    parts.append(orders.last().ascending ? QStringLiteral("t.rowid ASC") : QStringLiteral("t.rowid DESC"));
    return QStringLiteral("ORDER BY ") + parts.join(QStringLiteral(", "));
}

// With packInto, rows without embeds go there and none come back.
Rows StoreTransaction::select(const QueryRequest& request, const StoreCaller& access, PackedRows* packInto,
                              std::optional<ColumnFill>* columnsInto)
{
    const TableInfo& table = tableFor(request.table, access);
    const Resolved resolved = resolve(table, request.columns, access, true);
    refuseStrangersRead(table, request.filters, access);
    QStringList clauses;
    QVariantList binds;
    addFilters(table, request.filters, clauses, binds);
    addRule(rowRule(table.name, Access::Read, access), clauses, binds);
    const QString orderBy = orderClause(table, request.orders);
    QString limit;
    if (request.limit || request.offset > 0) {
        limit = QStringLiteral("LIMIT ? OFFSET ?");
        // No limit is the largest one: PostgreSQL refuses SQLite's -1.
        binds << (request.limit ? std::max<qint64>(0, *request.limit) : std::numeric_limits<qint64>::max())
              << std::max<qint64>(0, request.offset);
    }
    // An IN of several values is read by its index, out of stored order.
    const bool byIndexOrder = std::any_of(request.filters.cbegin(), request.filters.cend(), [](const QueryFilter& filter) {
        return filter.op == QueryFilter::Op::In && filter.value.toList().size() > 1;
    });
    Rows rows;
    for (Fetched& item : fetch(resolved, clauses.join(QStringLiteral(" AND ")), binds, orderBy, limit, access, packInto,
                               byIndexOrder, columnsInto))
        rows.append(std::move(item.row));
    return rows;
}

// A read of one restaurant's rows by a signed-in user who is no member
// there is refused, not answered with no rows: a removed member's screens
// must not show an empty restaurant as if it were that restaurant's day.
void StoreTransaction::refuseStrangersRead(const TableInfo& table, const QList<QueryFilter>& filters, const StoreCaller& access)
{
    if (access.actor.kind != Actor::Kind::User || access.platformAdmin || !restaurantScoped(table.name))
        return;
    const QString column = scopeColumn(table.name);
    for (const QueryFilter& filter : filters) {
        if (filter.op == QueryFilter::Op::Eq && filter.column == column && !access.restaurantRoles.contains(filter.value.toString()))
            throw notMemberRefusal();
    }
}

Row StoreTransaction::storedValues(const TableInfo& table, const Row& values, bool inserting) const
{
    Row stored;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const ColumnInfo* column = table.column(it.key());
        if (!column)
            throw BackendError(QStringLiteral("column \"%1\" of relation \"%2\" does not exist").arg(it.key(), table.name),
                               QString::fromLatin1(errorcode::unknownColumn));
        if (table.name == QLatin1String("restaurant_branding") && column->name == QLatin1String("cancel_override_passcode")) {
            const QString passcode = it.value().toString().trimmed();
            stored.insert(column->name, passcode.isEmpty() ? QVariant() : QVariant(hashPasscode(passcode)));
            continue;
        }
        checkJsonShape(*column, it.value());
        // The values come by name, as the map keeps them.
        const auto at = stored.insert(stored.cend(), column->name, storeValue(column->kind, it.value(), column->name));
        checkTextBound(table.name, *column, at.value());
    }
    QString now;
    const auto nowText = [&now] {
        if (now.isEmpty())
            now = canonicalTimestamp(clock().nowUtc());
        return now;
    };
    if (inserting) {
        if (table.hasColumn(QStringLiteral("id")) && stored.value(QStringLiteral("id")).isNull())
            stored.insert(QStringLiteral("id"), newRowId());
        for (const ColumnInfo& column : table.columns) {
            if (column.defaultsToNow && !stored.contains(column.name))
                stored.insert(column.name, nowText());
        }
    } else if (table.hasColumn(QStringLiteral("updated_at")) && !stored.contains(QStringLiteral("updated_at"))) {
        stored.insert(QStringLiteral("updated_at"), nowText());
    }
    return stored;
}

void StoreTransaction::checkWrite(const QString& table, Access access, const StoreCaller& user, const Row& row)
{
    if (!rowAllowed(table, access, user, row))
        throw notAllowed(table);
}

RowFacts StoreTransaction::factsOf(const QString& table, const Row& row, const Row& patch)
{
    RowFacts facts;
    if (table != QLatin1String("orders"))
        return facts;
    if (row.value(QStringLiteral("status")).toString() == QLatin1String("tabbed")) {
        StoreStatement query = m_store.exec(QStringLiteral("SELECT 1 FROM kobu_owner_tabs WHERE restaurant_id = ? AND order_id = ? LIMIT 1"),
                                       {row.value(QStringLiteral("restaurant_id")), row.value(QStringLiteral("id"))});
        facts.ownerTabRecorded = query.next();
    }
    // Only a write of the bill asks what its lines come to.
    if (patch.contains(QStringLiteral("grand_total")) || patch.contains(QStringLiteral("charges_total"))) {
        StoreStatement lines = m_store.exec(QStringLiteral("SELECT coalesce(sum(unit_price * quantity), 0) FROM order_items "
                                                           "WHERE restaurant_id = ? AND order_id = ?"),
                                            {row.value(QStringLiteral("restaurant_id")), row.value(QStringLiteral("id"))});
        facts.linesSubtotal = lines.next() ? lines.value(0).toDouble() : 0.0;
    }
    return facts;
}

// Movements a user enters move the stock; nothing else may write the ledger.
Row StoreTransaction::checkedInsert(const TableInfo& table, const Row& stored, const StoreCaller& access)
{
    checkWrite(table.name, Access::Insert, access, stored);
    // Even the store's own writes may not pay the same days twice.
    checkWorkforcePayInsert(*this, table.name, stored);
    if (access.isService())
        return stored;
    const Row permitted = permittedNewRow(table.name, access, stored, now());
    checkBillValues(table.name, permitted);
    if (table.name == QLatin1String("inventory_movements"))
        return applyEnteredMovement(*this, permitted);
    if (table.name == QLatin1String("orders"))
        return withNextOrderNumber(*this, newOrderFigures(*this, permitted));
    if (table.name == QLatin1String("order_items"))
        return orderLineAsWritten(*this, permitted);
    return permitted;
}

qint64 StoreTransaction::insertRow(const TableInfo& table, const Row& stored)
{
    QStringList columns;
    QVariantList binds;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        columns.append(quote(it.key()));
        binds.append(it.value());
    }
    StoreStatement query = m_store.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING rowid")
                                       .arg(quote(table.name), columns.join(QStringLiteral(", ")), marks(binds.size())),
                                   binds);
    return query.next() ? query.value(0).toLongLong() : query.lastInsertId();
}

void StoreTransaction::updateRows(const TableInfo& table, const Row& stored, const QList<qint64>& rowids,
                                  const Resolved* readBack, std::vector<Fetched>* into)
{
    const QStringList columns = stored.keys();
    QVariantList values;
    values.reserve(stored.size());
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        values.append(it.value());
    std::shared_ptr<const StoreShapes::Columns> back;
    if (readBack)
        back = m_store.shapes().columnsOf(table, readBack->columns);
    for (qsizetype start = 0; start < rowids.size(); start += chunkSize) {
        const QList<qint64> chunk = rowids.mid(start, chunkSize);
        QVariantList binds = values;
        for (qint64 rowid : chunk)
            binds.append(rowid);
        // On SQLite the rows are read after the update rather than
        // returned by it (see insertBatch).
        const bool returning = back && m_store.isPostgres();
        const QStringList backColumns = returning ? readBack->columns : QStringList();
        const QString key = shapeKey('U', {table.name}, columns + QStringList{QString()} + backColumns, chunk.size());
        const auto text = m_store.shapes().statement(key, [&] {
            QStringList assignments;
            for (const QString& column : columns)
                assignments.append(quote(column) + QStringLiteral(" = ?"));
            return StoreShapes::Statement{QStringLiteral("UPDATE %1 SET %2 WHERE rowid IN (%3)%4")
                                              .arg(quote(table.name), assignments.join(QStringLiteral(", ")), marks(chunk.size()),
                                                   returning ? QStringLiteral(" RETURNING ") + back->returning : QString()),
                                          {}};
        });
        StoreStatement updated = m_store.exec(text->text, binds);
        if (!back)
            continue;
        const auto read = returning ? nullptr : m_store.shapes().statement(shapeKey('R', {table.name}, readBack->columns, chunk.size()), [&] {
            return StoreShapes::Statement{back->selectHead + QStringLiteral(" WHERE t.rowid IN (%1)").arg(marks(chunk.size())), {}};
        });
        StoreStatement query = returning ? std::move(updated) : m_store.exec(read->text, rowidBinds(chunk));
        while (query.next()) {
            Fetched item;
            item.rowid = query.value(0).toLongLong();
            for (int i : back->keyOrder)
                item.row.insert(item.row.cend(), readBack->columns.at(i), query.valueAs(i + 1, back->kinds.at(i)));
            into->push_back(std::move(item));
        }
    }
}

void StoreTransaction::recordChange(const QString& kind, const TableInfo& table, const Row& newRow, const Row& oldRow)
{
    if (Schema::isPublished(table.name))
        m_changes.append(ChangeEvent{kind, table.name, newRow, oldRow});
}

QList<qint64> StoreTransaction::matchingRowids(const TableInfo& table, const QList<QueryFilter>& filters,
                                               Access access, const StoreCaller& user)
{
    QStringList clauses;
    QVariantList binds;
    addFilters(table, filters, clauses, binds);
    addRule(rowRule(table.name, access, user), clauses, binds);
    QString text = QStringLiteral("SELECT t.rowid FROM %1 AS t").arg(quote(table.name));
    if (!clauses.isEmpty())
        text += QStringLiteral(" WHERE ") + clauses.join(QStringLiteral(" AND "));
    text += QStringLiteral(" ORDER BY t.rowid");
    QList<qint64> rowids;
    StoreStatement query = m_store.exec(text, binds);
    while (query.next())
        rowids.append(query.value(0).toLongLong());
    return rowids;
}

Rows StoreTransaction::insert(const QueryRequest& request, const StoreCaller& access)
{
    const TableInfo& table = tableFor(request.table, access);
    const Resolved returning = resolve(table, request.columns, access);
    const Resolved full = allColumns(table);
    // A check that reads the store sees the rows before it written; rows
    // checked without it go in together, each read back whole as it went in.
    const bool oneByOne = checksReadStore(table, access);
    std::vector<Fetched> written;
    if (!insertTold(table, request.rows, access, written)) {
        QList<Row> waiting;
        for (const Row& row : request.rows) {
            refusePasscodeWrite(table, row, access);
            waiting.append(checkedInsert(table, storedValues(table, row, true), access));
            if (oneByOne) {
                insertBatch(table, waiting, written);
                waiting.clear();
            }
        }
        insertBatch(table, waiting, written);
    }
    QList<qint64> rowids;
    for (const Fetched& item : written)
        rowids.append(item.rowid);
    refuseLinesOfClosedOrders(table, rowids, access);
    refuseTabsOfClosedOrders(table, rowids, access);
    Rows rows = inserted(table, returning, full, written, access);
    refigureOrdersOf(table, rowids, access);
    return rows;
}

// What follows rows going in: their checks, what they settle, their
// events, and what the caller may read of them.
Rows StoreTransaction::inserted(const TableInfo& table, const Resolved& returning, const Resolved& full,
                                const std::vector<Fetched>& written, const StoreCaller& access)
{
    settleInserted(table, written, access);
    QList<qint64> rowids;
    for (const Fetched& item : written)
        rowids.append(item.rowid);
    // What the caller may read of them: all, when the rule lets it read the
    // whole table, as the rows went in; else read again under the rule.
    if (!returning.embeds.empty() || !rowRule(table.name, Access::Read, access).all)
        return inOrder(fetchByRowids(returning, rowids, access), rowids);
    Rows rows;
    rows.reserve(qsizetype(written.size()));
    for (const Fetched& item : written) {
        if (returning.columns.size() == full.columns.size()) {
            rows.append(item.row);
            continue;
        }
        Row picked;
        for (const QString& column : returning.columns)
            picked.insert(column, item.row.value(column));
        rows.append(picked);
    }
    return rows;
}

void StoreTransaction::settleInserted(const TableInfo& table, const std::vector<Fetched>& written, const StoreCaller& access)
{
    QList<qint64> rowids;
    rowids.reserve(qsizetype(written.size()));
    for (const Fetched& item : written)
        rowids.append(item.rowid);
    checkRestaurantScope(table, rowids);
    if (table.name == QLatin1String("orders")) {
        QStringList completed;
        for (const Fetched& item : written) {
            if (item.row.value(QStringLiteral("order_completed")).toBool())
                completed.append(item.row.value(QStringLiteral("id")).toString());
        }
        settleOrders(completed);
    }
    recordOpeningStocks(table, rowids, access);
    if (Schema::isPublished(table.name)) {
        static const QString insertEvent = QStringLiteral("INSERT");
        for (const Fetched& item : written)
            recordChange(insertEvent, table, item.row, {});
    }
}

// The store's own checks of a new row that read other rows (pay already
// given, stock moved by a ledger entry, the next order number) must see the
// rows before it.
bool StoreTransaction::checksReadStore(const TableInfo& table, const StoreCaller& access)
{
    return table.name == QLatin1String("kobu_staff_salary_payments") || table.name == QLatin1String("kobu_staff_salary_adjustments")
        || (!access.isService() && (table.name == QLatin1String("inventory_movements") || table.name == QLatin1String("orders")));
}

// Rows with the same columns go in one statement, read back whole (the
// columns of full) in the order they went in.
namespace {

constexpr qsizetype mostInsertBinds = 30000;

bool sameColumns(const Row& a, const Row& b)
{
    return a.size() == b.size() && std::equal(a.keyBegin(), a.keyEnd(), b.keyBegin());
}

// Where a batch of rows with the same columns as rows[start] ends.
qsizetype batchEnd(const QList<Row>& rows, qsizetype start)
{
    const Row& first = rows.at(start);
    const qsizetype perRow = std::max<qsizetype>(1, first.size());
    qsizetype end = start + 1;
    while (end < rows.size() && (end - start + 1) * perRow <= mostInsertBinds && sameColumns(rows.at(end), first))
        ++end;
    return end;
}

} // namespace

// One statement putting rows[start, end) in, reading them back whole
// unless returning is false.
std::pair<QString, QVariantList> StoreTransaction::insertStatement(const TableInfo& table, const QList<Row>& rows,
                                                                  qsizetype start, qsizetype end,
                                                                  const QList<ComputedColumn>& computed, bool returning) const
{
    const QStringList columns = rows.at(start).keys();
    const auto build = [&] {
        QStringList quoted;
        for (const QString& column : columns)
            quoted.append(quote(column));
        QString tuple = QLatin1Char('(') + marks(columns.size()) + QLatin1Char(')');
        if (!computed.isEmpty()) {
            QStringList places;
            for (const QString& column : columns) {
                const auto given = std::find_if(computed.cbegin(), computed.cend(), [&](const ComputedColumn& c) { return c.column == column; });
                places.append(given == computed.cend() ? QStringLiteral("?") : QLatin1Char('(') + given->expression + QLatin1Char(')'));
            }
            tuple = QLatin1Char('(') + places.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        QStringList tuples;
        for (qsizetype i = start; i < end; ++i)
            tuples.append(tuple);
        QString text = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                           .arg(quote(table.name), quoted.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
        if (returning)
            text += QStringLiteral(" RETURNING ") + m_store.shapes().wholeRowsOf(table)->returning;
        return StoreShapes::Statement{text, {}};
    };
    QVariantList binds;
    binds.reserve((end - start) * columns.size());
    for (qsizetype i = start; i < end; ++i) {
        const Row& row = rows.at(i);
        for (auto value = row.cbegin(); value != row.cend(); ++value) {
            const auto given = computed.isEmpty() ? computed.cend()
                : std::find_if(computed.cbegin(), computed.cend(), [&](const ComputedColumn& c) { return c.column == value.key(); });
            if (given == computed.cend())
                binds.append(value.value());
            else
                binds += given->binds;
        }
    }
    // Computed columns are rare and carry their own text: built each time.
    if (!computed.isEmpty())
        return {build().text, binds};
    return {m_store.shapes().statement(shapeKey(returning ? 'I' : 'i', {table.name}, columns, end - start), build)->text, binds};
}

void StoreTransaction::readWhole(const TableInfo& table, StoreStatement& query, std::vector<Fetched>& into) const
{
    const QStringList& columns = m_store.shapes().visibleColumns(table);
    const std::shared_ptr<const StoreShapes::Columns> shape = m_store.shapes().wholeRowsOf(table);
    std::vector<Fetched> batch;
    while (query.next()) {
        Fetched item;
        item.rowid = query.value(0).toLongLong();
        for (int i : shape->keyOrder)
            item.row.insert(item.row.cend(), columns.at(i), query.valueAs(i + 1, shape->kinds.at(i)));
        batch.push_back(std::move(item));
    }
    // Rowids grow in the order rows go in; RETURNING keeps no order.
    std::sort(batch.begin(), batch.end(), [](const Fetched& a, const Fetched& b) { return a.rowid < b.rowid; });
    for (Fetched& item : batch)
        into.push_back(std::move(item));
}

std::pair<QString, QVariantList> StoreTransaction::wholeRowsStatement(const QString& tableName, const QVariantList& ids) const
{
    const TableInfo& table = tableFor(tableName, m_service);
    QStringList selected{QStringLiteral("t.rowid")};
    for (const QString& column : allColumns(table).columns)
        selected.append(QStringLiteral("t.") + quote(column));
    return {QStringLiteral("SELECT %1 FROM %2 AS t WHERE t.\"id\" IN (%3) ORDER BY t.rowid")
                .arg(selected.join(QStringLiteral(", ")), quote(table.name), marks(ids.size())),
            ids};
}

Rows StoreTransaction::wholeRowsOf(const QString& tableName, StoreStatement& answer) const
{
    const TableInfo& table = tableFor(tableName, m_service);
    std::vector<Fetched> fetched;
    readWhole(table, answer, fetched);
    Rows rows;
    for (Fetched& item : fetched)
        rows.append(std::move(item.row));
    return rows;
}

namespace {

// The value a column's declared default gives a row that leaves the column
// out, as a read gives it: only plain literals of the column's own kind are
// told (a number, a quoted text, NULL, TRUE or FALSE); none for anything else.
std::optional<QVariant> plainDefault(ColumnKind kind, QString text)
{
    text = text.trimmed();
    while (text.size() >= 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2).trimmed();
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QVariant();
    const bool number = kind == ColumnKind::Int || kind == ColumnKind::Bool || kind == ColumnKind::Real;
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))) {
        const QString inner = text.mid(1, text.size() - 2);
        QString value = inner;
        value.replace(QLatin1String("''"), QLatin1String("'"));
        if (number || value.count(QLatin1Char('\'')) * 2 != inner.count(QLatin1Char('\'')))
            return std::nullopt;
        return readValue(kind, value);
    }
    if (!number)
        return std::nullopt;
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return readValue(kind, qint64(text.size() == 4 ? 1 : 0));
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok)
        return readValue(kind, whole);
    const double real = text.toDouble(&ok);
    if (ok && kind == ColumnKind::Real && std::isfinite(real))
        return readValue(kind, real);
    return std::nullopt;
}

// A stored value as a read gives it once written; an empty JSON list or
// map (an order's charges, say) needs no parse.
QVariant writtenValue(ColumnKind kind, const QVariant& stored)
{
    if (kind == ColumnKind::Json && stored.typeId() == QMetaType::QString) {
        const QString& text = *static_cast<const QString*>(stored.constData());
        if (text == QLatin1String("[]"))
            return QVariantList();
        if (text == QLatin1String("{}"))
            return QVariantMap();
    }
    return readValue(kind, stored);
}

} // namespace

const WrittenRows* StoreTransaction::writtenRows(const TableInfo& table)
{
    if (m_store.isPostgres())
        return nullptr;
    return m_store.shapes().writtenRowsOf(table, [&]() -> std::unique_ptr<const WrittenRows> {
        try {
            StoreStatement strict = m_store.exec(QStringLiteral("SELECT \"strict\" FROM pragma_table_list WHERE schema = 'main' AND name = ?"),
                                                 {table.name});
            if (!strict.next() || strict.value(0).toLongLong() != 1)
                return nullptr;
            StoreStatement triggers = m_store.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?"),
                                                   {table.name});
            if (triggers.next())
                return nullptr;
            QHash<QString, QVariant> declared;
            StoreStatement columns = m_store.exec(QStringLiteral("SELECT name, dflt_value, type, pk FROM pragma_table_info(?)"), {table.name});
            while (columns.next()) {
                // A rowid's alias takes the rowid, which no default tells.
                if (columns.value(3).toLongLong() > 0 && columns.value(2).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    return nullptr;
                declared.insert(columns.value(0).toString(), columns.value(1));
            }
            auto made = std::make_unique<WrittenRows>();
            made->layout = m_store.shapes().wholeRowsOf(table);
            const QStringList& visible = m_store.shapes().visibleColumns(table);
            for (qsizetype i = 0; i < visible.size(); ++i) {
                const QVariant text = declared.value(visible.at(i));
                made->defaults.append(text.isNull() ? std::optional<QVariant>(QVariant())
                                                    : plainDefault(made->layout->kinds.at(i), text.toString()));
                made->places.insert(visible.at(i), int(i));
                made->columns.push_back(table.column(visible.at(i)));
                if (made->columns.back()->defaultsToNow)
                    made->nowPlaces.push_back(int(i));
            }
            for (const ColumnInfo& column : table.columns)
                made->nowVisible = made->nowVisible && (!column.defaultsToNow || made->places.contains(column.name));
            return made;
        } catch (const BackendError&) {
            // An SQLite without the table list: rows are read back.
            return nullptr;
        }
    });
}

std::optional<Row> StoreTransaction::insertedRow(const TableInfo& table, const WrittenRows& shape, const Row& stored) const
{
    const QStringList& columns = m_store.shapes().visibleColumns(table);
    Row row;
    auto given = stored.cbegin();
    // Both go by column name.
    for (int i : shape.layout->keyOrder) {
        const QString& column = columns.at(i);
        while (given != stored.cend() && given.key() < column)
            ++given;
        if (given != stored.cend() && given.key() == column)
            row.insert(row.cend(), column, writtenValue(shape.layout->kinds.at(i), given.value()));
        else if (shape.defaults.at(i))
            row.insert(row.cend(), column, *shape.defaults.at(i));
        else
            return std::nullopt;
    }
    return row;
}

// The row before with the written columns over it: one copy of its map,
// not a new map built entry by entry.
Row StoreTransaction::updatedRow(const TableInfo& table, const Row& before, const Row& stored)
{
    Row row = before;
    for (auto given = stored.cbegin(); given != stored.cend(); ++given) {
        const auto column = row.find(given.key());
        if (column != row.end())
            *column = writtenValue(table.column(given.key())->kind, given.value());
    }
    return row;
}

// SQLite keeps a RETURNING clause's rows in a temporary table it makes for
// each run, which costs more than the insert itself: there the rows go in
// without it. Where the table's rows can be told from the values written
// they are; else they are read back by rowid, which follow one another
// under the write lock unless the table's largest is taken. Their ids
// tell; when they differ, the rows are read by id.
void StoreTransaction::insertBatch(const TableInfo& table, const QList<Row>& rows, std::vector<Fetched>& into)
{
    static const QString idColumn = QStringLiteral("id");
    const bool readBack = !m_store.isPostgres() && table.hasColumn(idColumn);
    const WrittenRows* known = readBack ? writtenRows(table) : nullptr;
    for (qsizetype start = 0; start < rows.size();) {
        const qsizetype end = batchEnd(rows, start);
        const auto [text, binds] = insertStatement(table, rows, start, end, {}, !readBack);
        if (!readBack) {
            StoreStatement query = m_store.exec(text, binds);
            readWhole(table, query, into);
            start = end;
            continue;
        }
        std::vector<Fetched> told;
        for (qsizetype i = start; known && i < end; ++i) {
            std::optional<Row> row = insertedRow(table, *known, rows.at(i));
            if (!row) {
                told.clear();
                break;
            }
            told.push_back(Fetched{0, std::move(*row)});
        }
        placeRows(table, text, binds, end - start, std::move(told), [&] {
            QVariantList ids;
            for (qsizetype i = start; i < end; ++i)
                ids.append(rows.at(i).value(idColumn));
            return ids;
        }, into);
        start = end;
    }
}

namespace {

// A row the store itself puts in, as its stored values by the places of the
// table's visible columns, and which of them it gives.
struct TypedRow {
    std::vector<QVariant> values;
    std::vector<QVariant> read; // each given value as a read gives it
    QString given; // the places given, one character each, in order
};

// Calls take(column, value) for each value of a row, while it says true.
template<typename Take>
bool eachValue(const Row& row, Take take)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (!take(it.key(), it.value()))
            return false;
    }
    return true;
}

template<typename Take>
bool eachValue(const StoreTransaction::Values& row, Take take)
{
    for (const auto& [column, value] : row) {
        if (!take(column, value))
            return false;
    }
    return true;
}

// The insert of rows given as their values, as a client's request.
QueryRequest insertRequest(const QString& table, const std::vector<StoreTransaction::Values>& rows)
{
    QueryRequest request;
    request.kind = QueryRequest::Kind::Insert;
    request.table = table;
    request.rows.reserve(qsizetype(rows.size()));
    for (const StoreTransaction::Values& values : rows) {
        Row row;
        for (const auto& [column, value] : values)
            row.insert(column, value);
        request.rows.append(row);
    }
    return request;
}

} // namespace

// The store's own rows going in on SQLite, where a read of them is told
// from the values written: each row is made once, as the values it binds,
// and its event row from those. False, having done nothing, where rows go
// the general way (a caller's rows, checks that read the store or hash a
// value, a hidden column, a left-out column without a plain default). The
// store's own rows answer to no row rule.
template<typename RowList>
bool StoreTransaction::insertTold(const TableInfo& table, const RowList& rows, const StoreCaller& access,
                                  std::vector<Fetched>& into)
{
    static const QString idColumn = QStringLiteral("id");
    if (!access.isService() || rows.empty() || m_store.isPostgres() || checksReadStore(table, access)
        || table.name == QLatin1String("restaurant_branding") || !table.hasColumn(idColumn))
        return false;
    const WrittenRows* shape = writtenRows(table);
    if (!shape || !shape->nowVisible)
        return false;
    const QStringList& columns = m_store.shapes().visibleColumns(table);
    const QList<ColumnKind>& kinds = shape->layout->kinds;
    const int idPlace = shape->places.value(idColumn, -1);
    if (idPlace < 0)
        return false;
    QString now;
    std::vector<TypedRow> typed;
    typed.reserve(size_t(rows.size()));
    for (const auto& row : rows) {
        TypedRow& made = typed.emplace_back();
        made.values.resize(size_t(columns.size()));
        made.read.resize(size_t(columns.size()));
        std::vector<bool> given(size_t(columns.size()), false);
        const bool known = eachValue(row, [&](const QString& key, const QVariant& value) {
            const auto place = shape->places.constFind(key);
            if (place == shape->places.cend())
                return false;
            const size_t at = size_t(*place);
            const ColumnInfo& column = *shape->columns[at];
            checkJsonShape(column, value);
            made.values[at] = storeValue(column.kind, value, column.name);
            checkTextBound(table.name, column, made.values[at]);
            std::optional<QVariant> plain;
            if (column.kind == ColumnKind::Json && !made.values[at].isNull())
                plain = plainJsonAsRead(value);
            made.read[at] = plain ? std::move(*plain) : writtenValue(column.kind, made.values[at]);
            given[at] = true;
            return true;
        });
        if (!known)
            return false;
        if (made.values[size_t(idPlace)].isNull()) {
            made.values[size_t(idPlace)] = newRowId();
            made.read[size_t(idPlace)] = made.values[size_t(idPlace)];
            given[size_t(idPlace)] = true;
        }
        for (int place : shape->nowPlaces) {
            if (given[size_t(place)])
                continue;
            if (now.isEmpty())
                now = canonicalTimestamp(clock().nowUtc());
            made.values[size_t(place)] = now;
            made.read[size_t(place)] = writtenValue(kinds.at(place), now);
            given[size_t(place)] = true;
        }
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (given[size_t(i)])
                made.given.append(QChar(char16_t(i + 1)));
            else if (!shape->defaults.at(i))
                return false;
            else
                made.read[size_t(i)] = *shape->defaults.at(i);
        }
    }
    for (size_t start = 0; start < typed.size();) {
        const QString& given = typed[start].given;
        const qsizetype perRow = std::max<qsizetype>(1, given.size());
        size_t end = start + 1;
        while (end < typed.size() && qsizetype(end - start + 1) * perRow <= mostInsertBinds && typed[end].given == given)
            ++end;
        const qsizetype count = qsizetype(end - start);
        const auto statement = m_store.shapes().statement(shapeKey('t', {table.name, given}, {}, count), [&] {
            QStringList quoted;
            for (QChar place : given)
                quoted.append(quote(columns.at(place.unicode() - 1)));
            const QString tuple = QLatin1Char('(') + marks(given.size()) + QLatin1Char(')');
            QStringList tuples;
            for (qsizetype i = 0; i < count; ++i)
                tuples.append(tuple);
            return StoreShapes::Statement{QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                              .arg(quote(table.name), quoted.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", "))),
                                          {}};
        });
        QVariantList binds;
        binds.reserve(count * given.size());
        std::vector<Fetched> told;
        told.reserve(size_t(count));
        for (size_t r = start; r < end; ++r) {
            const std::vector<QVariant>& values = typed[r].values;
            for (QChar place : given)
                binds.append(values[place.unicode() - 1]);
            // Made as a std::map first: its values are moved in, not copied.
            std::map<QString, QVariant> row;
            for (int i : shape->layout->keyOrder)
                row.emplace_hint(row.cend(), columns.at(i), std::move(typed[r].read[size_t(i)]));
            told.push_back(Fetched{0, Row(std::move(row))});
        }
        placeRows(table, statement->text, binds, count, std::move(told), [&] {
            QVariantList ids;
            for (size_t r = start; r < end; ++r)
                ids.append(typed[r].values[size_t(idPlace)]);
            return ids;
        }, into);
        start = end;
    }
    return true;
}

void StoreTransaction::placeRows(const TableInfo& table, const QString& text, const QVariantList& binds, qsizetype count,
                                 std::vector<Fetched> told, const std::function<QVariantList()>& ids,
                                 std::vector<Fetched>& into)
{
    static const QString idColumn = QStringLiteral("id");
    // One row's rowid is the last inserted; several follow the largest
    // before them, unless that is the largest there can be.
    std::optional<qint64> largest;
    if (!told.empty() && count > 1) {
        const auto max = m_store.shapes().statement(shapeKey('M', {table.name}), [&] {
            return StoreShapes::Statement{QStringLiteral("SELECT max(rowid) FROM %1").arg(quote(table.name)), {}};
        });
        StoreStatement query = m_store.exec(max->text);
        if (query.next() && query.value(0).toLongLong() < std::numeric_limits<qint64>::max())
            largest = query.value(0).toLongLong();
    }
    StoreStatement query = m_store.exec(text, binds);
    const qint64 last = query.lastInsertId();
    if (!told.empty() && (count == 1 || (largest && last - *largest == count))) {
        for (qsizetype i = 0; i < count; ++i) {
            told[size_t(i)].rowid = last - count + 1 + i;
            into.push_back(std::move(told[size_t(i)]));
        }
        return;
    }
    const auto between = m_store.shapes().statement(shapeKey('B', {table.name}), [&] {
        return StoreShapes::Statement{
            m_store.shapes().wholeRowsOf(table)->selectHead + QStringLiteral(" WHERE t.rowid BETWEEN ? AND ? ORDER BY t.rowid"), {}};
    });
    StoreStatement written = m_store.exec(between->text, {last - count + 1, last});
    std::vector<Fetched> batch;
    readWhole(table, written, batch);
    const QVariantList wanted = ids();
    bool same = qsizetype(batch.size()) == count;
    for (qsizetype i = 0; same && i < count; ++i)
        same = batch.at(size_t(i)).row.value(idColumn).toString() == wanted.at(i).toString();
    if (!same) {
        const auto [byId, idBinds] = wholeRowsStatement(table.name, wanted);
        StoreStatement again = m_store.exec(byId, idBinds);
        batch.clear();
        readWhole(table, again, batch);
    }
    for (Fetched& item : batch)
        into.push_back(std::move(item));
}

// On PostgreSQL the rows go in with the transaction's next statement, at
// the latest its COMMIT, each batch with its restaurant check behind it (by
// id: the rows carry their own). Their events take their places now, with
// the rows as sent, and the rows as stored once answered. Rows whose checks
// read the store, or that set more in motion than their own checks, go in
// at once.
void StoreTransaction::insertAhead(const QueryRequest& request, const QList<ComputedColumn>& computed)
{
    const TableInfo& table = tableFor(request.table, m_service);
    if (holdsRights(table.name))
        m_mayChangeRights = true;
    ++m_writes;
    for (const ComputedColumn& column : computed) {
        for (const Row& row : request.rows) {
            if (!row.contains(columnFor(table, column.column).name))
                throw BackendError(QStringLiteral("A computed column needs a value in each row."));
        }
    }
    // Rows that go in at once on PostgreSQL take their computed values
    // under the lock first.
    const auto insertNow = [&] {
        if (computed.isEmpty() || !m_store.isPostgres()) {
            execute(request, m_service);
            return;
        }
        m_store.exec(QStringLiteral("LOCK WRITES"));
        QueryRequest decided = request;
        for (Row& row : decided.rows) {
            for (const ComputedColumn& column : computed) {
                StoreStatement value = sql(QStringLiteral("SELECT (") + column.expression + QLatin1Char(')'), column.binds);
                row.insert(column.column, value.next() ? value.value(0) : QVariant());
            }
        }
        execute(decided, m_service);
    };
    if (!m_store.isPostgres() || request.rows.isEmpty() || checksReadStore(table, m_service) || !table.hasColumn(QStringLiteral("id"))
        || table.name == QLatin1String("inventory_items")) {
        insertNow();
        return;
    }
    bool now = false;
    QList<Row> rows;
    QVariantList ids;
    for (const Row& row : request.rows) {
        refusePasscodeWrite(table, row, m_service);
        rows.append(checkedInsert(table, storedValues(table, row, true), m_service));
        ids.append(rows.last().value(QStringLiteral("id")));
        now = now || ids.last().toString().isEmpty()
            || (table.name == QLatin1String("orders") && rows.last().value(QStringLiteral("order_completed")).toBool());
    }
    now = now || batchEnd(rows, 0) != rows.size();
    if (now) {
        insertNow();
        return;
    }
    Ahead ahead;
    ahead.table = &table;
    const auto [text, binds] = insertStatement(table, rows, 0, rows.size(), computed);
    ahead.ticket = m_store.execAhead(text, binds);
    checkRestaurantScope(table, QStringLiteral("id"), ids);
    if (Schema::isPublished(table.name)) {
        ahead.changesAt = m_changes.size();
        for (const Row& row : std::as_const(rows))
            m_changes.append(ChangeEvent{QStringLiteral("INSERT"), table.name, row, {}});
    }
    m_ahead.push_back(std::move(ahead));
}

void StoreTransaction::insertAheadInScope(const QueryRequest& request)
{
    m_scopeShown = &tableFor(request.table, m_service);
    try {
        insertAhead(request);
    } catch (...) {
        m_scopeShown = nullptr;
        throw;
    }
    m_scopeShown = nullptr;
}

void StoreTransaction::insertValuesAhead(const QString& tableName, const std::vector<Values>& rows,
                                         const QList<ComputedColumn>& computed, bool inScope)
{
    const TableInfo& table = tableFor(tableName, m_service);
    for (const ComputedColumn& column : computed) {
        for (const Values& row : rows) {
            if (std::none_of(row.cbegin(), row.cend(), [&](const auto& value) { return value.first == column.column; }))
                throw BackendError(QStringLiteral("A computed column needs a value in each row."));
        }
    }
    // SQLite's writes hold the lock throughout: the values given stand for
    // the computed ones, and the rows go in now (as insertAhead does).
    if (m_store.isPostgres()) {
        const QueryRequest request = insertRequest(table.name, rows);
        if (inScope)
            insertAheadInScope(request);
        else
            insertAhead(request, computed);
        return;
    }
    if (inScope)
        m_scopeShown = &table;
    try {
        insertValues(table.name, rows);
    } catch (...) {
        m_scopeShown = nullptr;
        throw;
    }
    m_scopeShown = nullptr;
}

void StoreTransaction::insertValues(const QString& tableName, const std::vector<Values>& rows)
{
    const TableInfo& table = tableFor(tableName, m_service);
    std::vector<Fetched> written;
    if (m_store.isPostgres() || !insertTold(table, rows, m_service, written)) {
        runAsService(insertRequest(table.name, rows));
        return;
    }
    // As execute() keeps count of a write.
    ++m_writes;
    if (holdsRights(table.name))
        m_mayChangeRights = true;
    settleInserted(table, written, m_service);
    settleAhead();
}

void StoreTransaction::settleAhead()
{
    std::vector<Ahead> waiting = std::move(m_ahead);
    m_ahead.clear();
    if (waiting.empty())
        return;
    m_aheadUnread = true;
    for (const Ahead& ahead : waiting) {
        StoreStatement query = m_store.answerOf(ahead.ticket);
        std::vector<Fetched> written;
        readWhole(*ahead.table, query, written);
        if (ahead.changesAt < 0)
            continue;
        qsizetype at = ahead.changesAt;
        for (Fetched& item : written) {
            if (at < m_changes.size())
                m_changes[at++].newRow = std::move(item.row);
        }
    }
    m_aheadUnread = false;
}

QString StoreTransaction::wholeRowColumns(const QString& tableName, const QString& alias) const
{
    const TableInfo& table = tableFor(tableName, m_service);
    return m_store.shapes().statement(shapeKey('W', {table.name, alias}), [&] {
        QStringList selected{alias + QStringLiteral(".rowid")};
        for (const QString& column : m_store.shapes().visibleColumns(table))
            selected.append(alias + QLatin1Char('.') + quote(column));
        return StoreShapes::Statement{selected.join(QStringLiteral(", ")), {}};
    })->text;
}

QString StoreTransaction::keptText(const QString& key, const std::function<QString()>& build) const
{
    return m_store.shapes().statement(shapeKey('K', {key}), [&] { return StoreShapes::Statement{build(), {}}; })->text;
}

StoreTransaction::KnownRow StoreTransaction::knownRow(const QString& tableName, const StoreStatement& statement, int first,
                                                      bool underLock) const
{
    KnownRow known;
    known.table = &tableFor(tableName, m_service);
    const QStringList& columns = m_store.shapes().visibleColumns(*known.table);
    const std::shared_ptr<const StoreShapes::Columns> shape = m_store.shapes().wholeRowsOf(*known.table);
    known.rowid = statement.value(first).toLongLong();
    std::map<QString, QVariant> row;
    for (int i : shape->keyOrder)
        row.emplace_hint(row.cend(), columns.at(i), statement.valueAs(first + 1 + i, shape->kinds.at(i)));
    known.row = Row(std::move(row));
    known.writesAt = underLock ? m_writes : -1;
    return known;
}

Rows StoreTransaction::updateKnownRow(const KnownRow& known, const Row& patch)
{
    static const QString idColumn = QStringLiteral("id");
    QueryRequest request;
    request.kind = QueryRequest::Kind::Update;
    request.table = known.table ? known.table->name : QString();
    request.patch = patch;
    request.filters = {QueryFilter{QueryFilter::Op::Eq, idColumn, known.row.value(idColumn), {}}};
    if (!known.table || known.writesAt != m_writes || !known.row.contains(idColumn) || holdsRights(known.table->name))
        return execute(request, m_service);
    ++m_writes;
    std::vector<Fetched> before{Fetched{known.rowid, known.row}};
    Rows rows = update(request, m_service, &before);
    settleAhead();
    return rows;
}

Rows StoreTransaction::update(const QueryRequest& request, const StoreCaller& access, std::vector<Fetched>* known)
{
    const TableInfo& table = tableFor(request.table, access);
    const Resolved returning = resolve(table, request.columns, access);
    const Resolved full = allColumns(table);
    const bool published = Schema::isPublished(table.name);
    const bool ruled = !access.isService() && hasColumnRules(table.name);
    QList<qint64> rowids;
    Rows before;
    if (known) {
        for (Fetched& item : *known) {
            rowids.append(item.rowid);
            before.append(std::move(item.row));
        }
    } else if (published || ruled) {
        // The rows and how they stand, in one read.
        QStringList clauses;
        QVariantList binds;
        addFilters(table, request.filters, clauses, binds);
        addRule(rowRule(table.name, Access::Update, access), clauses, binds);
        for (Fetched& item : fetch(full, clauses.join(QStringLiteral(" AND ")), binds, QStringLiteral("ORDER BY t.rowid"), {}, m_service)) {
            rowids.append(item.rowid);
            before.append(std::move(item.row));
        }
    } else {
        rowids = matchingRowids(table, request.filters, Access::Update, access);
    }
    if (rowids.isEmpty() || request.patch.isEmpty())
        return {};
    refusePasscodeWrite(table, request.patch, access);
    const Row stored = storedValues(table, request.patch, false);
    refuseMove(table, stored, rowids);
    refuseLinesOfClosedOrders(table, rowids, access);
    refuseTabsOfClosedOrders(table, rowids, access);
    if (!access.isService()) {
        checkBillValues(table.name, stored);
        if (table.name == QLatin1String("order_items")) {
            for (const Row& row : std::as_const(before))
                checkOrderLineChange(row, stored);
        }
    }
    const QString scope = scopeColumn(table.name);
    if (stored.contains(scope))
        checkWrite(table.name, Access::Update, access, stored);
    QList<qint64> written = rowids;
    std::vector<Fetched> changed; // the written rows as they now stand
    // Where the rows can be told from what was written, they are not read
    // again: each is the row before with the patch over it.
    const bool told = published && writtenRows(table) != nullptr;
    QHash<qint64, qsizetype> beforeAt;
    const auto tell = [&](const Row& patch, const QList<qint64>& ids) {
        if (!told)
            return;
        if (beforeAt.isEmpty()) {
            for (qsizetype i = 0; i < rowids.size(); ++i)
                beforeAt.insert(rowids.at(i), i);
        }
        for (qint64 rowid : ids)
            changed.push_back(Fetched{rowid, updatedRow(table, before.at(beforeAt.value(rowid)), patch)});
    };
    if (ruled) {
        // Rows may allow different parts of the patch; every row is checked
        // before any is written, so a refusal leaves all of them alone.
        QList<std::pair<Row, QList<qint64>>> groups;
        for (qsizetype i = 0; i < rowids.size(); ++i) {
            Row allowed = permittedPatch(table.name, access, before.at(i), stored, factsOf(table.name, before.at(i), stored));
            if (table.name == QLatin1String("orders"))
                allowed = orderPatchFigures(*this, before.at(i), allowed);
            if (allowed.isEmpty())
                continue;
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == allowed; });
            if (group == groups.end())
                groups.append({allowed, {rowids.at(i)}});
            else
                group->second.append(rowids.at(i));
        }
        written.clear();
        for (const auto& [patch, ids] : groups) {
            updateRows(table, patch, ids, published && !told ? &full : nullptr, &changed);
            tell(patch, ids);
            written += ids;
        }
        std::sort(written.begin(), written.end());
    } else {
        updateRows(table, stored, rowids, published && !told ? &full : nullptr, &changed);
        tell(stored, rowids);
    }
    checkRestaurantScope(table, written, stored.keys());
    if (stored.contains(QStringLiteral("order_id"))) {
        refuseLinesOfClosedOrders(table, written, access);
        refuseTabsOfClosedOrders(table, written, access);
    }
    settleCompletedOrders(table, written);
    refigureOrdersOf(table, written, access);
    if (!access.isService() && table.name == QLatin1String("order_items") && stored.contains(QStringLiteral("order_id"))) {
        // The orders the lines left.
        QStringList left;
        for (const Row& row : std::as_const(before))
            left.append(row.value(QStringLiteral("order_id")).toString());
        left.removeDuplicates();
        refigureOrders(*this, left);
    }
    if (!published)
        return inOrder(fetchByRowids(returning, rowids, access), rowids);
    // Rows not written stand as they were.
    QHash<qint64, const Row*> now;
    for (const Fetched& item : changed)
        now.insert(item.rowid, &item.row);
    Rows after;
    for (qsizetype i = 0; i < rowids.size(); ++i) {
        const Row* row = now.value(rowids.at(i));
        after.append(row ? *row : before.at(i));
        if (row)
            recordChange(QStringLiteral("UPDATE"), table, *row, before.at(i));
    }
    if (!returning.embeds.empty() || !rowRule(table.name, Access::Read, access).all)
        return inOrder(fetchByRowids(returning, rowids, access), rowids);
    if (returning.columns.size() == full.columns.size())
        return after;
    Rows rows;
    for (const Row& row : std::as_const(after)) {
        Row picked;
        for (const QString& column : returning.columns)
            picked.insert(column, row.value(column));
        rows.append(picked);
    }
    return rows;
}

Rows StoreTransaction::remove(const QueryRequest& request, const StoreCaller& access)
{
    const TableInfo& table = tableFor(request.table, access);
    const Resolved returning = resolve(table, request.columns, access);
    const QList<qint64> rowids = matchingRowids(table, request.filters, Access::Delete, access);
    if (rowids.isEmpty())
        return {};
    refuseLinesOfClosedOrders(table, rowids, access);
    const Rows removed = inOrder(fetchByRowids(returning, rowids, access), rowids);
    const Rows before = inOrder(fetchByRowids(allColumns(table), rowids, m_service), rowids);
    QStringList refigured;
    if (!access.isService() && table.name == QLatin1String("order_items")) {
        for (const Row& row : before) {
            const QString orderId = row.value(QStringLiteral("order_id")).toString();
            if (!refigured.contains(orderId))
                refigured.append(orderId);
        }
    }
    for (const Row& row : before)
        recordChange(QStringLiteral("DELETE"), table, {}, row);
    QSet<QString> seen;
    recordCascade(table, before, seen, 0);
    for (qsizetype start = 0; start < rowids.size(); start += chunkSize) {
        const QList<qint64> chunk = rowids.mid(start, chunkSize);
        QVariantList binds;
        for (qint64 rowid : chunk)
            binds.append(rowid);
        m_store.exec(QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(quote(table.name), marks(chunk.size())),
                     binds);
    }
    refigureOrders(*this, refigured);
    return removed;
}

// Rows the database removes or clears through its foreign keys change too;
// their subscribers hear of it like any other change.
void StoreTransaction::recordCascade(const TableInfo& table, const Rows& deleted, QSet<QString>& seen, int depth)
{
    if (deleted.isEmpty() || depth > 8)
        return;
    for (const QString& name : m_store.schema().tableNames()) {
        const TableInfo& child = *m_store.schema().table(name);
        for (const ForeignKey& key : child.foreignKeys) {
            if (key.targetTable != table.name)
                continue;
            const bool cascade = key.onDelete == QLatin1String("CASCADE");
            if (!cascade && key.onDelete != QLatin1String("SET NULL"))
                continue;
            QVariantList values;
            for (const Row& row : deleted) {
                const QVariant value = row.value(key.targetColumn);
                if (!value.isNull())
                    values.append(value);
            }
            const Resolved full = allColumns(child);
            Rows affected;
            for (qsizetype start = 0; start < values.size(); start += chunkSize) {
                const QVariantList chunk = values.mid(start, chunkSize);
                for (Fetched& item : fetch(full, QStringLiteral("t.%1 IN (%2)").arg(quote(key.column), marks(chunk.size())),
                                           chunk, QStringLiteral("ORDER BY t.rowid"), {}, m_service)) {
                    const QString identity = child.name + QLatin1Char('/') + QString::number(item.rowid);
                    if (seen.contains(identity))
                        continue;
                    seen.insert(identity);
                    affected.append(item.row);
                }
            }
            for (const Row& row : affected) {
                if (cascade) {
                    recordChange(QStringLiteral("DELETE"), child, {}, row);
                } else {
                    Row cleared = row;
                    cleared.insert(key.column, QVariant());
                    recordChange(QStringLiteral("UPDATE"), child, cleared, row);
                }
            }
            if (cascade)
                recordCascade(child, affected, seen, depth + 1);
        }
    }
}

Rows StoreTransaction::upsert(const QueryRequest& request, const StoreCaller& access)
{
    const TableInfo& table = tableFor(request.table, access);
    const Resolved returning = resolve(table, request.columns, access);
    const Resolved full = allColumns(table);
    QStringList target;
    for (const QString& part : request.onConflict.split(QLatin1Char(','), Qt::SkipEmptyParts))
        target.append(columnFor(table, part.trimmed()).name);
    QStringList sortedTarget = target;
    sortedTarget.sort();
    if (target.isEmpty() || !table.uniqueKeys.contains(sortedTarget))
        throw BackendError(QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT "
                                          "target (%1)")
                               .arg(request.onConflict),
                           QStringLiteral("42P10"));
    const bool published = Schema::isPublished(table.name);
    QList<qint64> rowids;
    for (const Row& row : request.rows) {
        QStringList clauses;
        QVariantList binds;
        for (const QString& column : target) {
            if (!row.contains(column))
                throw BackendError(QStringLiteral("upsert row lacks the conflict column %1").arg(column),
                                   QString::fromLatin1(errorcode::badRequest));
            clauses.append(QStringLiteral("%1 = ?").arg(quote(column)));
            binds.append(storeValue(table.column(column)->kind, row.value(column), column));
        }
        StoreStatement existing = m_store.exec(QStringLiteral("SELECT rowid FROM %1 WHERE %2")
                                              .arg(quote(table.name), clauses.join(QStringLiteral(" AND "))),
                                          binds);
        refusePasscodeWrite(table, row, access);
        if (!existing.next()) {
            const qint64 rowid = insertRow(table, checkedInsert(table, storedValues(table, row, true), access));
            recordOpeningStocks(table, {rowid}, access);
            rowids.append(rowid);
            if (published)
                recordChange(QStringLiteral("INSERT"), table, inOrder(fetchByRowids(full, {rowid}, m_service), {rowid}).value(0), {});
            continue;
        }
        const qint64 rowid = existing.value(0).toLongLong();
        refuseLinesOfClosedOrders(table, {rowid}, access);
        const Row before = inOrder(fetchByRowids(full, {rowid}, m_service), {rowid}).value(0);
        Row stored = storedValues(table, row, false);
        refuseMove(table, stored, {rowid});
        Row after = before;
        after.insert(stored);
        checkWrite(table.name, Access::Update, access, before);
        checkWrite(table.name, Access::Update, access, after);
        rowids.append(rowid);
        if (!access.isService() && hasColumnRules(table.name)) {
            // An upsert re-sends the keys and other columns as they are;
            // only what it changes is held to the column rules.
            for (auto it = stored.begin(); it != stored.end();) {
                if (it.key() != QLatin1String("updated_at") && it.value().toString() == before.value(it.key()).toString())
                    it = stored.erase(it);
                else
                    ++it;
            }
            stored = permittedPatch(table.name, access, before, stored, factsOf(table.name, before, stored));
            if (table.name == QLatin1String("orders"))
                stored = orderPatchFigures(*this, before, stored);
            if (stored.isEmpty())
                continue;
        }
        if (!access.isService()) {
            checkBillValues(table.name, stored);
            if (table.name == QLatin1String("order_items"))
                checkOrderLineChange(before, stored);
        }
        updateRows(table, stored, {rowid});
        if (published)
            recordChange(QStringLiteral("UPDATE"), table, inOrder(fetchByRowids(full, {rowid}, m_service), {rowid}).value(0),
                         before);
    }
    checkRestaurantScope(table, rowids);
    refuseLinesOfClosedOrders(table, rowids, access);
    refuseTabsOfClosedOrders(table, rowids, access);
    settleCompletedOrders(table, rowids);
    refigureOrdersOf(table, rowids, access);
    return inOrder(fetchByRowids(returning, rowids, access), rowids);
}

// A member's lines refigure their orders: the store derives each figure.
void StoreTransaction::refigureOrdersOf(const TableInfo& table, const QList<qint64>& rowids, const StoreCaller& access)
{
    if (access.isService() || table.name != QLatin1String("order_items") || rowids.isEmpty())
        return;
    QStringList orderIds;
    for (qsizetype start = 0; start < rowids.size(); start += chunkSize) {
        const QList<qint64> chunk = rowids.mid(start, chunkSize);
        StoreStatement query = m_store.exec(
            QStringLiteral("SELECT DISTINCT order_id FROM order_items WHERE rowid IN (%1)").arg(marks(chunk.size())), rowidBinds(chunk));
        while (query.next()) {
            if (!orderIds.contains(query.value(0).toString()))
                orderIds.append(query.value(0).toString());
        }
    }
    refigureOrders(*this, orderIds);
}

// The passcode changes only through kobu_change_admin_passcode, which asks
// for the current one and counts wrong tries. A branding write that carries
// it is refused whatever it holds: comparing would let anyone guess the
// passcode through branding saves, unthrottled. The store's own writes set
// it as they are told.
void StoreTransaction::refusePasscodeWrite(const TableInfo& table, const Row& values, const StoreCaller& access)
{
    if (!access.isService() && table.name == QLatin1String("restaurant_branding") && values.contains(passcodeColumn))
        throw BackendError(QStringLiteral("The admin passcode can only be changed with the current passcode."),
                           QString::fromLatin1(errorcode::notAllowed));
}

QStringList StoreTransaction::restaurantsOf(const TableInfo& table, const QList<qint64>& rowids)
{
    QStringList ids;
    if (!table.hasColumn(restaurantColumn))
        return ids;
    for (qsizetype start = 0; start < rowids.size(); start += chunkSize) {
        const QList<qint64> chunk = rowids.mid(start, chunkSize);
        StoreStatement query = m_store.exec(QStringLiteral("SELECT DISTINCT restaurant_id FROM %1 WHERE rowid IN (%2)")
                                                .arg(quote(table.name), marks(chunk.size())),
                                            rowidBinds(chunk));
        while (query.next()) {
            if (!ids.contains(query.value(0).toString()))
                ids.append(query.value(0).toString());
        }
    }
    return ids;
}

namespace {

// The first word a query of the rows (rowids in its "%1") answers, chunk by
// chunk, as the refusal says it; nothing when it answers none.
std::optional<QString> firstAnswer(Store& store, const QString& query, const QList<qint64>& rowids)
{
    for (qsizetype start = 0; start < rowids.size(); start += chunkSize) {
        const QList<qint64> chunk = rowids.mid(start, chunkSize);
        StoreStatement found = store.exec(query.arg(marks(chunk.size())), rowidBinds(chunk));
        if (found.next())
            return found.value(0).toString();
    }
    return std::nullopt;
}

} // namespace

// A bill stands as it was settled: the lines of an order that is completed,
// paid, cancelled or on an owner tab change only through the store's own
// procedures. Checked on the lines as they stand, before a change and after.
void StoreTransaction::refuseLinesOfClosedOrders(const TableInfo& table, const QList<qint64>& rowids, const StoreCaller& access)
{
    if (access.isService() || table.name != QLatin1String("order_items") || rowids.isEmpty())
        return;
    const std::optional<QString> closed = firstAnswer(
        m_store,
        QStringLiteral("SELECT CASE WHEN o.status = 'cancelled' THEN 'cancelled' "
                       "WHEN o.status = 'tabbed' OR EXISTS (SELECT 1 FROM kobu_owner_tabs AS t WHERE t.order_id = o.id) THEN 'on an owner tab' "
                       "WHEN o.payment_completed = 1 THEN 'paid' ELSE 'completed' END "
                       "FROM order_items AS c JOIN orders AS o ON o.id = c.order_id WHERE c.rowid IN (%1) "
                       "AND (o.status IN ('completed', 'cancelled', 'tabbed') OR o.order_completed = 1 OR o.payment_completed = 1 "
                       "OR EXISTS (SELECT 1 FROM kobu_owner_tabs AS t WHERE t.order_id = o.id)) LIMIT 1"),
        rowids);
    if (closed)
        throw BackendError(QStringLiteral("This order is %1; its items can no longer change.").arg(*closed),
                           QString::fromLatin1(errorcode::notAllowed));
}

// A cancelled order is charged to no owner (its cancel takes its tab entry
// off) and a paid one was paid: neither goes on a tab, whoever writes the
// entry. Taking an entry off stays possible.
void StoreTransaction::refuseTabsOfClosedOrders(const TableInfo& table, const QList<qint64>& rowids, const StoreCaller& access)
{
    if (access.isService() || table.name != QLatin1String("kobu_owner_tabs") || rowids.isEmpty())
        return;
    const std::optional<QString> closed = firstAnswer(
        m_store,
        QStringLiteral("SELECT CASE WHEN o.status = 'cancelled' THEN 'cancelled' ELSE 'paid' END "
                       "FROM kobu_owner_tabs AS t JOIN orders AS o ON o.id = t.order_id WHERE t.rowid IN (%1) "
                       "AND (o.status = 'cancelled' OR o.payment_completed = 1) LIMIT 1"),
        rowids);
    if (closed)
        throw BackendError(QStringLiteral("This order is %1; it cannot go on an owner tab.").arg(*closed),
                           QString::fromLatin1(errorcode::notAllowed));
}

// Rows stay in the restaurant they were made in.
void StoreTransaction::refuseMove(const TableInfo& table, const Row& stored, const QList<qint64>& rowids)
{
    if (table.name == QLatin1String("restaurants") || !stored.contains(restaurantColumn))
        return;
    const QStringList current = restaurantsOf(table, rowids);
    if (current.size() > 1 || (current.size() == 1 && current.first() != stored.value(restaurantColumn).toString()))
        throw BackendError(QStringLiteral("A row of %1 cannot move to another restaurant.").arg(table.name),
                           QString::fromLatin1(errorcode::notAllowed));
}

// Every reference from a written row to another table's row stays inside
// the row's restaurant, whoever writes it. Only the columns written are
// looked at (all of them for new rows), in one statement per chunk.
void StoreTransaction::checkRestaurantScope(const TableInfo& table, const QList<qint64>& rowids, const QStringList& written)
{
    // Rows just inserted have rowids that follow one another: on SQLite a
    // list of them would cost a temporary table, their range does not.
    const bool run = !m_store.isPostgres() && rowids.size() > 1 && rowids.size() <= chunkSize
        && std::is_sorted(rowids.cbegin(), rowids.cend()) && rowids.last() - rowids.first() == rowids.size() - 1;
    if (run)
        checkRestaurantScope(table, QStringLiteral("rowid"), {rowids.first(), rowids.last()}, written, true);
    else
        checkRestaurantScope(table, QStringLiteral("rowid"), rowidBinds(rowids), written);
}

void StoreTransaction::checkRestaurantScope(const TableInfo& table, const QString& keyColumn, const QVariantList& keys,
                                            const QStringList& written, bool range)
{
    if (keys.isEmpty() || table.name == QLatin1String("restaurants") || !table.hasColumn(restaurantColumn) || &table == m_scopeShown
        || scopedReferences(table, written).isEmpty())
        return;
    for (qsizetype start = 0; start < keys.size(); start += chunkSize) {
        const QVariantList chunk = keys.mid(start, chunkSize);
        const QString key = shapeKey(m_store.isPostgres() ? 'P' : range ? 'T' : 'S', {table.name, keyColumn}, written, chunk.size());
        const auto check = m_store.shapes().statement(key, [&] { return scopeCheck(table, keyColumn, written, chunk.size(), range); });
        if (check->columns.isEmpty())
            return;
        // On PostgreSQL the server refuses a crossing itself, so the check
        // needs no trip of its own: it goes with the next statement.
        if (m_store.isPostgres()) {
            m_store.execChecked(check->text, chunk);
            continue;
        }
        StoreStatement crossing = m_store.exec(check->text, chunk);
        if (!crossing.next())
            continue;
        QString column = check->columns.first();
        for (int i = 0; i < check->columns.size(); ++i) {
            if (crossing.value(i).toLongLong() != 0) {
                column = check->columns.at(i);
                break;
            }
        }
        throw BackendError(QStringLiteral("%1.%2 names a row of another restaurant.").arg(table.name, column), QStringLiteral("23503"));
    }
}

// The statement that finds a crossing among count rows (by keyColumn),
// and the columns it looks at; none when no written column names a row of
// a restaurant's own.
// The references among the written columns (all, for new rows) that name
// rows of a restaurant's own.
QList<ForeignKey> StoreTransaction::scopedReferences(const TableInfo& table, const QStringList& written) const
{
    QList<ForeignKey> references;
    const auto add = [&](const ForeignKey& key) {
        const TableInfo* target = m_store.schema().table(key.targetTable);
        if (target && target->name != QLatin1String("restaurants") && target->hasColumn(restaurantColumn)
            && (written.isEmpty() || written.contains(key.column)))
            references.append(key);
    };
    for (const ForeignKey& key : table.foreignKeys)
        add(key);
    for (const LooseReference& loose : looseReferences) {
        if (table.name == QLatin1String(loose.table))
            add(ForeignKey{QLatin1String(loose.column), QLatin1String(loose.target), QStringLiteral("id"), {}});
    }
    return references;
}

BuiltStatement StoreTransaction::scopeCheck(const TableInfo& table, const QString& keyColumn, const QStringList& written,
                                                   qsizetype count, bool range) const
{
    QStringList columns;
    QStringList crossings;
    for (const ForeignKey& key : scopedReferences(table, written)) {
        const TableInfo* target = m_store.schema().table(key.targetTable);
        columns.append(key.column);
        crossings.append(QStringLiteral("EXISTS (SELECT 1 FROM %1 AS p WHERE p.%2 = c.%3 AND p.restaurant_id <> c.restaurant_id)")
                             .arg(quote(target->name), quote(key.targetColumn), quote(key.column)));
    }
    if (columns.isEmpty())
        return {};
    if (m_store.isPostgres()) {
        QStringList refusals;
        for (qsizetype i = 0; i < columns.size(); ++i)
            refusals.append(QStringLiteral("WHEN %1 THEN '%2.%3 names a row of another restaurant.'").arg(crossings.at(i), table.name, columns.at(i)));
        return {QStringLiteral("SELECT kobu_refuse(CASE %1 END, '23503') FROM %2 AS c WHERE c.%5 IN (%3) AND (%4) LIMIT 1")
                    .arg(refusals.join(QLatin1Char(' ')), quote(table.name), marks(count), crossings.join(QStringLiteral(" OR ")),
                         quote(keyColumn)),
                columns};
    }
    const QString keys = range ? QStringLiteral("BETWEEN ? AND ?") : QStringLiteral("IN (%1)").arg(marks(count));
    return {QStringLiteral("SELECT %1 FROM %2 AS c WHERE c.%5 %3 AND (%4) LIMIT 1")
                .arg(crossings.join(QStringLiteral(", ")), quote(table.name), keys, crossings.join(QStringLiteral(" OR ")),
                     quote(keyColumn)),
            columns};
}

// Orders written as completed get their recipe deductions in the same
// transaction; the deduction itself makes sure it happens once.
void StoreTransaction::settleCompletedOrders(const TableInfo& table, const QList<qint64>& rowids)
{
    if (table.name != QLatin1String("orders") || rowids.isEmpty())
        return;
    QStringList completed;
    for (qsizetype start = 0; start < rowids.size(); start += chunkSize) {
        const QList<qint64> chunk = rowids.mid(start, chunkSize);
        QVariantList binds;
        for (qint64 rowid : chunk)
            binds.append(rowid);
        StoreStatement query = m_store.exec(
            QStringLiteral("SELECT id FROM orders WHERE order_completed = 1 AND rowid IN (%1) ORDER BY rowid").arg(marks(chunk.size())),
            binds);
        while (query.next())
            completed.append(query.value(0).toString());
    }
    settleOrders(completed);
}

void StoreTransaction::settleOrders(const QStringList& completedIds)
{
    for (const QString& orderId : completedIds)
        deductCompletedOrder(*this, orderId);
}

// An item a user creates with stock in hand gets its opening ledger entry in
// the same write, so every quantity stays explained by the ledger.
void StoreTransaction::recordOpeningStocks(const TableInfo& table, const QList<qint64>& rowids, const StoreCaller& access)
{
    if (access.isService() || table.name != QLatin1String("inventory_items"))
        return;
    for (qint64 rowid : rowids) {
        StoreStatement query = m_store.exec(
            QStringLiteral("SELECT id, COALESCE(notes, '') FROM inventory_items WHERE rowid = ? AND current_quantity <> 0"), {rowid});
        if (query.next())
            recordOpeningStock(*this, query.value(0).toString(), 0, query.value(1).toString());
    }
}

} // namespace kobu
