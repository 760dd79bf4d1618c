/*
 * Keeps restaurants' pictures as files below one root folder, with a row in storage_objects for
 * each, and serves them over HTTP on 127.0.0.1. An upload or removal is first checked without the
 * database, then row and file are changed inside one write transaction run as the calling user.
 * Reading goes the other way: lookupObject finds the row, then opens the file, and needs both. The
 * server starts with the first publicUrl call, because only then is a port needed. That port is
 * kept in store_settings, since URLs saved in other tables contain it; moveStoragePort rewrites
 * those when it changes.
 */
#include "backend/embedded/embedded_storage.h"

#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/next_turn.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/storage_http_server.h"
#include "backend/embedded/store.h"
#include "backend/postgres/postgres_connection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

namespace kobu {

namespace {

// Shared by the server and publicUrl, which must agree on it or the URLs handed out would not
// reach the server.
const QString urlPrefix = QStringLiteral("/storage/v1/object/public/");
const QString portSetting = QStringLiteral("storage_port");
// Outside the ranges systems hand out for outgoing connections (Linux from
// 32768, Windows from 49152), so the port stays free for the next start.
constexpr int firstStablePort = 20000;
// Not itself a candidate: bounded() leaves out its upper end, so ports from 20000 to 31999 are
// drawn.
constexpr int lastStablePort = 32000;
constexpr int retryMs = 1000;

BackendError storageError(const QString& message)
{
    return BackendError(message, QString::fromLatin1(errorcode::refused));
}

// Only joins the parts and checks nothing, so a path must have passed isSafeStoragePath before it
// comes here.
QString filePath(const QString& root, const QString& path)
{
    return QDir(root).filePath(EmbeddedStorage::bucketName() + QLatin1Char('/') + path);
}

// Uploads and removals: admins and managers of the restaurant the path starts with.
void checkWriter(StoreTransaction& transaction, const QString& path)
{
    // For "r1/menu/a.png" this is "r1". A path without a slash is taken whole as the restaurant's
    // id.
    const QString restaurantId = path.section(QLatin1Char('/'), 0, 0);
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw storageError(QStringLiteral("new row violates row-level security policy for the storage bucket"));
}

// The free bytes of the disk a path is on, or will be on once made.
qint64 freeBytesAt(const QString& path)
{
    // The storage folder may not exist before the first upload, so climb to the nearest folder
    // that does. The last condition ends the loop when a step up no longer changes the path.
    QFileInfo existing(path);
    while (!existing.exists() && !existing.isRoot() && existing.absolutePath() != existing.absoluteFilePath())
        existing = QFileInfo(existing.absolutePath());
    const QStorageInfo disk(existing.absoluteFilePath());
    // A disk that cannot be measured counts as having endless room, so that alone refuses no
    // upload.
    return disk.isValid() ? disk.bytesAvailable() : std::numeric_limits<qint64>::max();
}

// The restaurant's pictures stay within its share, the one being replaced
// not counted; and a picture never takes the disk's last free space, which
// orders need.
void checkRoom(StoreTransaction& transaction, const QVariantMap& args, const QString& path, qint64 size)
{
    // A quota of zero or less means no limit for the restaurant.
    const qint64 quota = args.value(QStringLiteral("quota")).toLongLong();
    if (quota > 0) {
        // The slash belongs to the prefix, so that "r1/" does not also count the pictures of
        // "r10/". Comparing with substr instead of LIKE keeps a % or _ in an id from acting as a
        // wildcard.
        const QString prefix = path.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
        StoreStatement held = transaction.sql(QStringLiteral("SELECT COALESCE(SUM(size), 0) FROM storage_objects "
                                                             "WHERE bucket = ? AND substr(path, 1, ?) = ? AND path <> ?"),
                                              {EmbeddedStorage::bucketName(), qint64(prefix.size()), prefix, path});
        const qint64 others = held.next() ? held.value(0).toLongLong() : 0;
        // Reaching the quota exactly is allowed: with a quota of 1000 and 900 held by other
        // pictures, 100 bytes fit and 101 do not. In the message a quota of 1572864 reads as 1.5
        // MB.
        if (others + size > quota)
            throw storageError(QStringLiteral("This restaurant's pictures have reached their limit of %1. Remove pictures it "
                                              "no longer uses, or ask whoever runs the server to raise the limit.")
                                   .arg(quota >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(double(quota) / (1024 * 1024), 0, 'g', 4)
                                                             : QStringLiteral("%1 KB").arg(quota / 1024)));
    }
    // A reserve of zero or less switches off both the database check and the disk check below.
    const qint64 reserve = args.value(QStringLiteral("reserve")).toLongLong();
    if (reserve <= 0)
        return;
    // The database's room as the store measures it: on PostgreSQL maybe
    // its size limit, which the picture's file does not take from.
    const std::optional<StoreRoom::Left> database = transaction.roomLeft();
    if (database && database->byLimit && database->bytes < reserve)
        throw StoreRoom::refusal(*database, false);
    // Here the picture's size does count, as the file may land on the database's own disk. With a
    // reserve of 500 and 600 bytes left, a picture of 150 would leave 450 and is refused. The
    // folder's disk is measured separately, since it can be another one.
    const bool databaseDiskFull = database && !database->byLimit && database->bytes - size < reserve;
    if (databaseDiskFull || freeBytesAt(args.value(QStringLiteral("root")).toString()) - size < reserve)
        throw storageError(QStringLiteral("The server's disk is nearly full, so no more pictures can be stored; orders "
                                          "still work. Free some space on the server, then try again."));
}

// A cache lifetime travels into a response header: seconds, digits only.
bool isCacheSeconds(const QString& text)
{
    // Ten digits at most, so the largest value, 9999999999, still fits the 64-bit number
    // lookupObject turns it into.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    return digits.match(text).hasMatch();
}

// Gives an empty string when no port was ever stored, which rememberedStoragePort turns into 0.
QString storedPortText(StoreTransaction& transaction)
{
    StoreStatement stored = transaction.sql(QStringLiteral("SELECT value FROM store_settings WHERE key = ?"), {portSetting});
    return stored.next() ? stored.value(0).toString() : QString();
}

// Every request reads the object's row afresh, so what another program on
// the same database stored is served too.
QCoro::Task<ServedObject> lookupObject(EmbeddedBackend* backend, QString root, QString path)
{
    // The early returns below all leave before found is set to true, which happens only once row,
    // file and type have passed.
    ServedObject served;
    if (!isSafeStoragePath(path))
        co_return served;
    // Read through service(), without access rules, because the pictures are public: a request
    // carries no user to check.
    QCoro::Task<std::optional<Row>> read = backend->service()
                                               .from(QStringLiteral("storage_objects"))
                                               .select(QStringLiteral("cache_control"))
                                               .eq(QStringLiteral("bucket"), EmbeddedStorage::bucketName())
                                               .eq(QStringLiteral("path"), path)
                                               .maybeSingle();
    // Without a row the picture is not served, even if a file of that name lies in the folder.
    const std::optional<Row> row = co_await std::move(read);
    if (!row)
        co_return served;
    // Kept open and read in pieces as the client takes them: a picture is
    // never held whole for a request.
    auto file = std::make_shared<QFile>(filePath(root, path));
    // The size is checked again here because the file on disk may not be the one an upload wrote.
    if (!file->open(QIODevice::ReadOnly) || file->size() > EmbeddedStorage::maximumBytes)
        co_return served;
    served.file = file;
    served.size = file->size();
    // Served as what the bytes are, whatever was claimed for them.
    served.contentType = EmbeddedStorage::imageTypeOf(file->peek(16)).toLatin1();
    if (served.contentType.isEmpty())
        co_return served;
    const QString cache = row->value(QStringLiteral("cache_control")).toString();
    // A stored lifetime that is not plain digits falls back to an hour instead of reaching the
    // header.
    served.maxAgeSeconds = isCacheSeconds(cache) ? cache.toLongLong() : 3600;
    served.found = true;
    co_return served;
}

} // namespace

// Accepts only relative paths with forward slashes that stay below the bucket's folder, such as
// "r1/logo.png". Server lookups, uploads and removals all rely on it before they build a file
// name.
bool isSafeStoragePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':'))
        || path.contains(QChar(0)))
        return false;
    // split keeps empty parts, so "r1//a.png" and "r1/" are refused along with "r1/../a.png".
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

