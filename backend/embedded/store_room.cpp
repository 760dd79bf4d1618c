#include "backend/embedded/store_room.h"

#include "backend/embedded/store.h"

#include <QFileInfo>
#include <QHostAddress>

#include <filesystem>
#include <limits>

namespace kobu {

namespace {

// The store's code for a disk too full, as PostgreSQL's.
constexpr const char* diskFull = "53100";

std::optional<qint64> freeSpaceAt(const QString& folder)
{
    std::error_code failed;
    const std::filesystem::space_info disk = std::filesystem::space(std::filesystem::path(folder.toStdU16String()), failed);
    if (failed)
        return std::nullopt;
    return qint64(std::min<std::uintmax_t>(disk.available, std::uintmax_t(std::numeric_limits<qint64>::max())));
}

} // namespace

std::optional<StoreRoom::Left> StoreRoom::left(Store& store)
{
    if (!store.isPostgres()) {
        if (store.path() == QLatin1String(":memory:"))
            return std::nullopt;
        const std::optional<qint64> free = freeSpaceAt(QFileInfo(store.path()).absolutePath());
        return free ? std::optional<Left>(Left{*free, false}) : std::nullopt;
    }
    // The data directory is readable to a privileged role only; a cluster
    // reached over the network, or one whose folder is not here, is measured
    // by its database's size alone.
    if (!m_clusterLooked) {
        StoreStatement seen = store.exec(QStringLiteral("SELECT host(inet_server_addr()), "
                                                        "(SELECT setting FROM pg_settings WHERE name = 'data_directory')"));
        m_clusterLooked = true;
        if (seen.next()) {
            // No address: a Unix socket.
            const QString address = seen.value(0).toString();
            const bool here = address.isEmpty() || QHostAddress(address).isLoopback();
            if (here)
                m_clusterFolder = seen.value(1).toString();
        }
    }
    std::optional<Left> room;
    if (!m_clusterFolder.isEmpty()) {
        if (const std::optional<qint64> free = freeSpaceAt(m_clusterFolder))
            room = Left{*free, false};
    }
    const qint64 limit = m_limit.value_or(room ? 0 : defaultDatabaseLimit);
    if (limit > 0) {
        const Left byLimit{limit - databaseSize(store, limit), true};
        if (!room || byLimit.bytes < room->bytes)
            room = byLimit;
    }
    return room;
}

// Reading the size visits each of the database's files: far from the
// limit a reading of the last second stands, since one second of writes
// cannot take a reserve; near it every write reads it afresh.
qint64 StoreRoom::databaseSize(Store& store, qint64 limit)
{
    if (!m_sizeRead.isValid() || m_sizeRead.hasExpired(1000) || limit - m_size < 2 * m_reserve) {
        StoreStatement size = store.exec(QStringLiteral("SELECT pg_database_size(current_database())"));
        m_size = size.next() ? size.value(0).toLongLong() : 0;
        m_sizeRead.start();
    }
    return m_size;
}

void StoreRoom::check(Store& store, const std::function<bool()>& essential)
{
    if (m_reserve <= 0)
        return;
    const std::optional<Left> room = left(store);
    if (!room)
        return;
    if (room->bytes < lastReserve(m_reserve))
        throw refusal(*room, true);
    if (room->bytes < m_reserve && !essential())
        throw refusal(*room, false);
}

BackendError StoreRoom::refusal(const Left& left, bool orders)
{
    if (left.byLimit)
        return BackendError(orders ? QStringLiteral("The database is at the size limit the server sets, so nothing more can be saved, orders "
                                                    "included. Ask whoever runs the server to raise the limit.")
                                   : QStringLiteral("The database is nearly at the size limit the server sets, so this change cannot be "
                                                    "saved; orders still work. Ask whoever runs the server to raise the limit."),
                            QString::fromLatin1(diskFull));
    return BackendError(orders ? QStringLiteral("The server's disk is nearly full, so nothing more can be saved, orders included. Free "
                                                "some space on the server, then try again.")
                               : QStringLiteral("The server's disk is nearly full, so this change cannot be saved; orders still work. "
                                                "Free some space on the server, then try again."),
                        QString::fromLatin1(diskFull));
}

} // namespace kobu
