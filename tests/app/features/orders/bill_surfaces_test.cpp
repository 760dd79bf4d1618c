// One table of orders run through every place that shows or takes their
// money: the tab's bill and detail view, the printed receipt (its ESC/POS
// bytes decoded here), the shared receipt PDF (read back with poppler), the
// UPI codes, the payment, and the day's closing report. Each row must give
// one grand total everywhere, and every list of lines must add up to it.
// Then the same worked through the tab's pages as a new user would.
#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/ui/merged_bills_view.h"
#include "app/features/orders/merged_documents.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_printing.h"
#include "app/features/orders/orders_day.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "tests/app/features/orders/closing_test_support.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/app/shared/printer/printer_test_support.h"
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

// Decodes the ESC/POS commands a receipt uses; any other control byte
// fails the test, so nothing unknown hides in the text.
Paper readEscPos(const QByteArray& bytes)
{
    Paper paper;
    QString line;
    const auto at = [&bytes](qsizetype i) { return i < bytes.size() ? uchar(bytes.at(i)) : uchar(0); };
    qsizetype i = 0;
    while (i < bytes.size()) {
        const uchar byte = at(i);
        if (byte == 0x1B) { // ESC
            const uchar command = at(i + 1);
            if (command == '@')
                i += 2;
            else if (QByteArray("aEMd!").contains(char(command)))
                i += 3;
            else if (command == '$')
                i += 4;
            else {
                ADD_FAILURE() << "unknown ESC " << int(command);
                return paper;
            }
        } else if (byte == 0x1D) { // GS
            const uchar command = at(i + 1);
            if (command == '!' || command == 'V') {
                i += 3;
            } else if (command == 'v') { // raster picture: GS v 0 m xL xH yL yH data
                const qsizetype rowBytes = at(i + 4) + 256 * at(i + 5);
                const qsizetype rows = at(i + 6) + 256 * at(i + 7);
                i += 8 + rowBytes * rows;
            } else if (command == '(' && at(i + 2) == 'k') { // QR code functions
                const qsizetype length = at(i + 3) + 256 * at(i + 4);
                const QByteArray payload = bytes.mid(i + 5, length);
                if (payload.startsWith("1P0"))
                    paper.qrCodes << QString::fromLatin1(payload.mid(3));
                i += 5 + length;
            } else {
                ADD_FAILURE() << "unknown GS " << int(command);
                return paper;
            }
        } else if (byte == 0x1C) { // FS
            i += 2;
        } else if (byte == '\n') {
            paper.lines << line;
            line.clear();
            ++i;
        } else if (byte < 0x20) {
            ADD_FAILURE() << "unexpected control byte " << int(byte);
            return paper;
        } else {
            line += QChar(byte);
            ++i;
        }
    }
    if (!line.isEmpty())
        paper.lines << line;
    return paper;
}