// Returns 0 for "no port yet": nothing stored, text that is not a number, or a number above 65535.
quint16 rememberedStoragePort(StoreTransaction& transaction)
{
    const uint port = storedPortText(transaction).toUInt();
    return port <= 65535 ? quint16(port) : 0;
}

// Stores the new port and moves saved picture URLs over to it, all in the caller's transaction.
// Returns how many column values were rewritten, so a row with both a banner and a logo counts
// twice. It changes the database only; a server already listening stays on its port.
int moveStoragePort(StoreTransaction& transaction, quint16 port)
{
    if (port == 0)
        throw storageError(QStringLiteral("Choose a port from 1 to 65535."));
    // Read before the statement below overwrites it, as the old port is needed to recognise the
    // URLs to move.
    const quint16 old = rememberedStoragePort(transaction);
    transaction.sql(QStringLiteral("INSERT INTO store_settings (key, value) VALUES (?, ?) "
                                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                    {portSetting, QString::number(port)});
    if (old == 0 || old == port)
        return 0;
    // The closing slash makes the port match whole: without it, port 2000 would also match URLs on
    // port 20000.
    const QString from = QStringLiteral("http://127.0.0.1:%1/").arg(old);
    const QString to = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    // Column names cannot be bound as parameters, so they are put into the SQL text from this
    // fixed list. A new column holding picture URLs has to be added here, or its URLs keep the old
    // port.
    static const std::pair<const char*, const char*> columns[] = {
        {"menu_items", "image_url"},
        {"restaurant_branding", "banner_image"},
        {"restaurant_branding", "logo_image"},
        {"restaurant_branding", "bill_logo_image"},
    };
    int moved = 0;
    for (const auto& [table, column] : columns) {
        // Swaps just the leading address. For old port 20500 the prefix has 23 characters, so
        // substr, which counts from 1, keeps everything from character 24 on. URLs that point
        // elsewhere do not match and stay as they are.
        StoreStatement update = transaction.sql(
            QStringLiteral("UPDATE %1 SET %2 = ? || substr(%2, ?) WHERE substr(%2, 1, ?) = ?")
                .arg(QLatin1String(table), QLatin1String(column)),
            {to, from.size() + 1, from.size(), from});
        moved += update.numRowsAffected();
    }
    return moved;
}

// Judges by the leading bytes alone. An empty result means none of the three accepted types, which
// refuses an upload and keeps lookupObject from serving the file.
QString EmbeddedStorage::imageTypeOf(const QByteArray& bytes)
{
    if (bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3)))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
        return QStringLiteral("image/png");
    // Bytes 4 to 7 hold a length that differs from file to file, so they are skipped.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}

