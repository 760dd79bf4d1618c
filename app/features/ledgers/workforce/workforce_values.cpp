/*
 * Holds the ledger's rules as plain functions: reading rows into records, choosing which days may
 * be paid or reported, and wording dates, amounts, roles and statuses. Rows enter through the
 * fromRow functions, which fill gaps with defaults, and the paid periods read there feed the day
 * and range checks. Range checks answer with a sentence for the user, where an empty string means
 * accepted. The current day is passed in by the caller, so results depend on the arguments and,
 * for time stamps, on the local time zone.
 */
#include "app/features/ledgers/workforce/workforce_values.h"

#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/money.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace kobu {

namespace {

// A fixed locale keeps digits and month names in English ASCII on any machine, which the date
// keys, the file names and the ASCII-only PDF text rely on.
QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// A stored day ("yyyy-MM-dd", or a time stamp read on the local calendar).
std::optional<QDate> storedDay(const QVariant& value)
{
    const QString text = textForm(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QDate plain = QDate::fromString(text, Qt::ISODate);
    if (plain.isValid())
        return plain;
    QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!instant.isValid())
        instant = QDateTime::fromString(text, Qt::ISODate);
    if (!instant.isValid())
        return std::nullopt;
    return instant.toLocalTime().date();
}

// The staff record nested in an attendance or payment row. A missing or unsuitable value gives an
// empty map, so the callers' lookups end in their defaults.
QVariantMap embeddedStaff(const Row& row)
{
    return row.value(QStringLiteral("kobu_workforce_staff")).toMap();
}

// For comparing only; text that is shown or stored as typed should not pass through here.
QString lowerTrimmed(const QString& text)
{
    return text.trimmed().toLower();
}

} // namespace

// Year first with padded parts, so keys sort as text in the same order as the days.
QString tavinDateKey(const QDate& day)
{
    return usLocale().toString(day, QStringLiteral("yyyy-MM-dd"));
}

QString tavinAuditDateText(const QDate& day)
{
    return usLocale().toString(day, QStringLiteral("dd MMM yyyy"));
}

QString tavinAuditDateRangeText(const QDate& from, const QDate& to)
{
    return tavinAuditDateText(from) + QStringLiteral(" to ") + tavinAuditDateText(to);
}

// Has no separators, so 5 March 2024 becomes "20240305" inside a file name.
QString tavinFileDate(const QDate& day)
{
    return usLocale().toString(day, QStringLiteral("yyyyMMdd"));
}

QDate tavinStartOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

// The order matters, because a missing end falls back to the start just read. A row with a start
// alone blocks that one day; a row with neither day blocks today.
TavinSalaryPaymentPeriod TavinSalaryPaymentPeriod::fromRow(const Row& row, const QDate& today)
{
    TavinSalaryPaymentPeriod period;
    period.paidFrom = storedDay(row.value(QStringLiteral("paid_from"))).value_or(today);
    period.paidTo = storedDay(row.value(QStringLiteral("paid_to"))).value_or(period.paidFrom);
    return period;
}

// Both ends count: for 1 to 15 March, the 1st and the 15th are inside and the 16th is not.
bool tavinDateWithinPeriod(const QDate& day, const TavinSalaryPaymentPeriod& period)
{
    return day >= period.paidFrom && day <= period.paidTo;
}

// A day can be picked when it lies from kTavinFirstDay to today, both included, and no paid period
// covers it.
bool tavinDaySelectable(const QDate& day, const TavinPaidPeriods& blocked, const QDate& today)
{
    if (!day.isValid() || day < kTavinFirstDay || day > today)
        return false;
    for (const TavinSalaryPaymentPeriod& period : blocked) {
        if (tavinDateWithinPeriod(day, period))
            return false;
    }
    return true;
}

