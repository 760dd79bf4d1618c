#pragma once

#include "backend/client/types.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace kobu {

// The ledger's values and rules: day keys and texts, the days a picker may
// offer, range caps, money and number texts, role and status labels, and
// the records read from the workforce tables. Days are calendar dates
// (QDate), so stepping a day never depends on clock changes.

inline const QDate kTavinFirstDay {2020, 1, 1};

QString tavinDateKey(const QDate& day);
QString tavinAuditDateText(const QDate& day);
QString tavinAuditDateRangeText(const QDate& from, const QDate& to);
QString tavinFileDate(const QDate& day);
QDate tavinStartOfMonth(const QDate& day);

// A paid period of one staff member; both ends are paid days.
struct TavinSalaryPaymentPeriod {
    QDate paidFrom;
    QDate paidTo;

    static TavinSalaryPaymentPeriod fromRow(const Row& row, const QDate& today);
};
using TavinPaidPeriods = QList<TavinSalaryPaymentPeriod>;

bool tavinDateWithinPeriod(const QDate& day, const TavinSalaryPaymentPeriod& period);
// Not after today, not before the first day, in no blocked period.
bool tavinDaySelectable(const QDate& day, const TavinPaidPeriods& blocked, const QDate& today);
// The latest selectable day on or before the wanted one (today for a
// wanted day in the future), or none.
std::optional<QDate> latestAvailableTavinDate(const TavinPaidPeriods& blocked, const QDate& wanted, const QDate& today);

// 90 calendar days for ledger reports, 186 for the GST-ready report.
QDate tavinReportRangeMaxEnd(const QDate& start);
bool tavinRangeExceedsKobuReportLimit(const QDate& start, const QDate& end);
QDate tavinGstReportRangeMaxEnd(const QDate& start);
bool tavinGstRangeExceedsReportLimit(const QDate& start, const QDate& end);
// True when the range shares a day with a paid period.
bool tavinRangeOverlapsPaid(const QDate& from, const QDate& to, const TavinPaidPeriods& periods);

struct TavinDateRange {
    QDate from;
    QDate to;
};
// The report range dialog's refusal, or empty when the range may be used.
QString tavinLedgerRangeRefusal(const QDate& start, const QDate& end, const QDate& today);
// The salary period dialog's refusal, or empty.
QString tavinSalaryRangeRefusal(const QDate& from, const QDate& to, const TavinPaidPeriods& periods);
// Where the salary period dialog opens: the 1st of this month to today,
// each moved back past paid days.
TavinDateRange tavinSalaryInitialRange(const TavinPaidPeriods& periods, const QDate& today);

// Money and numbers.
QString tavinCleanNumber(double value);
QString tavinPdfCurrency(double amount, bool withSign = false);
QString tavinPdfSafeText(const QString& text, int maxLength = 120);
// An amount typed by the user: blanks and thousands separators allowed
// ("25,000" is 25000); a sign, letters or a second decimal point give none.
// Empty text is 0.
std::optional<double> tavinParseAmount(const QString& text);

// Role categories: the editor's choices (value, label) and the rules that
// connect them with the stored text.
QList<QPair<QString, QString>> tavinRoleChoices();
QString tavinRoleDropdownValue(const QString& stored);
QString tavinStoredRoleCategory(const QString& choice, const QString& customText);
QString tavinRoleLabel(const QString& stored);

// Attendance statuses (value, label) and their labels.
QList<QPair<QString, QString>> tavinAttendanceStatuses();
QString tavinAuditAttendanceStatusLabel(const QString& status);
QString tavinAttendanceLabel(const QString& status);

struct TavinStaffMember {
    QString id;
    QString name;
    QString roleCategory;
    double salaryAmount = 0;

    static TavinStaffMember fromRow(const Row& row);
};

QVariantMap tavinStaffAuditData(const TavinStaffMember& member);
QStringList tavinReadableStaffChanges(const TavinStaffMember& member, const QString& newName, const QString& newCategory,
                                      double newSalary);

struct TavinAttendanceHistoryRecord {
    QString name;
    QString roleCategory;
    QDate attendanceDate;
    QString status;
    QString remarks;

    static TavinAttendanceHistoryRecord fromRow(const Row& row, const QDate& today);
};

struct TavinSalaryPaymentRecord {
    QString name;
    QString roleCategory;
    QDate paidFrom;
    QDate paidTo;
    double baseSalarySnapshot = 0;
    double additionsTotal = 0;
    double deductionsTotal = 0;
    double finalPaidAmount = 0;
    std::optional<QDateTime> paidAt;

    static TavinSalaryPaymentRecord fromRow(const Row& row, const QDate& today);
};

QString tavinSalaryPaidAtLabel(const std::optional<QDateTime>& paidAt);

struct TavinAdjustmentTotals {
    double additions = 0;
    double deductions = 0;
};
// Deductions by type "deduction" (any case); every other type adds.
TavinAdjustmentTotals tavinAdjustmentTotals(const QList<Row>& rows);
// Monthly salary plus additions minus deductions, never below 0.
double tavinFinalPaidAmount(double monthlySalary, const TavinAdjustmentTotals& totals);

} // namespace kobu
