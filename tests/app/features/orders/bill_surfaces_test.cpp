// One table of orders run through every place that shows or takes their
// money: the tab's bill and detail view, the printed receipt (its ESC/POS
// bytes decoded here), the shared receipt PDF (read back with poppler), the
// UPI codes, the payment, and the day's closing report. Each row must give
// one grand total everywhere, and every list of lines must add up to it.
// Then the same worked through the tab's pages as a new user would.
#include "app/features/analytics/analytics_load.h"
#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/ui/merged_bills_view.h"
#include "app/features/orders/merged_documents.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_printing.h"
#include "app/shared/bill/orders_day.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "tests/app/features/orders/closing_test_support.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/app/shared/printer/printer_test_support.h"
#include "tests/support/escpos_reading.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace kobu::test {
namespace {

// ---- reading what was printed ----

// What a receipt printer would put on paper: its text lines, and the data
// of every QR code it was told to draw.
struct Paper {
    QStringList lines;
    QStringList qrCodes;
};

// Read by the printer's grammar; a byte that is no text and no command
// fails the test, so nothing unknown hides in the text.
Paper readEscPos(const QByteArray& bytes)
{
    const EscPosPaper paper = decodeEscPos(bytes);
    EXPECT_TRUE(paper.strays.isEmpty()) << paper.strays.join(QLatin1Char(' ')).toStdString();
    return {paper.lines, paper.qrCodes};
}

// The signed amount at the end of a text: "INR 1,234.5", "- INR 20.00".
std::optional<double> endingAmount(const QString& text)
{
    static const QRegularExpression money(QStringLiteral("(-\\s*)?INR\\s+([\\d,]+(?:\\.\\d+)?)\\s*$"));
    const QRegularExpressionMatch match = money.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double amount = match.captured(2).remove(QLatin1Char(',')).toDouble();
    return match.capturedLength(1) > 0 ? -amount : amount;
}

// The amount on the first line that starts with the label (or on the line
// after it, when the two did not fit on one).
std::optional<double> amountOf(const QStringList& lines, const QString& label, qsizetype from = 0)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (!lines.at(i).trimmed().startsWith(label))
            continue;
        if (const std::optional<double> amount = endingAmount(lines.at(i)))
            return amount;
        if (i + 1 < lines.size())
            return endingAmount(lines.at(i + 1));
    }
    return std::nullopt;
}

// The lines from the first "Main Subtotal" (after `from`) up to "Grand
// Total", added up with their signs.
std::optional<double> linesUpToGrandTotal(const QStringList& lines, qsizetype from = 0)
{
    qsizetype i = from;
    while (i < lines.size() && !lines.at(i).trimmed().startsWith(QStringLiteral("Main Subtotal")))
        ++i;
    if (i == lines.size())
        return std::nullopt;
    double sum = 0;
    for (; i < lines.size() && !lines.at(i).trimmed().startsWith(QStringLiteral("Grand Total")); ++i) {
        if (const std::optional<double> amount = endingAmount(lines.at(i)))
            sum += *amount;
    }
    return sum;
}

// A bill's own totals come last: per-source sections of a merged bill
// come before them.
qsizetype lastLineWith(const QStringList& lines, const QString& text)
{
    qsizetype at = lines.size() - 1;
    while (at > 0 && !lines.at(at).contains(text))
        --at;
    return at;
}

double upiAmount(const QString& link)
{
    EXPECT_TRUE(link.startsWith(QStringLiteral("upi://pay?"))) << link.toStdString();
    return QUrlQuery(link.section(QLatin1Char('?'), 1)).queryItemValue(QStringLiteral("am")).toDouble();
}

// ---- the table ----

struct SeedLine {
    const char* name;
    double price;
    qint64 quantity;
};

QVariantMap charge(const char* id, const char* label, double amount)
{
    return {{QStringLiteral("id"), QLatin1String(id)}, {QStringLiteral("label"), QLatin1String(label)},
            {QStringLiteral("amount"), amount}};
}

QVariantMap autoGst(double amount)
{
    return charge("kobu-auto-gst", "GST Amount", amount);
}

struct OrderCase {
    const char* name;
    bool gst; // the restaurant's switch when the bill is shown
    bool placedWithGst; // its lines stored their rates
    QList<SeedLine> lines;
    Row fields; // the stored bill columns
    const char* method; // the button that pays it
    double upiPart; // asked for the split
    double total; // what every surface must say
};

