#pragma once

#include "backend/client/types.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace kobu {

// The ownership ledger's records and rules: owners with their shares, the
// orders put on an owner's tab, and the payout calculation over a range.

struct TavinOwnerRecord {
    QString id;
    QString name;
    double sharePercent = 0;

    static TavinOwnerRecord fromRow(const Row& row);
};

struct TavinOwnerTabRecord {
    QString orderNumber;
    double tabTotal = 0;
    qint64 itemCount = 0;
    std::optional<QDateTime> tabbedAt;

    static TavinOwnerTabRecord fromRow(const Row& row);
    // "3 item(s) - 12 Mar 2026, 07:15 PM", or "... - Date not available".
    QString detailText() const;
};

QVariantMap tavinOwnerAuditData(const TavinOwnerRecord& owner);
QStringList tavinReadableOwnerChanges(const TavinOwnerRecord& owner, const QString& newName, double newShare);
// A share typed by the user: a number from 0 to 100 ("12.5", " 40 "); an
// empty field is 0. Letters, a sign or a value over 100 give none.
std::optional<double> tavinParseSharePercent(const QString& text);
// Trimmed, lower case, one blank between words.
QString tavinOwnerMatchKey(const QString& name);

// ---- payout ----

inline const QString kTavinDeductionVelor = QStringLiteral("velor");
inline const QString kTavinDeductionManual = QStringLiteral("manual");
QString tavinDeductionLabel(const QString& mode);
// The method dialog's choices (value, label).
QList<QPair<QString, QString>> tavinDeductionChoices();

struct TavinPayoutDetailLine {
    std::optional<QDateTime> date;
    QString reference;
    QString description;
    double amount = 0;
    QString ownerId;
    // A correction entered after the period: when it was entered. Its line
    // is dated on the day of the entry it corrects, where the period's
    // totals count it.
    std::optional<QDateTime> enteredAfterPeriod;
};

struct TavinOwnerShareLine {
    QString ownerName;
    double sharePercent = 0;
    double appliedPercent = 0;
    double baseShare = 0;
    double ownOwnerTabs = 0;
    double recoveryShare = 0;
    double finalPayout = 0;
};

struct TavinOwnerSettlementLine {
    QString fromOwnerName;
    QString toOwnerName;
    double amount = 0;
};

struct TavinPayoutSummary {
    QDate from;
    QDate to;
    QString deductionMode;
    QString deductionLabel;
    double salesTotal = 0;
    // Counted orders whose stored GST line was taken off their grand total;
    // the others count as charged (no GST line: prices include it).
    int salesWithGstTakenOff = 0;
    double ownerTabTotal = 0;
    double salaryPaidTotal = 0;
    double stockPurchaseTotal = 0;
    double stockDeductionTotal = 0;
    // Which stock cost the pool took off: the purchases, else the chosen
    // deductions; the other total is shown beside it for reference.
    bool stockPurchasesTakenOff = false;
    double profitPool = 0;
    QList<TavinOwnerShareLine> ownerShareLines;
    QList<TavinOwnerSettlementLine> settlementLines;
    QList<TavinPayoutDetailLine> ownerTabLines;
    QList<TavinPayoutDetailLine> salaryLines;
    QList<TavinPayoutDetailLine> stockPurchaseLines;
    QList<TavinPayoutDetailLine> stockDeductionLines;
};

struct TavinPayoutInputs {
    QString deductionMode = kTavinDeductionVelor;
    QDate from;
    QDate to;
    bool includeOwnerTabs = true;
    bool includeSalaryPayments = true;
    // Purchases in place of the deductions: both measure the stock the
    // month used, so the pool takes off one of them, never both.
    bool includeStockPurchases = false;
};

// The rows a payout is computed from, as read for the range.
struct TavinPayoutRows {
    Rows orders;
    Rows ownerTabs;
    Rows salaryPayments;
    Rows movements;
    // Corrections entered after the range, of entries in it.
    Rows laterCorrections;
    QList<TavinOwnerRecord> owners;
};

// The range's instants: local midnight of the first day up to, not
// including, the local midnight after the last day.
QDateTime tavinRangeStart(const QDate& from);
QDateTime tavinRangeEnd(const QDate& to);

// Reads nothing; the rows are those of the inputs' range. Sales are each
// counted order's grand total less the automatic GST it stored, which
// belongs to the tax authority. The corrections of a listed purchase or
// hand-made deduction are listed with it and take their part out; each
// stock line is to the paisa, and the totals are their sums.
TavinPayoutSummary tavinComputePayoutSummary(const TavinPayoutInputs& inputs, const TavinPayoutRows& rows);
// What the sales figure had taken off: the GST bills stored, or nothing.
QString tavinSalesRevenueCaption(const TavinPayoutSummary& summary);
// Which stock cost the pool took off, and that the other is for reference.
QString tavinStockCostNote(const TavinPayoutSummary& summary);
// Some owner's final payout is negative and no owner's is positive, so
// there is nobody to settle with.
bool tavinNobodyToSettleWith(const TavinPayoutSummary& summary);
// One row per local day (in the lines' order): day, count, amount with its
// sign. A day holding corrections entered after the period says so.
QList<QStringList> tavinPayoutDateSummaryRows(const QList<TavinPayoutDetailLine>& lines);
double tavinLinesTotal(const QList<TavinPayoutDetailLine>& lines);

} // namespace kobu
