/*
 * Checks the daily closing report from stored rows through to its summary, its printed bytes, its
 * PDF and its sharing. The fixture seeds orders at offsets from a manual clock, so the day's edge
 * is fixed by that clock and not by the machine's. Tests seed first and then call the loaders,
 * which take only the restaurant and the date and find the rows in the store. The last test goes
 * through the orders tab instead, where the signed-in role and the day on show decide what is
 * shared.
 */
#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/bill/orders_day.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "platform/share/document_share.h"
#include "tests/app/features/orders/closing_test_support.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// A line stored without a GST rate (placed while GST was off).
constexpr double kNoRate = -1;

// The values in braces follow this field order: {"Lassi", "Sweet", 50, 2, 5} is two at 50 each
// with 5 % GST, so the line is worth 100. The price is for one piece, not for the line.
struct SeedLine {
    const char* name;
    const char* variant;
    double price;
    qint64 quantity;
    double gst;
};

// Adds a recording share and fixed printer settings to the orders fixture. Both are set through
// free functions and would outlast a test, so SetUp and TearDown must stay paired.
class DailyClosingReportTest : public OrdersFixture {
protected:
    void SetUp() override
    {
        OrdersFixture::SetUp();
        setDocumentShare(&share);
        // Read before the next line overwrites it, because TearDown puts this value back.
        previousPrinter = thermalPrinterSettingsNotifier().value();
        thermalPrinterSettingsNotifier().setValue({QStringLiteral("Counter"), QString(), QStringLiteral("80")});
        signInAs(QStringLiteral("admin"));
    }
    void TearDown() override
    {
        // The share is a member of this fixture, so the pointer to it is withdrawn before the
        // fixture is destroyed.
        setDocumentShare(nullptr);
        thermalPrinterSettingsNotifier().setValue(previousPrinter);
        OrdersFixture::TearDown();
    }