class BillSurfacesTest : public OrdersFixture {
protected:
    void SetUp() override
    {
        OrdersFixture::SetUp();
        previousPrinter = thermalPrinterSettingsNotifier().value();
        thermalPrinterSettingsNotifier().setValue({QStringLiteral("Counter"), QString(), QStringLiteral("80")});
        seedOne(QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                       {QStringLiteral("restaurant_name"), QStringLiteral("Lotus Kitchen")},
                                                       {QStringLiteral("upi_id"), QStringLiteral("lotus@upi")}});
        seedOne(QStringLiteral("restaurant_order_settings"),
                {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("gst_enabled"), false}});
        openTab(QStringLiteral("admin"));
    }
    void TearDown() override
    {
        thermalPrinterSettingsNotifier().setValue(previousPrinter);
        OrdersFixture::TearDown();
    }

    void setGst(bool enabled)
    {
        await(service(QStringLiteral("restaurant_order_settings"))
                  .eq(QStringLiteral("restaurant_id"), restaurantId)
                  .update({{QStringLiteral("gst_enabled"), enabled}}));
    }

    // The next order of the day with the stored bill columns; its id.
    QString seedOrderRow(const Row& fields, const QString& status)
    {
        Row row{{QStringLiteral("restaurant_id"), restaurantId},
                {QStringLiteral("order_number"), ++number},
                {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                {QStringLiteral("customer_note"), QStringLiteral("Table %1").arg(number)},
                {QStringLiteral("status"), status},
                {QStringLiteral("created_at"), isoUtc(manualClock->nowUtc())}};
        row.insert(fields);
        return stringValue(seedOne(QStringLiteral("orders"), row).value(QStringLiteral("id")));
    }

    // An order as the till stores it: placed with GST, its lines at 5 %,
    // split 2.5 and 2.5; placed with GST off, no rates.
    QString seedCase(const QList<SeedLine>& lines, const Row& fields, const QString& status, bool placedWithGst = true)
    {
        const QString id = seedOrderRow(fields, status);
        for (const SeedLine& line : lines) {
            Row row{{QStringLiteral("order_id"), id},
                    {QStringLiteral("restaurant_id"), restaurantId},
                    {QStringLiteral("item_name"), QLatin1String(line.name)},
                    {QStringLiteral("unit_price"), line.price},
                    {QStringLiteral("quantity"), line.quantity}};
            if (placedWithGst) {
                row.insert({{QStringLiteral("sac_code_snapshot"), QStringLiteral("996331")},
                            {QStringLiteral("gst_percent_snapshot"), 5.0},
                            {QStringLiteral("cgst_percent_snapshot"), 2.5},
                            {QStringLiteral("sgst_percent_snapshot"), 2.5}});
            }
            seedOne(QStringLiteral("order_items"), row);
        }
        return id;
    }

    OrderSummary loaded(const QString& id) { return reloadedOrder(*state, id); }

    DailyClosingReportSummary report() { return await(loadDailyClosingReportSummary(restaurantId, today())); }
    QDate today() const { return manualClock->nowUtc().toLocalTime().date(); }
    Row stored(const QString& id) { return await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), id).single()); }

    // The printed receipt: its grand total, what its lines add up to, and
    // the amount of its UPI code.
    void expectPrintedReceipt(const QByteArray& bytes, double total)
    {
        const Paper paper = readEscPos(bytes);
        const qsizetype totals = lastLineWith(paper.lines, QStringLiteral("Main Subtotal"));
        EXPECT_EQ(amountOf(paper.lines, QStringLiteral("Grand Total"), totals), total) << paper.lines.join('\n').toStdString();
        const std::optional<double> lines = linesUpToGrandTotal(paper.lines, totals);
        ASSERT_TRUE(lines.has_value());
        EXPECT_NEAR(*lines, total, 0.005) << paper.lines.join('\n').toStdString();
        ASSERT_EQ(paper.qrCodes.size(), 1);
        EXPECT_DOUBLE_EQ(upiAmount(paper.qrCodes.first()), total);
        EXPECT_EQ(amountOf(paper.lines, QStringLiteral("Payable Amount:")), total);
    }

    // The shared receipt read back: the grand total of its last summary
    // table, what that table's lines add up to, and its QR block's amount.
    void expectSharedReceipt(const QByteArray& bytes, double total)
    {
        const PdfReading pdf = readPdf(bytes);
        ASSERT_TRUE(pdf.loaded);
        const QStringList lines = pdf.layoutText.split(QLatin1Char('\n'));
        const qsizetype summary = lastLineWith(lines, QStringLiteral("Main Subtotal"));
        EXPECT_EQ(amountOf(lines, QStringLiteral("Grand Total"), summary), total) << pdf.layoutText.toStdString();
        const std::optional<double> sum = linesUpToGrandTotal(lines, summary);
        ASSERT_TRUE(sum.has_value());
        EXPECT_NEAR(*sum, total, 0.005) << pdf.layoutText.toStdString();
        static const QRegularExpression qrAmount(QStringLiteral("Amount: INR ([\\d,.]+)"));
        const QRegularExpressionMatch match = qrAmount.match(pdf.text);
        ASSERT_TRUE(match.hasMatch()) << pdf.text.toStdString();
        EXPECT_DOUBLE_EQ(match.captured(1).remove(QLatin1Char(',')).toDouble(), total);
    }

    QPushButton* button(const QWidget* view, const QString& text)
    {
        for (QPushButton* found : view->findChildren<QPushButton*>()) {
            if (found->text() == text)
                return found;
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    void press(OrderDetailView& view, const QString& text)
    {
        if (QPushButton* pressed = button(&view, text)) {
            EXPECT_TRUE(pressed->isEnabled()) << text.toStdString();
            pressed->click();
        }
        EXPECT_TRUE(waitUntil([this] { return !state->isSaving(); }));
        view.rebuild();
    }

    qint64 number = 0;
    ThermalPrinterSettings previousPrinter;
};

// The detail view's bill summary: its lines (label, signed amount) after the title.
QList<std::pair<QString, double>> summaryLines(const OrderDetailView& view)
{
    QList<std::pair<QString, double>> lines;
    auto* panel = view.findChild<QWidget*>(QStringLiteral("orderTotalsPanel"));
    if (!panel)
        return lines;
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    for (qsizetype i = 1; i + 1 < labels.size(); i += 2)
        lines << std::make_pair(labels.at(i)->text(), endingAmount(labels.at(i + 1)->text()).value_or(-1e9));
    return lines;
}

TEST_F(BillSurfacesTest, EveryOrderAsksOneTotalEverywhere)
{
    const QList<SeedLine> thali {{"Thali", 199, 2}}; // 398, with 19.90 of GST
    const OrderCase cases[] = {
        {"GST on with its line", true, true, thali,
         {{QStringLiteral("subtotal"), 398.0}, {QStringLiteral("charges"), QVariantList {autoGst(19.9)}},
          {QStringLiteral("charges_total"), 19.9}, {QStringLiteral("grand_total"), 417.9}},
         "UPI", 0, 417.9},
        // GST switched on after the order was placed: its bill stays without.
        {"GST switched on since", true, false, thali,
         {{QStringLiteral("subtotal"), 398.0}, {QStringLiteral("grand_total"), 398.0}}, "UPI", 0, 398},
        // GST switched off after it was placed with its line: the line stays.
        {"GST switched off since", false, true, thali,
         {{QStringLiteral("subtotal"), 398.0}, {QStringLiteral("charges"), QVariantList {autoGst(19.9)}},
          {QStringLiteral("charges_total"), 19.9}, {QStringLiteral("grand_total"), 417.9}},
         "Cash", 0, 417.9},
        {"discounts percent and flat", true, true, {{"Biryani", 250, 2}},
         {{QStringLiteral("subtotal"), 500.0}, {QStringLiteral("discount_percent"), 10.0},
          {QStringLiteral("discount_percent_amount"), 50.0}, {QStringLiteral("discount_percent_label"), QStringLiteral("Happy hour")},
          {QStringLiteral("flat_discount"), 20.0}, {QStringLiteral("flat_discount_label"), QStringLiteral("Loyalty")},
          {QStringLiteral("charges"), QVariantList {autoGst(25)}}, {QStringLiteral("charges_total"), 25.0},
          {QStringLiteral("grand_total"), 455.0}},
         "UPI", 0, 455},
        {"charges", false, false, {{"Dosa", 150, 2}},
         {{QStringLiteral("subtotal"), 300.0},
          {QStringLiteral("charges"), QVariantList {charge("s", "Service", 30), charge("p", "Packing", 10)}},
          {QStringLiteral("charges_total"), 40.0}, {QStringLiteral("grand_total"), 340.0}},
         "Cash", 0, 340},
        // Placed with GST, its line lost since: the bill adds it back.
        {"split payment", true, true, thali,
         {{QStringLiteral("subtotal"), 398.0}, {QStringLiteral("charges"), QVariantList {charge("s", "Service", 20)}},
          {QStringLiteral("charges_total"), 20.0}, {QStringLiteral("grand_total"), 418.0}},
         "Half UPI and Half Cash", 200, 437.9},
    };
    const QMap<QString, QString> buttons {{QStringLiteral("UPI"), QStringLiteral("UPI")},
                                          {QStringLiteral("Cash"), QStringLiteral("Cash")},
                                          {QStringLiteral("Half UPI and Half Cash"), QStringLiteral("Half UPI + Cash")}};
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        setGst(c.gst);
        const DailyClosingReportSummary before = report();
        const QString id = seedCase(c.lines, c.fields, QStringLiteral("served"), c.placedWithGst);
        const OrderSummary order = loaded(id);

        // The tab's bill and the detail view.
        EXPECT_DOUBLE_EQ(state->billFor(order).grandTotal, c.total);
        state->openDetail(order);
        OrderDetailView view(state.get());
        view.rebuild();
        const QList<std::pair<QString, double>> summary = summaryLines(view);
        ASSERT_FALSE(summary.isEmpty());
        EXPECT_EQ(summary.last().first, QStringLiteral("Total"));
        EXPECT_NEAR(summary.last().second, c.total, 0.001);
        double shown = 0;
        for (qsizetype i = 0; i + 1 < summary.size(); ++i)
            shown += summary.at(i).second;
        EXPECT_NEAR(shown, c.total, 0.005);

        // Printed and shared before payment.
        expectPrintedReceipt(await(buildEscPosOrderPrintBytes(order, OrderPdfDocumentType::receipt, restaurantId,
                                                              QStringLiteral("Lotus Kitchen"))),
                             c.total);
        expectSharedReceipt(
            await(buildOrderPdf(order, OrderPdfDocumentType::receipt, restaurantId, QStringLiteral("Lotus Kitchen"))).bytes,
            c.total);

        // Completed, the payable QR on screen asks the same.
        press(view, QStringLiteral("Order Complete"));
        QLabel* qr = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (qr = view.findChild<QLabel*>(QStringLiteral("orderUpiQrImage"))) != nullptr; }));
        if (qr)
            EXPECT_DOUBLE_EQ(upiAmount(qr->property("upiLink").toString()), c.total);

        // Paid through the buttons: the amounts recorded are the bill's.
        const double upiPart = c.upiPart;
        state->setAmountPrompt([upiPart](QString, double) -> QCoro::Task<std::optional<double>> { co_return upiPart; });
        press(view, buttons.value(QLatin1String(c.method)));
        const Row chosen = stored(id);
        EXPECT_NEAR(doubleValue(chosen.value(QStringLiteral("payment_upi_amount")))
                        + doubleValue(chosen.value(QStringLiteral("payment_cash_amount"))),
                    c.total, 0.001);
        EXPECT_NEAR(doubleValue(chosen.value(QStringLiteral("grand_total"))), c.total, 0.001);
        auto* reason = view.findChild<QLabel*>(QStringLiteral("orderPaymentBlockReason"));
        EXPECT_EQ(reason, nullptr) << (reason ? reason->text().toStdString() : std::string());
        press(view, QStringLiteral("Payment Complete"));
        EXPECT_TRUE(storedTrue(stored(id).value(QStringLiteral("payment_completed"))));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();

        // Paid, the bill stands as recorded, and the day counts what was paid.
        const OrderSummary paid = loaded(id);
        EXPECT_DOUBLE_EQ(state->billFor(paid).grandTotal, c.total);
        const Paper reprint = readEscPos(await(buildEscPosOrderPrintBytes(paid, OrderPdfDocumentType::receipt, restaurantId,
                                                                           QStringLiteral("Lotus Kitchen"))));
        EXPECT_EQ(amountOf(reprint.lines, QStringLiteral("Grand Total")), c.total);
        const DailyClosingReportSummary after = report();
        EXPECT_NEAR(after.netSales - before.netSales, c.total, 0.001);
        EXPECT_NEAR(after.totalCollected() - before.totalCollected(), c.total, 0.001);
        EXPECT_NEAR(after.mainSubtotal() + after.chargesTotal - after.deductionsTotal + after.adjustmentTotal, after.netSales,
                    0.005);
    }

    // The day's report, printed and shared, says the same and adds up.
    const DailyClosingReportSummary day = report();
    EXPECT_NEAR(day.netSales, 417.9 * 2 + 398 + 455 + 340 + 437.9, 0.001);
    EXPECT_NEAR(day.totalCollected(), day.netSales, 0.001);
    const Paper printed = readEscPos(await(buildDailyClosingReportPrintBytes(restaurantId, QStringLiteral("Lotus Kitchen"), today())));
    EXPECT_NEAR(amountOf(printed.lines, QStringLiteral("Net Sales")).value_or(0), day.netSales, 0.001);
    EXPECT_NEAR(amountOf(printed.lines, QStringLiteral("Collected")).value_or(0), day.netSales, 0.001);
    const PdfReading shared = readPdf(await(buildDailyClosingReportPdf(restaurantId, QStringLiteral("Lotus Kitchen"), today())).bytes);
    const QStringList lines = shared.layoutText.split(QLatin1Char('\n'));
    qsizetype from = 0;
    while (from < lines.size() && !lines.at(from).contains(QStringLiteral("Vavu Subtotal")))
        ++from;
    ASSERT_LT(from, lines.size()) << shared.layoutText.toStdString();
    // Vavu Subtotal, CGST and SGST make up GST; then GST's Main Subtotal on.
    double breakdown = 0;
    qsizetype at = from;
    for (; at < lines.size() && !lines.at(at).trimmed().startsWith(QStringLiteral("Net Sales")); ++at) {
        if (lines.at(at).trimmed().startsWith(QStringLiteral("Main Subtotal")))
            breakdown = 0;
        if (const std::optional<double> amount = endingAmount(lines.at(at)))
            breakdown += *amount;
    }
    ASSERT_LT(at, lines.size());
    EXPECT_NEAR(breakdown, endingAmount(lines.at(at)).value_or(0), 0.005) << shared.layoutText.toStdString();
    EXPECT_NEAR(endingAmount(lines.at(at)).value_or(0), day.netSales, 0.001);
}

