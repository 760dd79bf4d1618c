// The month of tests/support/accounts_month read back through every bill
// surface of the Orders tab: the order detail's bill, the printed receipt
// (its ESC/POS bytes decoded), the shared receipt PDF (pdftotext) and the
// closing reports of three days, printed and shared; then the rows the
// store holds for it, with a day of direct calls added. Every figure is in
// paise and worked out by hand below; none is computed by the code read.
#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_printing.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/accounts_month.h"
#include "tests/support/escpos_reading.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QUrlQuery>

namespace kobu::test {
namespace {

// "Label=paise", one per line that ends in an amount.
QStringList amountLines(const QStringList& lines)
{
    QStringList found;
    for (const QString& line : lines) {
        const QString simple = line.simplified();
        if (!simple.contains(QLatin1String("INR")))
            continue;
        const std::optional<qint64> paise = endingPaise(simple);
        const QString label = simple.section(QStringLiteral("INR"), 0, 0).remove(QRegularExpression(QStringLiteral("[-\\s]+$")));
        found << label + QLatin1Char('=') + (paise ? QString::number(*paise) : QStringLiteral("?") + simple);
    }
    return found;
}

// The PDF's rows with an amount from the first that starts with `from` to
// the first that starts with `to`, each "Label=paise" (a table row's cells
// are apart by two or more blanks; its amount is its last cell).
QStringList pdfRows(const QString& layout, const QString& from, const QString& to)
{
    QStringList rows;
    bool inside = false;
    for (const QString& line : layout.split(QLatin1Char('\n'))) {
        const QString label = line.trimmed().section(QRegularExpression(QStringLiteral("\\s{2,}")), 0, 0);
        if (!inside && label != from)
            continue;
        inside = true;
        if (!line.contains(QLatin1String("INR")))
            continue;
        const std::optional<qint64> paise = endingPaise(line.trimmed().section(QRegularExpression(QStringLiteral("\\s{2,}")), -1));
        rows << label + QLatin1Char('=') + (paise ? QString::number(*paise) : QStringLiteral("?") + line.simplified());
        if (label == to)
            break;
    }
    return rows;
}

struct BillCase {
    const char* letter;
    QDate day;
    // The order detail's bill summary.
    QStringList detail;
    // The receipt's totals, then what it says was paid or asks to be paid.
    QStringList receipt;
    QStringList paid;
};

class AccountsMonthBillsTest : public OrdersFixture {
protected:
    void SetUp() override
    {
        OrdersFixture::SetUp();
        previousPrinter = thermalPrinterSettingsNotifier().value();
        thermalPrinterSettingsNotifier().setValue({QStringLiteral("Counter"), QString(), QStringLiteral("80")});
    }
    void TearDown() override
    {
        thermalPrinterSettingsNotifier().setValue(previousPrinter);
        OrdersFixture::TearDown();
    }

    OrderSummary loadedOn(const QDate& day, const QString& id)
    {
        await(state->loadOrders(day));
        for (const OrderSummary& order : state->orders()) {
            if (order.id == id)
                return order;
        }
        ADD_FAILURE() << "order not loaded on " << day.toString(Qt::ISODate).toStdString();
        return {};
    }
    void setGst(bool enabled)
    {
        await(service(QStringLiteral("restaurant_order_settings")).eq(QStringLiteral("restaurant_id"), restaurantId).update({{"gst_enabled", enabled}}));
    }

