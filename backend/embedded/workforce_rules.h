#pragma once

#include "backend/client/types.h"

namespace kobu {

class StoreTransaction;

// Salary payments and adjustments are the signed record of pay. A payment
// whose days touch another payment of the same staff member, or an
// adjustment dated inside a paid period, is refused; the check and the
// insert run in the same transaction, so two terminals cannot pay the same
// days twice.
void checkWorkforcePayInsert(StoreTransaction& transaction, const QString& table, const Row& row);

} // namespace kobu
