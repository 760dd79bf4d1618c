/*
 * Works out an order's money columns (subtotal, charges, discounts, grand total) from its lines
 * and stored settings, and refuses writes that disagree with the result. The calculation sits in
 * orderFigures. Four entry points gather its inputs: one for a new order, one for a patch, one for
 * an edit's replacement lines, and one that refigures orders already stored. Each hands the result
 * to writeFigures, which puts it into the row and compares it with any figure sent. Payment checks
 * come after that step in a patch, because they measure the amounts paid against the derived
 * total. Nothing is kept between calls: reads and writes go through the transaction passed in.
 */
#include "backend/embedded/order_figures.h"

#include "backend/client/bill_rule.h"
#include "backend/client/money.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "backend/embedded/store_figures.h"
#include "backend/embedded/values.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <optional>

namespace kobu {

namespace {

// These two mark the tax line among an order's charges. orderFigures writes both when it makes the
// line, and isAutoGst recognises it by either one.
const QString kAutoGstId = QStringLiteral("kobu-auto-gst");
const QString kAutoGstLabel = QStringLiteral("GST Amount");

// A refused value, as the store's checks of values say it.
BackendError valueRefused(const QString& message)
{
    return BackendError(message, QStringLiteral("23514"));
}

// For a change the rules do not allow, such as a payment that misses the total, where valueRefused
// is for a value that is itself wrong.
BackendError changeRefused(const QString& message)
{
    return BackendError(message, QString::fromLatin1(errorcode::notAllowed));
}

// A JSON column's value as a list, whether given as one or as its text.
QVariantList listOf(const QVariant& value)
{
    // QVariant's own toList() does not parse JSON, so text has to go through the column reader
    // first.
    if (value.typeId() == QMetaType::QString)
        return readValue(ColumnKind::Json, value).toList();
    return value.toList();
}

// Nothing for a null, a bool, or text that is not a number as a whole: " 12.50 " gives 12.5, "12
// Rs" gives nothing. Qt also reads "inf" and "nan" as numbers, so a result is not necessarily
// finite and callers that add it up test for that.
std::optional<double> numberOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    // A bool would convert to 0 or 1 with ok set, so it has to be turned away by its type.
    if (!ok || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    return number;
}

bool isAutoGst(const QVariantMap& charge)
{
    // Either the id or the label is enough, whatever the case: a charge labelled " gst amount "
    // under another id is still taken as the tax line.
    return charge.value(QStringLiteral("id")).toString().trimmed().compare(kAutoGstId, Qt::CaseInsensitive) == 0
        || charge.value(QStringLiteral("label")).toString().trimmed().compare(kAutoGstLabel, Qt::CaseInsensitive) == 0;
}

// A column written with a value other than the row holds.
bool rewrites(const Row& current, const Row& patch, const QString& column)
{
    // Values are compared as text, so 5 and "5" are the same and a null equals an empty string,
    // while "5.0" counts as a rewrite of 5.
    return patch.contains(column) && patch.value(column).toString() != current.value(column).toString();
}

QString marks(qsizetype count)
{
    // One placeholder per bound value: marks(3) gives "?,?,?". Only the marks enter the SQL text;
    // the ids themselves are bound.
    QStringList list;
    list.fill(QStringLiteral("?"), count);
    return list.join(QLatin1Char(','));
}

// A stored split share: 50 when there is none, else within 0..100.
double splitShare(const QVariant& stored)
{
    const std::optional<double> share = numberOf(stored);
    // The test is for presence, not for value: a stored 0 goes to billPercent and does not become
    // 50, while unreadable text counts as none.
    return share ? billPercent(*share) : 50;
}

// A menu item's GST rate as bills take it: 5 when it has none.
double menuGstRate(const QVariant& stored)
{
    const std::optional<double> rate = numberOf(stored);
    // As with the split share, a rate of 0 on the menu is a rate, so an untaxed item does not fall
    // back to 5.
    return rate ? billPercent(*rate) : 5;
}

// The menu's current rate and code of the items of lines that stored none.
QHash<QString, std::pair<QVariant, QVariant>> menuRatesOf(StoreTransaction& transaction, const QString& restaurantId,
                                                          const QList<FiguredLine>& lines)
{
    QVariantList ids;
    QSet<QString> seen;
    for (const FiguredLine& line : lines) {
        const QString id = line.menuItemId.trimmed();
        // A line with its own rate never looks at the menu, and an item on several lines is bound
        // only once.
        if (line.gstPercent.isNull() && !id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    QHash<QString, std::pair<QVariant, QVariant>> rates;
    if (ids.isEmpty())
        return rates;
    // There is no is_active condition, so an item taken off sale still gives its rate to orders
    // that hold it. An item no longer in the table is missing from the answer, and linesTax then
    // uses its default.
    StoreStatement rows = transaction.sql(
        QStringLiteral("SELECT id, sac_code, gst_percent FROM menu_items WHERE restaurant_id = ? AND id IN (%1)").arg(marks(ids.size())),
        QVariantList{restaurantId} + ids);
    while (rows.next())
        rates.insert(rows.value(0).toString(), {rows.value(1), rows.value(2)});
    return rates;
}

// The tax the bill rule makes of an order's lines placed with GST: each
// with its stored rates, or (stored none) its menu item's now, its shares
// split by the restaurant's.
double linesTax(StoreTransaction& transaction, const QString& restaurantId, const QList<FiguredLine>& lines)
{
    const QHash<QString, std::pair<QVariant, QVariant>> menu = menuRatesOf(transaction, restaurantId, lines);
    // Read at most once, and only when some line lacks a share of its own.
    std::optional<RestaurantGst> shares;
    QList<BillLine> billLines;
    billLines.reserve(lines.size());
    for (const FiguredLine& line : lines) {
        BillLine bill;
        bill.unitPrice = line.unitPrice;
        bill.quantity = line.quantity;
        // The rate comes from the line, else from the menu, else is 5. A stored rate keeps the
        // line's tax as it was placed even after the menu's rate changes.
        if (!line.gstPercent.isNull()) {
            bill.gstPercent = billPercent(numberOf(line.gstPercent).value_or(0));
            bill.sacCode = billSacCode(line.sacCode.toString());
        } else if (const auto rates = menu.constFind(line.menuItemId.trimmed()); rates != menu.cend()) {
            bill.gstPercent = menuGstRate(rates->second);
            bill.sacCode = billSacCode(rates->first.toString());
        } else {
            // No menu row was found for the line: it gets the same 5 that menuGstRate gives an
            // item without a rate, and keeps its own code.
            bill.gstPercent = 5;
            bill.sacCode = billSacCode(line.sacCode.toString());
        }
        const double cgst = billPercent(numberOf(line.cgstPercent).value_or(0));
        const double sgst = billPercent(numberOf(line.sgstPercent).value_or(0));
        // Written as a negation so that a NaN counts as missing along with 0. If only one share is
        // missing, the stored one stays and just the other is made from the split.
        if (!(cgst > 0) || !(sgst > 0)) {
            if (!shares)
                shares = restaurantGst(transaction, restaurantId);
        }
        bill.cgstPercent = cgst > 0 ? cgst : billSharePercent(bill.gstPercent, shares ? shares->cgstSplit : 50);
        bill.sgstPercent = sgst > 0 ? sgst : billSharePercent(bill.gstPercent, shares ? shares->sgstSplit : 50);
        billLines.append(bill);
    }
    return billTaxFigures(billLines).totalTax;
}

// The lines come in the order they were inserted. When lineTotals is given, it receives each
// line's id and stored total at the same index as the line in the result, and refigureOrders pairs
// the two lists by that index.
QList<FiguredLine> storedLines(StoreTransaction& transaction, const QString& orderId, QList<std::pair<QString, double>>* lineTotals = nullptr)
{
    QList<FiguredLine> lines;
    StoreStatement rows = transaction.sql(
        QStringLiteral("SELECT menu_item_id, unit_price, quantity, sac_code_snapshot, gst_percent_snapshot, cgst_percent_snapshot, "
                       "sgst_percent_snapshot, id, line_total FROM order_items WHERE order_id = ? ORDER BY rowid"),
        {orderId});
    while (rows.next()) {
        FiguredLine line;
        line.menuItemId = rows.value(0).toString();
        line.unitPrice = rows.value(1).toDouble();
        line.quantity = rows.value(2).toLongLong();
        // These four stay variants so that a null survives: a null gstPercent is how the
        // calculation tells a line placed without a tax rate from one placed at 0.
        line.sacCode = rows.value(3);
        line.gstPercent = rows.value(4);
        line.cgstPercent = rows.value(5);
        line.sgstPercent = rows.value(6);
        lines.append(line);
        if (lineTotals)
            lineTotals->append({rows.value(7).toString(), rows.value(8).toDouble()});
    }
    return lines;
}

// A column together with the words a refusal uses for it.
struct FigureColumn {
    const char* column;
    const char* words;
};

// The figures an order's bill columns hold, as the bill rule makes them.
constexpr FigureColumn kFigureColumns[] = {{"subtotal", "subtotal"},
                                           {"charges_total", "charges total"},
                                           {"discount_percent_amount", "percent discount"},
                                           {"grand_total", "grand total"}};

// Any name not tested here gives the grand total, so a column added to kFigureColumns needs its
// own branch, or it would be checked against and filled with the wrong figure.
double figureOf(const OrderFigures& figures, const QString& column)
{
    if (column == QLatin1String("subtotal"))
        return figures.subtotal;
    if (column == QLatin1String("charges_total"))
        return figures.chargesTotal;
    if (column == QLatin1String("discount_percent_amount"))
        return figures.discountPercentAmount;
    return figures.grandTotal;
}

// The figures written over the row: a figure sent must be the bill rule's
// to the paisa.
void writeFigures(Row& row, const OrderFigures& figures, const Row& sent, bool charges, ChargesForm form)
{
    // Sent figures are claims to be checked, never inputs. With a derived total of 118.00, a sent
    // 118.004 passes and is stored as 118.00, while 118.01 is refused. The negated comparison also
    // refuses a NaN.
    for (const FigureColumn& figure : kFigureColumns) {
        const QString column = QLatin1String(figure.column);
        const double derived = figureOf(figures, column);
        if (sent.contains(column)) {
            const std::optional<double> given = numberOf(sent.value(column));
            if (!given || !(std::abs(*given - derived) < 0.005))
                throw valueRefused(QStringLiteral("An order's %1 is what its lines, charges and discounts come to: %2.")
                                       .arg(QLatin1String(figure.words), QString::number(derived, 'f', 2)));
        }
        row.insert(column, derived);
    }
    // The flat discount is an input to the calculation and not a result, so it is taken as
    // orderFigures hands it back, without a comparison.
    row.insert(QStringLiteral("flat_discount"), figures.flatDiscount);
    // Without this flag the row's charges column is left alone. The form decides whether the list
    // goes in as the store's JSON value or as a plain list.
    if (charges)
        row.insert(QStringLiteral("charges"), form == ChargesForm::stored
                       ? storeValue(ColumnKind::Json, figures.charges, QStringLiteral("charges"))
                       : QVariant(figures.charges));
}

double discountPercentOf(const QVariant& value)
{
    return numberOf(value).value_or(0);
}

// An amount in paise, as the payment screen compares them.
qint64 paiseOf(const QVariant& value)
{
    const std::optional<double> amount = numberOf(value);
    // Whole paise make the comparisons exact: 118.35 becomes 11835, with llround removing any
    // binary error left by the multiplication. A missing or non-finite amount counts as 0, so an
    // absent cash part passes as no cash part.
    return amount && std::isfinite(*amount) ? std::llround(roundToPaisa(*amount) * 100) : 0;
}

// The payment screen's methods, as it stores them.
const QStringList& paymentMethods()
{
    // The order matters: checkPayment takes the first entry as UPI alone and the second as cash
    // alone, and treats what remains as the split.
    static const QStringList methods{QStringLiteral("UPI"), QStringLiteral("Cash"), QStringLiteral("Half UPI and Half Cash")};
    return methods;
}

// A payment is made only by one of the payment screen's methods, and
// completes only with the bill's amounts: one method, the grand total (the
// other part nothing); split, two parts of at least 0 adding up to it.
// The patch holds values as stored or as given.
void checkPayment(const Row& current, const Row& patch)
{
    // The value the row will hold after the write. A null in the patch wins over the stored value,
    // since the test is whether the column is present.
    const auto value = [&](const char* column) {
        const QString name = QLatin1String(column);
        return patch.contains(name) ? patch.value(name) : current.value(name);
    };
    const QString method = value("payment_method").toString();
    // Only a method being written is tested against the list. An empty one is accepted here, so a
    // method can be cleared, but it stops the payment from completing further down.
    if (patch.contains(QStringLiteral("payment_method")) && !method.isEmpty() && !paymentMethods().contains(method))
        throw changeRefused(QStringLiteral("A payment is made by UPI, by Cash, or Half UPI and Half Cash."));
    // Only the step from unpaid to paid is measured; a later patch to a paid order passes without
    // comparing the amounts again.
    const bool paying = value("payment_completed").toBool() && !current.value(QStringLiteral("payment_completed")).toBool();
    if (!paying)
        return;
    // For a bill of 118.00 this is 11800. A split of 50.00 and 68.00 gives 5000 + 6800 and passes,
    // while 50.00 and 67.99 falls one paisa short and is refused.
    const qint64 bill = paiseOf(value("grand_total"));
    const qint64 upi = paiseOf(value("payment_upi_amount"));
    const qint64 cash = paiseOf(value("payment_cash_amount"));
    if (method.isEmpty())
        throw changeRefused(QStringLiteral("Select a payment method first."));
    if (method == paymentMethods().at(0)) {
        if (upi != bill)
            throw changeRefused(QStringLiteral("UPI amount must match the total bill."));
        if (cash != 0)
            throw changeRefused(QStringLiteral("A payment by UPI alone has no cash part."));
    } else if (method == paymentMethods().at(1)) {
        if (cash != bill)
            throw changeRefused(QStringLiteral("Cash amount must match the total bill."));
        if (upi != 0)
            throw changeRefused(QStringLiteral("A payment in cash alone has no UPI part."));
    } else if (upi + cash != bill) {
        throw changeRefused(QStringLiteral("UPI and Cash together must match the total bill."));
    }
}

} // namespace

void checkBillValues(const QString& table, const Row& values)
{
    checkEnteredFigures(table, values);
    if (table == QLatin1String("orders") && values.contains(QStringLiteral("charges"))) {
        for (const QVariant& charge : listOf(values.value(QStringLiteral("charges")))) {
            const QVariant amount = charge.toMap().value(QStringLiteral("amount"));
            if (amount.isNull() || !amount.isValid())
                throw valueRefused(QStringLiteral("Each charge of an order needs an amount."));
            // A charge is an amount like any other: kept to the paisa.
            const std::optional<double> number = numberOf(amount);
            // The finite test comes first so that decimalsOf gets a real number. An amount of
            // 12.345 is refused, and the shortest form prints it as 12.345 instead of its long
            // binary expansion.
            if (number && std::isfinite(*number) && decimalsOf(*number) > 2)
                throw BackendError(QStringLiteral("A charge of the order has more than two decimals (%1): amounts are kept to the paisa.")
                                       .arg(QString::number(*number, 'g', QLocale::FloatingPointShortest)),
                                   QStringLiteral("23514"));
        }
    }
}

RestaurantGst restaurantGst(StoreTransaction& transaction, const QString& restaurantId)
{
    // With no settings row, the answer is RestaurantGst as constructed.
    RestaurantGst gst;
    StoreStatement row = transaction.sql(
        QStringLiteral("SELECT gst_enabled, cgst_split_percent, sgst_split_percent FROM restaurant_order_settings WHERE restaurant_id = ?"),
        {restaurantId});
    if (row.next()) {
        gst.enabled = row.value(0).toLongLong() == 1;
        gst.cgstSplit = splitShare(row.value(1));
        gst.sgstSplit = splitShare(row.value(2));
    }
    return gst;
}

// Copies the menu's tax onto the line, so later menu changes do not reach it. The rate is set even
// when the menu has none (5 then), and a rate that is not null is what marks the line as placed
// with GST for orderFigures.
void storeLineTax(FiguredLine& line, const QVariant& menuSacCode, const QVariant& menuGstPercent, const RestaurantGst& gst)
{
    const double rate = menuGstRate(menuGstPercent);
    line.sacCode = billSacCode(menuSacCode.toString());
    line.gstPercent = rate;
    line.cgstPercent = billSharePercent(rate, gst.cgstSplit);
    line.sgstPercent = billSharePercent(rate, gst.sgstSplit);
}

// A tax line of 0 does not count. Callers pass the charges as stored, not those being written, so
// a sent line cannot turn tax on.
bool holdsGstLine(const QVariantList& charges)
{
    return std::any_of(charges.cbegin(), charges.cend(), [](const QVariant& charge) {
        const std::optional<double> amount = numberOf(charge.toMap().value(QStringLiteral("amount")));
        return isAutoGst(charge.toMap()) && amount && *amount > 0;
    });
}

// With withGstLine, any tax line in the charges is dropped and a new one is made from the lines;
// without it, the charges stand and their tax line is counted as it is. For charges of packing 20
// and GST 10, the regular sum is 20 either way; the 10 is the tax only without withGstLine, and
// otherwise linesTax decides.
OrderFigures orderFigures(StoreTransaction& transaction, const QString& restaurantId, const QList<FiguredLine>& lines,
                          const QVariantList& charges, double discountPercent, const QVariant& flatDiscount, bool withGstLine,
                          bool placedWithGstLine)
{
    OrderFigures figures;
    double subtotal = 0;
    bool storedRates = false;
    for (const FiguredLine& line : lines) {
        subtotal += billLineTotal(line.unitPrice, line.quantity);
        // One line with a stored rate is enough to tax the whole order; linesTax then finds rates
        // for the lines that have none.
        storedRates = storedRates || !line.gstPercent.isNull();
    }
    double regular = 0;
    double storedGst = 0;
    for (const QVariant& value : charges) {
        QVariantMap charge = value.toMap();
        const std::optional<double> amount = numberOf(charge.value(QStringLiteral("amount")));
        // An amount the store refuses stays as given, for its check.
        const bool plain = amount && std::isfinite(*amount) && *amount >= 0;
        if (plain)
            charge.insert(QStringLiteral("amount"), roundToPaisa(*amount));
        // A negative, missing or non-finite amount adds nothing, so one bad charge cannot spoil
        // the totals while it waits in the list for its check.
        const double counted = plain ? roundToPaisa(*amount) : 0;
        if (isAutoGst(charge)) {
            storedGst += counted;
            // The line made below takes its place; keeping this one too would list the tax twice.
            if (withGstLine)
                continue;
        } else {
            regular += counted;
        }
        figures.charges.append(charge);
    }
    double gst = roundToPaisa(storedGst);
    if (withGstLine) {
        // Placed with GST: a line stored its rate, or the order as stored
        // holds its GST line. A GST line a write sends never makes it so.
        gst = storedRates || placedWithGstLine ? linesTax(transaction, restaurantId, lines) : 0;
        // A tax of 0 leaves no tax line at all.
        if (gst > 0)
            figures.charges.append(QVariantMap{{QStringLiteral("id"), kAutoGstId}, {QStringLiteral("label"), kAutoGstLabel},
                                               {QStringLiteral("amount"), gst}});
    }
    const std::optional<double> flat = numberOf(flatDiscount);
    const bool plainFlat = flat && std::isfinite(*flat) && *flat >= 0;
    const BillTotals totals = billTotals(subtotal, regular, gst, discountPercent, plainFlat ? *flat : 0);
    figures.subtotal = totals.subtotal;
    figures.chargesTotal = totals.chargesTotal;
    figures.discountPercentAmount = totals.discountPercentAmount;
    // A missing discount is written as the figure billTotals used. One that is negative or
    // unreadable counted as 0 above, but goes back as given so that the store's check sees it and
    // not a silent 0.
    figures.flatDiscount = plainFlat || flatDiscount.isNull() ? QVariant(totals.flatDiscount) : flatDiscount;
    figures.grandTotal = totals.grandTotal;
    return figures;
}

// Makes the line from the menu: the caller's ids and quantity are used, while name, price, total
// and tax columns are overwritten whatever was sent.
Row orderLineAsWritten(StoreTransaction& transaction, const Row& line)
{
    const QString restaurantId = line.value(QStringLiteral("restaurant_id")).toString();
    const QString orderId = line.value(QStringLiteral("order_id")).toString();
    const QString itemId = line.value(QStringLiteral("menu_item_id")).toString().trimmed();
    const QString variantId = line.value(QStringLiteral("variant_id")).toString().trimmed();
    // Made ahead because a missing item and a missing variant are refused in the same words.
    const BackendError gone = changeRefused(QStringLiteral("A cart item no longer exists in the menu."));
    StoreTransaction& t = transaction;
    StoreStatement item = t.sql(QStringLiteral("SELECT name, base_price, sac_code, gst_percent FROM menu_items "
                                               "WHERE id = ? AND restaurant_id = ? AND is_active = 1"),
                                {itemId, restaurantId});
    if (itemId.isEmpty() || !item.next())
        throw gone;
    Row written = line;
    QString name = item.value(0).toString();
    double price = item.value(1).toDouble();
    QVariant variantName;
    if (!variantId.isEmpty()) {
        // The variant has to belong to this very item, so a cheaper variant of another item cannot
        // lend its price.
        StoreStatement variant = t.sql(QStringLiteral("SELECT name, price FROM menu_variants WHERE id = ? AND menu_item_id = ? AND restaurant_id = ?"),
                                       {variantId, itemId, restaurantId});
        if (!variant.next())
            throw gone;
        variantName = variant.value(0).toString();
        // "Tea" with the variant "Large" becomes "Tea - Large". The variant's price replaces the
        // base price and is not added to it.
        name += QStringLiteral(" - ") + variantName.toString();
        price = variant.value(1).toDouble();
    }
    written.insert(QStringLiteral("menu_item_id"), itemId);
    written.insert(QStringLiteral("variant_id"), variantId.isEmpty() ? QVariant() : QVariant(variantId));
    written.insert(QStringLiteral("item_name"), name);
    written.insert(QStringLiteral("variant_name"), variantName);
    written.insert(QStringLiteral("unit_price"), price);
    const qint64 quantity = line.value(QStringLiteral("quantity")).toLongLong();
    written.insert(QStringLiteral("line_total"), billLineTotal(price, quantity));

    // Placed with GST as its order was: its other lines say so; a first
    // line follows the restaurant's GST now.
    StoreStatement others = t.sql(QStringLiteral("SELECT count(*), count(gst_percent_snapshot) FROM order_items WHERE order_id = ?"),
                                  {orderId});
    const RestaurantGst gst = restaurantGst(transaction, restaurantId);
    // count(*) takes every line, and count of the column only those with a rate. With three lines
    // and no rates the new line gets none either, even if the restaurant has GST switched on now;
    // a single rate among them is enough for it to be taxed.
    const bool withGst = others.next() && others.value(0).toLongLong() > 0 ? others.value(1).toLongLong() > 0 : gst.enabled;
    // Left untouched when the order has no GST, so its nulls overwrite any tax columns the caller
    // sent.
    FiguredLine taxed;
    if (withGst)
        storeLineTax(taxed, item.value(2), item.value(3), gst);
    written.insert(QStringLiteral("sac_code_snapshot"), taxed.sacCode);
    written.insert(QStringLiteral("gst_percent_snapshot"), taxed.gstPercent);
    written.insert(QStringLiteral("cgst_percent_snapshot"), taxed.cgstPercent);
    written.insert(QStringLiteral("sgst_percent_snapshot"), taxed.sgstPercent);
    return written;
}

// Works on what changes and not on what is named: a patch may carry the whole line back as long as
// the fixed columns hold their old values.
void checkOrderLineChange(const Row& current, const Row& patch)
{
    // Moved to another order of its restaurant, it refigures both.
    static const QSet<QString> free{QStringLiteral("quantity"), QStringLiteral("line_total"), QStringLiteral("order_id"),
                                    QStringLiteral("updated_at")};
    for (auto it = patch.cbegin(); it != patch.cend(); ++it) {
        if (!free.contains(it.key()) && rewrites(current, patch, it.key()))
            throw changeRefused(QStringLiteral("An order line keeps its item, price and tax rates; only its quantity changes."));
    }
}

// Figured with no lines, so the subtotal is 0 and a tax line sent with the order is dropped.
// Nothing is passed as sent to writeFigures, so totals that came with the order are replaced
// instead of refused.
Row newOrderFigures(StoreTransaction& transaction, Row order)
{
    const OrderFigures figures = orderFigures(transaction, order.value(QStringLiteral("restaurant_id")).toString(), {},
                                              listOf(order.value(QStringLiteral("charges"))),
                                              discountPercentOf(order.value(QStringLiteral("discount_percent"))),
                                              order.value(QStringLiteral("flat_discount")), true);
    writeFigures(order, figures, {}, true, ChargesForm::stored);
    return order;
}

// Settles the completion time, then the figures, then the payment. What the patch does not name is
// taken from the current row.
Row orderPatchFigures(StoreTransaction& transaction, const Row& current, Row patch, ChargesForm form)
{
    const QString completedAt = QStringLiteral("completed_at");
    const QString completed = QStringLiteral("order_completed");
    // The step to completed stamps the store's time over whatever time was sent. In any other
    // patch, completed_at may only repeat the stored value.
    if (patch.contains(completed) && patch.value(completed).toBool() && !current.value(completed).toBool())
        patch.insert(completedAt, transaction.now());
    else if (rewrites(current, patch, completedAt))
        throw changeRefused(QStringLiteral("An order's completion time is the store's."));

    static const QStringList billInputs{QStringLiteral("subtotal"), QStringLiteral("charges"), QStringLiteral("charges_total"),
                                        QStringLiteral("discount_percent"), QStringLiteral("discount_percent_amount"),
                                        QStringLiteral("flat_discount"), QStringLiteral("grand_total")};
    // A patch without bill columns needs no reading of lines, but it may still complete a payment,
    // which is then checked against the stored total.
    if (std::none_of(billInputs.cbegin(), billInputs.cend(), [&](const QString& column) { return patch.contains(column); })) {
        checkPayment(current, patch);
        return patch;
    }
    const auto value = [&](const char* column) {
        const QString name = QLatin1String(column);
        return patch.contains(name) ? patch.value(name) : current.value(name);
    };
    // Only a patch that writes the charges has its tax made anew. One that changes just a discount
    // keeps the stored tax line and its amount.
    const bool charges = patch.contains(QStringLiteral("charges"));
    const OrderFigures figures = orderFigures(transaction, current.value(QStringLiteral("restaurant_id")).toString(),
                                              storedLines(transaction, current.value(QStringLiteral("id")).toString()),
                                              listOf(value("charges")), discountPercentOf(value("discount_percent")),
                                              value("flat_discount"), charges, holdsGstLine(listOf(current.value(QStringLiteral("charges")))));
    const Row sent = patch;
    writeFigures(patch, figures, sent, charges, form);
    // Has to follow writeFigures, so that the amounts paid are held against the derived total now
    // in the patch.
    checkPayment(current, patch);
    return patch;
}

// The lines come from the caller and are not read from the store, so an edit can be figured before
// its new lines are written. Charges and discounts come from sent alone; storedCharges only
// answers whether the order was placed with GST.
Row orderFiguresFor(StoreTransaction& transaction, const QString& restaurantId, const QList<FiguredLine>& lines, const Row& sent,
                    const QVariant& storedCharges)
{
    checkBillValues(QStringLiteral("orders"), sent);
    const OrderFigures figures = orderFigures(transaction, restaurantId, lines, listOf(sent.value(QStringLiteral("charges"))),
                                              discountPercentOf(sent.value(QStringLiteral("discount_percent"))),
                                              sent.value(QStringLiteral("flat_discount")), true, holdsGstLine(listOf(storedCharges)));
    Row columns;
    // These are copied just as sent. The flat discount itself is not among them because
    // writeFigures always writes it.
    for (const char* label : {"discount_percent", "discount_percent_label", "flat_discount_label"}) {
        if (sent.contains(QLatin1String(label)))
            columns.insert(QLatin1String(label), sent.value(QLatin1String(label)));
    }
    writeFigures(columns, figures, sent, true, ChargesForm::given);
    return columns;
}

// Brings stored orders back in step with their stored lines. An id with no order is passed over,
// and no figure is compared with a sent one, since there is none.
void refigureOrders(StoreTransaction& transaction, const QStringList& orderIds)
{
    for (const QString& orderId : orderIds) {
        StoreStatement order = transaction.sql(
            QStringLiteral("SELECT restaurant_id, charges, discount_percent, flat_discount FROM orders WHERE id = ?"), {orderId});
        if (!order.next())
            continue;
        const QString restaurantId = order.value(0).toString();
        const QVariantList charges = readValue(ColumnKind::Json, order.value(1)).toList();
        const double percent = order.value(2).toDouble();
        const QVariant flat = order.value(3);
        QList<std::pair<QString, double>> totals;
        const QList<FiguredLine> lines = storedLines(transaction, orderId, &totals);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double total = billLineTotal(lines[i].unitPrice, lines[i].quantity);
            // Only a line whose total differs is written; the indexes match because storedLines
            // filled both lists from the same rows.
            if (totals[i].second != total)
                updateRows(transaction, QStringLiteral("order_items"), {{QStringLiteral("line_total"), total}},
                           {{QStringLiteral("id"), totals[i].first}});
        }
        Row patch;
        // The stored charges serve twice: as the list to rebuild and as the sign that the order
        // was placed with GST.
        writeFigures(patch, orderFigures(transaction, restaurantId, lines, charges, percent, flat, true, holdsGstLine(charges)), {}, true,
                     ChargesForm::given);
        updateRows(transaction, QStringLiteral("orders"), patch, {{QStringLiteral("id"), orderId}});
    }
}

} // namespace kobu
