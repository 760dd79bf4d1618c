#pragma once

#include "backend/client/query.h"
#include "backend/client/types.h"
#include "backend/embedded/access_rules.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace kobu {

class EmbeddedBackend;
class StoreTransaction;

// A procedure's refusal: shown to the user as it is.
BackendError refusal(const QString& message);
// The refusal to a caller who is no member of the restaurant named.
BackendError notMemberRefusal();

// One condition of a query a procedure runs.
QueryFilter queryFilter(QueryFilter::Op op, const QString& column, const QVariant& value);

// Refuses a parameter outside required + optional, or a missing required one,
// naming it.
void checkParameters(const QString& procedure, const QVariantMap& params, const QStringList& required,
                     const QStringList& optional = {});

// The role bits the caller holds in a restaurant; a platform administrator
// counts as an admin everywhere.
unsigned callerRoles(const StoreCaller& caller, const QString& restaurantId);
bool callerHolds(const StoreCaller& caller, const QString& restaurantId, unsigned roles);

// The passcode every restaurant has until it stores its own:
// KOBU_DEFAULT_ADMIN_PASSCODE, else 7316.
QString defaultAdminPasscode();

// Whether candidate is the restaurant's admin passcode: its stored hash, or
// the default while it has none. Counts nothing; callers throttle.
bool storedPasscodeMatches(StoreTransaction& transaction, const QString& restaurantId, const QString& candidate);

// Forgets the restaurant's counted wrong passcode tries and lifts its lock:
// the passcode they were aimed at is gone.
void forgetPasscodeTries(StoreTransaction& transaction, const QString& restaurantId);

// Plain writes and reads as the store itself, inside the procedure's
// transaction; writes record their change events.
Row insertRow(StoreTransaction& transaction, const QString& table, const Row& row);
// Several rows of one table in one write (one statement where they allow).
Rows insertRows(StoreTransaction& transaction, const QString& table, const Rows& rows);
Rows updateRows(StoreTransaction& transaction, const QString& table, const Row& patch, const Row& equalTo);
Rows selectRows(StoreTransaction& transaction, const QString& table, const QString& columns, const Row& equalTo);

// One audit_logs entry written by the store for the caller: the actor
// columns come from the session, never from the entry's own fields.
void insertAuditEntry(StoreTransaction& transaction, const QString& restaurantId, const Row& entry);
// The same for an entry given as its columns' values (StoreTransaction::Values).
void insertAuditValues(StoreTransaction& transaction, const QString& restaurantId,
                       std::vector<std::pair<QString, QVariant>> entry);

// Makes the e-mail an active member of the restaurant with the role (signed
// up or not), under the caller's rights to manage that role. A row not yet
// bound to an account gets an invitation code when it has no live one: the
// procedure's answer (invitations::answer), else null.
QVariant assignRestaurantMember(StoreTransaction& transaction, const QString& restaurantId, const QString& email,
                                const QString& role);

// The procedures and the server function the store offers.
void registerBuiltInProcedures(EmbeddedBackend& backend);
void registerAuditProcedures(EmbeddedBackend& backend);
void registerPasscodeProcedures(EmbeddedBackend& backend);
void registerOrderProcedures(EmbeddedBackend& backend);
void registerOrderEditProcedures(EmbeddedBackend& backend);
void registerStockProcedures(EmbeddedBackend& backend);
void registerMenuProcedures(EmbeddedBackend& backend);
void registerMenuItemProcedures(EmbeddedBackend& backend);
void registerServerFunctions(EmbeddedBackend& backend);
void registerMemberProcedures(EmbeddedBackend& backend);
void registerConsoleProcedures(EmbeddedBackend& backend);
void registerSettingsProcedures(EmbeddedBackend& backend);

} // namespace kobu
