/*
 * Turns a period's orders, owner tabs, salary payments and stock movements into a payout for each
 * owner, and supplies the texts and parsing around it. tavinComputePayoutSummary drives the work:
 * it fills the detail lists, totals them into a profit pool, splits the pool by share, moves owner
 * tabs between the owners and lets settle work out who pays whom. The later steps read what the
 * earlier ones stored in the summary, so their order matters. Money is rounded to the paisa at
 * each step, and what rounding leaves is given to one chosen owner, so that the parts still add
 * up.
 */
#include "app/features/ledgers/ownership/ownership_values.h"

#include "app/shared/bill/bill_tax.h"
#include "app/shared/bill/order_bill.h"
#include "app/features/ledgers/workforce/workforce_values.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/stock_corrections.h"
#include "backend/client/money.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// A fixed locale keeps month names and AM/PM the same whatever language the system is set to.
QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString text(const Row& row, const char* key)
{
    return stringValue(row.value(QLatin1String(key)));
}

// The first eight characters of an id, enough to recognise a row in a list: "3f2a9c1e-77b0"
// becomes "3f2a9c1e". The fallback is used only for an empty id; a shorter one is kept whole.
QString shortId(const QVariant& value, const QString& fallback)
{
    const QString id = stringValue(value);
    if (id.isEmpty())
        return fallback;
    return id.left(8);
}

// Rounds the amount before it is stored, so that the line shown and the totals built from it use
// the same figure. The last member stays empty, as these lines are not corrections entered after
// the period.
TavinPayoutDetailLine line(const QVariant& when, const QString& reference, const QString& description, const QVariant& amount,
                           const QString& ownerId = {})
{
    return {localDateTimeValue(when), reference, description, roundToPaisa(doubleValue(amount)), ownerId, std::nullopt};
}

// An order row of the payout's read as the bill function reads it.
OrderSummary payoutOrder(const Row& row)
{
    // Only the fields set here carry the row's values; the rest keep their defaults. If orderBill
    // comes to depend on another field, it has to be copied here too, or the payout would differ
    // from the bill.
    OrderSummary order;
    order.id = text(row, "id");
    order.status = dbStatusToUi(text(row, "status"));
    order.subtotal = doubleValue(row.value(QStringLiteral("subtotal")));
    order.grand_total = doubleValue(row.value(QStringLiteral("grand_total")));
    order.discount_percent_amount = doubleValue(row.value(QStringLiteral("discount_percent_amount")));
    order.flat_discount = doubleValue(row.value(QStringLiteral("flat_discount")));
    order.payment_completed = storedTrue(row.value(QStringLiteral("payment_completed")));
    order.charges = decodeOrderCharges(row.value(QStringLiteral("charges")));
    return order;
}

// The active owner a tab belongs to: by its owner id; by name only when
// the id is empty or names no active owner. -1 when none.
int tabOwnerIndex(const TavinPayoutDetailLine& tab, const QList<TavinOwnerRecord>& owners)
{
    const QString id = tab.ownerId.trimmed();
    if (!id.isEmpty()) {
        for (int i = 0; i < owners.size(); ++i) {
            if (owners[i].id == id)
                return i;
        }
    }
    // The description of an owner tab line is the owner's name, put there by
    // tavinComputePayoutSummary. When two owners share a name, the first in the list gets the tab.
    const QString key = tavinOwnerMatchKey(tab.description);
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < owners.size(); ++i) {
        if (tavinOwnerMatchKey(owners[i].name) == key)
            return i;
    }
    return -1;
}

// The hand-made entries listed, by id: what a correction of one takes its
// part out of, and the list it goes to.
struct ListedEntry {
    QString type;
    // The entry's full value as listed, before any correction. It is not lowered afterwards, so
    // several corrections of one entry are each worked out against the same figures.
    double value = 0;
    double effect = 0;
    std::optional<QDateTime> date;
    // Which list the entry is in, so that its corrections join the same one and change the same
    // total.
    bool purchase = false;
};
using ListedEntries = QHash<QString, ListedEntry>;

