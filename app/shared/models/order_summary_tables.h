#pragma once

#include "app/shared/models/order_summary.h"

namespace kobu {

struct RowTable;

// As OrderSummary::listFromRows, for reads that come as tables: a busy day
// is thousands of lines, and a map per row cost more than the read.
QList<OrderSummary> orderSummariesFromTables(const RowTable& orderRows, const RowTable& lineRows);

} // namespace kobu
