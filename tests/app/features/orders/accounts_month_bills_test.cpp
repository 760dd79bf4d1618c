// The month of tests/support/accounts_month read back through every bill
// surface of the Orders tab: the order detail's bill, the printed receipt
// (its ESC/POS bytes decoded), the shared receipt PDF (pdftotext) and the
// closing reports of three days, printed and shared. Every figure is in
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

} // namespace
} // namespace kobu::test