    // An order created `minutesAgo` before now, with its lines.
    void addOrder(qint64 number, int minutesAgo, const Row& fields, const QList<SeedLine>& lines)
    {
        // Defaults of a served dine-in order. A larger minutesAgo means an older order, and the
        // report meets the newest first, so the offsets also decide whose spelling of an item name
        // is kept.
        Row row {{QStringLiteral("restaurant_id"), restaurantId},
                 {QStringLiteral("order_number"), number},
                 {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                 {QStringLiteral("status"), QStringLiteral("served")},
                 {QStringLiteral("created_at"), isoUtc(manualClock->nowUtc().addSecs(-60 * minutesAgo))}};
        // Runs after the defaults so that a field with the same key replaces its default: order 2
        // turns "dine_in" into "pickup" and "served" into "accepted" this way.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            row.insert(it.key(), it.value());
        // The order is stored before its lines because they need the id the store gives it.
        const QVariant id = seedOne(QStringLiteral("orders"), row).value(QStringLiteral("id"));
        for (const SeedLine& line : lines) {
            // A line with kNoRate gets a null rate, which differs from a stored rate of 0. The
            // exact comparison of doubles works because the constant itself is passed through
            // unchanged.
            seedOne(QStringLiteral("order_items"), {{QStringLiteral("order_id"), id},
                                                    {QStringLiteral("restaurant_id"), restaurantId},
                                                    {QStringLiteral("item_name"), QLatin1String(line.name)},
                                                    {QStringLiteral("variant_name"), QLatin1String(line.variant)},
                                                    {QStringLiteral("unit_price"), line.price},
                                                    {QStringLiteral("quantity"), line.quantity},
                                                    {QStringLiteral("gst_percent_snapshot"),
                                                     line.gst == kNoRate ? QVariant::fromValue(nullptr) : QVariant(line.gst)}});
        }
    }

    // A day with every kind of order the report tells apart.
    void seedBusyDay()
    {
        // The empty-day case expects no GST in print and runs before this seed, so turning GST on
        // belongs here and not in SetUp.
        enableGst();
        // 200 plus the charge of 20 less the discount of 10 is the stored 210. The line has a 5 %
        // rate, but the 210 holds no GST. No UPI amount is given, only the method.
        addOrder(1, 1,
                 {{QStringLiteral("subtotal"), 200.0}, {QStringLiteral("grand_total"), 210.0},
                  {QStringLiteral("charges"), QVariantList {QVariantMap {{QStringLiteral("id"), QStringLiteral("c1")},
                                                                         {QStringLiteral("label"), QStringLiteral("Service")},
                                                                         {QStringLiteral("amount"), 20.0}}}},
                  {QStringLiteral("charges_total"), 20.0}, {QStringLiteral("flat_discount"), 10.0},
                  {QStringLiteral("payment_completed"), true}, {QStringLiteral("payment_method"), QStringLiteral("UPI")},
                  {QStringLiteral("order_completed"), true}},
                 {{"Paneer Tikka", "", 100, 2, 5}});
        // The one open order: 1 x 50 and 2 x 50 make 150, and 5 % GST brings what it asks to
        // 157.5. Its lower-case "paneer tikka" is there to be joined with order 1's item.
        addOrder(2, 2,
                 {{QStringLiteral("order_type"), QStringLiteral("pickup")}, {QStringLiteral("subtotal"), 150.0},
                  {QStringLiteral("grand_total"), 150.0}, {QStringLiteral("status"), QStringLiteral("accepted")}},
                 {{"paneer tikka", "", 50, 1, 5}, {"Lassi", "Sweet", 50, 2, 5}});
        // Paid by a split whose amounts are not given here. Its 90 counts in the paid orders and
        // the net sales, yet adds nothing to the UPI, cash or other figures expected below.
        addOrder(3, 3,
                 {{QStringLiteral("subtotal"), 90.0}, {QStringLiteral("grand_total"), 90.0},
                  {QStringLiteral("payment_completed"), true},
                  {QStringLiteral("payment_method"), QStringLiteral("Half UPI and Half Cash")}},
                 {{"Tea", "", 30, 3, kNoRate}});
        addOrder(4, 4,
                 {{QStringLiteral("subtotal"), 60.0}, {QStringLiteral("grand_total"), 60.0},
                  {QStringLiteral("payment_completed"), true}, {QStringLiteral("payment_method"), QStringLiteral("Card")}},
                 {{"Coffee", "", 60, 1, kNoRate}});
        // The reverse of order 4: amounts but no method. The 40 and 20 add up to the grand total
        // of 60 and go to UPI and cash.
        addOrder(5, 5,
                 {{QStringLiteral("subtotal"), 60.0}, {QStringLiteral("grand_total"), 60.0},
                  {QStringLiteral("payment_completed"), true}, {QStringLiteral("payment_upi_amount"), 40.0},
                  {QStringLiteral("payment_cash_amount"), 20.0}},
                 {{"Coffee", "", 60, 1, kNoRate}});
        // On an owner tab: counted nowhere.
        addOrder(6, 6, {{QStringLiteral("status"), QStringLiteral("tabbed")}, {QStringLiteral("subtotal"), 500.0},
                        {QStringLiteral("grand_total"), 500.0}, {QStringLiteral("payment_completed"), true}},
                 {{"Biryani", "", 500, 1, 5}});
        // The line's 80 with its 5 % gives the cancelled value of 84. The order adds nothing to
        // the items sold or the net sales.
        addOrder(7, 7, {{QStringLiteral("status"), QStringLiteral("cancelled")}, {QStringLiteral("grand_total"), 80.0}},
                 {{"Soup", "", 80, 1, 5}});
        // Yesterday at noon.
        const QDateTime noon(today().addDays(-1), QTime(12, 0));
        // The division drops the odd seconds, so the order lands at noon or less than a minute
        // after it. With the clock at 10:00:30, 79230 seconds become 1320 minutes and the order is
        // stored at 12:00:30 yesterday, far from either midnight.
        addOrder(8, int(noon.secsTo(manualClock->nowUtc()) / 60), {{QStringLiteral("grand_total"), 999.0}},
                 {{"Old", "", 999, 1, kNoRate}});
        // A merged bill has its own count and value in the report. Its 300 is not part of the net
        // sales, which stay at 577.5.
        seedOne(QStringLiteral("merged_orders"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                  {QStringLiteral("merged_order_number"), QStringLiteral("MRG-1")},
                                                  {QStringLiteral("grand_total"), 300.0},
                                                  {QStringLiteral("created_at"), isoUtc(manualClock->nowUtc())}});
    }

    // The clock runs in UTC but the report's day is a local one, so the date is taken after the
    // conversion. Orders 1 to 7 reach back seven minutes and fall on this date only if the clock
    // is at least that far past local midnight.
    QDate today() const { return manualClock->nowUtc().toLocalTime().date(); }

    // Keeps each shared document as a pair, the bytes first and the file name second.
    RecordingShare share;
    ThermalPrinterSettings previousPrinter;
};

// Works out by hand what the busy day must give, so a change to any seeded order means redoing
// these sums.
TEST_F(DailyClosingReportTest, TheDayReadFromTheStoreGivesEveryFigure)
{
    seedBusyDay();
    const DailyClosingReportSummary summary = await(loadDailyClosingReportSummary(restaurantId, today()));

    struct Figure {
        const char* name;
        double actual;
        double expected;
    };
    // Counts are turned into doubles so that one table can hold every figure. Orders 1 to 5 are
    // the active ones: their lines sell 2 + 3 + 3 + 1 + 1 = 10 items, and their subtotals 200 +
    // 150 + 90 + 60 + 60 make 560.
    const Figure figures[] = {
        {"active", double(summary.activeOrderCount), 5},     {"completed", double(summary.completedOrderCount), 1},
        {"paid", double(summary.paidOrderCount), 4},         {"unpaid", double(summary.unpaidOrderCount), 1},
        {"cancelled", double(summary.cancelledOrderCount), 1}, {"items sold", double(summary.itemsSold), 10},
        // The paid orders were settled without a GST line and stay as paid;
        // the open one was placed with GST: its lines' stored 5 % of 150.
        {"item subtotal", summary.itemSubtotal, 560},        {"gst", summary.gstTotal, 7.5},
        {"cgst", summary.cgstTotal, 3.75},                   {"sgst", summary.sgstTotal, 3.75},
        {"main subtotal", summary.mainSubtotal(), 567.5},    {"charges", summary.chargesTotal, 20},
        {"deductions", summary.deductionsTotal, 10},         {"net sales", summary.netSales, 577.5},
        {"adjustment", summary.adjustmentTotal, 0},
        // A cancelled order counts at what its bill would have asked.
        {"cancelled value", summary.cancelledValue, 84},     {"unpaid value", summary.unpaidValue, 157.5},
        // UPI without a stored amount takes the grand total; the half split adds its stored 0s;
        // no method but stored amounts splits them; "Card" without amounts is other.
        {"upi", summary.upiCollected, 210 + 40},             {"cash", summary.cashCollected, 20},
        {"other", summary.otherCollected, 60},               {"merged count", double(summary.mergedBillCount), 1},
        {"merged total", summary.mergedBillTotal, 300},
    };
    // The name is streamed because every row fails at the same source line.
    for (const Figure& figure : figures)
        EXPECT_DOUBLE_EQ(figure.actual, figure.expected) << figure.name;
    // The sales breakdown adds up to the net sales.
    EXPECT_NEAR(summary.mainSubtotal() + summary.chargesTotal - summary.deductionsTotal + summary.adjustmentTotal,
                summary.netSales, 0.005);

    // The dine-in total is 210 + 90 + 60 + 60 = 420. The rest of the 577.5 net sales is the one
    // pickup order at 157.5, GST included.
    const QList<DailyClosingChannelRow> channels = summary.channelRows();
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0].channelLabel, QStringLiteral("Dine In"));
    EXPECT_EQ(channels[0].channelOrderCount, 4);
    EXPECT_DOUBLE_EQ(channels[0].channelTotal, 420);
    EXPECT_EQ(channels[1].channelLabel, QStringLiteral("Pickup"));

    // Names differing only in case form one item under the first spelling met
    // (newest order first); a variant stays apart; ties go to quantity.
    QStringList items;
    // Each row becomes one string, so a single comparison covers label, quantity, revenue and
    // order.
    for (const DailyClosingTopItemRow& row : summary.topItems)
        items << QStringLiteral("%1|%2|%3").arg(row.itemLabel).arg(row.itemQuantity).arg(row.itemRevenue);
    // Revenue ranks first: Tea sold 3 but comes last with 90, behind Coffee with 2 sold for 120.
    // Paneer Tikka joins 2 x 100 from order 1 and 1 x 50 from order 2.
    EXPECT_EQ(items, (QStringList {QStringLiteral("Paneer Tikka|3|250"), QStringLiteral("Coffee|2|120"),
                                   QStringLiteral("Lassi - Sweet|2|100"), QStringLiteral("Tea|3|90")}));
    // ASSERT and not EXPECT, since first() must not be called on an empty list.
    ASSERT_EQ(summary.unpaidOrders.size(), 1);
    EXPECT_EQ(summary.unpaidOrders.first().order_number, QStringLiteral("ORD-2"));
    // Listed at what its bill asks.
    EXPECT_DOUBLE_EQ(summary.unpaidOrders.first().grand_total, 157.5);
    ASSERT_EQ(summary.cancelledOrders.size(), 1);
    EXPECT_EQ(summary.cancelledOrders.first().order_number, QStringLiteral("ORD-7"));
}