// Walks back one day at a time from the wanted day. With today the 20th, the 25th wanted and the
// 15th to the 20th paid, it starts at the 20th and answers the 14th. It gives nullopt when no day
// back to kTavinFirstDay is free.
std::optional<QDate> latestAvailableTavinDate(const TavinPaidPeriods& blocked, const QDate& wanted, const QDate& today)
{
    // Pulls the start into the allowed span first, so a future day does not cost a walk through
    // locked days and an early one is still tried at kTavinFirstDay.
    QDate candidate = wanted > today ? today : wanted;
    if (candidate < kTavinFirstDay)
        candidate = kTavinFirstDay;
    for (; candidate >= kTavinFirstDay; candidate = candidate.addDays(-1)) {
        if (tavinDaySelectable(candidate, blocked, today))
            return candidate;
    }
    return std::nullopt;
}

// Both ends count, so adding 89 days gives a range of 90: 1 January 2023 allows up to 31 March
// 2023.
QDate tavinReportRangeMaxEnd(const QDate& start)
{
    return start.addDays(89);
}

// daysTo is the difference, one less than the days covered, hence 89 again. A reversed range gives
// a negative difference and passes, so callers test the order first.
bool tavinRangeExceedsKobuReportLimit(const QDate& start, const QDate& end)
{
    return start.daysTo(end) > 89;
}

// Works like the 90-day cap with a longer span: 185 added days make 186 in all, so 1 April 2023
// allows up to 3 October 2023. Keep this number equal to the one in
// tavinGstRangeExceedsReportLimit.
QDate tavinGstReportRangeMaxEnd(const QDate& start)
{
    return start.addDays(185);
}

bool tavinGstRangeExceedsReportLimit(const QDate& start, const QDate& end)
{
    return start.daysTo(end) > 185;
}

// Two ranges miss each other just when one ends before the other starts, and this tests the
// opposite. Sharing a single day is an overlap: 10 to 20 March meets a payment for 20 to 31 March.
bool tavinRangeOverlapsPaid(const QDate& from, const QDate& to, const TavinPaidPeriods& periods)
{
    for (const TavinSalaryPaymentPeriod& period : periods) {
        if (!(to < period.paidFrom || from > period.paidTo))
            return true;
    }
    return false;
}

namespace {

// The 90 in the wording is typed out, while the date is computed, so a new cap must be changed
// here as well as in the two functions with 89.
QString capRefusal(const QDate& start)
{
    return QStringLiteral("Reports are capped at 90 days. Select an end date on or before ")
        + tavinAuditDateText(tavinReportRangeMaxEnd(start)) + QStringLiteral(".");
}

} // namespace

// The first broken rule decides the answer. Order is tested before the cap, since a reversed range
// would pass the cap.
QString tavinLedgerRangeRefusal(const QDate& start, const QDate& end, const QDate& today)
{
    if (end < start)
        return QStringLiteral("The end date cannot be before the start date.");
    if (start > today || end > today)
        return QStringLiteral("Future dates are locked.");
    if (tavinRangeExceedsKobuReportLimit(start, end))
        return capRefusal(start);
    return {};
}

// Shares the order and cap rules with tavinLedgerRangeRefusal, but then tests for paid periods in
// place of future days.
QString tavinSalaryRangeRefusal(const QDate& from, const QDate& to, const TavinPaidPeriods& periods)
{
    if (to < from)
        return QStringLiteral("The end date cannot be before the start date.");
    if (tavinRangeExceedsKobuReportLimit(from, to))
        return capRefusal(from);
    if (tavinRangeOverlapsPaid(from, to, periods))
        return QStringLiteral("This date range overlaps a completed salary payment.");
    return {};
}

// Gives the dates a salary form can start with. When no day is free both ends are today, so the
// result still has to pass tavinSalaryRangeRefusal before it is paid.
TavinDateRange tavinSalaryInitialRange(const TavinPaidPeriods& periods, const QDate& today)
{
    TavinDateRange range;
    range.from = latestAvailableTavinDate(periods, tavinStartOfMonth(today), today).value_or(today);
    range.to = latestAvailableTavinDate(periods, today, today).value_or(range.from);
    // Needed when no day up to the first of the month is free: the start falls back to today,
    // while the end may be an earlier free day of this month.
    if (range.to < range.from)
        range.to = range.from;
    return range;
}

