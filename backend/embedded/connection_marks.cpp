#include "backend/embedded/connection_marks.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kobu {

namespace {

#if defined(Q_OS_LINUX) && defined(F_OFD_SETLK)
// The byte ranges SQLite's unix layer reads as "a connection is open": the
// shared-lock range of the database file and the index's dead-man switch.
constexpr off_t sharedFirst = 0x40000000 + 2;
constexpr off_t sharedSize = 510;
constexpr off_t indexAlive = 120 + 8;

// Keeps the handle even when the lock is refused: closing it would drop
// SQLite's own locks, the very thing these stand in for.
int openAndLock(const QString& path, off_t start, off_t length, bool* locked)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *locked = false;
        return -1;
    }
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    *locked = *locked && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    return fd;
}
#endif

} // namespace

SqliteConnectionMarks::SqliteConnectionMarks(const QString& databasePath)
{
#if defined(Q_OS_LINUX) && defined(F_OFD_SETLK)
    m_held = true;
    m_database = openAndLock(databasePath, sharedFirst, sharedSize, &m_held);
    m_index = openAndLock(databasePath + QStringLiteral("-shm"), indexAlive, 1, &m_held);
#else
    Q_UNUSED(databasePath);
#endif
}

SqliteConnectionMarks::~SqliteConnectionMarks()
{
#ifdef Q_OS_LINUX
    if (m_index >= 0)
        ::close(m_index);
    if (m_database >= 0)
        ::close(m_database);
#endif
}

} // namespace kobu
