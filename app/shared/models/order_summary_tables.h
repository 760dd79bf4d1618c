#pragma once

#include "app/shared/models/order_summary.h"

namespace kobu {

struct RowTable;
class ColumnTable;

// As OrderSummary::listFromRows, for reads that come as tables: a busy day
// is thousands of lines, and a map per row cost more than the read.
QList<OrderSummary> orderSummariesFromTables(const RowTable& orderRows, const RowTable& lineRows);
// The same of reads by column: no QVariant per cell, and each distinct
// stored charge list and tax value cleaned once.
QList<OrderSummary> orderSummariesFromColumns(const ColumnTable& orderRows, const ColumnTable& lineRows);

} // namespace kobu
