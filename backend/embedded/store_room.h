#pragma once

#include "backend/client/types.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

namespace kobu {

class Store;

// How much more the store may take: the free space of the disk its
// database is on, or on PostgreSQL, of the cluster's data directory where
// it is on this machine, else what the database's size limit leaves. Below
// the reserve only essential writes (working orders, signing in) are
// saved, and below its last part none.
class StoreRoom {
public:
    // The limit of a PostgreSQL database whose cluster's disk is not seen.
    static constexpr qint64 defaultDatabaseLimit = 32LL * 1024 * 1024 * 1024;

    struct Left {
        qint64 bytes = 0;
        // What the size limit leaves, rather than a disk's free space.
        bool byLimit = false;
    };

    void setReserve(qint64 bytes) { m_reserve = bytes; }
    qint64 reserve() const { return m_reserve; }
    static qint64 lastReserve(qint64 reserve) { return reserve / 8; }
    // PostgreSQL: the most the database may take, checked beside its disk
    // (0: none); unset, defaultDatabaseLimit where the disk is not seen.
    void setDatabaseLimit(std::optional<qint64> bytes) { m_limit = bytes; }

    // Nothing where it cannot be told (an SQLite database in memory).
    std::optional<Left> left(Store& store);
    // Throws the refusal when less is left than a write may use; whether
    // the write is essential is asked only then.
    void check(Store& store, const std::function<bool()>& essential);
    // orders: even working orders are refused.
    static BackendError refusal(const Left& left, bool orders);

private:
    qint64 databaseSize(Store& store, qint64 limit);

    qint64 m_reserve = 0;
    std::optional<qint64> m_limit;
    // PostgreSQL: the cluster's data directory, when it is on this machine.
    bool m_clusterLooked = false;
    QString m_clusterFolder;
    // The database's size as last read, and since when.
    qint64 m_size = 0;
    QElapsedTimer m_sizeRead;
};

} // namespace kobu
