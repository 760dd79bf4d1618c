#pragma once

#include <QString>

namespace kobu {

// SQLite tells other programs that a database is in use by process-wide
// record locks, and POSIX drops every such lock of a process when any part
// of it closes any handle on the file (a file dialog reading the folder to
// guess file types does). Another program, such as a backup run at the
// counter, then takes this one for gone: it resets the shared index and,
// on closing, folds and deletes the write-ahead log this program still
// appends to, so the orders written after that die with the next crash.
// These locks sit on SQLite's own ranges but belong to an open file
// description of their own, which no other handle can drop.
class SqliteConnectionMarks {
public:
    explicit SqliteConnectionMarks(const QString& databasePath);
    ~SqliteConnectionMarks();
    SqliteConnectionMarks(const SqliteConnectionMarks&) = delete;
    SqliteConnectionMarks& operator=(const SqliteConnectionMarks&) = delete;

    // False where the system has no such locks; SQLite's own still apply.
    bool held() const { return m_held; }

private:
    int m_database = -1;
    int m_index = -1;
    bool m_held = false;
};

} // namespace kobu
