#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/passcode_hash.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "backend/embedded/values.h"
#include "platform/clock.h"

#include <QUuid>

#include <cmath>

namespace kobu {

namespace {

constexpr int allowedFailures = 5;
constexpr qint64 lockSeconds = 15 * 60;

// Texts of refusals that are not about the passcode avoid the words the
// client takes for a wrong passcode.
const char* notMemberText = "This restaurant is not among your restaurants.";

void refuseWhileLocked(StoreTransaction& transaction, const QString& restaurantId)
{
    const QDateTime now = clock().nowUtc();
    const QString windowStart = canonicalTimestamp(now.addSecs(-lockSeconds));
    StoreStatement recent = transaction.sql(QStringLiteral("SELECT COUNT(*), MAX(failed_at) FROM passcode_attempts "
                                                      "WHERE restaurant_id = ? AND failed_at > ?"),
                                       {restaurantId, windowStart});
    if (!recent.next() || recent.value(0).toInt() < allowedFailures)
        return;
    const QDateTime newest = QDateTime::fromString(recent.value(1).toString(), Qt::ISODateWithMs);
    const qint64 secondsLeft = std::max<qint64>(1, now.secsTo(newest.addSecs(lockSeconds)));
    const qint64 minutesLeft = (secondsLeft + 59) / 60;
    throw refusal(QStringLiteral("Too many wrong passcode attempts. Try again in %1 minute%2.")
                      .arg(minutesLeft)
                      .arg(minutesLeft == 1 ? QString() : QStringLiteral("s")));
}

// The restaurant's own passcode when it stored one, else the default.
bool passcodeAccepted(StoreTransaction& transaction, const QString& restaurantId, const QString& candidate)
{
    StoreStatement stored = transaction.sql(
        QStringLiteral("SELECT cancel_override_passcode FROM restaurant_branding WHERE restaurant_id = ?"), {restaurantId});
    const QString hash = stored.next() ? stored.value(0).toString().trimmed() : QString();
    if (hash.isEmpty())
        return !candidate.isEmpty() && candidate == defaultAdminPasscode();
    return passcodeMatches(hash, candidate);
}

// Checks the passcode, counting a wrong one; a success clears the count.
bool checkPasscode(StoreTransaction& transaction, const QString& restaurantId, const QString& candidate)
{
    refuseWhileLocked(transaction, restaurantId);
    if (passcodeAccepted(transaction, restaurantId, candidate)) {
        transaction.sql(QStringLiteral("DELETE FROM passcode_attempts WHERE restaurant_id = ?"), {restaurantId});
        return true;
    }
    const QString userId = transaction.caller().actor.userId;
    transaction.sql(QStringLiteral("INSERT INTO passcode_attempts (id, restaurant_id, user_id, failed_at, created_at) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces), restaurantId,
                     userId.isEmpty() ? QVariant() : QVariant(userId), transaction.now(), transaction.now()});
    return false;
}

QVariant cancelOrder(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("cancel_order_with_admin_passcode"), params,
                    {QStringLiteral("p_order_id"), QStringLiteral("p_admin_passcode")});
    const QString orderId = params.value(QStringLiteral("p_order_id")).toString().trimmed();
    const Rows orders = selectRows(transaction, QStringLiteral("orders"), QStringLiteral("id, restaurant_id, payment_completed"),
                                   {{QStringLiteral("id"), orderId}});
    const StoreCaller& caller = transaction.caller();
    const QString restaurantId = orders.value(0).value(QStringLiteral("restaurant_id")).toString();
    if (orders.isEmpty() || !callerHolds(caller, restaurantId, role::member))
        throw refusal(QStringLiteral("Order not found."));
    if (!callerHolds(caller, restaurantId, role::admin | role::manager))
        throw refusal(QStringLiteral("Only Owner/Admin or Manager can cancel orders."));
    if (orders.first().value(QStringLiteral("payment_completed")).toBool())
        throw refusal(QStringLiteral("Payment completed orders cannot be cancelled."));
    const QString candidate = params.value(QStringLiteral("p_admin_passcode")).toString().trimmed();
    if (!checkPasscode(transaction, restaurantId, candidate)) {
        transaction.failAfterCommit(refusal(QStringLiteral("Invalid admin passcode.")));
        return {};
    }
    updateRows(transaction, QStringLiteral("orders"), {{QStringLiteral("status"), QStringLiteral("cancelled")}},
               {{QStringLiteral("id"), orderId}});
    return {};
}

// Both verify procedures answer the same question: true or false, final.
QVariant verifyPasscode(const QString& name, StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(name, params, {QStringLiteral("p_restaurant_id"), QStringLiteral("p_passcode")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    if (!callerHolds(transaction.caller(), restaurantId, role::member))
        throw refusal(QString::fromLatin1(notMemberText));
    const QString candidate = params.value(QStringLiteral("p_passcode")).toString().trimmed();
    return checkPasscode(transaction, restaurantId, candidate);
}

} // namespace

void registerPasscodeProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("cancel_order_with_admin_passcode"), cancelOrder);
    for (const QString& name : {QStringLiteral("verify_branding_admin_passcode"), QStringLiteral("verify_restaurant_admin_passcode")}) {
        backend.registerProcedure(name, [name](StoreTransaction& transaction, const QVariantMap& params) {
            return verifyPasscode(name, transaction, params);
        });
    }
}

} // namespace kobu