// The signed amount at the end of a text: "INR 1,234.5", "- INR 20".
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
    bool gst;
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

    // An order as the till stores it: its lines at 5 % GST, split 2.5 and 2.5.
    QString seedCase(const QList<SeedLine>& lines, const Row& fields, const QString& status)
    {
        Row row{{QStringLiteral("restaurant_id"), restaurantId},
                {QStringLiteral("order_number"), ++number},
                {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                {QStringLiteral("customer_note"), QStringLiteral("Table %1").arg(number)},
                {QStringLiteral("status"), status},
                {QStringLiteral("created_at"), isoUtc(manualClock->nowUtc())}};
        row.insert(fields);
        const QString id = stringValue(seedOne(QStringLiteral("orders"), row).value(QStringLiteral("id")));
        for (const SeedLine& line : lines) {
            seedOne(QStringLiteral("order_items"), {{QStringLiteral("order_id"), id},
                                                    {QStringLiteral("restaurant_id"), restaurantId},
                                                    {QStringLiteral("item_name"), QLatin1String(line.name)},
                                                    {QStringLiteral("unit_price"), line.price},
                                                    {QStringLiteral("quantity"), line.quantity},
                                                    {QStringLiteral("sac_code_snapshot"), QStringLiteral("996331")},
                                                    {QStringLiteral("gst_percent_snapshot"), 5.0},
                                                    {QStringLiteral("cgst_percent_snapshot"), 2.5},
                                                    {QStringLiteral("sgst_percent_snapshot"), 2.5}});
        }
        return id;
    }

    OrderSummary loaded(const QString& id)
    {
        await(state->resetOrdersToToday());
        const OrderSummary* order = findLoaded(id);
        EXPECT_NE(order, nullptr);
        return order ? *order : OrderSummary {};
    }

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
        {"GST on with its line", true, thali,
         {{QStringLiteral("subtotal"), 398.0}, {QStringLiteral("charges"), QVariantList {autoGst(19.9)}},
          {QStringLiteral("charges_total"), 19.9}, {QStringLiteral("grand_total"), 417.9}},
         "UPI", 0, 417.9},
        // GST switched on after the order was placed: the bill adds it.
        {"GST on without a line", true, thali,
         {{QStringLiteral("subtotal"), 398.0}, {QStringLiteral("grand_total"), 398.0}}, "UPI", 0, 417.9},
        // GST switched off after it was placed with its line: the line stays.
        {"GST off with a stale line", false, thali,
         {{QStringLiteral("subtotal"), 398.0}, {QStringLiteral("charges"), QVariantList {autoGst(19.9)}},
          {QStringLiteral("charges_total"), 19.9}, {QStringLiteral("grand_total"), 417.9}},
         "Cash", 0, 417.9},
        {"discounts percent and flat", true, {{"Biryani", 250, 2}},
         {{QStringLiteral("subtotal"), 500.0}, {QStringLiteral("discount_percent"), 10.0},
          {QStringLiteral("discount_percent_amount"), 50.0}, {QStringLiteral("discount_percent_label"), QStringLiteral("Happy hour")},
          {QStringLiteral("flat_discount"), 20.0}, {QStringLiteral("flat_discount_label"), QStringLiteral("Loyalty")},
          {QStringLiteral("charges"), QVariantList {autoGst(25)}}, {QStringLiteral("charges_total"), 25.0},
          {QStringLiteral("grand_total"), 455.0}},
         "UPI", 0, 455},
        {"charges", false, {{"Dosa", 150, 2}},
         {{QStringLiteral("subtotal"), 300.0},
          {QStringLiteral("charges"), QVariantList {charge("s", "Service", 30), charge("p", "Packing", 10)}},
          {QStringLiteral("charges_total"), 40.0}, {QStringLiteral("grand_total"), 340.0}},
         "Cash", 0, 340},
        {"split payment", true, thali,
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
        const QString id = seedCase(c.lines, c.fields, QStringLiteral("served"));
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
        state->setAmountPrompt([upiPart](QString) -> QCoro::Task<std::optional<double>> { co_return upiPart; });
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
    EXPECT_NEAR(day.netSales, 417.9 * 3 + 455 + 340 + 437.9, 0.001);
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
        {"sources placed before GST was switched on",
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
// order's bill now carries GST: it is printed and paid at that amount, and
// the day closes on what was paid.
TEST_F(NewUserBillTest, GstSwitchedOnAfterTheOrderIsPrintedPaidAndClosedAtOneAmount)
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
    EXPECT_TRUE(labelTexts(tab->listView()).contains(formatCurrency(262.5)));
    click(tab->listView()->cards().first(), QPoint(20, 10));
    ASSERT_EQ(state.currentView(), QStringLiteral("detail"));
    const QStringList shown = labelTexts(tab->detailView());
    const qsizetype gst = shown.indexOf(QStringLiteral("GST Amount"));
    ASSERT_GE(gst, 0) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown.value(gst + 1), QStringLiteral("INR 12.5"));
    EXPECT_EQ(shown.value(shown.lastIndexOf(QStringLiteral("Total")) + 1), formatCurrency(262.5));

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
    EXPECT_EQ(amountOf(receipt.lines, QStringLiteral("Grand Total")), 262.5) << receipt.lines.join('\n').toStdString();
    ASSERT_EQ(receipt.qrCodes.size(), 1);
    EXPECT_DOUBLE_EQ(upiAmount(receipt.qrCodes.first()), 262.5);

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
    EXPECT_DOUBLE_EQ(doubleValue(paid.value(QStringLiteral("payment_upi_amount"))), 262.5);
    EXPECT_DOUBLE_EQ(doubleValue(paid.value(QStringLiteral("grand_total"))), 262.5);

    // Close the day from the list: printed and shared, net sales are what was paid.
    state.handleShellBackButton();
    processEvents();
    ASSERT_NE(shownReportMenu(), nullptr);
    const qsizetype printedBefore = printer.received().size();
    ASSERT_TRUE(shownReportMenu()->choose(QStringLiteral("Print")));
    waitForDocuments();
    printer.waitForClose();
    const Paper closing = readEscPos(printer.received().mid(printedBefore));
    EXPECT_EQ(amountOf(closing.lines, QStringLiteral("Net Sales")), 262.5) << closing.lines.join('\n').toStdString();
    EXPECT_EQ(amountOf(closing.lines, QStringLiteral("Collected")), 262.5);
    ASSERT_NE(shownReportMenu(), nullptr);
    ASSERT_TRUE(shownReportMenu()->choose(QStringLiteral("Share")));
    waitForDocuments();
    ASSERT_EQ(share.shared.size(), 1);
    const PdfReading report = readPdf(share.shared.first().first);
    const QStringList lines = report.layoutText.split(QLatin1Char('\n'));
    EXPECT_EQ(amountOf(lines, QStringLiteral("Net Sales"), lastLineWith(lines, QStringLiteral("Net Sales"))), 262.5);
    EXPECT_EQ(amountOf(lines, QStringLiteral("Total Collected")), 262.5);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace kobu::test