// A correction of a listed entry is listed beside it with the part of its
// value it took out (or added), so the lines add up to what the entries
// still stand for. One entered after the period is dated on its entry's day.
void addCorrectionLine(TavinPayoutSummary& summary, const Row& row, const ListedEntries& listed, bool afterPeriod)
{
    // An entry that was not listed added nothing to the totals, so its correction must not take
    // anything out. This also means an entry has to be processed before its corrections, or they
    // are dropped.
    const QString corrected = stockRowCorrectedId(row);
    const auto entry = listed.constFind(corrected);
    if (entry == listed.constEnd())
        return;
    TavinPayoutDetailLine detail {localDateTimeValue(row.value(QStringLiteral("created_at"))),
                                  shortId(row.value(QStringLiteral("id")), QStringLiteral("Stock Movement")),
                                  QStringLiteral("correction of %1 %2").arg(entry->type, shortId(corrected, corrected)),
                                  stockCorrectionValue(entry->type, entry->value, entry->effect, stockRowEffect(row),
                                                       doubleValue(row.value(QStringLiteral("unit_cost")))),
                                  {},
                                  std::nullopt};
    // The real entry date is kept before the date is overwritten; tavinPayoutDateSummaryRows uses
    // it to mark the day's row. The two assignments cannot be swapped.
    if (afterPeriod) {
        detail.enteredAfterPeriod = detail.date;
        detail.date = entry->date;
    }
    (entry->purchase ? summary.stockPurchaseLines : summary.stockDeductionLines).append(detail);
}

// Puts one movement into the purchase list, the deduction list or neither, and records the
// hand-made ones in listed so that later corrections can find them. Corrections are handled first
// and are not recorded in listed themselves.
void addStockLine(TavinPayoutSummary& summary, const TavinPayoutInputs& inputs, const Row& row, ListedEntries& listed)
{
    const QString source = text(row, "source_type").toLower();
    const QString type = text(row, "movement_type").toLower();
    if (type == QLatin1String("correction")) {
        addCorrectionLine(summary, row, listed, false);
        return;
    }
    // A positive total cost wins; otherwise the value is worked out from the unit. With no total,
    // a unit cost of 12.50 and a quantity of 3 give 37.50.
    const double total = doubleValue(row.value(QStringLiteral("total_cost")));
    const double value = roundToPaisa(total > 0 ? total
                                                : doubleValue(row.value(QStringLiteral("unit_cost")))
                                          * doubleValue(row.value(QStringLiteral("entered_quantity"))));
    const TavinPayoutDetailLine detail {localDateTimeValue(row.value(QStringLiteral("created_at"))),
                                        shortId(row.value(QStringLiteral("id")), QStringLiteral("Stock Movement")),
                                        (type.isEmpty() ? QStringLiteral("movement") : type) + QStringLiteral(" - ")
                                            + (source.isEmpty() ? QStringLiteral("standard") : source),
                                        value,
                                        {},
                                        std::nullopt};
    const ListedEntry entry {type, value, stockRowEffect(row), detail.date, true};
    // Each movement lands in one bucket at most: what Velor deducted is
    // never also a purchase.
    const bool automatic = type == QLatin1String("serve_deduction") || source.contains(QLatin1String("velor"));
    const bool manual = !automatic
        && (type == QLatin1String("reduce") || type == QLatin1String("wastage") || type == QLatin1String("adjustment"));
    // Purchases are listed in both deduction modes, since the summary shows them even when they
    // are not taken off the pool.
    if (isStockPurchaseMovement(type, source)) {
        summary.stockPurchaseLines.append(detail);
        listed.insert(text(row, "id").trimmed(), entry);
        return;
    }
    // Just one kind of deduction counts per report, chosen by the mode. In Velor mode a manual
    // wastage entry gets no line and is not recorded in listed, so a correction of it is passed
    // over too.
    if (inputs.deductionMode == kTavinDeductionVelor && automatic) {
        summary.stockDeductionLines.append(detail);
    } else if (inputs.deductionMode == kTavinDeductionManual && manual) {
        summary.stockDeductionLines.append(detail);
        listed.insert(text(row, "id").trimmed(), ListedEntry {type, value, entry.effect, detail.date, false});
    }
}