EmbeddedStorage::EmbeddedStorage(EmbeddedBackend& backend)
    : Storage(&backend)
    , m_backend(backend)
{
    // An in-memory database gets a temporary folder that is deleted together with this object.
    // m_scratch being set also tells startServing not to remember a port.
    if (backend.path() == QLatin1String(":memory:")) {
        m_scratch = std::make_unique<QTemporaryDir>();
        m_root = m_scratch->path();
    } else if (isPostgresLocation(backend.path())) {
        // A database server has no folder beside it: KOBU_STORAGE, else the
        // application's data folder.
        const QString configured = qEnvironmentVariable("KOBU_STORAGE");
        m_root = configured.isEmpty()
            ? QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("kobu-storage"))
            : configured;
    } else {
        // The folder sits beside the database and takes its name: /data/kobu.sqlite3 keeps its
        // pictures in /data/kobu-storage.
        const QFileInfo database(backend.path());
        m_root = database.absoluteDir().filePath(database.completeBaseName() + QStringLiteral("-storage"));
    }
    // One shot at a time: tryListen starts the timer again after each failed attempt.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { tryListen(); });
}

EmbeddedStorage::~EmbeddedStorage() = default;

QString EmbeddedStorage::root() const { return m_root; }

void EmbeddedStorage::startServing() const
{
    // m_server doubles as the mark that serving has begun, so publicUrl can call this every time.
    if (m_server)
        return;
    EmbeddedBackend* backend = &m_backend;
    const QString root = m_root;
    m_server = std::make_unique<StorageHttpServer>(urlPrefix + bucketName() + QLatin1Char('/'), maximumBytes,
                                                   [backend, root](QString path) { return lookupObject(backend, root, path); });
    if (m_scratch) {
        // Port 0 lets the system pick a free one. No URL needs to outlive a private database, so
        // the choice is not stored.
        m_server->listen(0);
        m_port = m_server->port();
        return;
    }
    // Blocks on the store, because publicUrl has to return a finished URL at once and cannot wait
    // for a task.
    m_port = m_backend.runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
                                 return rememberedStoragePort(transaction);
                             }).value<quint16>();
    // First start on this database: try up to 64 random ports of the stable range, and only then
    // take whatever the system offers.
    if (m_port == 0) {
        for (int attempt = 0; attempt < 64 && m_port == 0; ++attempt) {
            if (m_server->listen(quint16(QRandomGenerator::global()->bounded(firstStablePort, lastStablePort))))
                m_port = m_server->port();
        }
        if (m_port == 0 && m_server->listen(0))
            m_port = m_server->port();
        // Two programs starting together: the first choice stands.
        const quint16 chosen = m_port;
        // The insert does nothing if a port is already stored, and reading it back gives the one
        // that counts. If this program chose 25000 but another stored 20100 first, m_port becomes
        // 20100, the listener on 25000 is closed and tryListen goes for 20100.
        m_port = m_backend.runAsStoreNow(
                          [chosen](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
                              transaction.sql(QStringLiteral("INSERT INTO store_settings (key, value) VALUES (?, ?) "
                                                             "ON CONFLICT (key) DO NOTHING"),
                                              {portSetting, QString::number(chosen)});
                              return rememberedStoragePort(transaction);
                          })
                     .value<quint16>();
        if (m_port != chosen)
            m_server->close();
    }
    tryListen();
}