TEST_F(BillSurfacesTest, AMergedBillAsksOneTotalEverywhere)
{
    struct MergedCase {
        const char* name;
        Row first;
        Row second;
        double total;
    };
    // 200 and 300 of items at 5 %: 25 of GST in all.
    const MergedCase cases[] = {
        {"sources with their GST lines",
         {{QStringLiteral("subtotal"), 200.0}, {QStringLiteral("charges"), QVariantList {autoGst(10)}},
          {QStringLiteral("charges_total"), 10.0}, {QStringLiteral("grand_total"), 210.0}},
         {{QStringLiteral("subtotal"), 300.0}, {QStringLiteral("charges"), QVariantList {charge("s", "Service", 15), autoGst(15)}},
          {QStringLiteral("charges_total"), 30.0}, {QStringLiteral("grand_total"), 330.0}},
         540},
        {"sources placed with GST that lost their GST lines",
         {{QStringLiteral("subtotal"), 200.0}, {QStringLiteral("grand_total"), 200.0}},
         {{QStringLiteral("subtotal"), 300.0}, {QStringLiteral("charges"), QVariantList {charge("s", "Service", 15)}},
          {QStringLiteral("charges_total"), 15.0}, {QStringLiteral("grand_total"), 315.0}},
         540},
    };
    setGst(true);
    for (const MergedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = seedCase({{"Paneer", 200, 1}}, c.first, QStringLiteral("accepted"));
        const QString second = seedCase({{"Biryani", 300, 1}}, c.second, QStringLiteral("accepted"));
        await(state->resetOrdersToToday());
        const DailyClosingReportSummary before = report();
        state->toggleMergeOrder(first);
        state->toggleMergeOrder(second);
        await(state->mergeSelectedOrdersIntoOne());
        ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
        await(state->resetOrdersToToday());
        std::optional<MergedOrderSummary> bill;
        for (const MergedOrderSummary& merged : state->mergedOrders()) {
            QStringList sources;
            for (const MergedSourceOrderSummary& source : merged.source_orders)
                sources << source.id;
            if (sources.contains(first) && sources.contains(second))
                bill = merged;
        }
        ASSERT_TRUE(bill.has_value());

        EXPECT_DOUBLE_EQ(state->mergedBillFor(*bill).grandTotal, c.total);
        state->openMergedOrdersView();
        MergedBillsView view(state.get());
        view.rebuild();
        auto* card = view.findChild<QWidget*>(QStringLiteral("merged-order-card-") + bill->id);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(endingAmount(card->findChild<QLabel*>(QStringLiteral("mergedTotal"))->text()), c.total);

        expectPrintedReceipt(await(buildEscPosMergedOrderPrintBytes(*bill, OrderPdfDocumentType::receipt, restaurantId,
                                                                    QStringLiteral("Lotus Kitchen"))),
                             c.total);
        expectSharedReceipt(await(buildMergedOrderPdf(*bill, OrderPdfDocumentType::receipt, state->orders(), restaurantId,
                                                      QStringLiteral("Lotus Kitchen")))
                                .bytes,
                            c.total);
        EXPECT_NEAR(report().mergedBillTotal - before.mergedBillTotal, c.total, 0.001);
    }
}

