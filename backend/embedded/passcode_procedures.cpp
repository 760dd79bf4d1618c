/*
 * Runs the procedures that ask for a restaurant's admin passcode: cancelling an order, clearing
 * the orders of a period, changing the passcode and verifying it. A handler first checks
 * parameters and roles and throws when they do not fit, then hands the candidate to checkPasscode,
 * and changes orders or the passcode only after Accepted. The wrong tries and the locks live in
 * the tables passcode_attempts and passcode_locks, shared by all these procedures, so a guess made
 * through one counts in the others. Because those rows must be committed, a failure after the
 * check is passed to failAfterCommit or returned as an answer instead of thrown.
 */
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/order_numbers.h"
#include "backend/embedded/order_stock.h"
#include "backend/embedded/passcode_hash.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "backend/embedded/values.h"
#include "platform/clock.h"

#include <QUuid>

#include <cmath>
#include <optional>

namespace kobu {

namespace {

// Wrong tries of one user at one restaurant within lockSeconds. The fifth is still answered as
// wrong; the next check finds five rows and is refused without comparing the passcode.
constexpr int allowedFailures = 5;
// Wrong tries of all members of one restaurant together: many accounts must
// not make many guessers.
constexpr int restaurantAllowedFailures = 20;
// 900 seconds, used both as the time wrong tries are counted back and as the length of a
// restaurant's lock. Changing it changes both.
constexpr qint64 lockSeconds = 15 * 60;

// Texts of refusals that are not about the passcode avoid the words the
// client takes for a wrong passcode.
const char* notMemberText = "This restaurant is not among your restaurants.";

// Locked means the passcode was not compared and checkPasscode has already set the error of the
// call. Wrong sets no error: the calling procedure decides how to answer it.
enum class Check { Accepted, Wrong, Locked };

// Compares with the characters 0 to 9 instead of asking QChar::isDigit, which also takes digits of
// other scripts. "0420" passes; "420", "12a4" and an empty text do not.
bool isFourDigits(const QString& text)
{
    if (text.size() != 4)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Text that cannot be a passcode is turned down before the stored one is looked at. The caller
// sees the same false for both cases, so a malformed or empty candidate counts as a wrong try too.
bool passcodeAccepted(StoreTransaction& transaction, const QString& restaurantId, const QString& candidate)
{
    if (!isFourDigits(candidate))
        return false;
    return storedPasscodeMatches(transaction, restaurantId, candidate);
}

// Wrong and refused checks share one action name; the summary and the reason in the metadata tell
// them apart, and procedure says which call was made.
void auditFailure(StoreTransaction& transaction, const QString& procedure, const QString& restaurantId, bool locked)
{
    insertAuditEntry(transaction, restaurantId,
                     {{QStringLiteral("action"), QStringLiteral("security.admin_passcode.failed")},
                      {QStringLiteral("entity_type"), QStringLiteral("restaurant_branding")},
                      {QStringLiteral("entity_label"), QStringLiteral("Admin passcode")},
                      {QStringLiteral("summary"), locked ? QStringLiteral("Admin passcode check refused after too many wrong attempts.")
                                                         : QStringLiteral("Wrong admin passcode entered.")},
                      {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("source"), QStringLiteral("backend")},
                                                               {QStringLiteral("procedure"), procedure},
                                                               {QStringLiteral("reason"), locked ? QStringLiteral("locked")
                                                                                                 : QStringLiteral("wrong")}}}});
}

BackendError lockedRefusal(const QDateTime& now, const QDateTime& until, bool wholeRestaurant)
{
    // With less than a second left secsTo gives 0, so at least one second is kept and the message
    // does not offer a wait of 0 minutes.
    const qint64 secondsLeft = std::max<qint64>(1, now.secsTo(until));
    // Rounds up to whole minutes, so nobody is told to come back too early: 60 seconds give 119 /
    // 60 = 1 minute, 61 seconds give 120 / 60 = 2.
    const qint64 minutesLeft = (secondsLeft + 59) / 60;
    return BackendError(QStringLiteral("Too many wrong passcode attempts%1. Try again in %2 minute%3.")
                            .arg(wholeRestaurant ? QStringLiteral(" at this restaurant") : QString())
                            .arg(minutesLeft)
                            .arg(minutesLeft == 1 ? QString() : QStringLiteral("s")),
                        QString::fromLatin1(errorcode::passcodeLocked));
}

std::optional<QDateTime> restaurantLockedUntil(StoreTransaction& transaction, const QString& restaurantId, const QDateTime& now)
{
    // A lock that has run out stays in the table but no longer matches here, so nothing has to
    // clean it up. The column is written with canonicalTimestamp as well, which gives both sides
    // of the comparison the same text form.
    StoreStatement lock = transaction.sql(QStringLiteral("SELECT locked_until FROM passcode_locks WHERE restaurant_id = ? AND locked_until > ?"),
                                          {restaurantId, canonicalTimestamp(now)});
    if (!lock.next())
        return std::nullopt;
    return QDateTime::fromString(lock.value(0).toString(), Qt::ISODateWithMs);
}

// Once the restaurant's wrong tries of the last 15 minutes reach the limit,
// its checks are locked for 15 minutes, whoever asks.
void lockRestaurantWhenGuessed(StoreTransaction& transaction, const QString& restaurantId, const QDateTime& now)
{
    // Leaves out user_id on purpose of the shared limit: the tries of all members, and those
    // without a user id, are added up.
    StoreStatement recent = transaction.sql(
        QStringLiteral("SELECT COUNT(*) FROM passcode_attempts WHERE restaurant_id = ? AND failed_at > ?"),
        {restaurantId, canonicalTimestamp(now.addSecs(-lockSeconds))});
    // Nineteen recent tries change nothing; the twentieth passes this test and sets the lock.
    if (!recent.next() || recent.value(0).toInt() < restaurantAllowedFailures)
        return;
    // A restaurant has one lock row, so a later lock overwrites the end time of the one that ran
    // out. No tries are recorded while a lock holds, so the tries that led to it grow too old to
    // count by about the time it ends.
    transaction.sql(QStringLiteral("INSERT INTO passcode_locks (restaurant_id, locked_until) VALUES (?, ?) "
                                   "ON CONFLICT (restaurant_id) DO UPDATE SET locked_until = excluded.locked_until"),
                    {restaurantId, canonicalTimestamp(now.addSecs(lockSeconds))});
}

// Wrong tries count per user and restaurant, so one member's guesses never
// lock the others out, and per restaurant, so many members cannot guess
// together. Every failure is audited and committed; a locked check fails
// the call once the transaction has committed.
Check checkPasscode(StoreTransaction& transaction, const QString& procedure, const QString& restaurantId, const QString& candidate)
{
    const QString userId = transaction.caller().actor.userId;
    // A caller without a user id is stored as NULL. The statements below therefore compare with
    // IS, since = matches nothing against NULL in SQL; all such callers share one count per
    // restaurant.
    const QVariant user = userId.isEmpty() ? QVariant() : QVariant(userId);
    const QDateTime now = clock().nowUtc();
    // Writes the audit entry but no passcode_attempts row, so asking again during a lock does not
    // add to the counts. The error waits for the commit, or the audit entry would be lost with the
    // transaction.
    const auto refuseLocked = [&](const BackendError& error) {
        auditFailure(transaction, procedure, restaurantId, true);
        transaction.failAfterCommit(error);
        return Check::Locked;
    };
    // Both lock tests come before the passcode is compared: during a lock even the right passcode
    // is refused, and the answer gives no hint whether it was right.
    if (const std::optional<QDateTime> until = restaurantLockedUntil(transaction, restaurantId, now))
        return refuseLocked(lockedRefusal(now, *until, true));
    StoreStatement recent = transaction.sql(QStringLiteral("SELECT COUNT(*), MAX(failed_at) FROM passcode_attempts "
                                                           "WHERE restaurant_id = ? AND user_id IS ? AND failed_at > ?"),
                                            {restaurantId, user, canonicalTimestamp(now.addSecs(-lockSeconds))});
    // No lock row is written for a single user; the limit is read from that user's recent tries.
    // Only a whole restaurant gets a row in passcode_locks.
    if (recent.next() && recent.value(0).toInt() >= allowedFailures) {
        const QDateTime newest = QDateTime::fromString(recent.value(1).toString(), Qt::ISODateWithMs);
        return refuseLocked(lockedRefusal(now, newest.addSecs(lockSeconds), false));
    }
    if (passcodeAccepted(transaction, restaurantId, candidate)) {
        // An accepted passcode clears the caller's own tries at this restaurant. Those of other
        // members stay and still count towards the restaurant's limit.
        transaction.sql(QStringLiteral("DELETE FROM passcode_attempts WHERE restaurant_id = ? AND user_id IS ?"), {restaurantId, user});
        return Check::Accepted;
    }
    transaction.sql(QStringLiteral("INSERT INTO passcode_attempts (id, restaurant_id, user_id, failed_at, created_at) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces), restaurantId, user, transaction.now(), transaction.now()});
    auditFailure(transaction, procedure, restaurantId, false);
    // Has to follow the insert, so that the try just made is counted. The try that sets the lock
    // is itself still answered as Wrong; the lock meets the next check.
    lockRestaurantWhenGuessed(transaction, restaurantId, now);
    return Check::Wrong;
}

// Asking for the id column makes the request give back a row per deleted record, so callers can
// take size() as the number deleted. The filters are the only condition the request carries, which
// is why callers pass the restaurant along with the order ids.
Rows deleteWhere(StoreTransaction& transaction, const QString& table, const QList<QueryFilter>& filters)
{
    QueryRequest request;
    request.kind = QueryRequest::Kind::Delete;
    request.table = table;
    request.columns = QStringLiteral("id");
    request.filters = filters;
    return transaction.runAsService(request);
}

// A cancelled order is charged to nobody: its owner tab entry goes with the
// cancel, or the owner's tab total and the payout would still take it off
// that owner. The audit log says which entry went.
void removeOwnerTab(StoreTransaction& transaction, const QString& restaurantId, const Row& order)
{
    const QString orderId = order.value(QStringLiteral("id")).toString();
    const Row sameOrder{{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("order_id"), orderId}};
    // Read before the delete, because the audit entry below needs the values of the row that goes.
    // The owner's name comes along as a nested map under the name of its table.
    const Rows tabs = selectRows(transaction, QStringLiteral("kobu_owner_tabs"),
                                 QStringLiteral("owner_id, order_number, tab_total, item_count, tabbed_at, kobu_restaurant_owners(name)"),
                                 sameOrder);
    // An order that was on no owner's tab ends here, without an audit entry.
    if (tabs.isEmpty())
        return;
    deleteWhere(transaction, QStringLiteral("kobu_owner_tabs"),
                {queryFilter(QueryFilter::Op::Eq, QStringLiteral("restaurant_id"), restaurantId),
                 queryFilter(QueryFilter::Op::Eq, QStringLiteral("order_id"), orderId)});

    const Row& tab = tabs.first();
    // A missing owner or a blank name ends up as an empty text here, and the summary then says
    // "Owner" so that it still reads as a sentence.
    const QString ownerName = tab.value(QStringLiteral("kobu_restaurant_owners")).toMap().value(QStringLiteral("name")).toString().trimmed();
    const QString owner = ownerName.isEmpty() ? QStringLiteral("Owner") : ownerName;
    const QString number = shownOrderNumber(order.value(QStringLiteral("order_number")));
    const double total = tab.value(QStringLiteral("tab_total")).toDouble();
    // The summary shows the total with two decimals, 12.5 as "12.50", while old_data keeps the
    // number itself along with the other fields of the removed entry.
    insertAuditEntry(transaction, restaurantId,
                     {{QStringLiteral("action"), QStringLiteral("order.owner_tab_removed")},
                      {QStringLiteral("entity_type"), QStringLiteral("ownership_owner_tab")},
                      {QStringLiteral("entity_id"), orderId},
                      {QStringLiteral("entity_label"), number},
                      {QStringLiteral("summary"), QStringLiteral("%1 cancelled: its Owner Tab entry of %2 for %3 was removed, so payouts no "
                                                                 "longer charge it to that owner.")
                                                      .arg(number, QString::number(total, 'f', 2), owner)},
                      {QStringLiteral("old_data"), QVariantMap{{QStringLiteral("owner_id"), tab.value(QStringLiteral("owner_id"))},
                                                               {QStringLiteral("owner_name"), owner},
                                                               {QStringLiteral("order_number"), number},
                                                               {QStringLiteral("tab_total"), total},
                                                               {QStringLiteral("item_count"), tab.value(QStringLiteral("item_count"))},
                                                               {QStringLiteral("tabbed_at"), tab.value(QStringLiteral("tabbed_at"))}}},
                      {QStringLiteral("new_data"), QVariantMap{{QStringLiteral("status"), QStringLiteral("Cancelled")},
                                                               {QStringLiteral("order_number"), number}}},
                      // Part of the user's cancel, so the restaurant's Audit Logs list it beside it.
                      {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("ledger_area"), QStringLiteral("ownership")},
                                                               {QStringLiteral("source"), QStringLiteral("user_action")},
                                                               {QStringLiteral("procedure"), QStringLiteral("cancel_order_with_admin_passcode")}}}});
}

QVariant cancelOrder(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("cancel_order_with_admin_passcode"), params,
                    {QStringLiteral("p_order_id"), QStringLiteral("p_admin_passcode")});
    const QString orderId = params.value(QStringLiteral("p_order_id")).toString().trimmed();
    // The caller names only the order. Its restaurant is taken from the stored row, so the roles
    // and the passcode checked below are those of the restaurant the order belongs to.
    const Rows orders = selectRows(transaction, QStringLiteral("orders"),
                                   QStringLiteral("id, restaurant_id, order_number, status, order_completed, payment_completed"),
                                   {{QStringLiteral("id"), orderId}});
    const StoreCaller& caller = transaction.caller();
    // value(0) gives an empty row when nothing was found, so the id is simply empty then and the
    // next test can deal with both cases.
    const QString restaurantId = orders.value(0).value(QStringLiteral("restaurant_id")).toString();
    // Someone outside the restaurant gets the same words as for an id that does not exist, so the
    // answer does not reveal that the order is there.
    if (orders.isEmpty() || !callerHolds(caller, restaurantId, role::member))
        throw refusal(QStringLiteral("Order not found."));
    if (!callerHolds(caller, restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only Owner/Admin or Manager can cancel orders."));
    // Decided before the passcode check, so a cancel that could not go through anyway uses up none
    // of the user's tries.
    if (orders.first().value(QStringLiteral("payment_completed")).toBool())
        throw refusal(QStringLiteral("Payment completed orders cannot be cancelled."));
    const QString candidate = params.value(QStringLiteral("p_admin_passcode")).toString().trimmed();
    const Check check = checkPasscode(transaction, QStringLiteral("cancel_order_with_admin_passcode"), restaurantId, candidate);
    // Not thrown: checkPasscode has just written the try and its audit entry in this transaction,
    // and a throw would take them back. For Locked the error is already set, so both cases leave
    // through the empty return below.
    if (check == Check::Wrong)
        transaction.failAfterCommit(refusal(QStringLiteral("Invalid admin passcode.")));
    if (check != Check::Accepted)
        return {};
    // Food the kitchen never accepted is still there: it goes back on sale.
    const Row& order = orders.first();
    if (order.value(QStringLiteral("status")).toString() == QLatin1String("pending") && !order.value(QStringLiteral("order_completed")).toBool()) {
        QList<MenuStockChange> returned;
        // The units of each line are negated to turn what the order took into what it gives back:
        // a line of 3 units becomes a change of -3.
        for (const MenuStockChange& line : orderLineUnits(transaction, restaurantId, orderId))
            returned.append({line.menuItemId, -line.units});
        moveOrderStock(transaction, restaurantId, orderId, order.value(QStringLiteral("order_number")), OrderStockReason::cancelled, returned);
    }
    // The order stays in the table with its new status; only its owner tab entry is deleted. The
    // row read at the start still holds the order number which that step needs for its audit
    // entry.
    updateRows(transaction, QStringLiteral("orders"), {{QStringLiteral("status"), QStringLiteral("cancelled")}},
               {{QStringLiteral("id"), orderId}});
    removeOwnerTab(transaction, restaurantId, order);
    return {};
}

// Both verify procedures answer the same question: true or false, final.
QVariant verifyPasscode(const QString& name, StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(name, params, {QStringLiteral("p_restaurant_id"), QStringLiteral("p_passcode")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    if (!callerHolds(transaction.caller(), restaurantId, role::member))
        throw refusal(QString::fromLatin1(notMemberText));
    // Only the roles whose screens ask for the passcode may try one.
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only Owner/Admin or Manager can unlock branding."));
    const QString candidate = params.value(QStringLiteral("p_passcode")).toString().trimmed();
    const Check check = checkPasscode(transaction, name, restaurantId, candidate);
    // A wrong passcode is an ordinary answer here, so unlike a cancel it sets no error. For Locked
    // the value is empty, as the call fails after the commit and there is no yes or no to give.
    return check == Check::Locked ? QVariant() : QVariant(check == Check::Accepted);
}

// The only way to a new passcode: four digits, the current passcode, and a
// role that reaches the branding page.
QVariant changePasscode(StoreTransaction& transaction, const QVariantMap& params)
{
    const QString name = QStringLiteral("kobu_change_admin_passcode");
    checkParameters(name, params, {QStringLiteral("p_restaurant_id"), QStringLiteral("p_current_passcode"), QStringLiteral("p_new_passcode")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    const StoreCaller& caller = transaction.caller();
    if (!callerHolds(caller, restaurantId, role::member))
        throw refusal(QString::fromLatin1(notMemberText));
    if (!callerHolds(caller, restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only an admin or manager can change the admin passcode."));
    // Taken as typed, while the current passcode below is trimmed: " 1234" has five characters and
    // is refused instead of being shortened to a passcode the user did not enter.
    const QString next = params.value(QStringLiteral("p_new_passcode")).toString();
    // Tested before the current passcode, so a badly formed new one costs no try and leaves no
    // audit entry.
    if (!isFourDigits(next))
        throw refusal(QStringLiteral("Enter a new 4-digit numeric passcode."));
    const QString current = params.value(QStringLiteral("p_current_passcode")).toString().trimmed();
    const Check check = checkPasscode(transaction, name, restaurantId, current);
    if (check == Check::Wrong)
        transaction.failAfterCommit(refusal(QStringLiteral("Current passcode is incorrect.")));
    if (check != Check::Accepted)
        return {};
    // The update below changes nothing when the restaurant has no branding row yet, so the row is
    // made first. Without it the call would answer true and the new passcode would be lost.
    StoreStatement existing = transaction.sql(QStringLiteral("SELECT 1 FROM restaurant_branding WHERE restaurant_id = ?"), {restaurantId});
    if (!existing.next())
        insertRow(transaction, QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), restaurantId}});
    transaction.sql(QStringLiteral("UPDATE restaurant_branding SET cancel_override_passcode = ?, updated_at = ? WHERE restaurant_id = ?"),
                    {hashPasscode(next), transaction.now(), restaurantId});
    forgetPasscodeTries(transaction, restaurantId);
    return true;
}

// A missing parameter reads as an empty text and gets the same refusal as one that is no
// timestamp. The normalized form is what lets the caller compare two instants as texts.
QString requiredInstant(const QVariantMap& params, const QString& name)
{
    const std::optional<QString> instant = normalizeTimestamp(params.value(name).toString().trimmed());
    if (!instant)
        throw refusal(QStringLiteral("Select both starting and ending dates."));
    return *instant;
}

// The day as the restaurant's terminal saw it, for the audit entry.
QString localText(const QString& instant)
{
    // Uses the time zone of the machine this runs on and writes no offset. Two hours ahead of UTC,
    // an instant of 22:30 UTC is shown as 00:30 of the following day.
    return QDateTime::fromString(instant, Qt::ISODateWithMs).toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Deletes the restaurant's orders created within [start, end] (both ends
// included) with their lines and owner tabs; the stock pending ones took goes
// back, and their numbers are never given again. A wrong passcode answers
// success false and deletes nothing; the audit entry of a deletion is
// written in the same transaction.
QVariant clearOrderData(StoreTransaction& transaction, const QVariantMap& params)
{
    const QString name = QStringLiteral("clear_restaurant_order_data");
    checkParameters(name, params,
                    {QStringLiteral("p_restaurant_id"), QStringLiteral("p_start_date"), QStringLiteral("p_end_date"),
                     QStringLiteral("p_admin_passcode")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    const StoreCaller& caller = transaction.caller();
    if (!callerHolds(caller, restaurantId, role::member))
        throw refusal(QString::fromLatin1(notMemberText));
    if (!callerHolds(caller, restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only Owner/Admin or Manager can clear order data."));
    const QString start = requiredInstant(params, QStringLiteral("p_start_date"));
    const QString end = requiredInstant(params, QStringLiteral("p_end_date"));
    // A comparison of texts, which follows time because both went through requiredInstant. Equal
    // instants are allowed, as the range includes both ends.
    if (start > end)
        throw refusal(QStringLiteral("Starting date cannot be after ending date."));
    const QString candidate = params.value(QStringLiteral("p_admin_passcode")).toString().trimmed();
    const Check check = checkPasscode(transaction, name, restaurantId, candidate);
    if (check == Check::Locked)
        return {};
    // Returned as an answer instead of an error, with the same keys as a successful clearing, so
    // the client reads one shape in both cases.
    if (check == Check::Wrong) {
        return QVariantMap{{QStringLiteral("success"), false},
                           {QStringLiteral("message"), QStringLiteral("Invalid admin passcode.")},
                           {QStringLiteral("deleted_orders"), 0},
                           {QStringLiteral("deleted_order_items"), 0}};
    }
    QVariantList orderIds;
    QList<std::pair<QString, QVariant>> pending;
    // The orders are picked once, before anything changes. The stock moves and the deletions below
    // work from this list and do not ask for the range again, so they all concern the same orders.
    StoreStatement ids = transaction.sql(QStringLiteral("SELECT id, order_number, status, order_completed FROM orders "
                                                        "WHERE restaurant_id = ? AND created_at >= ? AND created_at <= ?"),
                                         {restaurantId, start, end});
    while (ids.next()) {
        orderIds.append(ids.value(0));
        // Read straight from the table, order_completed is a number here, and NULL reads as 0,
        // which means not completed. The order number is kept because the stock move below needs
        // it.
        if (ids.value(2).toString() == QLatin1String("pending") && ids.value(3).toLongLong() == 0)
            pending.append({ids.value(0).toString(), ids.value(1)});
    }
    // Both stay 0 when the range holds no orders. The call then still succeeds and still writes
    // its audit entry, with zeros in it.
    qsizetype deletedItems = 0;
    qsizetype deletedOrders = 0;
    if (!orderIds.isEmpty()) {
        // The cleared bills' numbers stay used.
        keepHighestOrderNumber(transaction, restaurantId);
        // What the kitchen never accepted goes back on sale, as a cancel gives it back.
        for (const auto& [orderId, orderNumber] : std::as_const(pending)) {
            // Has to happen while the order's lines are still stored; they are deleted further
            // down.
            QList<MenuStockChange> returned;
            for (const MenuStockChange& line : orderLineUnits(transaction, restaurantId, orderId))
                returned.append({line.menuItemId, -line.units});
            moveOrderStock(transaction, restaurantId, orderId, orderNumber, OrderStockReason::cleared, returned);
        }
        // Goes with each of the deletions in addition to the ids, so none of them can reach rows
        // of another restaurant.
        const QueryFilter ofRestaurant = queryFilter(QueryFilter::Op::Eq, QStringLiteral("restaurant_id"), restaurantId);
        const QueryFilter ofOrders = queryFilter(QueryFilter::Op::In, QStringLiteral("order_id"), orderIds);
        // Lines first, so each deletion reaches the listeners as its own event.
        deletedItems = deleteWhere(transaction, QStringLiteral("order_items"), {ofRestaurant, ofOrders}).size();
        // Unlike in a cancel, the removed tab entries get no audit entry of their own, and neither
        // the summary nor the answer counts them.
        deleteWhere(transaction, QStringLiteral("kobu_owner_tabs"), {ofRestaurant, ofOrders});
        deletedOrders = deleteWhere(transaction, QStringLiteral("orders"),
                                    {ofRestaurant, queryFilter(QueryFilter::Op::In, QStringLiteral("id"), orderIds)}).size();
    }
    const QString summary = QStringLiteral("Cleared %1 order(s) and %2 order item(s).").arg(deletedOrders).arg(deletedItems);
    // Reached only after an accepted passcode; wrong and locked checks have their own entries from
    // checkPasscode. The range is recorded in local time, though the orders were chosen by the
    // normalized instants.
    insertAuditEntry(transaction, restaurantId,
                     {{QStringLiteral("action"), QStringLiteral("settings.order_data.cleared")},
                      {QStringLiteral("entity_type"), QStringLiteral("orders")},
                      {QStringLiteral("entity_label"), QStringLiteral("Clear Order Data")},
                      {QStringLiteral("summary"), summary},
                      // A person's action from the Settings tab: the audit pages list it.
                      {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("source"), QStringLiteral("user_action")}}},
                      {QStringLiteral("new_data"), QVariantMap{{QStringLiteral("start_date"), localText(start)},
                                                               {QStringLiteral("end_date"), localText(end)},
                                                               {QStringLiteral("deleted_orders"), deletedOrders},
                                                               {QStringLiteral("deleted_order_items"), deletedItems}}}});
    return QVariantMap{{QStringLiteral("success"), true},
                       {QStringLiteral("message"), QStringLiteral("Deleted %1 order(s).").arg(deletedOrders)},
                       {QStringLiteral("deleted_orders"), deletedOrders},
                       {QStringLiteral("deleted_order_items"), deletedItems}};
}

} // namespace

// The names are what callers ask for, and the handlers use the same texts for checkParameters and
// the audit metadata, so a renamed procedure has to change in both places.
void registerPasscodeProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("clear_restaurant_order_data"), clearOrderData);
    backend.registerProcedure(QStringLiteral("cancel_order_with_admin_passcode"), cancelOrder);
    backend.registerProcedure(QStringLiteral("kobu_change_admin_passcode"), changePasscode);
    // Two names share one handler, which takes the name as an extra argument so that the audit
    // shows which was called. The lambda holds its own copy, because it runs long after the loop
    // variable is gone.
    for (const QString& name : {QStringLiteral("verify_branding_admin_passcode"), QStringLiteral("verify_restaurant_admin_passcode")}) {
        backend.registerProcedure(name, [name](StoreTransaction& transaction, const QVariantMap& params) {
            return verifyPasscode(name, transaction, params);
        });
    }
}

} // namespace kobu