// Runs from startServing and again on each timer tick. Failing to get the port is no error for
// callers: URLs are built from m_port whether or not this program holds it.
void EmbeddedStorage::tryListen() const
{
    if (!m_server || m_server->listen(m_port)) {
        m_retry.stop();
        return;
    }
    // Warn once only, as the attempts repeat every second and would fill the log.
    if (!m_warned) {
        qWarning("Storage port %u is in use, most likely by another Kobu on this database, which serves the same "
                 "images; this one takes over once the port is free.",
                 unsigned(m_port));
        m_warned = true;
    }
    m_retry.start(retryMs);
}

QString EmbeddedStorage::publicUrl(const QString& bucket, const QString& path) const
{
    // Has to come first: it settles m_port, which the URL contains.
    startServing();
    // Slashes are left alone so the path keeps its parts: "r1/my logo.png" becomes
    // "r1/my%20logo.png".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    // The texts go into one arg call, which replaces them in a single pass. Chained calls could
    // take the "%20" of an encoded path for a placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2%3/%4")
        .arg(m_port)
        .arg(urlPrefix, QString::fromLatin1(QUrl::toPercentEncoding(bucket)), encoded);
}

// The same lookup the HTTP server uses, for callers in this process; it needs neither server nor
// port.
QCoro::Task<ServedObject> EmbeddedStorage::servedObject(const QString& path)
{
    return lookupObject(&m_backend, m_root, path);
}

// Settles who is acting at the moment of the call. uploadAs takes its arguments by value, so the
// coroutine owns them and the caller's references need not outlive this call.
QCoro::Task<QString> EmbeddedStorage::upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                             const UploadOptions& options)
{
    const Actor actor = m_backend.sessionActor();
    return uploadAs(actor, bucket, path, bytes, options);
}

QCoro::Task<QString> EmbeddedStorage::uploadAs(Actor actor, QString bucket, QString path, QByteArray bytes,
                                               UploadOptions options)
{
    // These checks need no database, so a refused upload never takes up the store's thread. The
    // first one that fails decides the message, and it is thrown only after nextTurn, so a refusal
    // does not arrive in the middle of the call.
    std::optional<BackendError> refused;
    if (bucket != bucketName())
        refused = storageError(QStringLiteral("Bucket not found"));
    else if (!isSafeStoragePath(path))
        refused = storageError(QStringLiteral("Invalid key: %1").arg(path));
    else if (bytes.size() > maximumBytes)
        refused = storageError(QStringLiteral("The object exceeded the maximum allowed size"));
    else if (imageTypeOf(bytes).isEmpty())
        refused = storageError(QStringLiteral("Only JPEG, PNG and WebP images can be stored."));
    else if (!isCacheSeconds(options.cacheControl))
        refused = storageError(QStringLiteral("The cache lifetime must be a number of seconds."));
    if (refused) {
        co_await nextTurn();
        throw *refused;
    }
    QCoro::Task<QString> work = uploadChecked(std::move(actor), std::move(path), std::move(bytes), std::move(options));
    const QString stored = co_await std::move(work);
    co_return stored;
}

