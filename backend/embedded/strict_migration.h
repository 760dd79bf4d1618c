#pragma once

#include <QByteArray>

struct sqlite3;

namespace kobu {

// Rebuilds every table that is not STRICT yet from script (which creates
// them again, STRICT, under their own names) and copies the rows over with
// their rowids, converting what loose typing let in: booleans written as
// text, SQLite's own clock format in timestamps, numbers written as text. A
// row that still does not fit throws BackendError naming the column. Runs
// inside the caller's transaction with foreign keys off.
void rebuildAsStrictTables(sqlite3* db, const QByteArray& script);

} // namespace kobu