// The till names a variant's line "Item - Variant": its top item names the
// variant once, on screen, in print and in the PDF; a line whose stored name
// lacks its variant still gets it.
TEST_F(DailyClosingReportTest, ATopItemNamesItsVariantOnce)
{
    // The biryani is stored with its variant already in the name, the dal without it. Across both
    // orders the biryani comes to 3 x 220 = 660 and the dal to 2 x 100 = 200.
    addOrder(1, 1, {{QStringLiteral("subtotal"), 640.0}, {QStringLiteral("grand_total"), 640.0}},
             {{"Veg Biryani - Full", "Full", 220, 2, kNoRate}, {"Dal", "Half", 100, 2, kNoRate}});
    addOrder(2, 2, {{QStringLiteral("subtotal"), 220.0}, {QStringLiteral("grand_total"), 220.0}},
             {{"Veg Biryani - Full", "Full", 220, 1, kNoRate}});
    const DailyClosingReportSummary summary = await(loadDailyClosingReportSummary(restaurantId, today()));
    QStringList items;
    for (const DailyClosingTopItemRow& row : summary.topItems)
        items << QStringLiteral("%1|%2|%3").arg(row.itemLabel).arg(row.itemQuantity).arg(row.itemRevenue);
    EXPECT_EQ(items, (QStringList {QStringLiteral("Veg Biryani - Full|3|660"), QStringLiteral("Dal - Half|2|200")}));
    // Print and PDF are built from the date, not from the summary above, so each has to get the
    // label right by itself.
    const QByteArray printed = await(buildDailyClosingReportPrintBytes(restaurantId, QStringLiteral("Lotus Kitchen"), today()));
    EXPECT_TRUE(printed.contains("3 x Veg Biryani - Full")) << printed.toStdString();
    EXPECT_FALSE(printed.contains("Full - Full"));
    const QString text = readPdfText(await(buildDailyClosingReportPdf(restaurantId, QStringLiteral("Lotus Kitchen"), today())).bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("Veg Biryani - Full"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Full - Full"))) << text.toStdString();
}

// Runs both days in one test against the same store. The empty day must come first, because
// nothing removes the busy day's orders between the cases.
TEST_F(DailyClosingReportTest, PrintedAndSharedReportsOfABusyAndAnEmptyDay)
{
    struct Case {
        bool busy;
        QList<QByteArray> printed;
        QList<QByteArray> notPrinted;
        QStringList inPdf;
        QStringList notInPdf;
    };
    // Print and PDF word things differently, so each has its own lists: the empty day prints
    // without a "CHANNELS" heading, while the PDF says that no channel data is available.
    // "Biryani" is ruled out on the busy day because it was ordered on the owner tab.
    const Case cases[] = {
        {false,
         {"DAILY CLOSING REPORT", "Orders", "Subtotal", "INR 0.00", "Net Sales", "Collected", "Pending", "End of report",
          "Powered by Kobu"},
         {"Merged Bills", "CHANNELS", "TOP ITEMS", "Other", "GST", "Vavu Subtotal"},
         {"Daily Closing Report -", "Closing Summary", "Item Subtotal", "No channel data available.",
          "No item sales available.", "No unpaid orders for this date.", "No cancelled orders for this date."},
         {"CGST", "Other"}},
        {true,
         {"Vavu Subtotal", "CGST", "INR 3.75", "Main Subtotal", "INR 567.5", "INR 577.5", "- INR 10.00", "Other", "INR 60.00", "Merged Bills",
          "Merged Value", "INR 300.00", "CHANNELS", "Dine In (4)", "INR 420.00", "TOP ITEMS", "3 x Paneer Tikka", "INR 250.00"},
         {"Biryani", "Item Subtotal"},
         {"Vavu Subtotal", "Payment Collection", "Total Collected", "Pending Collection", "Channel Summary", "Pickup",
          "Lassi - Sweet", "ORD-2", "ORD-7", "Other"},
         {"Biryani", "No item sales available."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy ? "busy day" : "empty day");
        if (c.busy)
            seedBusyDay();
        const QByteArray bytes = await(buildDailyClosingReportPrintBytes(restaurantId, QStringLiteral("Lotus Kitchen"), today()));
        EXPECT_TRUE(bytes.contains("Lotus Kitchen"));
        // A plain search of the raw bytes, so an expected text must stand unbroken in the print
        // data. A prefix is enough: "INR 567.5" also matches "INR 567.50".
        for (const QByteArray& text : c.printed)
            EXPECT_TRUE(bytes.contains(text)) << text.toStdString();
        for (const QByteArray& text : c.notPrinted)
            EXPECT_FALSE(bytes.contains(text)) << text.toStdString();

        const GeneratedOrderPdf pdf = await(buildDailyClosingReportPdf(restaurantId, QStringLiteral("Lotus Kitchen"), today()));
        // The restaurant's name goes into the file name in lower case with a hyphen for the space,
        // followed by the date of the report.
        EXPECT_EQ(pdf.fileName, QStringLiteral("lotus-kitchen_daily_closing_") + today().toString(QStringLiteral("yyyyMMdd")) +
                                    QStringLiteral(".pdf"));
        const QString text = readPdfText(pdf.bytes);
        for (const QString& expected : c.inPdf)
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " missing from: " << text.toStdString();
        for (const QString& absent : c.notInPdf)
            EXPECT_FALSE(text.contains(absent)) << absent.toStdString();
    }
}

// Today is busy and yesterday holds one order, so a report made for the wrong day shows at once in
// its contents.
TEST_F(DailyClosingReportTest, OnlyAdminAndManagerGetTheReportOfTheDayShown)
{
    seedBusyDay();
    const QDate yesterday = today().addDays(-1);
    struct Case {
        const char* role;
        bool allowed;
    };
    for (const Case& c : {Case {"manager", true}, Case {"waiter", false}, Case {"cook", false}}) {
        SCOPED_TRACE(c.role);
        // The share and the error list outlive a turn of the loop. Without clearing them, the
        // manager's document would make the waiter's check for an empty share fail.
        share.shared.clear();
        errors.clear();
        // Built anew for each role and destroyed at the end of the turn, which also ends the
        // connection made below.
        OrdersTabState tab(restaurantSummary(), signInAs(QLatin1String(c.role)));
        QObject::connect(&tab, &OrdersTabState::snackRequested, [this](const QString& message, bool isError) {
            if (isError)
                errors << message;
        });
        await(tab.loadOrders(yesterday));
        // The share action is given no date, so the day loaded here is what decides the report.
        ASSERT_EQ(tab.historyDate(), std::optional<QDate>(yesterday));
        // This only starts the share. A refusal is reported before the call returns, so it is
        // checked without waiting, while an allowed share has to be waited for.
        tab.handleDailyClosingReportAction(DailyClosingReportAction::share);
        if (!c.allowed) {
            EXPECT_EQ(errors, QStringList {QStringLiteral("Daily Closing Report is available to admin and manager roles.")});
            EXPECT_TRUE(share.shared.isEmpty());
            continue;
        }
        // Waits for the document and for the tab to be idle again, so that the tab isn't destroyed
        // in the middle of its work.
        ASSERT_TRUE(waitUntil([&] { return share.shared.size() == 1 && !tab.isDocumentBusy(); }));
        EXPECT_TRUE(share.shared.first().second.endsWith(yesterday.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf")));
        // Yesterday held only the one old order.
        const QString text = readPdfText(share.shared.first().first);
        EXPECT_TRUE(text.contains(QStringLiteral("ORD-8"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Paneer Tikka")));
        Row audit;
        // The audit entry may be stored later than the share, so it is polled for. Only the
        // manager's turn gets this far, which leaves a single matching row to read.
        ASSERT_TRUE(waitUntil([&] {
            const Rows rows = await(service(QStringLiteral("audit_logs"))
                                        .eq(QStringLiteral("action"), QStringLiteral("daily_closing_report.shared"))
                                        .execute());
            if (rows.isEmpty())
                return false;
            audit = rows.first();
            return true;
        }));
        // The stored data may come back as text or as a map. Text only has to contain the date,
        // while a map must have it under "report_date".
        EXPECT_TRUE(audit.value(QStringLiteral("new_data")).toString().contains(yesterday.toString(QStringLiteral("dd/MM/yyyy"))) ||
                    audit.value(QStringLiteral("new_data")).toMap().value(QStringLiteral("report_date")) ==
                        yesterday.toString(QStringLiteral("dd/MM/yyyy")));
    }
}

} // namespace
} // namespace kobu::test