// Splits each negative payout among the owners with a positive one, weighted by their applied
// percent. For a debt of 300 with receivers at 60 and 20, the weight is 80, so the first gets 60 /
// 80 * 300 = 225 and the second the remaining 75. Each debtor is worked out on its own.
void settle(TavinPayoutSummary& summary)
{
    const QList<TavinOwnerShareLine>& lines = summary.ownerShareLines;
    for (const TavinOwnerShareLine& debtor : lines) {
        // Half a paisa is the limit below which a payout counts as zero, so rounding noise in the
        // doubles does not create a debtor.
        if (!(debtor.finalPayout < -0.005))
            continue;
        const double debt = std::fabs(debtor.finalPayout);
        // These point into ownerShareLines, which therefore must not change inside this loop; only
        // settlementLines grows.
        QList<const TavinOwnerShareLine*> receivers;
        double weight = 0;
        for (const TavinOwnerShareLine& candidate : lines) {
            if (candidate.ownerName != debtor.ownerName && candidate.finalPayout > 0.005 && candidate.appliedPercent > 0) {
                receivers.append(&candidate);
                weight += candidate.appliedPercent;
            }
        }
        if (!(weight > 0))
            continue;
        double running = 0;
        for (int i = 0; i < receivers.size(); ++i) {
            // The last receiver takes the remainder instead of a rounded part, so the parts add up
            // to the debt: 100 split three equal ways gives 33.33, 33.33 and 33.34.
            const double amount = roundToPaisa(i == receivers.size() - 1 ? debt - running : receivers[i]->appliedPercent / weight * debt);
            running += amount;
            if (std::fabs(amount) > 0.005)
                summary.settlementLines.append({debtor.ownerName, receivers[i]->ownerName, amount});
        }
    }
}

} // namespace

TavinOwnerRecord TavinOwnerRecord::fromRow(const Row& row)
{
    return {text(row, "id"), stringValue(row.value(QStringLiteral("name")), QStringLiteral("Owner")),
            doubleValue(row.value(QStringLiteral("share_percent")))};
}

TavinOwnerTabRecord TavinOwnerTabRecord::fromRow(const Row& row)
{
    TavinOwnerTabRecord record;
    const QString number = stringValue(row.value(QStringLiteral("order_number")));
    record.orderNumber = number.isEmpty() ? QStringLiteral("Order") : prefixedOrderNumber(number);
    record.tabTotal = doubleValue(row.value(QStringLiteral("tab_total")));
    record.itemCount = intValue(row.value(QStringLiteral("item_count")));
    record.tabbedAt = localDateTimeValue(row.value(QStringLiteral("tabbed_at")));
    return record;
}

// Gives for example "3 item(s) - Date not available" when the tab has no time.
QString TavinOwnerTabRecord::detailText() const
{
    const QString when = tabbedAt ? usLocale().toString(*tabbedAt, QStringLiteral("dd MMM yyyy, hh:mm AP"))
                                  : QStringLiteral("Date not available");
    return QString::number(itemCount) + QStringLiteral(" item(s) - ") + when;
}

QVariantMap tavinOwnerAuditData(const TavinOwnerRecord& owner)
{
    return {{QStringLiteral("owner_id"), owner.id},
            {QStringLiteral("name"), owner.name},
            {QStringLiteral("share_percent"), owner.sharePercent}};
}

// Describes an edit in words; an empty list means nothing worth noting changed. Names are compared
// without outer blanks, and shares within 0.005 count as equal, so 33.333 against 33.33 is no
// change.
QStringList tavinReadableOwnerChanges(const TavinOwnerRecord& owner, const QString& newName, double newShare)
{
    QStringList changes;
    if (owner.name.trimmed() != newName.trimmed())
        changes << QStringLiteral("name changed from %1 to %2").arg(owner.name, newName);
    if (std::fabs(owner.sharePercent - newShare) > 0.005)
        changes << QStringLiteral("share changed from %1% to %2%").arg(tavinCleanNumber(owner.sharePercent), tavinCleanNumber(newShare));
    return changes;
}

std::optional<double> tavinParseSharePercent(const QString& text)
{
    // A blank share is no share: saving it as 0 % would cut the owner out
    // of every payout without a word.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // The upper limit is checked here: 100 is accepted, 100.5 gives no value.
    const std::optional<double> value = tavinParseAmount(text);
    if (!value || *value > 100)
        return std::nullopt;
    return value;
}