// Drops the decimals when the value is within 0.001 of a whole number: 1200.0004 gives "1200", and
// 12.5 gives "12.50". NaN and infinity give "0", as they cannot be cast to an integer.
QString tavinCleanNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double whole = std::round(value);
    if (std::fabs(value - whole) < 0.001)
        return QString::number(static_cast<qint64>(whole));
    return QString::number(value, 'f', 2);
}

// A value that is not finite is written as zero, without a sign even when one was asked for.
QString tavinPdfCurrency(double amount, bool withSign)
{
    // The ledger PDFs write amounts as every screen does.
    if (!std::isfinite(amount))
        return formatCurrency(0);
    return withSign ? formatSignedCurrency(amount) : formatCurrency(amount);
}

// Reduces text to single-spaced printable ASCII of limited length. The limit applies to the
// cleaned text, and the "..." comes on top, so a cut result can be up to maxLength + 3 characters
// long.
QString tavinPdfSafeText(const QString& text, int maxLength)
{
    // Bullets, arrows, long dashes and the minus sign, which are turned into a hyphen with spaces
    // instead of being blanked.
    static const QString dashes = QStringLiteral("\u2022\u00B7\u2219\u25CF\u25A0\u2192\u21D2\u2013\u2014\u2212");
    // Most cells are already plain, single-spaced ASCII: kept as they are.
    if (text.size() <= maxLength && !text.startsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char(' '))) {
        bool plain = true;
        for (qsizetype i = 0; plain && i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            // Two spaces in a row also end the shortcut, because the full path would join them;
            // both paths must give the same result for the same text.
            plain = c >= 0x20 && c <= 0x7E && !(c == ' ' && i > 0 && text.at(i - 1) == QLatin1Char(' '));
        }
        if (plain)
            return text;
    }
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        if (dashes.contains(c))
            cleaned += QStringLiteral(" - ");
        else if (c.unicode() >= 0x20 && c.unicode() <= 0x7E)
            cleaned += c;
        else
            cleaned += QLatin1Char(' ');
    }
    // Has to follow the replacements, which add spaces of their own: "A", a long dash and "B" with
    // spaces between first becomes "A  -  B" with doubled spaces, and then "A - B".
    cleaned = cleaned.simplified();
    if (cleaned.size() > maxLength) {
        QString cut = cleaned.left(maxLength);
        // Removes a space left at the cut, so the dots follow the last word directly.
        while (cut.endsWith(QLatin1Char(' ')))
            cut.chop(1);
        return cut + QStringLiteral("...");
    }
    return cleaned;
}

std::optional<double> tavinParseAmount(const QString& text)
{
    // Blanks around the amount only: "1,2 50" is no amount, never 1250.
    const QString trimmed = text.trimmed();
    // Digits and grouping commas, then at most one decimal part; the commas
    // must group the digits as amounts are written ("12,50" is refused).
    static const QRegularExpression shape(QStringLiteral("^[0-9,]*(\\.[0-9]+)?$"));
    // Turns away signs, exponents and a bare trailing point, such as "-5", "1e3" and "5.", while
    // ".5" goes on. Whether the commas group the digits properly is left to readTypedNumber.
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    return readTypedNumber(trimmed, TypedNumberField::money(0).groupedByCommas());
}

// The first of each pair is the stored key. tavinRoleDropdownValue and tavinRoleLabel spell these
// keys out again, so a new role has to be added in all three.
QList<QPair<QString, QString>> tavinRoleChoices()
{
    return {{QStringLiteral("manager"), QStringLiteral("Manager")},
            {QStringLiteral("waiter"), QStringLiteral("Waiter")},
            {QStringLiteral("cook"), QStringLiteral("Cook")},
            {QStringLiteral("admin"), QStringLiteral("Owner/Admin")},
            {QStringLiteral("staff"), QStringLiteral("Staff / Custom")}};
}

// A custom role has no entry of its own in the list, so "Head Chef" selects "staff", the entry
// labelled "Staff / Custom".
QString tavinRoleDropdownValue(const QString& stored)
{
    const QString value = lowerTrimmed(stored);
    for (const char* known : {"manager", "waiter", "cook", "admin"}) {
        if (value == QLatin1String(known))
            return value;
    }
    return QStringLiteral("staff");
}