// Expects what uploadAs has checked: bucket, path, size, type and cache lifetime are not looked at
// again here.
QCoro::Task<QString> EmbeddedStorage::uploadChecked(Actor actor, QString path, QByteArray bytes, UploadOptions options)
{
    const Actor caller = std::move(actor);
    const QString objectPath = std::move(path);
    // The type is what the bytes are; the one the uploader claimed goes nowhere.
    const QString contentType = imageTypeOf(bytes);
    const QString cacheControl = options.cacheControl;
    // The body runs on the store's thread, so it captures nothing and gets all it needs, even the
    // root folder and the limits, as copies in its arguments.
    QCoro::Task<QVariant> work = m_backend.runAsUser(
        caller,
        [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
            const QString target = args.value(QStringLiteral("path")).toString();
            const QByteArray data = args.value(QStringLiteral("bytes")).toByteArray();
            // Permission and room come before any change, so a refused upload touches neither row
            // nor file.
            checkWriter(transaction, target);
            checkRoom(transaction, args, target, data.size());
            StoreStatement existing = transaction.sql(QStringLiteral("SELECT id FROM storage_objects WHERE bucket = ? AND path = ?"),
                                                 {EmbeddedStorage::bucketName(), target});
            const QString sha = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
            // The order matters: these five fill the first five placeholders of both statements
            // below, and each appends its own remaining values.
            const QVariantList values{args.value(QStringLiteral("type")), args.value(QStringLiteral("cache")), qint64(data.size()), sha,
                                      transaction.now()};
            if (existing.next()) {
                // Without upsert an existing picture is left as it is and the upload fails.
                if (!args.value(QStringLiteral("upsert")).toBool())
                    throw storageError(QStringLiteral("The resource already exists"));
                transaction.sql(QStringLiteral("UPDATE storage_objects SET content_type = ?, cache_control = ?, size = ?, sha256 = ?, "
                                               "updated_at = ? WHERE id = ?"),
                                QVariantList(values) << existing.value(0));
            } else {
                transaction.sql(QStringLiteral("INSERT INTO storage_objects (content_type, cache_control, size, sha256, updated_at, "
                                               "created_at, id, bucket, path) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                QVariantList(values) << transaction.now() << QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                     << EmbeddedStorage::bucketName() << target);
            }
            // The file comes after the row: a failed statement never reaches it, and a throw from
            // here on rolls the row back.
            const QString file = filePath(args.value(QStringLiteral("root")).toString(), target);
            QDir().mkpath(QFileInfo(file).absolutePath());
            // QSaveFile writes to a temporary file and renames it on commit, so a picture being
            // replaced stays whole until the new one is complete. After a short write commit is
            // not called and the temporary file is dropped.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
                throw storageError(QStringLiteral("Could not store the file."));
            return target;
        },
        {{QStringLiteral("path"), objectPath},
         {QStringLiteral("bytes"), bytes},
         {QStringLiteral("type"), contentType},
         {QStringLiteral("cache"), cacheControl},
         {QStringLiteral("upsert"), options.upsert},
         {QStringLiteral("root"), m_root},
         {QStringLiteral("quota"), m_limits.restaurantBytes},
         {QStringLiteral("reserve"), m_limits.reserveBytes}});
    const QVariant stored = co_await std::move(work);
    co_return stored.toString();
}

QCoro::Task<> EmbeddedStorage::remove(const QString& bucket, const QStringList& paths)
{
    const Actor actor = m_backend.sessionActor();
    return removeAs(actor, bucket, paths);
}

QCoro::Task<> EmbeddedStorage::removeAs(Actor actor, QString bucket, QStringList paths)
{
    std::optional<BackendError> refused;
    if (bucket != bucketName())
        refused = storageError(QStringLiteral("Bucket not found"));
    // One bad path refuses the whole list, and the first one found is named in the message.
    for (const QString& path : paths) {
        if (!refused && !isSafeStoragePath(path))
            refused = storageError(QStringLiteral("Invalid key: %1").arg(path));
    }
    if (refused) {
        co_await nextTurn();
        throw *refused;
    }
    QCoro::Task<> work = removeChecked(std::move(actor), std::move(paths));
    co_await std::move(work);
}

QCoro::Task<> EmbeddedStorage::removeChecked(Actor actor, QStringList paths)
{
    const Actor caller = std::move(actor);
    const QStringList targets = std::move(paths);
    QCoro::Task<QVariant> work = m_backend.runAsUser(
        caller,
        [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
            const QString root = args.value(QStringLiteral("root")).toString();
            const QStringList list = args.value(QStringLiteral("paths")).toStringList();
            // Every path is checked before the first deletion, because a removed file does not
            // come back when the transaction rolls back.
            for (const QString& target : list)
                checkWriter(transaction, target);
            for (const QString& target : list) {
                // A path with no row or no file is passed over without an error, so removing the
                // same picture twice succeeds.
                transaction.sql(QStringLiteral("DELETE FROM storage_objects WHERE bucket = ? AND path = ?"), {EmbeddedStorage::bucketName(), target});
                QFile::remove(filePath(root, target));
            }
            return {};
        },
        {{QStringLiteral("paths"), targets}, {QStringLiteral("root"), m_root}});
    co_await std::move(work);
}

} // namespace kobu
