/*
 * Creates the file with its final mode in one system call on Unix, then hands the descriptor to
 * QFile.
 */
#include "platform/owner_only_file.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kobu {

bool createOwnerOnlyFile(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    file.setFileName(path);
    // QFile closes the descriptor only once this open succeeds; until then closing it and removing
    // the new file falls to this function.
    if (!file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        QFile::remove(path);
        return false;
    }
    return true;
#else
    file.setFileName(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#endif
}

} // namespace kobu