// The way back from the form: a listed role is stored as its key, and "staff" with custom text is
// stored as that text in the user's own capitals. Blank custom text leaves plain "staff".
QString tavinStoredRoleCategory(const QString& choice, const QString& customText)
{
    const QString value = lowerTrimmed(choice);
    if (value != QLatin1String("staff"))
        return value.isEmpty() ? QStringLiteral("staff") : value;
    const QString custom = customText.trimmed();
    return custom.isEmpty() ? QStringLiteral("staff") : custom;
}

QString tavinRoleLabel(const QString& stored)
{
    const QString value = lowerTrimmed(stored);
    if (value == QLatin1String("admin"))
        return QStringLiteral("Owner/Admin");
    if (value == QLatin1String("manager"))
        return QStringLiteral("Manager");
    if (value == QLatin1String("waiter"))
        return QStringLiteral("Waiter");
    if (value == QLatin1String("cook"))
        return QStringLiteral("Cook");
    if (value == QLatin1String("staff") || value.isEmpty())
        return QStringLiteral("Staff");
    // A custom role is its own label, with its capitals kept.
    return stored.trimmed();
}

// buildTavinAttendanceHistoryReport compares against the same four keys and prints the same
// labels, so a new status needs a counter there too.
QList<QPair<QString, QString>> tavinAttendanceStatuses()
{
    return {{QStringLiteral("present"), QStringLiteral("Present")},
            {QStringLiteral("absent"), QStringLiteral("Absent")},
            {QStringLiteral("half_day"), QStringLiteral("Half Day")},
            {QStringLiteral("leave"), QStringLiteral("Leave")}};
}

QString tavinAuditAttendanceStatusLabel(const QString& status)
{
    const QString value = lowerTrimmed(status);
    for (const auto& [key, label] : tavinAttendanceStatuses()) {
        if (value == key)
            return label;
    }
    // An unknown status is shown as stored, so the record stays readable instead of losing its
    // cell.
    return status.trimmed();
}

QString tavinAttendanceLabel(const QString& status)
{
    return tavinAuditAttendanceStatusLabel(status);
}

TavinStaffMember TavinStaffMember::fromRow(const Row& row)
{
    TavinStaffMember member;
    member.id = stringValue(row.value(QStringLiteral("id")));
    // Name and role have wording to fall back on, so a list or PDF has something to print; the id
    // has none.
    member.name = stringValue(row.value(QStringLiteral("name")), QStringLiteral("Staff Member"));
    member.roleCategory = stringValue(row.value(QStringLiteral("role_category")), QStringLiteral("staff"));
    member.salaryAmount = doubleValue(row.value(QStringLiteral("salary_amount")));
    return member;
}

// Carries the role both as stored and as its label, so an audit entry can be read without looking
// the key up.
QVariantMap tavinStaffAuditData(const TavinStaffMember& member)
{
    return {{QStringLiteral("staff_id"), member.id},
            {QStringLiteral("name"), member.name},
            {QStringLiteral("role_category"), member.roleCategory},
            {QStringLiteral("role_label"), tavinRoleLabel(member.roleCategory)},
            {QStringLiteral("salary_amount"), member.salaryAmount}};
}

// An empty list means nothing worth recording changed. Names are compared with their capitals,
// roles without them.
QStringList tavinReadableStaffChanges(const TavinStaffMember& member, const QString& newName, const QString& newCategory,
                                      double newSalary)
{
    QStringList changes;
    if (member.name.trimmed() != newName.trimmed())
        changes << QStringLiteral("name changed from %1 to %2").arg(member.name.trimmed(), newName.trimmed());
    if (lowerTrimmed(member.roleCategory) != lowerTrimmed(newCategory))
        changes << QStringLiteral("role changed from %1 to %2").arg(tavinRoleLabel(member.roleCategory), tavinRoleLabel(newCategory));
    // The tolerance ignores floating-point noise below half a hundredth: 1000 to 1000.004 is no
    // change, 1000 to 1000.01 is one.
    if (std::fabs(member.salaryAmount - newSalary) > 0.005)
        changes << QStringLiteral("monthly salary changed from %1 to %2").arg(formatCurrency(member.salaryAmount), formatCurrency(newSalary));
    return changes;
}