// Makes names comparable despite case and spacing: "  Owner   ONE " becomes "owner one". A blank
// name gives an empty key, which tabOwnerIndex matches to nobody.
QString tavinOwnerMatchKey(const QString& name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return name.trimmed().toLower().replace(blanks, QStringLiteral(" "));
}

QString tavinDeductionLabel(const QString& mode)
{
    return mode == kTavinDeductionManual ? QStringLiteral("Manual Stock Ledger Deduction") : QStringLiteral("Velor Automatic Deduction");
}

QList<QPair<QString, QString>> tavinDeductionChoices()
{
    return {{kTavinDeductionVelor, QStringLiteral("Automatically deducted stock - Velor")},
            {kTavinDeductionManual, QStringLiteral("Manually deducted stock - Stock Ledger")}};
}

QDateTime tavinRangeStart(const QDate& from)
{
    return from.startOfDay();
}

// The first moment of the following day, so the whole last day is covered when times are compared
// as strictly before it. Adding a calendar day rather than 24 hours stays right when the clocks
// change.
QDateTime tavinRangeEnd(const QDate& to)
{
    return to.addDays(1).startOfDay();
}

// Rounds each line before adding, so the total equals the sum of the amounts as shown: three lines
// of 0.004 make 0, not 0.01.
double tavinLinesTotal(const QList<TavinPayoutDetailLine>& lines)
{
    double total = 0;
    for (const TavinPayoutDetailLine& detail : lines)
        total += roundToPaisa(detail.amount);
    return roundToPaisa(total);
}