// The lines of the printed section that starts with the heading.
QStringList sectionOf(const QStringList& lines, const QString& heading, const QString& next)
{
    const qsizetype from = lines.indexOf(heading);
    if (from < 0)
        return {};
    qsizetype to = from + 1;
    while (to < lines.size() && !lines.at(to).trimmed().startsWith(next))
        ++to;
    return lines.mid(from, to - from);
}

// A merged bill says what each order charged at the merge (its discount
// named under it) and each order's payment as it is now; its GST and
// charges are its own from the merge, whatever its orders became. Once its
// orders are paid alone it asks for nothing, nor counts as merged value.
TEST_F(BillSurfacesTest, AMergedBillShowsEachOrderAsItChargedAndItsOwnFiguresFromTheMerge)
{
    setGst(true);
    // 200 less 10 % (20.00) with 10.00 of GST: 190.00. 300 with 15.00 of
    // service and 15.00 of GST: 330.00. Merged: 520.00.
    const QString first = seedCase({{"Paneer", 200, 1}},
                                   {{QStringLiteral("subtotal"), 200.0}, {QStringLiteral("discount_percent"), 10.0},
                                    {QStringLiteral("discount_percent_amount"), 20.0},
                                    {QStringLiteral("discount_percent_label"), QStringLiteral("Festive")},
                                    {QStringLiteral("charges"), QVariantList {autoGst(10)}}, {QStringLiteral("charges_total"), 10.0},
                                    {QStringLiteral("grand_total"), 190.0}},
                                   QStringLiteral("accepted"));
    const QString second = seedCase({{"Biryani", 300, 1}},
                                    {{QStringLiteral("subtotal"), 300.0},
                                     {QStringLiteral("charges"), QVariantList {charge("s", "Service", 15), autoGst(15)}},
                                     {QStringLiteral("charges_total"), 30.0}, {QStringLiteral("grand_total"), 330.0}},
                                    QStringLiteral("accepted"));
    await(state->resetOrdersToToday());
    state->toggleMergeOrder(first);
    state->toggleMergeOrder(second);
    await(state->mergeSelectedOrdersIntoOne());
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    await(state->resetOrdersToToday());
    ASSERT_EQ(state->mergedOrders().size(), 1);
    const MergedOrderSummary bill = state->mergedOrders().first();
    EXPECT_EQ(report().mergedBillCount, 1);
    EXPECT_NEAR(report().mergedBillTotal, 520, 0.001);

    // After the merge the second order gains a dish (its GST now 30.00) and
    // its service drops to 5.00; then both are paid on their own.
    await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), second).update({{QStringLiteral("quantity"), 2}}));
    await(service(QStringLiteral("orders"))
              .eq(QStringLiteral("id"), second)
              .update({{QStringLiteral("subtotal"), 600.0},
                       {QStringLiteral("charges"), QVariantList {charge("s", "Service", 5), autoGst(30)}},
                       {QStringLiteral("charges_total"), 35.0}, {QStringLiteral("grand_total"), 635.0}}));
    for (const auto& [id, total] : {std::pair {first, 190.0}, std::pair {second, 635.0}})
        await(service(QStringLiteral("orders"))
                  .eq(QStringLiteral("id"), id)
                  .update({{QStringLiteral("payment_method"), QStringLiteral("Cash")}, {QStringLiteral("payment_cash_amount"), total},
                           {QStringLiteral("payment_completed"), true}}));

    const Paper paper = readEscPos(
        await(buildEscPosMergedOrderPrintBytes(bill, OrderPdfDocumentType::receipt, restaurantId, QStringLiteral("Lotus Kitchen"))));
    const QStringList paneer = sectionOf(paper.lines, QStringLiteral("ORD-1"), QStringLiteral("ORD-2"));
    ASSERT_FALSE(paneer.isEmpty()) << paper.lines.join('\n').toStdString();
    EXPECT_EQ(amountOf(paneer, QStringLiteral("Festive (10%)")), -20.0) << paneer.join('\n').toStdString();
    EXPECT_EQ(amountOf(paneer, QStringLiteral("Total")), 190.0);
    EXPECT_TRUE(paneer.join('\n').contains(QRegularExpression(QStringLiteral("Payment\\s+Paid"))));
    const QStringList biryani = sectionOf(paper.lines, QStringLiteral("ORD-2"), QStringLiteral("Merged Order Total"));
    EXPECT_EQ(amountOf(biryani, QStringLiteral("Service")), 15.0) << biryani.join('\n').toStdString();
    EXPECT_EQ(amountOf(biryani, QStringLiteral("Total")), 330.0);
    EXPECT_TRUE(biryani.join('\n').contains(QRegularExpression(QStringLiteral("Payment\\s+Paid"))));
    // The merged total as at the merge: 500.00 with its 25.00 of GST, 15.00
    // of charges, 20.00 off.
    const qsizetype merged = paper.lines.indexOf(QStringLiteral("Merged Order Total"));
    EXPECT_EQ(amountOf(paper.lines, QStringLiteral("Main Subtotal"), merged), 525.0);
    EXPECT_EQ(amountOf(paper.lines, QStringLiteral("Charges"), merged), 15.0);
    EXPECT_EQ(amountOf(paper.lines, QStringLiteral("Grand Total"), merged), 520.0);

    const PdfReading pdf = readPdf(
        await(buildMergedOrderPdf(bill, OrderPdfDocumentType::receipt, state->orders(), restaurantId, QStringLiteral("Lotus Kitchen")))
            .bytes);
    // The shared receipt likewise: each order's own table, its payment now.
    const QString text = pdf.layoutText.simplified();
    for (const char* expected : {"ORD-1 Table 1 Paid Accepted", "Festive (10%) - INR 20.00 Grand Total INR 190.00",
                                 "ORD-2 Table 2 Paid Accepted", "Service INR 15.00 Grand Total INR 330.00",
                                 "Charges INR 15.00 Discount - INR 20.00 Grand Total INR 520.00"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << " missing from: " << pdf.layoutText.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Service INR 5.00")));

    // Its orders were paid alone: the day counts them, not the bill.
    EXPECT_EQ(report().mergedBillCount, 0);
    EXPECT_EQ(report().mergedBillTotal, 0);
}

// ---- the tax a bill was issued with ----

// A line as it was placed (its stored tax values, or none when GST was off
// then) and what the menu says of its dish now.
struct PlacedLine {
    const char* name;
    double price;
    qint64 quantity;
    std::optional<double> storedGst;
    const char* storedSac;
    double menuGst;
    const char* menuSac;
};

class BillTaxSurfacesTest : public BillSurfacesTest {
protected:
    // An order whose lines point at menu items carrying the menu's values now.
    QString seedPlaced(const QList<PlacedLine>& lines, const Row& fields, const QString& status)
    {
        const QString id = seedOrderRow(fields, status);
        for (const PlacedLine& line : lines) {
            const QVariant dish = seedOne(QStringLiteral("menu_items"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                                         {QStringLiteral("name"), QLatin1String(line.name)},
                                                                         {QStringLiteral("base_price"), line.price},
                                                                         {QStringLiteral("sac_code"), QLatin1String(line.menuSac)},
                                                                         {QStringLiteral("gst_percent"), line.menuGst}})
                                      .value(QStringLiteral("id"));
            Row stored{{QStringLiteral("order_id"), id},
                       {QStringLiteral("restaurant_id"), restaurantId},
                       {QStringLiteral("menu_item_id"), dish},
                       {QStringLiteral("item_name"), QLatin1String(line.name)},
                       {QStringLiteral("unit_price"), line.price},
                       {QStringLiteral("quantity"), line.quantity}};
            if (line.storedGst) {
                stored.insert(QStringLiteral("sac_code_snapshot"), QLatin1String(line.storedSac));
                stored.insert(QStringLiteral("gst_percent_snapshot"), *line.storedGst);
                stored.insert(QStringLiteral("cgst_percent_snapshot"), *line.storedGst / 2);
                stored.insert(QStringLiteral("sgst_percent_snapshot"), *line.storedGst / 2);
            }
            seedOne(QStringLiteral("order_items"), stored);
        }
        return id;
    }

    // Paid as the payment buttons record it: the bill's columns, then paid.
    OrderSummary pay(const OrderSummary& order)
    {
        Row columns = billColumnsToRecord(order, state->billFor(order));
        columns.insert(QStringLiteral("payment_completed"), true);
        columns.insert(QStringLiteral("payment_method"), QStringLiteral("Cash"));
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order.id).update(columns));
        return loaded(order.id);
    }

    // Merges the order with a plain one and gives the merged bill.
    MergedOrderSummary mergedWithAnother(const QString& id)
    {
        const QString other = seedCase({{"Tea", 40, 1}}, {{QStringLiteral("subtotal"), 40.0}, {QStringLiteral("grand_total"), 40.0}},
                                       QStringLiteral("accepted"));
        await(state->resetOrdersToToday());
        state->toggleMergeOrder(id);
        state->toggleMergeOrder(other);
        await(state->mergeSelectedOrdersIntoOne());
        await(state->resetOrdersToToday());
        for (const MergedOrderSummary& merged : state->mergedOrders()) {
            for (const MergedSourceOrderSummary& source : merged.source_orders) {
                if (source.id == id)
                    return merged;
            }
        }
        ADD_FAILURE() << "no merged bill";
        return {};
    }

    // The bill Analytics counts for the order today.
    AnalyticsOrderBill analyticsBill(const QString& id)
    {
        const AnalyticsLoadedRows rows = await(loadAnalyticsRows(restaurantId, {today(), today(), QStringLiteral("Today")}));
        for (const AnalyticsOrderRow& order : rows.orders) {
            if (order.id == id)
                return order.bill;
        }
        ADD_FAILURE() << "Analytics has no such order";
        return {};
    }

    Paper printedReceipt(const OrderSummary& order)
    {
        return readEscPos(
            await(buildEscPosOrderPrintBytes(order, OrderPdfDocumentType::receipt, restaurantId, QStringLiteral("Lotus Kitchen"))));
    }
    QString sharedReceipt(const OrderSummary& order)
    {
        return readPdf(await(buildOrderPdf(order, OrderPdfDocumentType::receipt, restaurantId, QStringLiteral("Lotus Kitchen"))).bytes)
            .layoutText;
    }
};