    ThermalPrinterSettings previousPrinter;
};

TEST_F(AccountsMonthBillsTest, EveryBillOfTheMonthReadsAsWorkedOutByHand)
{
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus Kitchen"}, {"upi_id", "lotus@upi"}});
    const AccountsMonth month = writeAccountsMonth(*this, restaurantId);
    openTab(QStringLiteral("admin"));
    // Each bill by hand. Lines at 5 %: each half is 2.5 % of the lines,
    // rounded half away from zero; the GST is the two halves.
    const BillCase cases[] = {
        // 2 x 245.25 + 176.75 + 3 x 59.50 = 845.75; a half 21.14375 -> 21.14,
        // GST 42.28 (5 % of 845.75 would be 42.29); 12.5 % off 845.75 =
        // 105.71875 -> 105.72; 845.75 + 42.28 - 105.72 = 782.31.
        {"A", QDate(2026, 2, 2), {"Subtotal=84575", "GST Amount=4228", "Discount (12.5%)=-10572", "Total=78231"},
         {"Vavu Subtotal=84575", "CGST 2.5%=2114", "SGST 2.5%=2114", "GST 5%=4228", "SAC Subtotal=88803", "Main Subtotal=88803",
          "Discount (12.5%)=-10572", "Grand Total=78231"},
         {"UPI=78231"}},
        // 125.50 + 45.25 = 170.75; a half 4.26875 -> 4.27; 179.29 on the tab.
        {"F", QDate(2026, 2, 5), {"Subtotal=17075", "GST Amount=854", "Total=17929"},
         {"Vavu Subtotal=17075", "CGST 2.5%=427", "SGST 2.5%=427", "GST 5%=854", "SAC Subtotal=17929", "Main Subtotal=17929",
          "Grand Total=17929"},
         {}},
        // Placed with GST, paid after it was turned off: 2 x 269.50 + 45.25
        // = 584.25; a half 14.60625 -> 14.61 (5 % would be 29.21).
        {"E", QDate(2026, 2, 10), {"Subtotal=58425", "GST Amount=2922", "Total=61347"},
         {"Vavu Subtotal=58425", "CGST 2.5%=1461", "SGST 2.5%=1461", "GST 5%=2922", "SAC Subtotal=61347", "Main Subtotal=61347",
          "Grand Total=61347"},
         {"UPI=61347"}},
        // GST off: 269.50 + 20 packing - 5 % of 269.50 (13.475 -> 13.48).
        {"B", QDate(2026, 2, 12), {"Subtotal=26950", "Packing=2000", "Discount (5%)=-1348", "Total=27602"},
         {"Main Subtotal=26950", "Packing=2000", "Discount (5%)=-1348", "Grand Total=27602"},
         {"Cash=27602"}},
        // GST off, never paid: 3 x 45.25 + 125.50, with GST on again today.
        {"D", QDate(2026, 2, 15), {"Subtotal=26125", "Total=26125"}, {"Main Subtotal=26125", "Grand Total=26125"},
         {"Payable Amount:=26125"}},
        // 2 x 125.50 + 3 x 45.25 + 269.50 = 656.25; a half 16.40625 ->
        // 16.41 (5 % would be 32.81); 689.07, of it 400 by UPI.
        {"C", QDate(2026, 2, 22), {"Subtotal=65625", "GST Amount=3282", "Total=68907"},
         {"Vavu Subtotal=65625", "CGST 2.5%=1641", "SGST 2.5%=1641", "GST 5%=3282", "SAC Subtotal=68907", "Main Subtotal=68907",
          "Grand Total=68907"},
         {"UPI=40000", "Cash=28907"}},
        // 245.25 + 2 x 45.25 = 335.75; a half 8.39375 -> 8.39.
        {"H", QDate(2026, 2, 22), {"Subtotal=33575", "GST Amount=1678", "Total=35253"},
         {"Vavu Subtotal=33575", "CGST 2.5%=839", "SGST 2.5%=839", "GST 5%=1678", "SAC Subtotal=35253", "Main Subtotal=35253",
          "Grand Total=35253"},
         {"UPI=35253"}},
        // 269.50 + 2 x 59.50 = 388.50; a half 9.7125 -> 9.71 (GST 19.42);
        // 5 % off 19.425 -> 19.43, and 10 flat: 407.92 - 19.43 - 10 = 378.49.
        {"G", QDate(2026, 2, 26), {"Subtotal=38850", "GST Amount=1942", "Discount (5%)=-1943", "Discount=-1000", "Total=37849"},
         {"Vavu Subtotal=38850", "CGST 2.5%=971", "SGST 2.5%=971", "GST 5%=1942", "SAC Subtotal=40792", "Main Subtotal=40792",
          "Discount (5%)=-1943", "Discount=-1000", "Grand Total=37849"},
         {"Cash=37849"}},
    };
    // Read with GST on, as the month ended, then with GST turned off: an
    // issued bill never changes with the switch.
    for (const bool gstNow : {true, false}) {
        setGst(gstNow);
        for (const BillCase& c : cases) {
            SCOPED_TRACE(std::string(c.letter) + (gstNow ? " with GST on" : " with GST off"));
            const OrderSummary order = loadedOn(c.day, month.orders.value(QLatin1String(c.letter)));
            ASSERT_FALSE(order.id.isEmpty());

            state->openDetail(order);
            OrderDetailView view(state.get());
            view.rebuild();
            auto* panel = view.findChild<QWidget*>(QStringLiteral("orderTotalsPanel"));
            ASSERT_NE(panel, nullptr);
            QStringList texts;
            for (QLabel* label : panel->findChildren<QLabel*>())
                texts << label->text();
            // Title, then label and amount by pairs.
            QStringList detail;
            for (qsizetype i = 1; i + 1 < texts.size(); i += 2)
                detail << texts.at(i) + QLatin1Char('=') + QString::number(endingPaise(texts.at(i + 1)).value_or(-999999999));
            EXPECT_EQ(detail.join(" | ").toStdString(), c.detail.join(" | ").toStdString());

            const EscPosPaper paper = decodeEscPos(
                await(buildEscPosOrderPrintBytes(order, OrderPdfDocumentType::receipt, restaurantId, QStringLiteral("Lotus Kitchen"))));
            EXPECT_TRUE(paper.strays.isEmpty());
            EXPECT_EQ(amountLines(paper.lines).join(" | ").toStdString(), (c.receipt + c.paid).join(" | ").toStdString()) << paper.lines.join('\n').toStdString();
            // Only the order that still owes its bill asks to be paid by its
            // code: not a paid one, nor one on its owner's tab.
            if (QLatin1String(c.letter) == QLatin1String("D")) {
                ASSERT_EQ(paper.qrCodes.size(), 1);
                EXPECT_EQ(QUrlQuery(paper.qrCodes.first().section('?', 1)).queryItemValue(QStringLiteral("am")), QStringLiteral("261.25"));
            } else {
                EXPECT_TRUE(paper.qrCodes.isEmpty());
            }

            const PdfReading pdf =
                readPdf(await(buildOrderPdf(order, OrderPdfDocumentType::receipt, restaurantId, QStringLiteral("Lotus Kitchen"))).bytes);
            ASSERT_TRUE(pdf.loaded);
            EXPECT_EQ(pdf.text.contains(QStringLiteral("Scan to Pay")), QLatin1String(c.letter) == QLatin1String("D"));
            EXPECT_EQ(pdfRows(pdf.layoutText, c.receipt.first().section('=', 0, 0), QStringLiteral("Grand Total")).join(" | ").toStdString(),
                      c.receipt.join(" | ").toStdString())
                << pdf.layoutText.toStdString();
        }
    }

    // The closing reports, by hand from the bills above.
    struct DayCase {
        int day;
        QStringList printed;
        QStringList shared;
    };
    const DayCase days[] = {
        // E alone, paid by UPI.
        {10,
         {"Vavu Subtotal=58425", "CGST=1461", "SGST=1461", "GST=2922", "Main Subtotal=61347", "Charges=0", "Deductions=0", "Net Sales=61347",
          "UPI=61347", "Cash=0", "Collected=61347", "Pending=0", "Dine In (1)=61347", "2 x Veg Biryani=53900", "1 x Filter Coffee=4525"},
         {"Vavu Subtotal=58425", "CGST=1461", "SGST=1461", "GST=2922", "Main Subtotal=61347", "Charges=0", "Deductions=0", "Net Sales=61347",
          "UPI=61347", "Cash=0", "Total Collected=61347", "Pending Collection=0"}},
        // D alone, unpaid, placed without GST.
        {15,
         {"Subtotal=26125", "Charges=0", "Deductions=0", "Net Sales=26125", "UPI=0", "Cash=0", "Collected=0", "Pending=26125",
          "Dine In (1)=26125", "3 x Filter Coffee=13575", "1 x Masala Dosa=12550"},
         {"Item Subtotal=26125", "Charges=0", "Deductions=0", "Net Sales=26125", "UPI=0", "Cash=0", "Total Collected=0",
          "Pending Collection=26125"}},
        // C and H: 656.25 + 335.75 = 992; halves 16.41 + 8.39 = 24.80;
        // 689.07 + 352.53 = 1,041.60, of it 400 + 352.53 = 752.53 by UPI.
        {22,
         {"Vavu Subtotal=99200", "CGST=2480", "SGST=2480", "GST=4960", "Main Subtotal=104160", "Charges=0", "Deductions=0",
          "Net Sales=104160", "UPI=75253", "Cash=28907", "Collected=104160", "Pending=0", "Dine In (2)=104160", "1 x Veg Biryani=26950",
          "2 x Masala Dosa=25100", "1 x Paneer Tikka=24525", "5 x Filter Coffee=22625"},
         {"Vavu Subtotal=99200", "CGST=2480", "SGST=2480", "GST=4960", "Main Subtotal=104160", "Charges=0", "Deductions=0",
          "Net Sales=104160", "UPI=75253", "Cash=28907", "Total Collected=104160", "Pending Collection=0"}},
    };
    for (const bool gstNow : {true, false}) {
        setGst(gstNow);
        for (const DayCase& d : days) {
            SCOPED_TRACE(QStringLiteral("closing report of %1 Feb, GST %2 now").arg(d.day).arg(gstNow ? "on" : "off").toStdString());
            const QDate day(2026, 2, d.day);
            const EscPosPaper paper = decodeEscPos(await(buildDailyClosingReportPrintBytes(restaurantId, QStringLiteral("Lotus Kitchen"), day)));
            EXPECT_EQ(amountLines(paper.lines).join(" | ").toStdString(), d.printed.join(" | ").toStdString()) << paper.lines.join('\n').toStdString();
            const PdfReading pdf = readPdf(await(buildDailyClosingReportPdf(restaurantId, QStringLiteral("Lotus Kitchen"), day)).bytes);
            EXPECT_EQ(pdfRows(pdf.layoutText, d.shared.first().section('=', 0, 0), QStringLiteral("Pending Collection")).join(" | ").toStdString(),
                      d.shared.join(" | ").toStdString())
                << pdf.layoutText.toStdString();
        }
    }
}


// The stored rows of the month, with a day of direct calls added at its
// end as a terminal on the network can make them: a waiter's order written
// the way the till's fall-back writes it, with a total, prices and a date
// of its own; the owner-tab action sent a tab of its own; two orders placed
// through the order procedure and merged with figures of the caller's; a
// cook's wastage dated two months back. Every stored figure is the bill
// rule's, worked out by hand below, every tab its order's, and every time
// the store's clock when the action was taken.
TEST_F(AccountsMonthBillsTest, TheMonthsRowsHoldTheBillRulesFiguresAtTheStoresTimes)
{
    const AccountsMonth month = writeAccountsMonth(*this, restaurantId);
    ManualClock& clock = useManualClock();
    const auto at = [&](int day, int hour, int minute) { clock.setNowUtc(AccountsMonth::at(day, hour, minute).toUTC()); };
    QHash<QString, QString> menu;
    for (const Row& item : await(service(QStringLiteral("menu_items")).eq(QStringLiteral("restaurant_id"), restaurantId).execute()))
        menu.insert(item.value(QStringLiteral("name")).toString(), item.value(QStringLiteral("id")).toString());
    const QString waiter = createMember(restaurantId, QStringLiteral("waiter"));
    const QString cook = createMember(restaurantId, QStringLiteral("cook"));
    const QString manager = createMember(restaurantId, QStringLiteral("manager"));
    const QString longAgo = QStringLiteral("2025-12-29T10:00:00.000Z");

    // 27 Feb, 13:00: the waiter's row claims 99,999, a subtotal of 1 and a
    // day of last year; its lines claim 0.01 a plate and 99,999 a line.
    at(27, 13, 0);
    actAs(waiter);
    const QString fallBack = await(backend().from(QStringLiteral("orders")).select(QStringLiteral("id")).insert(
                                       {{"restaurant_id", restaurantId}, {"order_number", 9}, {"order_type", "dine_in"},
                                        {"customer_note", "Table 9"}, {"status", "pending"}, {"subtotal", 1.0},
                                        {"charges", QVariantList{QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 0.01}}}},
                                        {"charges_total", 0.01}, {"discount_percent", 12.5}, {"discount_percent_amount", 0.0},
                                        {"flat_discount", 0.0}, {"grand_total", 99999.0}, {"payment_completed", false},
                                        {"order_completed", false}, {"created_at", longAgo}, {"updated_at", longAgo}}))
                                 .value(0)
                                 .value(QStringLiteral("id"))
                                 .toString();
    ASSERT_FALSE(fallBack.isEmpty());
    await(backend().from(QStringLiteral("order_items")).insert(
        Rows{{{"restaurant_id", restaurantId}, {"order_id", fallBack}, {"menu_item_id", menu.value("Veg Biryani")}, {"item_name", "Veg Biryani"},
              {"unit_price", 0.01}, {"quantity", 2}, {"line_total", 0.02}},
             {{"restaurant_id", restaurantId}, {"order_id", fallBack}, {"menu_item_id", menu.value("Filter Coffee")}, {"item_name", "Coffee"},
              {"unit_price", 45.25}, {"quantity", 1}, {"line_total", 99999.0}}}));
    // 13:30: on Meera's tab, the call carrying a tab of 1.00 dated last year.
    at(27, 13, 30);
    actAs(manager);
    EXPECT_EQ(await(backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"),
                                  {{"p_order_id", fallBack}, {"p_shown_status", "Pending"}, {"p_order_completed", false}, {"p_owner_id", month.meera},
                                   {"p_tab", QVariantMap{{"order_number", "999"}, {"tab_total", 1.0}, {"tabbed_at", longAgo}}}}))
                  .toList()
                  .size(),
              1);
    // 19:00 and 19:15: two orders through the order procedure, then merged
    // at 20:00 with a bill of 1.00, paid, dated last year.
    const auto place = [&](int minute, const QVariantList& items, double percent, double flat) {
        at(27, 19, minute);
        actAs(waiter);
        return await(backend().rpc(QStringLiteral("create_pos_order_with_stock"),
                                   {{"p_restaurant_id", restaurantId}, {"p_order_type", "dine_in"}, {"p_customer_note", "Table 10"},
                                    {"p_customer_name", QVariant()}, {"p_customer_phone", QVariant()}, {"p_delivery_address", QVariant()},
                                    {"p_items", items}, {"p_charges", QVariantList{}}, {"p_discount_percent", percent},
                                    {"p_discount_percent_label", "Discount"}, {"p_flat_discount", flat}, {"p_flat_discount_label", "Discount"}}))
            .toList()
            .value(0)
            .toMap()
            .value(QStringLiteral("id"))
            .toString();
    };
    const auto line = [&](const char* name) { return QVariantMap{{"menu_item_id", menu.value(QLatin1String(name))}, {"variant_id", QVariant()}, {"quantity", 1}}; };
    const QString tenth = place(0, {line("Paneer Tikka"), line("Butter Naan")}, 12.5, 0);
    const QString eleventh = place(15, {line("Dal Makhani"), line("Filter Coffee")}, 0, 10);
    at(27, 20, 0);
    actAs(manager);
    const QVariantMap merged =
        await(backend().rpc(QStringLiteral("kobu_create_merged_order"),
                            {{"p_restaurant_id", restaurantId}, {"p_day", "20260227"},
                             {"p_merged_order", QVariantMap{{"subtotal", 0.5}, {"grand_total", 1.0}, {"payment_completed", true}, {"created_at", longAgo},
                                                            {"source_orders", QVariantList{QVariantMap{{"id", tenth}, {"totalAmount", 1.0}},
                                                                                           QVariantMap{{"id", eleventh}, {"totalAmount", 1.0}}}}}}}))
            .toList()
            .value(0)
            .toMap();
    // 28 Feb, 9:00: the cook's wastage of Rice claims a day in December.
    at(28, 9, 0);
    actAs(cook);
    const QString wasted = await(backend().from(QStringLiteral("inventory_movements")).select(QStringLiteral("id")).insert(
                                     {{"restaurant_id", restaurantId}, {"inventory_item_id", month.rice}, {"movement_type", "wastage"},
                                      {"source_type", "manual"}, {"entered_quantity", 0.5}, {"entered_unit", "kg"}, {"reason", "Spoiled"},
                                      {"created_at", longAgo}}))
                               .value(0)
                               .value(QStringLiteral("id"))
                               .toString();
    actAs({});

    const auto local = [](const QVariant& stamp) {
        return stamp.isNull() ? QStringLiteral("-")
                              : QDateTime::fromString(stamp.toString(), Qt::ISODateWithMs).toLocalTime().toString(QStringLiteral("dd HH:mm"));
    };
    const auto paise = [](const QVariant& amount) { return QString::number(paiseOf(amount.toDouble())); };
    QStringList orders;
    for (const Row& order :
         await(service(QStringLiteral("orders")).eq(QStringLiteral("restaurant_id"), restaurantId).order(QStringLiteral("order_number")).execute())) {
        qint64 gst = 0;
        for (const QVariant& charge : order.value(QStringLiteral("charges")).toList()) {
            if (charge.toMap().value(QStringLiteral("id")) == QLatin1String("kobu-auto-gst"))
                gst += paiseOf(charge.toMap().value(QStringLiteral("amount")).toDouble());
        }
        QStringList cells{order.value(QStringLiteral("order_number")).toString(), order.value(QStringLiteral("status")).toString()};
        cells << paise(order.value(QStringLiteral("subtotal"))) << QString::number(gst) << paise(order.value(QStringLiteral("charges_total")))
              << paise(order.value(QStringLiteral("discount_percent_amount"))) << paise(order.value(QStringLiteral("flat_discount")))
              << paise(order.value(QStringLiteral("grand_total"))) << local(order.value(QStringLiteral("created_at")))
              << local(order.value(QStringLiteral("completed_at"))) << (order.value(QStringLiteral("payment_completed")).toBool() ? "paid" : "unpaid");
        orders << cells.join('|');
    }
    // number|status|subtotal|GST|charges|percent off|flat off|total|placed|
    // completed|paid, in paise, the first eight as the bills above.
    EXPECT_EQ(orders.join('\n').toStdString(),
              QStringList({"1|served|84575|4228|4228|10572|0|78231|02 12:30|02 13:15|paid",
                           "2|tabbed|17075|854|854|0|0|17929|05 13:00|05 13:40|unpaid",
                           "3|served|58425|2922|2922|0|0|61347|10 13:00|10 20:00|paid",
                           "4|served|26950|0|2000|1348|0|27602|12 19:00|12 19:45|paid",
                           "5|served|26125|0|0|0|0|26125|15 20:00|15 20:30|unpaid",
                           "6|served|65625|3282|3282|0|0|68907|22 12:00|22 12:45|paid",
                           "7|served|33575|1678|1678|0|0|35253|22 19:30|22 20:00|paid",
                           "8|served|38850|1942|1942|1943|1000|37849|26 20:00|26 20:30|paid",
                           // 2 x 269.50 + 45.25 = 584.25 at the menu's prices;
                           // a half 14.60625 -> 14.61; 12.5 % of 584.25 =
                           // 73.03125 -> 73.03: 584.25 + 29.22 - 73.03.
                           "9|tabbed|58425|2922|2922|7303|0|54044|27 13:00|27 13:30|unpaid",
                           // 245.25 + 59.50 = 304.75; a half 7.61875 -> 7.62;
                           // 12.5 % = 38.09375 -> 38.09: 304.75 + 15.24 - 38.09.
                           "10|pending|30475|1524|1524|3809|0|28190|27 19:00|-|unpaid",
                           // 176.75 + 45.25 = 222; halves 5.55; 10 off.
                           "11|pending|22200|1110|1110|0|1000|22310|27 19:15|-|unpaid"})
                  .join('\n')
                  .toStdString());

    // Each tab is its order's number and total, at the time it was tabbed.
    QStringList tabs;
    for (const Row& tab : await(service(QStringLiteral("kobu_owner_tabs")).order(QStringLiteral("tabbed_at")).execute()))
        tabs << QStringList{tab.value(QStringLiteral("order_number")).toString(),
                            tab.value(QStringLiteral("owner_id")) == month.arun ? QStringLiteral("Arun") : QStringLiteral("Meera"),
                            paise(tab.value(QStringLiteral("tab_total"))), local(tab.value(QStringLiteral("tabbed_at")))}
                    .join('|');
    EXPECT_EQ(tabs.join('\n').toStdString(), "2|Arun|17929|05 13:40\n9|Meera|54044|27 13:30");

    // The merged bill is its sources' figures at the merge: 304.75 + 222;
    // 15.24 + 11.10 of GST; 38.09 + 10 off; 281.90 + 223.10 = 505.
    EXPECT_EQ(merged.value(QStringLiteral("merged_order_number")), QStringLiteral("MO-20260227-001"));
    const Rows bills = await(service(QStringLiteral("merged_orders")).eq(QStringLiteral("restaurant_id"), restaurantId).execute());
    ASSERT_EQ(bills.size(), 1);
    const Row& bill = bills.first();
    EXPECT_EQ(QStringList({paise(bill.value(QStringLiteral("subtotal"))), paise(bill.value(QStringLiteral("charges_total"))),
                           paise(bill.value(QStringLiteral("discount_total"))), paise(bill.value(QStringLiteral("grand_total"))),
                           local(bill.value(QStringLiteral("created_at"))),
                           bill.value(QStringLiteral("payment_completed")).toBool() ? QStringLiteral("paid") : QStringLiteral("unpaid")})
                  .join('|')
                  .toStdString(),
              "52675|2634|4809|50500|27 20:00|unpaid");

    // The stock entries at the times they were entered, the cook's too.
    QHash<QString, QString> entries = month.entries;
    entries.insert(QStringLiteral("rice wasted by the cook"), wasted);
    QStringList times;
    for (const char* name : {"chicken bought", "rice mistake", "paneer bought", "rice mistake reversed", "rice bought", "rice corrected",
                             "chicken wasted", "chicken wastage corrected", "rice wasted", "rice wastage reversed", "paneer written off",
                             "rice wasted by the cook"}) {
        const Row entry =
            await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("id"), entries.value(QLatin1String(name))).single());
        times << QLatin1String(name) + QLatin1Char('=') + local(entry.value(QStringLiteral("created_at")));
    }
    EXPECT_EQ(times.join('|').toStdString(),
              "chicken bought=02 10:00|rice mistake=03 10:00|paneer bought=03 10:30|rice mistake reversed=04 10:00|rice bought=05 10:00|"
              "rice corrected=06 10:00|chicken wasted=08 10:00|chicken wastage corrected=09 10:00|rice wasted=14 10:00|"
              "rice wastage reversed=15 10:00|paneer written off=20 10:00|rice wasted by the cook=28 09:00");
}

} // namespace
} // namespace kobu::test
