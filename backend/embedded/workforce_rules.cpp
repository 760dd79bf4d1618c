#include "backend/embedded/workforce_rules.h"

#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <QDate>

#include <cmath>

namespace kobu {

namespace {

QDate storedDate(const Row& row, const QString& column)
{
    return QDate::fromString(row.value(column).toString(), Qt::ISODate);
}

void checkPayment(StoreTransaction& transaction, const Row& row)
{
    const QDate from = storedDate(row, QStringLiteral("paid_from"));
    const QDate to = storedDate(row, QStringLiteral("paid_to"));
    if (!from.isValid() || !to.isValid())
        throw refusal(QStringLiteral("A salary payment needs the first and last paid day."));
    if (to < from)
        throw refusal(QStringLiteral("The end date cannot be before the start date."));
    for (const QString& column : {QStringLiteral("base_salary_snapshot"), QStringLiteral("additions_total"),
                                 QStringLiteral("deductions_total"), QStringLiteral("final_paid_amount")}) {
        const double amount = row.value(column).toDouble();
        if (!std::isfinite(amount) || amount < 0)
            throw refusal(QStringLiteral("Salary amounts cannot be negative."));
    }
    // Dates are stored as yyyy-MM-dd, so text order is day order.
    StoreStatement overlap = transaction.sql(
        QStringLiteral("SELECT 1 FROM kobu_staff_salary_payments WHERE restaurant_id = ? AND staff_id = ?"
                       " AND paid_from <= ? AND paid_to >= ? LIMIT 1"),
        {row.value(QStringLiteral("restaurant_id")), row.value(QStringLiteral("staff_id")), to.toString(Qt::ISODate),
         from.toString(Qt::ISODate)});
    if (overlap.next())
        throw refusal(QStringLiteral("This salary period has already been paid."));
}

void checkAdjustment(StoreTransaction& transaction, const Row& row)
{
    const QDate day = storedDate(row, QStringLiteral("adjustment_date"));
    if (!day.isValid())
        return; // the column's own check refuses it
    if (row.value(QStringLiteral("reason")).toString().trimmed().isEmpty())
        throw refusal(QStringLiteral("Reason is required for salary adjustments."));
    // No payment could ever take it: its day is paid already.
    StoreStatement paid = transaction.sql(
        QStringLiteral("SELECT 1 FROM kobu_staff_salary_payments WHERE restaurant_id = ? AND staff_id = ?"
                       " AND paid_from <= ? AND paid_to >= ? LIMIT 1"),
        {row.value(QStringLiteral("restaurant_id")), row.value(QStringLiteral("staff_id")), day.toString(Qt::ISODate),
         day.toString(Qt::ISODate)});
    if (paid.next())
        throw refusal(QStringLiteral("This date is inside a completed salary payment. Choose a day after the paid period."));
}

} // namespace

void checkWorkforcePayInsert(StoreTransaction& transaction, const QString& table, const Row& row)
{
    if (table == QLatin1String("kobu_staff_salary_payments"))
        checkPayment(transaction, row);
    else if (table == QLatin1String("kobu_staff_salary_adjustments"))
        checkAdjustment(transaction, row);
}

} // namespace kobu