// The amount of a group's tax line ("GST 5%  INR 10.00"), past the rate line
// that starts the same way.
std::optional<double> taxLineAmount(const QStringList& lines, const QString& rate)
{
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(rate + QLatin1Char(' ')))
            if (const std::optional<double> amount = endingAmount(line))
                return amount;
    }
    return std::nullopt;
}

// What a printed group says: its SAC code on one line, its rates on the next.
bool printsGroup(const Paper& paper, const QString& sac, const QString& rate)
{
    for (qsizetype i = 0; i + 1 < paper.lines.size(); ++i) {
        if (paper.lines.at(i).trimmed() == QStringLiteral("SAC ") + sac && paper.lines.at(i + 1).trimmed().startsWith(rate))
            return true;
    }
    return false;
}

// A bill keeps the GST rate and SAC code its lines stored when they were
// placed, on every surface and after it is paid; only a line placed
// without them takes the menu's current ones.
TEST_F(BillTaxSurfacesTest, ABillKeepsTheTaxItsLinesWerePlacedWith)
{
    struct Case {
        const char* name;
        PlacedLine line;
        // The GST line the till stored with the order, if any.
        double storedGst;
        const char* sac;
        const char* rate; // the group's rates as printed
        double gst;
    };
    const Case cases[] = {
        {"stored 5 %, the menu now 12 %", {"Veg Biryani", 200, 1, 5.0, "996331", 12, "996331"}, 10, "996331",
         "GST 5%", 10},
        {"stored code, the menu's code changed since", {"Paneer Roll", 120, 2, 5.0, "996331", 5, "998877"}, 12, "996331",
         "GST 5%", 12},
        // Placed with GST before lines stored their rates: its stored GST
        // line says so, and the menu's rates group it.
        {"no stored rates, its GST line stored", {"Dal Fry", 150, 1, std::nullopt, "", 12, "998877"}, 18, "998877", "GST 12%", 18},
    };
    setGst(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double subtotal = c.line.price * double(c.line.quantity);
        const double total = subtotal + c.gst;
        Row fields{{QStringLiteral("subtotal"), subtotal}, {QStringLiteral("grand_total"), subtotal + c.storedGst}};
        if (c.storedGst > 0) {
            fields.insert(QStringLiteral("charges"), QVariantList {autoGst(c.storedGst)});
            fields.insert(QStringLiteral("charges_total"), c.storedGst);
        }
        const double gstBefore = report().gstTotal;
        const QString id = seedPlaced({c.line}, fields, QStringLiteral("accepted"));
        const OrderSummary order = loaded(id);

        // The screen.
        const OrderBill bill = state->billFor(order);
        ASSERT_EQ(bill.breakdown.groups.size(), 1);
        EXPECT_EQ(bill.breakdown.groups.first().sacCode, QLatin1String(c.sac));
        EXPECT_EQ(QStringLiteral("GST ") + kobuPercentDisplayText(bill.breakdown.groups.first().gstPercent), QLatin1String(c.rate));
        EXPECT_DOUBLE_EQ(bill.breakdown.totalTax, c.gst);
        EXPECT_DOUBLE_EQ(bill.grandTotal, total);
        state->openDetail(order);
        OrderDetailView view(state.get());
        view.rebuild();
        const QList<std::pair<QString, double>> summary = summaryLines(view);
        EXPECT_TRUE(summary.contains(std::make_pair(QStringLiteral("GST Amount"), c.gst)));
        ASSERT_FALSE(summary.isEmpty());
        EXPECT_NEAR(summary.last().second, total, 0.001);

        // The printed and the shared receipt, before and after payment.
        for (const OrderSummary& shown : {order, pay(order)}) {
            SCOPED_TRACE(shown.payment_completed ? "paid" : "unpaid");
            const Paper paper = printedReceipt(shown);
            EXPECT_TRUE(printsGroup(paper, QLatin1String(c.sac), QLatin1String(c.rate))) << paper.lines.join('\n').toStdString();
            EXPECT_EQ(taxLineAmount(paper.lines, QLatin1String(c.rate)), c.gst);
            EXPECT_EQ(amountOf(paper.lines, QStringLiteral("Grand Total")), total);
            const QString pdf = sharedReceipt(shown);
            EXPECT_TRUE(pdf.contains(QStringLiteral("Items - SAC %1 - %2").arg(QLatin1String(c.sac), QLatin1String(c.rate))))
                << pdf.toStdString();
            EXPECT_EQ(amountOf(pdf.split('\n'), QStringLiteral("Grand Total"), lastLineWith(pdf.split('\n'), QStringLiteral("Main Subtotal"))),
                      total);
        }

        // The day's report and Analytics count the tax the bill charged.
        EXPECT_NEAR(report().gstTotal - gstBefore, c.gst, 0.001);
        const AnalyticsOrderBill counted = analyticsBill(id);
        EXPECT_DOUBLE_EQ(counted.grandTotal, total);
        EXPECT_TRUE(counted.charges.contains(OrderChargeLine {QLatin1String(kobuAutoGstChargeId), QLatin1String(kobuAutoGstChargeLabel), c.gst}));
    }
}

