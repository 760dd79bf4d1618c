#pragma once

#include "backend/client/types.h"

namespace kobu {

class StoreTransaction;

// Refuses everyone but an active platform administrator (and the store itself).
void requirePlatformAdmin(StoreTransaction& transaction);

// One platform_audit_logs entry for the caller. The actor columns come from
// the session and its platform_admins row, never from the entry; the metadata
// is always the console's.
void insertConsoleEntry(StoreTransaction& transaction, const QString& restaurantId, Row entry);

// The entry a console procedure was handed in its optional p_audit map
// (action, entity_type, entity_id, entity_label, summary, details), written
// in the procedure's own transaction so the change and its record stand or
// fall together. Absent: nothing. defaults fills keys the map leaves blank.
void insertConsoleEntryFrom(StoreTransaction& transaction, const QString& restaurantId, const QVariant& audit,
                            const Row& defaults = {});

} // namespace kobu
