#pragma once

#include "backend/embedded/schema.h"

#include <limits>

namespace kobu {

class PostgresConnection;

// Creates the database's tables or brings them up to date (up to the
// version upTo), from the same numbered migrations as SQLite; several
// servers starting at once take turns. Gives the schema version. Throws
// BackendError (unusableDatabase for a database of a newer version).
int migratePostgres(PostgresConnection& connection, int upTo = std::numeric_limits<int>::max());

// The tables as the database's catalogue declares them.
Schema loadPostgresSchema(PostgresConnection& connection);

// Empties every table but the migrations' own: a clean store for a test
// (the role must be allowed to set session_replication_role).
void emptyPostgresTables(PostgresConnection& connection);

} // namespace kobu
