#pragma once

#include <QFile>
#include <QString>

namespace kobu {

// Creates path, which must not exist yet, and opens it in file for writing.
// On Unix it is readable and writable by its owner only from the moment it
// exists, whatever the process's mask: for copies that hold password
// hashes, sessions and invitation codes. False when it exists already or
// cannot be made.
bool createOwnerOnlyFile(QFile& file, const QString& path);

} // namespace kobu
