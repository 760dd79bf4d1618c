/*
 * Refuses rows of the pay ledger that break its rules by throwing; a plain return means these
 * rules have no objection. One entry point judges the entered days from the row and the given time
 * alone, while the other also looks through the transaction for periods already paid. Both choose
 * their rules by table name and let other tables through.
 */
#include "backend/embedded/workforce_rules.h"

#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace kobu {

namespace {

// Text that is no ISO date, empty text included, gives an invalid QDate, so callers test isValid()
// before they compare.
QDate storedDate(const Row& row, const QString& column)
{
    return QDate::fromString(row.value(column).toString(), Qt::ISODate);
}

BackendError refusedDate(const QString& message)
{
    return BackendError(message, QString::fromLatin1(errorcode::notAllowed));
}

// The ledger picker's first day; its last is today.
const QDate kFirstPickedDay(2020, 1, 1);
// Whole days a paid period may span past its first (90 calendar days).
constexpr qint64 kPaidPeriodDays = 89;

void checkPayment(StoreTransaction& transaction, const Row& row)
{
    const QDate from = storedDate(row, QStringLiteral("paid_from"));
    const QDate to = storedDate(row, QStringLiteral("paid_to"));
    if (!from.isValid() || !to.isValid())
        throw refusal(QStringLiteral("A salary payment needs the first and last paid day."));
    // Equal days pass: a period may be a single day.
    if (to < from)
        throw refusal(QStringLiteral("The end date cannot be before the start date."));
    for (const QString& column : {QStringLiteral("base_salary_snapshot"), QStringLiteral("additions_total"),
                                 QStringLiteral("deductions_total"), QStringLiteral("final_paid_amount")}) {
        const double amount = row.value(column).toDouble();
        // NaN compares false with 0, so the sign test alone would let it through. Zero is allowed.
        if (!std::isfinite(amount) || amount < 0)
            throw refusal(QStringLiteral("Salary amounts cannot be negative."));
    }
    // Dates are stored as yyyy-MM-dd, so text order is day order.
    StoreStatement overlap = transaction.sql(
        QStringLiteral("SELECT 1 FROM kobu_staff_salary_payments WHERE restaurant_id = ? AND staff_id = ?"
                       " AND paid_from <= ? AND paid_to >= ? LIMIT 1"),
        {row.value(QStringLiteral("restaurant_id")), row.value(QStringLiteral("staff_id")), to.toString(Qt::ISODate),
         from.toString(Qt::ISODate)});
    // Two periods share a day when each starts no later than the other ends, hence the new end is
    // bound first. With 1 to 15 March paid, a period from 15 to 31 March is refused and one from
    // 16 March passes.
    if (overlap.next())
        throw refusal(QStringLiteral("This salary period has already been paid."));
}

void checkAdjustment(StoreTransaction& transaction, const Row& row)
{
    const QDate day = storedDate(row, QStringLiteral("adjustment_date"));
    if (!day.isValid())
        return; // the column's own check refuses it
    // Trimmed first, so a reason of spaces alone counts as empty.
    if (row.value(QStringLiteral("reason")).toString().trimmed().isEmpty())
        throw refusal(QStringLiteral("Reason is required for salary adjustments."));
    // No payment could ever take it: its day is paid already.
    StoreStatement paid = transaction.sql(
        QStringLiteral("SELECT 1 FROM kobu_staff_salary_payments WHERE restaurant_id = ? AND staff_id = ?"
                       " AND paid_from <= ? AND paid_to >= ? LIMIT 1"),
        {row.value(QStringLiteral("restaurant_id")), row.value(QStringLiteral("staff_id")), day.toString(Qt::ISODate),
         day.toString(Qt::ISODate)});
    // The same day is bound twice, which turns the overlap test into "inside a period", both ends
    // included.
    if (paid.next())
        throw refusal(QStringLiteral("This date is inside a completed salary payment. Choose a day after the paid period."));
}

} // namespace

void checkPickedPayDates(const QString& table, const Row& row, const QString& now)
{
    QStringList columns;
    if (table == QLatin1String("kobu_staff_attendance"))
        columns = {QStringLiteral("attendance_date")};
    else if (table == QLatin1String("kobu_staff_salary_adjustments"))
        columns = {QStringLiteral("adjustment_date")};
    else if (table == QLatin1String("kobu_staff_salary_payments"))
        columns = {QStringLiteral("paid_from"), QStringLiteral("paid_to")};
    else
        return;
    // The furthest clock on earth runs 14 hours ahead of UTC.
    const QDate latest = QDateTime::fromString(now, Qt::ISODateWithMs).addSecs(14 * 3600).date();
    for (const QString& column : std::as_const(columns)) {
        const QDate day = storedDate(row, column);
        if (!day.isValid())
            continue; // the column's own check refuses it
        // With now at 11:00 UTC on 10 March, latest is 11 March; at 09:59 it is still the 10th. A
        // now that does not parse leaves latest invalid, which sorts before every valid day, so
        // each of them is refused.
        if (day > latest)
            throw refusedDate(QStringLiteral("Future dates are locked."));
        if (day < kFirstPickedDay)
            throw refusedDate(QStringLiteral("Dates before 01 Jan 2020 are locked."));
    }
    const QDate from = storedDate(row, QStringLiteral("paid_from"));
    const QDate to = storedDate(row, QStringLiteral("paid_to"));
    // daysTo leaves out the first day: 1 January to 31 March 2023 gives 89 and passes, 1 April
    // gives 90 and is refused. A reversed period counts negative and passes here; checkPayment
    // refuses it.
    if (from.isValid() && to.isValid() && from.daysTo(to) > kPaidPeriodDays)
        throw refusedDate(QStringLiteral("Reports are capped at 90 days. Select an end date on or before %1.")
                              .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(from.addDays(kPaidPeriodDays), QStringLiteral("dd MMM yyyy"))));
}

// Attendance has no rule that needs the database, so its rows pass here untouched.
void checkWorkforcePayInsert(StoreTransaction& transaction, const QString& table, const Row& row)
{
    if (table == QLatin1String("kobu_staff_salary_payments"))
        checkPayment(transaction, row);
    else if (table == QLatin1String("kobu_staff_salary_adjustments"))
        checkAdjustment(transaction, row);
}

} // namespace kobu