// The same lines merged into one bill: each source section and the merged
// bill's own groups keep the stored rate and code.
TEST_F(BillTaxSurfacesTest, AMergedBillKeepsTheTaxItsLinesWerePlacedWith)
{
    setGst(true);
    const QString id = seedPlaced({{"Veg Biryani", 200, 1, 5.0, "996331", 12, "998877"}},
                                  {{QStringLiteral("subtotal"), 200.0}, {QStringLiteral("grand_total"), 210.0},
                                   {QStringLiteral("charges"), QVariantList {autoGst(10)}}, {QStringLiteral("charges_total"), 10.0}},
                                  QStringLiteral("accepted"));
    const MergedOrderSummary bill = mergedWithAnother(id);
    ASSERT_FALSE(bill.id.isEmpty());
    const Paper paper = readEscPos(await(buildEscPosMergedOrderPrintBytes(bill, OrderPdfDocumentType::receipt, restaurantId,
                                                                          QStringLiteral("Lotus Kitchen"))));
    EXPECT_TRUE(printsGroup(paper, QStringLiteral("996331"), QStringLiteral("GST 5%"))) << paper.lines.join('\n').toStdString();
    EXPECT_FALSE(paper.lines.join('\n').contains(QStringLiteral("GST 12%")));
    EXPECT_FALSE(paper.lines.join('\n').contains(QStringLiteral("998877")));
    const QString pdf = readPdf(await(buildMergedOrderPdf(bill, OrderPdfDocumentType::receipt, state->orders(), restaurantId,
                                                          QStringLiteral("Lotus Kitchen")))
                                    .bytes)
                            .layoutText;
    EXPECT_TRUE(pdf.contains(QStringLiteral("SAC 996331 - GST 5%"))) << pdf.toStdString();
    EXPECT_FALSE(pdf.contains(QStringLiteral("GST 12%")));
    // The GST its sources stored counts once.
    EXPECT_DOUBLE_EQ(state->mergedBillFor(bill).grandTotal, 250);
}

