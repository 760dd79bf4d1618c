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

// The days a user enters on attendance, adjustments and payments lie where
// the ledger's date picker lets them: from 01 Jan 2020 to today (today in
// any time zone, as the store cannot know the terminal's), and a paid
// period spans at most 90 days. Throws BackendError 42501 otherwise.
void checkPickedPayDates(const QString& table, const Row& row, const QString& now);

} // namespace kobu