// Computes the whole payout from rows already read. Excluded tabs or salaries leave their lists
// empty, so the steps further down need no extra tests for them.
TavinPayoutSummary tavinComputePayoutSummary(const TavinPayoutInputs& inputs, const TavinPayoutRows& rows)
{
    TavinPayoutSummary summary;
    summary.from = inputs.from;
    summary.to = inputs.to;
    summary.deductionMode = inputs.deductionMode;
    summary.deductionLabel = tavinDeductionLabel(inputs.deductionMode);

    for (const Row& order : rows.orders) {
        const QString status = dbStatusToUi(text(order, "status"));
        // Cancelled orders brought in nothing, and tabbed ones reach the payout through the owner
        // tabs, so neither counts as a sale.
        if (status == QLatin1String("Cancelled") || status == QLatin1String("Tabbed"))
            continue;
        // Each order as its bill reads it (to the paisa), less the GST it
        // stored: what it was placed under, whatever GST is today.
        const double grandTotal = orderBill(payoutOrder(order), {}).grandTotal;
        const double tax = kobuStoredAutoGstChargeTotal(decodeOrderCharges(order.value(QStringLiteral("charges"))));
        // A grand total of 1050 with 50 of stored GST adds 1000. An order whose tax exceeds its
        // total adds 0 instead of lowering the sales of the others.
        summary.salesTotal = roundToPaisa(summary.salesTotal + std::max(0.0, roundToPaisa(grandTotal - tax)));
        if (tax > 0)
            ++summary.salesWithGstTakenOff;
    }
    if (inputs.includeOwnerTabs) {
        for (const Row& tab : rows.ownerTabs) {
            // The owner's name comes from the nested owner record; it becomes the line's
            // description and serves as the fallback when the owner id finds no match.
            const QString owner = stringValue(mapValue(tab.value(QStringLiteral("kobu_restaurant_owners"))).value(QStringLiteral("name")),
                                              QStringLiteral("Owner"));
            const QString number = stringValue(tab.value(QStringLiteral("order_number")));
            summary.ownerTabLines.append(line(tab.value(QStringLiteral("tabbed_at")),
                                              number.isEmpty() ? QStringLiteral("Owner Tab") : prefixedOrderNumber(number), owner,
                                              tab.value(QStringLiteral("tab_total")), text(tab, "owner_id")));
        }
    }
    if (inputs.includeSalaryPayments) {
        for (const Row& payment : rows.salaryPayments) {
            const QString staff = stringValue(mapValue(payment.value(QStringLiteral("kobu_workforce_staff"))).value(QStringLiteral("name")),
                                              QStringLiteral("Staff Member"));
            summary.salaryLines.append(line(payment.value(QStringLiteral("paid_at")), staff,
                                            QStringLiteral("Salary period %1 to %2").arg(text(payment, "paid_from"), text(payment, "paid_to")),
                                            payment.value(QStringLiteral("final_paid_amount"))));
        }
    }
    ListedEntries listed;
    for (const Row& movement : rows.movements)
        addStockLine(summary, inputs, movement, listed);
    // Runs after all movements, because these corrections are matched against the entries that the
    // loop above listed.
    for (const Row& correction : rows.laterCorrections)
        addCorrectionLine(summary, correction, listed, true);

    summary.ownerTabTotal = tavinLinesTotal(summary.ownerTabLines);
    summary.salaryPaidTotal = tavinLinesTotal(summary.salaryLines);
    summary.stockPurchaseTotal = roundToPaisa(tavinLinesTotal(summary.stockPurchaseLines));
    summary.stockDeductionTotal = roundToPaisa(tavinLinesTotal(summary.stockDeductionLines));
    summary.stockPurchasesTakenOff = inputs.includeStockPurchases;
    // Either purchases or deductions are taken off, not both, as that would charge the same stock
    // twice. With sales of 10000, salaries of 2000, purchases of 3000 and deductions of 2500, the
    // pool is 5000 or 5500. Owner tabs are left out here, as they only move money between owners
    // below.
    summary.profitPool = roundToPaisa(summary.salesTotal - summary.salaryPaidTotal
                                      - (summary.stockPurchasesTakenOff ? summary.stockPurchaseTotal : summary.stockDeductionTotal));

    const QList<TavinOwnerRecord>& owners = rows.owners;
    QList<double> shares;
    double shareSum = 0;
    for (const TavinOwnerRecord& owner : owners) {
        // A negative share counts as 0, so it cannot shrink the sum the others are measured
        // against.
        shares.append(std::max(0.0, owner.sharePercent));
        shareSum += shares.last();
    }
    QList<double> base(owners.size(), 0.0);
    QList<double> own(owners.size(), 0.0);
    QList<double> recovery(owners.size(), 0.0);
    if (!owners.isEmpty()) {
        double allotted = 0;
        int largest = 0;
        for (int i = 0; i < owners.size(); ++i) {
            // Shares are weighed against their own sum, so they need not add up to 100: 50 and 30
            // become 62.5 % and 37.5 %, and a pool of 8000 splits into 5000 and 3000.
            base[i] = shareSum > 0 ? roundToPaisa(shares[i] / shareSum * summary.profitPool) : 0;
            allotted += base[i];
            if (shares[i] > shares[largest])
                largest = i;
        }
        // The shares add up to the pool to the paisa: what rounding left goes to the largest.
        const double left = roundToPaisa(summary.profitPool - allotted);
        // Three equal shares of 100 get 33.33 each, and the remaining 0.01 goes to the first of
        // them, because the search above replaces the largest only for a strictly greater share.
        if (left != 0)
            base[largest] = roundToPaisa(base[largest] + left);
    }
    for (const TavinPayoutDetailLine& tab : summary.ownerTabLines) {
        const int k = tabOwnerIndex(tab, owners);
        // A tab that matches no active owner changes nobody's payout, though it stays in the tab
        // lines and their total.
        if (k < 0)
            continue;
        own[k] = roundToPaisa(own[k] + tab.amount);
        // The tab is already charged to its owner; it is handed on to the others only if it is
        // positive and at least one of them holds a share. The last test also keeps the division
        // below from dividing by zero.
        if (!(tab.amount > 0) || !(shareSum > 0) || !(shareSum - shares[k] > 0))
            continue;
        // The others take the tab back by their shares, to the paisa; the
        // last of them what rounding leaves, so they take back all of it.
        int last = -1;
        for (int j = 0; j < owners.size(); ++j) {
            if (j != k && shares[j] > 0)
                last = j;
        }
        double taken = 0;
        for (int j = 0; j < owners.size(); ++j) {
            if (j == k || !(shares[j] > 0))
                continue;
            // With shares of 50, 30 and 20 and a tab of 100 by the first owner, the second takes
            // back 30 / 50 * 100 = 60 and the third, being last, the remaining 40.
            const double part = roundToPaisa(j == last ? tab.amount - taken : shares[j] / (shareSum - shares[k]) * tab.amount);
            taken = roundToPaisa(taken + part);
            recovery[j] = roundToPaisa(recovery[j] + part);
        }
    }
    for (int i = 0; i < owners.size(); ++i) {
        // With a pool of 1000 that same tab leaves 500 - 100 = 400, 300 + 60 = 360 and 200 + 40 =
        // 240, which is still 1000 in all. The values are given by position, so a reordered
        // TavinOwnerShareLine would silently mix up the figures.
        summary.ownerShareLines.append({owners[i].name, owners[i].sharePercent, shareSum > 0 ? shares[i] / shareSum * 100 : 0, base[i],
                                        own[i], recovery[i], roundToPaisa(base[i] - own[i] + recovery[i])});
    }
    // Comes last because it reads the final payouts of all owners.
    settle(summary);
    return summary;
}