// Name and role come from the nested staff record; the day, status and remarks come from the
// attendance row itself. A row without a readable day is placed on today.
TavinAttendanceHistoryRecord TavinAttendanceHistoryRecord::fromRow(const Row& row, const QDate& today)
{
    const QVariantMap staff = embeddedStaff(row);
    TavinAttendanceHistoryRecord record;
    record.name = stringValue(staff.value(QStringLiteral("name")), QStringLiteral("Staff Member"));
    record.roleCategory = stringValue(staff.value(QStringLiteral("role_category")), QStringLiteral("staff"));
    record.attendanceDate = storedDay(row.value(QStringLiteral("attendance_date"))).value_or(today);
    record.status = stringValue(row.value(QStringLiteral("status")), QStringLiteral("present"));
    record.remarks = stringValue(row.value(QStringLiteral("remarks")));
    return record;
}

TavinSalaryPaymentRecord TavinSalaryPaymentRecord::fromRow(const Row& row, const QDate& today)
{
    const QVariantMap staff = embeddedStaff(row);
    TavinSalaryPaymentRecord record;
    record.name = stringValue(staff.value(QStringLiteral("name")), QStringLiteral("Staff Member"));
    record.roleCategory = stringValue(staff.value(QStringLiteral("role_category")), QStringLiteral("staff"));
    // Read by the same function that builds the blocked periods, so a payment's printed period and
    // the days it blocks follow the same fallbacks.
    const TavinSalaryPaymentPeriod period = TavinSalaryPaymentPeriod::fromRow(row, today);
    record.paidFrom = period.paidFrom;
    record.paidTo = period.paidTo;
    record.baseSalarySnapshot = doubleValue(row.value(QStringLiteral("base_salary_snapshot")));
    record.additionsTotal = doubleValue(row.value(QStringLiteral("additions_total")));
    record.deductionsTotal = doubleValue(row.value(QStringLiteral("deductions_total")));
    record.finalPaidAmount = doubleValue(row.value(QStringLiteral("final_paid_amount")));
    const QString paidAt = textForm(row.value(QStringLiteral("paid_at"))).trimmed();
    QDateTime instant = QDateTime::fromString(paidAt, Qt::ISODateWithMs);
    // A time that cannot be read leaves paidAt untouched instead of becoming today, and
    // tavinSalaryPaidAtLabel then prints "-".
    if (instant.isValid())
        record.paidAt = instant.toLocalTime();
    return record;
}

QString tavinSalaryPaidAtLabel(const std::optional<QDateTime>& paidAt)
{
    if (!paidAt || !paidAt->isValid())
        return QStringLiteral("-");
    return usLocale().toString(*paidAt, QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

// Whatever is not marked "deduction", a missing type included, counts as an addition. Rows of 500
// marked "bonus" and 200 marked "Deduction" give additions of 500 and deductions of 200.
TavinAdjustmentTotals tavinAdjustmentTotals(const QList<Row>& rows)
{
    TavinAdjustmentTotals totals;
    for (const Row& row : rows) {
        const double amount = doubleValue(row.value(QStringLiteral("amount")));
        if (lowerTrimmed(textForm(row.value(QStringLiteral("adjustment_type")))) == QLatin1String("deduction"))
            totals.deductions += amount;
        else
            totals.additions += amount;
    }
    return totals;
}

double tavinFinalPaidAmount(double monthlySalary, const TavinAdjustmentTotals& totals)
{
    const double final = monthlySalary + totals.additions - totals.deductions;
    // Pay does not go below zero: 1000 + 0 - 1200 is -200 and becomes 0. NaN also ends as 0,
    // because its comparison is false.
    return final > 0 ? final : 0;
}

} // namespace kobu
