#pragma once

#include <QString>

namespace kobu {

// The status the program ends with when its database cannot be used.
inline constexpr int unusableDatabaseExitCode = 2;

// The one window's text when the database cannot be opened: what is wrong,
// the file, and what to do about it.
QString databaseProblemText(const QString& path, const QString& reason);

// Shows that text in one window (and on the error output) and waits for it
// to be closed; gives unusableDatabaseExitCode.
int showDatabaseProblem(const QString& path, const QString& reason);

} // namespace kobu