QString tavinSalesRevenueCaption(const TavinPayoutSummary& summary)
{
    // Prices that include the tax had nothing taken off.
    return summary.salesWithGstTakenOff > 0 ? QStringLiteral("Net of GST; cancelled and tabbed excluded")
                                            : QStringLiteral("Cancelled and tabbed excluded");
}

// Has to follow the same flag as the profit pool, so that the note names the cost that was really
// taken off.
QString tavinStockCostNote(const TavinPayoutSummary& summary)
{
    if (summary.stockPurchasesTakenOff)
        return QStringLiteral("Stock purchases are taken off the profit pool; the %1 is shown for reference only.").arg(summary.deductionLabel);
    return QStringLiteral("The %1 is taken off the profit pool; stock purchases are shown for reference only.").arg(summary.deductionLabel);
}

// True when someone owes money but no payout is positive, as after a loss shared by all; settle
// then finds no receivers and adds no lines. The limits match those in settle.
bool tavinNobodyToSettleWith(const TavinPayoutSummary& summary)
{
    const auto& lines = summary.ownerShareLines;
    return std::any_of(lines.begin(), lines.end(), [](const TavinOwnerShareLine& line) { return line.finalPayout < -0.005; })
        && std::none_of(lines.begin(), lines.end(), [](const TavinOwnerShareLine& line) { return line.finalPayout > 0.005; });
}

// Adds up the lines per day, in the order in which the days first appear, with all undated lines
// in one group. A purchase of 500 and a later correction of -100 placed on its day give one row
// with count 2 and sum 400, its label telling when the correction was entered.
QList<QStringList> tavinPayoutDateSummaryRows(const QList<TavinPayoutDetailLine>& lines)
{
    struct Group {
        QString label;
        int count = 0;
        double sum = 0;
        // The corrections entered after the period that sit on this day.
        int later = 0;
        QDate laterDay;
    };
    QList<Group> groups;
    // Holds positions in groups rather than pointers, which would break when the list grows.
    QHash<QString, int> index;
    for (const TavinPayoutDetailLine& detail : lines) {
        const QString key = detail.date ? tavinDateKey(detail.date->date()) : QStringLiteral("Date not available");
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            // The size before the append is the new group's position, so the insert has to come
            // first.
            found = index.insert(key, int(groups.size()));
            groups.append({detail.date ? tavinAuditDateText(detail.date->date()) : key, 0, 0, 0, {}});
        }
        Group& group = groups[*found];
        ++group.count;
        group.sum += detail.amount;
        if (detail.enteredAfterPeriod) {
            ++group.later;
            // Overwritten by each further correction, which does no harm: the day is shown only
            // when there is exactly one.
            group.laterDay = detail.enteredAfterPeriod->date();
        }
    }
    QList<QStringList> rows;
    for (const Group& group : groups) {
        QString label = group.label;
        if (group.later == 1)
            label += QStringLiteral(" (with a correction entered %1)").arg(tavinAuditDateText(group.laterDay));
        else if (group.later > 1)
            label += QStringLiteral(" (with %1 corrections entered after the period)").arg(group.later);
        rows << QStringList {label, QString::number(group.count), tavinPdfCurrency(roundToPaisa(group.sum), true)};
    }
    return rows;
}

} // namespace kobu