// A line stored at 0 % is exempt: no GST on it anywhere, and its group is
// kept with zero tax so the dish still prints among the items.
TEST_F(BillTaxSurfacesTest, AnExemptLineStaysAtZeroOnEveryBill)
{
    struct Line {
        PlacedLine placed;
        const char* rate;
        double gst;
    };
    const Line lines[] = {
        {{"Paneer Tikka", 200, 1, 5.0, "996331", 5, "996331"}, "GST 5%", 10},
        {{"Mineral Water", 20, 1, 0.0, "996331", 0, "996331"}, "GST 0%", 0},
        {{"Cold Coffee", 100, 1, 18.0, "996331", 18, "996331"}, "GST 18%", 18},
    };
    setGst(true);
    QList<PlacedLine> placed;
    for (const Line& line : lines)
        placed << line.placed;
    const double gstBefore = report().gstTotal;
    const QString id = seedPlaced(placed,
                                  {{QStringLiteral("subtotal"), 320.0}, {QStringLiteral("grand_total"), 348.0},
                                   {QStringLiteral("charges"), QVariantList {autoGst(28)}}, {QStringLiteral("charges_total"), 28.0}},
                                  QStringLiteral("accepted"));
    const OrderSummary order = loaded(id);

    const OrderBill bill = state->billFor(order);
    ASSERT_EQ(bill.breakdown.groups.size(), 3);
    EXPECT_DOUBLE_EQ(bill.breakdown.totalTax, 28);
    EXPECT_DOUBLE_EQ(bill.grandTotal, 348);
    const Paper paper = printedReceipt(order);
    const QString printed = paper.lines.join('\n');
    const QString pdf = sharedReceipt(order);
    for (qsizetype i = 0; i < 3; ++i) {
        const Line& line = lines[i];
        SCOPED_TRACE(line.placed.name);
        EXPECT_EQ(QStringLiteral("GST ") + kobuPercentDisplayText(bill.breakdown.groups.at(i).gstPercent), QLatin1String(line.rate));
        EXPECT_DOUBLE_EQ(bill.breakdown.groups.at(i).taxAmount, line.gst);
        EXPECT_TRUE(printed.contains(QLatin1String(line.placed.name)));
        EXPECT_EQ(taxLineAmount(paper.lines, QLatin1String(line.rate)), line.gst) << printed.toStdString();
        EXPECT_TRUE(pdf.contains(QLatin1String(line.placed.name)));
        EXPECT_TRUE(pdf.contains(QStringLiteral("SAC 996331 - ") + QLatin1String(line.rate))) << pdf.toStdString();
    }
    const qsizetype totals = lastLineWith(paper.lines, QStringLiteral("Main Subtotal"));
    EXPECT_EQ(amountOf(paper.lines, QStringLiteral("Main Subtotal"), totals), 348);
    EXPECT_FALSE(printed.contains(QStringLiteral("Adjustment")));
    EXPECT_EQ(amountOf(paper.lines, QStringLiteral("Grand Total"), totals), 348);
    EXPECT_NEAR(report().gstTotal - gstBefore, 28, 0.001);
    EXPECT_DOUBLE_EQ(analyticsBill(id).grandTotal, 348);
}

// A paid receipt carries no payment code, so nobody is asked to pay twice;
// nor does the receipt of an order on an owner's tab or cancelled, which
// no payment could be recorded for; an unpaid one asks for exactly the bill.
TEST_F(BillSurfacesTest, APaidReceiptAsksForNoSecondPayment)
{
    struct Case {
        const char* name;
        Row payment;
        QStringList printed; // what the paid block says
        const char* status = "served";
    };
    const Case cases[] = {
        {"unpaid", {}, {}},
        {"on an owner's tab", {}, {}, "tabbed"},
        {"cancelled", {}, {}, "cancelled"},
        {"paid by UPI",
         {{QStringLiteral("payment_completed"), true}, {QStringLiteral("payment_method"), QStringLiteral("UPI")},
          {QStringLiteral("payment_upi_amount"), 742.46}},
         {QStringLiteral("Payment Method"), QStringLiteral("UPI")}},
        {"paid half and half",
         {{QStringLiteral("payment_completed"), true}, {QStringLiteral("payment_method"), QStringLiteral("Half UPI and Half Cash")},
          {QStringLiteral("payment_upi_amount"), 500.0}, {QStringLiteral("payment_cash_amount"), 242.46}},
         {QStringLiteral("Payment Method"), QStringLiteral("Cash")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool settled = !c.payment.isEmpty() || QLatin1String(c.status) != QLatin1String("served");
        Row fields{{QStringLiteral("subtotal"), 742.46}, {QStringLiteral("grand_total"), 742.46}};
        fields.insert(c.payment);
        const OrderSummary order = loaded(seedCase({{"Thali", 742.46, 1}}, fields, QLatin1String(c.status), false));

        const Paper paper = readEscPos(
            await(buildEscPosOrderPrintBytes(order, OrderPdfDocumentType::receipt, restaurantId, QStringLiteral("Lotus Kitchen"))));
        const QString printed = paper.lines.join('\n');
        EXPECT_EQ(paper.qrCodes.size(), settled ? 0 : 1) << printed.toStdString();
        EXPECT_EQ(printed.contains(QStringLiteral("Scan to Pay")), !settled);
        EXPECT_EQ(printed.contains(QStringLiteral("Payable Amount")), !settled);
        if (!settled)
            EXPECT_DOUBLE_EQ(upiAmount(paper.qrCodes.value(0)), 742.46);
        for (const QString& text : c.printed)
            EXPECT_TRUE(printed.contains(text)) << text.toStdString();
        EXPECT_EQ(amountOf(paper.lines, QStringLiteral("Grand Total")), 742.46);

        const PdfReading pdf =
            readPdf(await(buildOrderPdf(order, OrderPdfDocumentType::receipt, restaurantId, QStringLiteral("Lotus Kitchen"))).bytes);
        EXPECT_EQ(pdf.text.contains(QStringLiteral("Scan to Pay")), !settled) << pdf.text.toStdString();
        EXPECT_EQ(pdf.text.contains(QStringLiteral("Exact receipt amount QR")), !settled);
        // The bill's identity stays on both.
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("UPI: lotus@upi")));
    }

    // A merged bill likewise, once it is paid.
    const QString first = seedCase({{"Paneer", 200, 1}}, {{QStringLiteral("subtotal"), 200.0}, {QStringLiteral("grand_total"), 200.0}},
                                   QStringLiteral("accepted"));
    const QString second = seedCase({{"Naan", 50, 2}}, {{QStringLiteral("subtotal"), 100.0}, {QStringLiteral("grand_total"), 100.0}},
                                    QStringLiteral("accepted"));
    await(state->resetOrdersToToday());
    state->toggleMergeOrder(first);
    state->toggleMergeOrder(second);
    await(state->mergeSelectedOrdersIntoOne());
    for (const bool paid : {false, true}) {
        SCOPED_TRACE(paid ? "merged, paid" : "merged, unpaid");
        if (paid)
            await(service(QStringLiteral("merged_orders")).eq(QStringLiteral("restaurant_id"), restaurantId).update({{QStringLiteral("payment_completed"), true}}));
        await(state->resetOrdersToToday());
        ASSERT_EQ(state->mergedOrders().size(), 1);
        const MergedOrderSummary bill = state->mergedOrders().first();
        const Paper paper = readEscPos(await(buildEscPosMergedOrderPrintBytes(bill, OrderPdfDocumentType::receipt, restaurantId,
                                                                              QStringLiteral("Lotus Kitchen"))));
        EXPECT_EQ(paper.qrCodes.size(), paid ? 0 : 1);
        EXPECT_EQ(paper.lines.join('\n').contains(QStringLiteral("Scan to Pay")), !paid);
        const PdfReading pdf = readPdf(await(buildMergedOrderPdf(bill, OrderPdfDocumentType::receipt, state->orders(), restaurantId,
                                                                 QStringLiteral("Lotus Kitchen")))
                                           .bytes);
        EXPECT_EQ(pdf.text.contains(QStringLiteral("Scan to Pay")), !paid);
    }
}

