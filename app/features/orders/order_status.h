#pragma once

#include "app/shared/models/order_summary.h"

#include <QString>

namespace kobu {

class Query;

// The stage vocabulary: shown form, stored form and progression index.
// Every comparison is on the exact shown text.
QString uiStatusToDb(const QString& shownStatus);
int orderStatusIndex(const QString& shownStatus);

// The stages in the order the list's chips show them.
const QStringList& orderStatusChips();

// Forward only (stages may be skipped or repeated), except Served back to
// Ready; nothing leaves Cancelled.
bool canMoveOrderStatus(const QString& current, const QString& target);
bool canSelectOrderStatus(const OrderSummary& order, const QString& target);

// Which targets a role may press at all, and on this order.
bool roleCanUseOrderStatusAction(const QString& role, const QString& target);
bool roleCanPressOrderStatusAction(const QString& role, const OrderSummary& order, const QString& target);

// Narrows a write on `orders` to rows whose stored status still reads as
// the shown one, so a write decided on a stale copy changes nothing.
Query& whereStatusStillShows(Query& query, const QString& shownStatus);

} // namespace kobu
