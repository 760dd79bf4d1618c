/*
 * Turns the loaded orders, order lines and menu into the figures of a period, and those into card
 * and highlight texts. computeAnalytics walks the orders first: cancelled ones add only to the
 * cancelled value, the others to totals, hours, channels and merged payment and charge rows. It
 * then walks the order lines once, counting those of revenue orders into item and category rows,
 * and last picks the recent orders. Item shares divide by net sales, so the orders must come
 * first. Merging finds rows by position, so lists are sorted only after their last row is in.
 */
#include "app/features/analytics/analytics_calculation.h"

#include "app/features/analytics/analytics_periods.h"
#include "app/shared/utils/order_line_names.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/bill_rule.h"
#include "backend/client/money.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace kobu {

namespace {

const QString kUncategorized = QStringLiteral("Uncategorized");
const QString kCharge = QStringLiteral("Charge");
const QString kDeduction = QStringLiteral("Deduction");
constexpr int kTopItemCount = 10;
constexpr int kRecentOrderCount = 20;

// Highest amount first. The sort is stable, so rows of equal amount stay in the order they were
// met; which item, category or hour is named best among equals rests on this.
template <typename Row, typename Amount>
void sortByAmount(QList<Row>& rows, Amount amount)
{
    std::stable_sort(rows.begin(), rows.end(), [&amount](const Row& a, const Row& b) { return amount(a) > amount(b); });
}

// Pads to two digits: hour 9 gives 09:00 and hour 14 gives 14:00.
QString hourLabel(int hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

// An order without a valid time counts as made now, which puts it ahead of all orders with earlier
// times in the recent list.
QDateTime createdOrNow(const AnalyticsOrderRow& order, const QDateTime& now)
{
    return order.created_at && order.created_at->isValid() ? *order.created_at : now;
}

double deductionsOf(const AnalyticsOrderRow& order)
{
    return order.discount_percent_amount + order.flat_discount;
}

// The label is trimmed when kept too, so labels that differ only in outer blanks merge into one
// row later; a label of blanks alone takes the fallback.
QString labelOr(const QString& label, const QString& fallback)
{
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// An order's payment, charge and deduction lines, each given to add as it
// is made: the month's figures sum them without a list per order.
template <typename Add>
void forEachPaymentLine(const AnalyticsOrderRow& order, Add add)
{
    // The grand total stands in where a UPI or Cash payment has no amount of its own: a UPI order
    // with 0 recorded on a bill of 450 gives a UPI line of 450. The 1 that ends each line is its
    // order count, which AmountRowMerge sums.
    const double total = order.bill.grandTotal;
    if (!order.payment_completed)
        return add({QStringLiteral("Unpaid"), total, 1});
    const QString& method = order.payment_method;
    const double upi = order.payment_upi_amount;
    const double cash = order.payment_cash_amount;
    if (method == QLatin1String("UPI"))
        return add({QStringLiteral("UPI"), upi > 0 ? upi : total, 1});
    if (method == QLatin1String("Cash"))
        return add({QStringLiteral("Cash"), cash > 0 ? cash : total, 1});
    // A split gives a line for each part that has an amount, so one order can count in two rows:
    // 300 by UPI and 150 in cash give Split UPI 300 and Split Cash 150, each with one order. With
    // 300 and 0 there is just the Split UPI line. Only when both parts are missing does the whole
    // total go to Split Payment.
    if (method == QLatin1String("Half UPI and Half Cash")) {
        if (upi > 0)
            add({QStringLiteral("Split UPI"), upi, 1});
        if (cash > 0)
            add({QStringLiteral("Split Cash"), cash, 1});
        if (!(upi > 0) && !(cash > 0))
            add({QStringLiteral("Split Payment"), total, 1});
        return;
    }
    // Methods are matched exactly above, so another method or spelling lands here and keeps its
    // own text as the label, with the whole total.
    add({method.isEmpty() ? QStringLiteral("Paid - Unspecified") : method, total, 1});
}

template <typename Add>
void forEachChargeLine(const AnalyticsOrderRow& order, Add add)
{
    // An order with a charge total but no list of charges gets one lump line, so the amount still
    // reaches the charge figures.
    if (order.charges.isEmpty() && order.charges_total > 0)
        add({QStringLiteral("Charges"), order.charges_total, kCharge});
    for (const OrderChargeLine& charge : order.bill.charges)
        add({charge.label, charge.amount, kCharge});
}

template <typename Add>
void forEachDeductionLine(const AnalyticsOrderRow& order, Add add)
{
    // A discount of zero gives no line, so orders without one leave no empty rows in the
    // breakdown.
    if (order.discount_percent_amount > 0)
        add({labelOr(order.discount_percent_label, QStringLiteral("Discount")), order.discount_percent_amount, kDeduction});
    if (order.flat_discount > 0)
        add({labelOr(order.flat_discount_label, QStringLiteral("Amount Discount")), order.flat_discount, kDeduction});
}

// The category names of the menu, by menu item id.
class CategoryLookup {
public:
    CategoryLookup(const QList<AnalyticsMenuItemRow>& menuItems, const QList<AnalyticsMenuCategoryRow>& categories)
    {
        // Joins item to category and category to name once, so that a line later needs a single
        // look-up. An item whose category is not in the list, or has an empty name, becomes
        // Uncategorized. When an id is repeated, the later row wins.
        QHash<QString, QString> names;
        names.reserve(categories.size());
        for (const AnalyticsMenuCategoryRow& category : categories)
            names.insert(category.id, category.name.isEmpty() ? kUncategorized : category.name);
        m_byItem.reserve(menuItems.size());
        for (const AnalyticsMenuItemRow& item : menuItems)
            m_byItem.insert(item.id, names.value(item.category_id, kUncategorized));
    }

    QString categoryOf(const AnalyticsOrderItemRow& line) const
    {
        if (line.menu_item_id.isEmpty())
            return kUncategorized;
        return m_byItem.value(line.menu_item_id, kUncategorized);
    }

private:
    QHash<QString, QString> m_byItem;
};

// The recorded line total is preferred; unit price times quantity is used only when that total is
// not positive. Either figure is rounded before it is summed.
double lineRevenue(const AnalyticsOrderItemRow& line)
{
    return roundToPaisa(line.line_total > 0 ? line.line_total : billLineTotal(line.unit_price, line.quantity));
}

// A quantity of zero or less counts as one, so a row's average price has a positive number to
// divide by.
qint64 lineQuantity(const AnalyticsOrderItemRow& line)
{
    return line.quantity > 0 ? line.quantity : 1;
}

// The rows of a line's menu item, remembered by the id's text: the lines
// of one read share one text per dish, so the text's address and length
// find the rows again without hashing the id.
struct ItemPlaces {
    qsizetype item = -1;
    qsizetype category = -1;
};

// A shortcut by address, not by value. A miss says only that this buffer was not met: an equal id
// held in another buffer misses too, and the caller must then look by value. The keys hold only
// while the strings they came from stay alive and unchanged, here the lines given to
// computeAnalytics; a freed address could come back with other text and lead to the wrong rows.
class RowsByItemText {
public:
    // Nothing when this text was not met.
    const ItemPlaces* find(const QString& id) const
    {
        // Lines without an id are told apart by name, so they must not share an entry here; they
        // are looked up by name each time.
        if (id.isEmpty())
            return nullptr;
        const auto found = m_rows.constFind(key(id));
        return found == m_rows.constEnd() ? nullptr : &*found;
    }
    void remember(const QString& id, ItemPlaces places)
    {
        if (!id.isEmpty())
            m_rows.insert(key(id), places);
    }

private:
    using Key = std::pair<const QChar*, qsizetype>;
    static Key key(const QString& id) { return {id.constData(), id.size()}; }
    QHash<Key, ItemPlaces> m_rows;
};

// The item and category rows of the counted lines, in one walk over them.
class ItemAndCategoryRows {
public:
    // Writes straight into the result and keeps references, so the result, the lookup and the menu
    // list must outlive this object. Call add for each counted line and then finish once; finish
    // reorders the rows, after which the stored positions no longer fit them.
    ItemAndCategoryRows(AnalyticsCalculation& result, const CategoryLookup& categories, const QList<AnalyticsMenuItemRow>& menuItems)
        : m_result(result)
        , m_categories(categories)
        , m_menuItems(menuItems)
    {
    }

    void add(const AnalyticsOrderItemRow& line)
    {
        ItemPlaces places;
        if (const ItemPlaces* known = m_byText.find(line.menu_item_id)) {
            places = *known;
        } else {
            // itemRowOf also sets m_newName and m_newKey, which the branch below reads when it
            // starts a row. categoryRowOf appends a missing category row itself, so its position
            // is valid from here on, while the item's may still be -1.
            places.item = itemRowOf(line);
            places.category = categoryRowOf(line);
            m_byText.remember(line.menu_item_id, places);
        }
        const qint64 quantity = lineQuantity(line);
        const double revenue = lineRevenue(line);
        if (places.item < 0) {
            // A line of a dish met for the first time starts its row.
            m_rowByKey.insert(m_newKey, m_result.itemRows.size());
            places.item = m_result.itemRows.size();
            // Overwrites the entry stored above, whose item was still -1; otherwise the next line
            // of this dish would be taken for a new one.
            m_byText.remember(line.menu_item_id, places);
            m_result.itemRows.append({m_newName, m_categories.categoryOf(line), quantity, revenue, 1, 0, 0});
            // Pushed along with the item row, so entry i describes row i until finish sorts the
            // rows.
            m_variants.push_back({variantKey(line), line.menu_item_id, line.variant_name, false});
        } else {
            AnalyticsTopItemRow& row = m_result.itemRows[places.item];
            row.quantity += quantity;
            row.revenue += revenue;
            row.orders += 1;
            RowVariants& variants = m_variants[size_t(places.item)];
            // Once a second variant was met the flag stays set, and later lines skip the
            // comparison.
            if (!variants.several && variantKey(line) != variants.first)
                variants.several = true;
        }
        AnalyticsCategoryRow& row = m_result.categoryRows[places.category];
        // No lines yet means that categoryRowOf has just appended this row. After that the average
        // follows the running sums: lines of 100 and 50 make 150 over 2 lines, so 75.
        if (row.lines == 0) {
            row.quantity = quantity;
            row.revenue = revenue;
            row.lines = 1;
            row.averagePerLine = revenue;
        } else {
            row.quantity += quantity;
            row.revenue += revenue;
            row.lines += 1;
            row.averagePerLine = row.revenue / row.lines;
        }
    }

    void finish()
    {
        // Must run before the rows are sorted, as m_variants is matched to them by position.
        nameRowsOfSeveralVariants();
        for (AnalyticsTopItemRow& row : m_result.itemRows) {
            row.averagePrice = row.quantity > 0 ? row.revenue / double(row.quantity) : 0;
            // In percent: a row of 250 in net sales of 1000 has a share of 25. The shares need not
            // add up to 100, since net sales are the orders' grand totals and the rows hold line
            // amounts.
            row.share = m_result.netSales > 0 ? row.revenue / m_result.netSales * 100 : 0;
        }
        sortByAmount(m_result.itemRows, [](const AnalyticsTopItemRow& row) { return row.revenue; });
        m_result.topItems = m_result.itemRows.mid(0, kTopItemCount);
        if (!m_result.itemRows.isEmpty())
            m_result.bestItem = m_result.itemRows.first();
        sortByAmount(m_result.categoryRows, [](const AnalyticsCategoryRow& row) { return row.revenue; });
        if (!m_result.categoryRows.isEmpty())
            m_result.bestCategory = m_result.categoryRows.first();
    }

private:
    // Which variant a line sold: its id, else its name.
    static QString variantKey(const AnalyticsOrderItemRow& line)
    {
        // Names are compared trimmed and in lower case, so the same name typed with other capitals
        // is still one variant.
        return line.variant_id.isEmpty() ? line.variant_name.trimmed().toLower() : line.variant_id;
    }

    // A row is named after its first line; one that holds several variants
    // of its item takes the item's own name: the menu's, else the first
    // line's name without its variant.
    void nameRowsOfSeveralVariants()
    {
        QHash<QString, QString> menuNames;
        for (qsizetype i = 0; i < m_result.itemRows.size(); ++i) {
            const RowVariants& variants = m_variants[size_t(i)];
            if (!variants.several)
                continue;
            // The menu is read at the first row that needs it, so a period without such rows skips
            // the work. Without the renaming, a dish sold first as a half and then as a full plate
            // would list both under the half's name.
            if (menuNames.isEmpty()) {
                for (const AnalyticsMenuItemRow& item : m_menuItems)
                    menuNames.insert(item.id, item.name.trimmed());
            }
            const QString menuName = menuNames.value(variants.menuItemId);
            AnalyticsTopItemRow& row = m_result.itemRows[i];
            row.name = menuName.isEmpty() ? orderLineNameWithoutVariant(row.name, variants.firstName) : menuName;
        }
    }

    // The item row of a line of a text not met: by menu item id, or by
    // name when it has none; -1 when the line starts one (named m_newName).
    qsizetype itemRowOf(const AnalyticsOrderItemRow& line)
    {
        m_newName = labelOr(line.item_name, QStringLiteral("Unnamed item"));
        // Two dishes of one name but different ids keep separate rows, while lines without an id
        // merge when their trimmed names are equal, capitals included.
        m_newKey = line.menu_item_id.isEmpty() ? m_newName : line.menu_item_id;
        return m_rowByKey.value(m_newKey, -1);
    }

    // A menu item's category row, found once: a month's lines repeat a few
    // dishes.
    qsizetype categoryRowOf(const AnalyticsOrderItemRow& line)
    {
        // Lines without an id share the empty key here, which fits because categoryOf gives
        // Uncategorized for each of them.
        const auto known = m_rowByItem.constFind(line.menu_item_id);
        if (known != m_rowByItem.constEnd())
            return *known;
        const QString category = m_categories.categoryOf(line);
        // The name decides, so items of one category share a row, and so do two categories that
        // carry the same name.
        qsizetype at = m_rowByName.value(category, -1);
        if (at < 0) {
            at = m_result.categoryRows.size();
            m_rowByName.insert(category, at);
            m_result.categoryRows.append({category, 0, 0, 0, 0});
        }
        m_rowByItem.insert(line.menu_item_id, at);
        return at;
    }

    AnalyticsCalculation& m_result;
    const CategoryLookup& m_categories;
    const QList<AnalyticsMenuItemRow>& m_menuItems;
    // Per item row: the first line's variant, and whether others followed.
    struct RowVariants {
        QString first;
        QString menuItemId;
        QString firstName;
        bool several = false;
    };
    std::vector<RowVariants> m_variants;
    RowsByItemText m_byText;
    QHash<QString, qsizetype> m_rowByKey;
    QString m_newName;
    QString m_newKey;
    QHash<QString, qsizetype> m_rowByItem;
    QHash<QString, qsizetype> m_rowByName;
};

void addRecentOrderRows(AnalyticsCalculation& result, const QList<const AnalyticsOrderRow*>& revenue, const QDateTime& now)
{
    // Newest first, an earlier-loaded order first among equal times; the
    // instants are taken once, as comparing local times converts each.
    struct Entry {
        qint64 msecs;
        qsizetype index;
    };
    QList<Entry> entries;
    entries.reserve(revenue.size());
    // The index leads back to the order and also settles ties, which partial_sort alone would
    // leave in no certain order.
    for (qsizetype i = 0; i < revenue.size(); ++i)
        entries.append({createdOrNow(*revenue.at(i), now).toMSecsSinceEpoch(), i});
    const auto newer = [](const Entry& a, const Entry& b) {
        return a.msecs != b.msecs ? a.msecs > b.msecs : a.index < b.index;
    };
    const qsizetype shown = std::min<qsizetype>(kRecentOrderCount, entries.size());
    // Puts just the rows to be shown in order and leaves the rest unsorted behind them. The count
    // is capped by the list's size, so with 7 orders all 7 are sorted and the range stays inside
    // the list.
    std::partial_sort(entries.begin(), entries.begin() + shown, entries.end(), newer);
    for (qsizetype i = 0; i < shown; ++i) {
        const AnalyticsOrderRow* order = revenue.at(entries.at(i).index);
        QString payment = QStringLiteral("Unpaid");
        if (order->payment_completed)
            payment = order->payment_method.isEmpty() ? QStringLiteral("Paid") : order->payment_method;
        // The time is passed on as stored, so an order that was placed by the current time does
        // not get that time as its own.
        result.recentOrderRows.append({order->displayNumber(), analyticsFormatDateTimeForDisplay(order->created_at),
                                       dbOrderTypeToUi(order->order_type), order->uiStatus(),
                                       formatCurrency(order->bill.grandTotal), payment});
    }
}

// The place of a row by its key among rows in first-met order: a look
// along them while they are few, as a period's payments, charges and
// channels are; a hash once they are many.
template <typename Key>
class RowPlaces {
public:
    // key() makes the key, for the hash only; isAt(at) tells whether the
    // row at holds it.
    template <typename MakeKey, typename IsAt>
    qsizetype find(qsizetype rows, MakeKey key, IsAt isAt) const
    {
        // Up to eight rows the hash is still empty and isAt decides. Beyond that the hash is
        // complete only if added was called after each append.
        if (rows > kLookAlong)
            return m_hashed.value(key(), -1);
        for (qsizetype at = 0; at < rows; ++at) {
            if (isAt(at))
                return at;
        }
        return -1;
    }

    // After the row of key was appended as the rows-th.
    template <typename KeyOf>
    void added(const Key& key, qsizetype rows, KeyOf keyOf)
    {
        // The ninth row starts the hash: positions 0 to 7 are entered here and the ninth row at 8
        // below; later rows enter only themselves. A skipped call would leave a row that is not
        // found and gets a double, and reordering the rows would make the stored positions wrong.
        if (rows == kLookAlong + 1) {
            for (qsizetype at = 0; at < rows - 1; ++at)
                m_hashed.insert(keyOf(at), at);
        }
        if (rows > kLookAlong)
            m_hashed.insert(key, rows - 1);
    }

private:
    static constexpr qsizetype kLookAlong = 8;
    QHash<Key, qsizetype> m_hashed;
};

// Rows of one label summed as they come, in first-met order: a month's
// orders add to a few rows without a list of every order's lines.
class AmountRowMerge {
public:
    void add(const AnalyticsPaymentRow& row)
    {
        const auto labelAt = [this](qsizetype at) -> const QString& { return m_merged.at(at).label; };
        const qsizetype found = m_places.find(
            m_merged.size(), [&row] { return row.label; }, [&](qsizetype at) { return labelAt(at) == row.label; });
        // The first row of a label is kept whole, and later ones add their amount and count: UPI
        // 200 and UPI 300 of one order each become UPI 500 with 2 orders.
        if (found < 0) {
            m_merged.append(row);
            m_places.added(row.label, m_merged.size(), labelAt);
        } else {
            m_merged[found].amount += row.amount;
            m_merged[found].orders += row.orders;
        }
    }

    QList<AnalyticsPaymentRow> sorted()
    {
        // Sorts the merged rows in place, so the positions in m_places may no longer fit; add no
        // rows after this.
        sortByAmount(m_merged, [](const AnalyticsPaymentRow& row) { return row.amount; });
        return m_merged;
    }

private:
    QList<AnalyticsPaymentRow> m_merged;
    RowPlaces<QString> m_places;
};

// By type and label, as AmountRowMerge by label.
class ChargeRowMerge {
public:
    void add(const AnalyticsChargeDeductionRow& row)
    {
        const auto keyAt = [this](qsizetype at) {
            const AnalyticsChargeDeductionRow& merged = m_merged.at(at);
            return std::pair<QString, QString>(merged.type, merged.label);
        };
        // The type is part of the key, so a charge and a deduction of the same label stay two
        // rows. The pair of strings is made only for the hash; the look along the rows compares
        // the fields directly.
        const auto key = [&row] { return std::pair<QString, QString>(row.type, row.label); };
        const qsizetype found = m_places.find(m_merged.size(), key, [&](qsizetype at) {
            const AnalyticsChargeDeductionRow& merged = m_merged.at(at);
            return merged.type == row.type && merged.label == row.label;
        });
        if (found < 0) {
            m_merged.append(row);
            m_places.added(key(), m_merged.size(), keyAt);
        } else {
            m_merged[found].amount += row.amount;
        }
    }

    QList<AnalyticsChargeDeductionRow> sorted()
    {
        sortByAmount(m_merged, [](const AnalyticsChargeDeductionRow& row) { return row.amount; });
        return m_merged;
    }

private:
    QList<AnalyticsChargeDeductionRow> m_merged;
    RowPlaces<std::pair<QString, QString>> m_places;
};

} // namespace

// An unpaid order has collected nothing. For methods other than UPI and Cash the recorded parts
// are summed: 300 and 150 give 450, while 300 and 0 give 300 and not the bill's total. The total
// counts only when the sum is not positive.
double analyticsPaidCollectionForOrder(const AnalyticsOrderRow& order)
{
    if (!order.payment_completed)
        return 0;
    const double total = order.bill.grandTotal;
    const double upi = order.payment_upi_amount;
    const double cash = order.payment_cash_amount;
    if (order.payment_method == QLatin1String("UPI"))
        return upi > 0 ? upi : total;
    if (order.payment_method == QLatin1String("Cash"))
        return cash > 0 ? cash : total;
    // A split recorded without its amounts was still paid in full.
    return upi + cash > 0 ? upi + cash : total;
}

QList<AnalyticsPaymentRow> analyticsPaymentBreakdownForOrder(const AnalyticsOrderRow& order)
{
    QList<AnalyticsPaymentRow> lines;
    forEachPaymentLine(order, [&lines](AnalyticsPaymentRow line) { lines.append(std::move(line)); });
    return lines;
}

QList<AnalyticsChargeDeductionRow> analyticsChargesForOrder(const AnalyticsOrderRow& order)
{
    QList<AnalyticsChargeDeductionRow> lines;
    forEachChargeLine(order, [&lines](AnalyticsChargeDeductionRow line) { lines.append(std::move(line)); });
    return lines;
}

QList<AnalyticsChargeDeductionRow> analyticsDeductionsForOrder(const AnalyticsOrderRow& order)
{
    QList<AnalyticsChargeDeductionRow> lines;
    forEachDeductionLine(order, [&lines](AnalyticsChargeDeductionRow line) { lines.append(std::move(line)); });
    return lines;
}

QList<AnalyticsPaymentRow> analyticsMergeAmountRows(const QList<AnalyticsPaymentRow>& rows)
{
    AmountRowMerge merge;
    for (const AnalyticsPaymentRow& row : rows)
        merge.add(row);
    return merge.sorted();
}

QList<AnalyticsChargeDeductionRow> analyticsMergeChargeDeductionRows(const QList<AnalyticsChargeDeductionRow>& rows)
{
    ChargeRowMerge merge;
    for (const AnalyticsChargeDeductionRow& row : rows)
        merge.add(row);
    return merge.sorted();
}

AnalyticsCalculation computeAnalytics(const QList<AnalyticsOrderRow>& orders, const QList<AnalyticsOrderItemRow>& items,
                                      const QList<AnalyticsMenuItemRow>& menuItems,
                                      const QList<AnalyticsMenuCategoryRow>& menuCategories, const QDateTime& now)
{
    AnalyticsCalculation result;
    // Hour h sits at position h, which the loop over the orders relies on when it indexes this
    // list; hours without sales keep their row of zeros.
    for (int hour = 0; hour < 24; ++hour)
        result.hourlyData.append({hour, hourLabel(hour), 0, 0});

    // Pointers into orders rather than copies, good for as long as that list is unchanged, which
    // covers this call.
    QList<const AnalyticsOrderRow*> revenue;
    revenue.reserve(orders.size());
    AmountRowMerge paymentLines;
    ChargeRowMerge chargeLines;
    RowPlaces<QString> channelPlaces;
    AnalyticsUiNames names;
    const int nowHour = now.time().hour();
    int paidCount = 0;
    for (const AnalyticsOrderRow& order : orders) {
        if (!order.isRevenueOrder()) {
            result.cancelledValue += order.bill.grandTotal;
            continue;
        }
        revenue.append(&order);
        const double total = order.bill.grandTotal;
        // Summed from the same lines that feed the charge rows, so the charge total and those rows
        // agree.
        double orderCharges = 0;
        forEachChargeLine(order, [&](const AnalyticsChargeDeductionRow& line) {
            orderCharges += line.amount;
            chargeLines.add(line);
        });
        forEachDeductionLine(order, [&chargeLines](const AnalyticsChargeDeductionRow& line) { chargeLines.add(line); });
        forEachPaymentLine(order, [&paymentLines](const AnalyticsPaymentRow& line) { paymentLines.add(line); });
        const double paid = analyticsPaidCollectionForOrder(order);

        result.netSales += total;
        result.itemSubtotal += order.bill.subtotal;
        result.charges += orderCharges;
        result.deductions += deductionsOf(order);
        result.paidCollected += paid;
        // Payment and completion are separate flags: an order can be completed and still add its
        // total to the pending amount.
        if (order.payment_completed)
            ++paidCount;
        else
            result.pendingCollection += total;
        if (order.order_completed)
            ++result.completedOrderCount;

        const bool timed = order.created_at && order.created_at->isValid();
        // An order without a valid time is booked under the current hour. The clamp keeps the
        // index within the 24 rows, as QTime gives hour -1 for an invalid time.
        const int hour = std::clamp(timed ? order.created_at->time().hour() : nowHour, 0, 23);
        result.hourlyData[hour].sales += total;
        result.hourlyData[hour].orders += 1;

        const QString channel = names.orderType(order.order_type);
        const auto channelAt = [&result](qsizetype at) -> const QString& { return result.channelRows.at(at).channel; };
        const qsizetype found = channelPlaces.find(
            result.channelRows.size(), [&channel] { return channel; },
            [&](qsizetype at) { return channelAt(at) == channel; });
        // A channel's first order is also its average. Later ones recompute it from the sums:
        // orders of 300 and 500 give a net of 800 over 2, so 400.
        if (found < 0) {
            result.channelRows.append(
                {channel, 1, order.bill.subtotal, orderCharges, deductionsOf(order), total, paid, total});
            channelPlaces.added(channel, result.channelRows.size(), channelAt);
        } else {
            AnalyticsChannelRow& row = result.channelRows[found];
            row.orders += 1;
            row.itemSubtotal += order.bill.subtotal;
            row.charges += orderCharges;
            row.deductions += deductionsOf(order);
            row.net += total;
            row.paid += paid;
            row.averagePerOrder = averageToPaisa(row.net, row.orders);
        }
    }
    result.orderCount = int(revenue.size());
    result.unpaidOrderCount = result.orderCount - paidCount;
    result.averageTicket = averageToPaisa(result.netSales, result.orderCount);
    result.paymentRows = paymentLines.sorted();
    result.chargeDeductionRows = chargeLines.sorted();
    // Sorted only after the loop, because channelPlaces holds positions in first-met order.
    sortByAmount(result.channelRows, [](const AnalyticsChannelRow& row) { return row.net; });

    // A copy is sorted, so hourlyData stays in hour order for its readers. Among equal hours the
    // earliest wins; with no sales at all that is hour 0 with 0 sales, which the highlights show
    // as No sales yet.
    QList<AnalyticsHourDatum> byHourSales = result.hourlyData;
    sortByAmount(byHourSales, [](const AnalyticsHourDatum& hour) { return hour.sales; });
    result.busiestHour = byHourSales.first();

    // The ids of the revenue orders, made only when a line's order is not
    // found by following the orders: a month's set of ids is larger than
    // the processor's nearest caches, and each look-up in it a wait.
    QSet<QString> revenueIds;
    bool revenueIdsMade = false;
    // Looks by value among the revenue orders only. The id of a cancelled order, or of one that
    // was not loaded, is absent, so its lines are left out of the item and category rows.
    const auto isRevenueId = [&](const QString& id) {
        if (!revenueIdsMade) {
            revenueIds.reserve(revenue.size());
            for (const AnalyticsOrderRow* order : std::as_const(revenue))
                revenueIds.insert(order->id);
            revenueIdsMade = true;
        }
        return revenueIds.contains(id);
    };
    const CategoryLookup categories(menuItems, menuCategories);
    ItemAndCategoryRows itemRows(result, categories, menuItems);
    // An order's lines come together, and the load gives them in the order
    // of their orders: a new id is first sought among the next few orders
    // (an order may have no lines), then among all. Each line is counted as
    // it is met, so a month's lines are read from memory once.
    constexpr qsizetype kLookAhead = 4;
    qsizetype nextOrder = 0;
    const QString* lastId = nullptr;
    bool lastCounted = false;
    for (const AnalyticsOrderItemRow& line : items) {
        // The answer is kept for the whole run of lines that share an order id. The pointer leads
        // into items, which does not change here.
        if (!lastId || line.order_id != *lastId) {
            lastId = &line.order_id;
            qsizetype found = -1;
            // With orders A, B, C, D and lines of A and then C, A is found at 0 and moves
            // nextOrder to 1; C is then sought from 1 and found at 2, past B, which has no lines.
            // Cancelled orders are matched as well, so the search moves on past them. Without a
            // match nextOrder stays put and the set of ids decides.
            for (qsizetype at = nextOrder; found < 0 && at < orders.size() && at < nextOrder + kLookAhead; ++at) {
                if (orders.at(at).id == line.order_id)
                    found = at;
            }
            // An id is an order's key: the order found is the only one.
            if (found >= 0)
                nextOrder = found + 1;
            lastCounted = found >= 0 ? orders.at(found).isRevenueOrder() : isRevenueId(line.order_id);
        }
        if (lastCounted)
            itemRows.add(line);
    }
    itemRows.finish();
    addRecentOrderRows(result, revenue, now);
    return result;
}

// Only formats figures that are already computed. Completed and unpaid orders are counted apart
// and may overlap, so 10 orders can read 8 completed and 3 unpaid.
QList<AnalyticsKpiCard> analyticsKpiCards(const AnalyticsCalculation& c)
{
    return {
        {QStringLiteral("Net Sales"), formatCurrency(c.netSales), QStringLiteral("Non-cancelled orders in selected period.")},
        {QStringLiteral("Orders"), analyticsFormatNumber(c.orderCount),
         QString::number(c.completedOrderCount) + QStringLiteral(" completed - ") + QString::number(c.unpaidOrderCount) +
             QStringLiteral(" unpaid")},
        {QStringLiteral("Average Ticket Size"), formatCurrency(c.averageTicket),
         QStringLiteral("Net sales divided by non-cancelled orders.")},
        {QStringLiteral("Paid Collected"), formatCurrency(c.paidCollected),
         formatCurrency(c.pendingCollection) + QStringLiteral(" still unpaid")},
        {QStringLiteral("Item Subtotal"), formatCurrency(c.itemSubtotal), QStringLiteral("Before charges and discounts.")},
        {QStringLiteral("Charges"), formatCurrency(c.charges), QStringLiteral("Packaging, delivery, and custom charges.")},
        {QStringLiteral("Deductions"), formatCurrency(c.deductions), QStringLiteral("Percent and flat discounts.")},
        {QStringLiteral("Cancelled Value"), formatCurrency(c.cancelledValue),
         QStringLiteral("Cancelled orders excluded from sales.")},
    };
}

QList<AnalyticsSummaryHighlight> analyticsSummaryHighlights(const AnalyticsCalculation& c)
{
    double upi = 0;
    double cash = 0;
    // Goes by the label in lower case, so Split UPI adds to UPI and Split Cash to cash: rows of
    // UPI 500, Split UPI 200 and Split Cash 100 read UPI 700 and Cash 100. Unpaid and Split
    // Payment count in neither, and a label that names both counts as UPI.
    for (const AnalyticsPaymentRow& row : c.paymentRows) {
        const QString label = row.label.toLower();
        if (label.contains(QLatin1String("upi")))
            upi += row.amount;
        else if (label.contains(QLatin1String("cash")))
            cash += row.amount;
    }
    const QString money = QStringLiteral(" - ");
    // The best item and category stay unset when no line was counted, so they are tested before
    // they are read.
    return {
        {QStringLiteral("Busiest Hour"), c.busiestHour.sales > 0
                                             ? c.busiestHour.label + money + formatCurrency(c.busiestHour.sales)
                                             : QStringLiteral("No sales yet")},
        {QStringLiteral("Best Item"), c.bestItem ? c.bestItem->name + money + formatCurrency(c.bestItem->revenue)
                                                 : QStringLiteral("No item sales yet")},
        {QStringLiteral("Best Category"), c.bestCategory
                                              ? c.bestCategory->category + money + formatCurrency(c.bestCategory->revenue)
                                              : QStringLiteral("No category sales yet")},
        {QStringLiteral("Payment Split"),
         QStringLiteral("UPI ") + formatCurrency(upi) + QStringLiteral(" - Cash ") + formatCurrency(cash)},
        {QStringLiteral("Pending Collection"), formatCurrency(c.pendingCollection)},
        {QStringLiteral("Discount Given"), formatCurrency(c.deductions)},
    };
}

} // namespace kobu