// ---- as a new user meets it ----

class NewUserBillTest : public OrdersDocumentsPageFixture {
protected:
    void waitForSaving()
    {
        ASSERT_TRUE(waitUntil([this] { return !tab->state()->isSaving(); }));
        processEvents();
    }
};

// The till took an order without GST; the owner then switched GST on. The
// order's bill stays as it was placed, without GST: it is printed and paid
// at that amount, and the day closes on what was paid.
TEST_F(NewUserBillTest, GstSwitchedOnAfterTheOrderLeavesItsBillAsPlaced)
{
    LoopbackPrinter printer;
    useLanPrinter(printer.port());
    seedOne(QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                   {QStringLiteral("upi_id"), QStringLiteral("lotus@upi")}});
    // 2 Masala Dosa at 125, taken while the restaurant billed without GST.
    const QString id = stringValue(seedOrder(1, QStringLiteral("served"), manualClock->nowUtc()).value(QStringLiteral("id")));
    seedOne(QStringLiteral("restaurant_order_settings"),
            {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("gst_enabled"), true}});

    OrdersTabState& state = showTab(QStringLiteral("admin"));
    ASSERT_EQ(tab->listView()->cards().size(), 1);
    EXPECT_TRUE(labelTexts(tab->listView()).contains(formatCurrency(250)));
    click(tab->listView()->cards().first(), QPoint(20, 10));
    ASSERT_EQ(state.currentView(), QStringLiteral("detail"));
    const QStringList shown = labelTexts(tab->detailView());
    EXPECT_FALSE(shown.contains(QStringLiteral("GST Amount"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown.value(shown.lastIndexOf(QStringLiteral("Total")) + 1), formatCurrency(250));

    // Print the receipt from the detail page.
    OrderDocumentMenuButton* print = nullptr;
    for (auto* menu : tab->detailView()->findChildren<OrderDocumentMenuButton*>()) {
        if (menu->isVisibleTo(tab.get()) && menu->label() == QStringLiteral("Print"))
            print = menu;
    }
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->choose(QStringLiteral("Receipt")));
    waitForDocuments();
    printer.waitForClose();
    const Paper receipt = readEscPos(printer.received());
    EXPECT_EQ(amountOf(receipt.lines, QStringLiteral("Grand Total")), 250) << receipt.lines.join('\n').toStdString();
    EXPECT_FALSE(receipt.lines.join('\n').contains(QStringLiteral("CGST")));
    ASSERT_EQ(receipt.qrCodes.size(), 1);
    EXPECT_DOUBLE_EQ(upiAmount(receipt.qrCodes.first()), 250);

    // Complete it and take the payment by UPI.
    click(visibleButton(QStringLiteral("Order Complete")));
    waitForSaving();
    click(visibleButton(QStringLiteral("UPI")));
    waitForSaving();
    click(visibleButton(QStringLiteral("Payment Complete")));
    waitForSaving();
    EXPECT_TRUE(snacks.contains(QStringLiteral("Payment completed."))) << errors.join(QLatin1Char('|')).toStdString();
    const Row paid = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), id).single());
    EXPECT_TRUE(storedTrue(paid.value(QStringLiteral("payment_completed"))));
    EXPECT_DOUBLE_EQ(doubleValue(paid.value(QStringLiteral("payment_upi_amount"))), 250);
    EXPECT_DOUBLE_EQ(doubleValue(paid.value(QStringLiteral("grand_total"))), 250);
    EXPECT_TRUE(decodeOrderCharges(paid.value(QStringLiteral("charges"))).isEmpty());

    // Close the day from the list: printed and shared, net sales are what was paid.
    state.handleShellBackButton();
    processEvents();
    ASSERT_NE(shownReportMenu(), nullptr);
    const qsizetype printedBefore = printer.received().size();
    ASSERT_TRUE(shownReportMenu()->choose(QStringLiteral("Print")));
    waitForDocuments();
    printer.waitForClose();
    const Paper closing = readEscPos(printer.received().mid(printedBefore));
    EXPECT_EQ(amountOf(closing.lines, QStringLiteral("Net Sales")), 250) << closing.lines.join('\n').toStdString();
    EXPECT_EQ(amountOf(closing.lines, QStringLiteral("Collected")), 250);
    ASSERT_NE(shownReportMenu(), nullptr);
    ASSERT_TRUE(shownReportMenu()->choose(QStringLiteral("Share")));
    waitForDocuments();
    ASSERT_EQ(share.shared.size(), 1);
    const PdfReading report = readPdf(share.shared.first().first);
    const QStringList lines = report.layoutText.split(QLatin1Char('\n'));
    EXPECT_EQ(amountOf(lines, QStringLiteral("Net Sales"), lastLineWith(lines, QStringLiteral("Net Sales"))), 250);
    EXPECT_EQ(amountOf(lines, QStringLiteral("Total Collected")), 250);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace kobu::test
