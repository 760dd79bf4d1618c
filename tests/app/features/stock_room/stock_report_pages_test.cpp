#include "app/features/stock_room/stock_report_rules.h"
#include "app/features/stock_room/stock_report_work.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/stock_room/ui/stock_report_pages.h"
#include "app/shared/utils/row_values.h"
#include "platform/share/document_share.h"
#include "tests/app/features/stock_room/stock_room_page_fixture.h"
#include "tests/support/accounts_month.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/recording_share.h"
#include "tests/support/saving_folder.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace kobu::test {
namespace {

// The rows Python's csv module reads from the file.
QJsonArray readCsvWithPython(const QString& path)
{
    // The script also checks the raw bytes: a UTF-8 byte order mark at the start or a line feed at
    // the end fails its assertion, so Python exits with a non-zero code. Opening with newline=''
    // leaves line breaks inside quoted fields to the csv module.
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import csv, json, sys\n"
                                                                                  "raw = open(sys.argv[1], 'rb').read()\n"
                                                                                  "assert not raw.startswith(b'\\xef\\xbb\\xbf') and not raw.endswith(b'\\n')\n"
                                                                                  "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))"),
                                             path});
    // Gives the interpreter up to 20 seconds. The expectations here don't stop the helper, so it
    // returns an array even after a failure.
    EXPECT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Output that isn't valid JSON gives an empty array. Callers therefore check the number of
    // rows before they index into them.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Adds export recording, navigation helpers and a seeded week to the Stock Room page fixture. The
// tests act on the page through named widgets and read the same data through work().
class StockReportPagesTest : public StockRoomPageFixture {
protected:
    // The base is set up first, then the two recorders are installed, so they are in place before
    // a test shows the tab and presses an export button.
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        setFileSaver(&saver);
        setDocumentShare(&share);
    }
    // The installed pointers refer to members of this fixture, so they are cleared before the
    // fixture and its members are destroyed.
    void TearDown() override
    {
        setFileSaver(nullptr);
        setDocumentShare(nullptr);
        SettingsPageFixture::TearDown();
    }
    // Clicks the named card once it exists, then waits for the view and for loaded items. At least
    // one inventory item must be stored beforehand, or the last wait fails. The assertions end
    // only this helper, not the calling test.
    void openTo(const QString& cardName, const QString& view)
    {
        QWidget* found = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (found = named(cardName)) != nullptr; })) << cardName.toStdString();
        click(found);
        ASSERT_TRUE(waitUntil([&] { return tab->state()->currentView() == view; })) << view.toStdString();
        ASSERT_TRUE(waitUntil([&] { return !work().items().isEmpty(); }));
    }
    // The hub is reached through the card's visible title. openTo can't be used here because it
    // looks a card up by object name.
    void openHub()
    {
        click(card(page(), QStringLiteral("Stock Room")));
        ASSERT_TRUE(waitUntil([&] { return tab->state()->currentView() == QLatin1String("stockRoom"); }));
    }
    // A week of kitchen life: rice bought and used by hand, and a dish with
    // 250 g of rice and 125 g of oil completed twice for two, so the
    // recipes deduct 1 kg of rice and 0.5 kg of oil.
    void seedWeek()
    {
        // The average cost of 80 is what prices rice usage later, so 3 kg come to INR 240.00. The
        // code 1006 appears on this item only, which lets a search for it tell rice from oil.
        rice = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Basmati Rice"}, {"category", "dry_ration"},
                                                           {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 50.0},
                                                           {"hsn_code", "1006"}, {"gst_percent", 5.0}, {"average_unit_cost", 80.0}})
                   .value("id")
                   .toString();
        // Oil gets no manual entry from this helper. Its only movements here are recipe
        // deductions, which makes it the case of expected usage without actual usage.
        oil = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Sunflower Oil"}, {"category", "ingredients"},
                                                          {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 20.0},
                                                          {"average_unit_cost", 150.0}})
                  .value("id")
                  .toString();
        // One moment serves as the base for all three entries, which keeps them 6, 4 and 2 days
        // back and in a fixed order.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Builds one manual rice movement in kg. A cost of 0, as the reduction is given, stands
        // for an entry stored without a value, so reports that show a value for it must price it
        // from the item.
        const auto entry = [&](const char* type, double quantity, double cost, int daysAgo, const QString& reason) {
            return Row{{"restaurant_id", restaurantId}, {"inventory_item_id", rice}, {"movement_type", type}, {"source_type", "manual"},
                       {"entered_quantity", quantity}, {"entered_unit", "kg"}, {"total_cost", cost}, {"reason", reason},
                       {"inventory_item_name_snapshot", "Basmati Rice"}, {"inventory_item_unit_snapshot", "kg"},
                       {"created_at", now.addDays(-daysAgo).toString(Qt::ISODateWithMs)}};
        };
        // The store fills in the stock before and after each entry.
        seed(QStringLiteral("inventory_movements"), {entry("purchase", 10, 800, 6, QStringLiteral("Weekly market")),
                                                     entry("reduce", 2.5, 0, 4, QStringLiteral("Staff meal, rice")),
                                                     entry("wastage", 0.5, 40, 2, QStringLiteral("=spoiled"))});
        // The id of the dish ties the recipe rows to the order lines, so it must be stored before
        // either of them.
        const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Veg Biryani"}, {"base_price", 220.0}})
                                 .value("id")
                                 .toString();
        // The recipe is in grams while both items are kept in kg, so a deduction has to convert:
        // 250 g of rice per serving becomes 0.25 kg.
        seed(QStringLiteral("menu_inventory_recipes"),
             {Row{{"restaurant_id", restaurantId}, {"menu_item_id", dish}, {"inventory_item_id", rice}, {"quantity", 250.0}, {"unit", "g"}},
              Row{{"restaurant_id", restaurantId}, {"menu_item_id", dish}, {"inventory_item_id", oil}, {"quantity", 125.0}, {"unit", "g"}}});
        // Two orders of two servings make four servings: 4 x 250 g = 1 kg of rice and 4 x 125 g =
        // 0.5 kg of oil. Each order deducts both ingredients, which gives the four deduction rows
        // other tests count on.
        for (int servings : {2, 2}) {
            const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"order_type", "dine_in"}, {"status", "ready"}})
                                      .value("id")
                                      .toString();
            seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", order}, {"menu_item_id", dish},
                                                     {"item_name", "Veg Biryani"}, {"quantity", servings}, {"unit_price", 220.0}});
            // Completing the order comes last, when its line already exists, so there is a dish to
            // deduct for. The order is first stored as ready and only this update marks it
            // completed.
            await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "served"}, {"order_completed", true}}));
        }
    }
    // Presses, then waits for the message the press ends with.
    void noticeAfter(const std::function<void()>& press)
    {
        // Counts messages and errors together, so a press that ends in an error finishes the wait
        // as well. The caller then checks which of the two lists grew. The count is taken before
        // the press so that a message shown at once isn't missed.
        const qsizetype before = snacks.size() + errors.size();
        press();
        EXPECT_TRUE(waitUntil([&] { return snacks.size() + errors.size() > before; }));
    }

    // Receives the CSV files: paths holds where they were written and names what they were called.
    // Its cancel flag makes it act as a user who dismisses the save.
    SavingFolder saver;
    // Receives the PDFs as pairs of file and name in the order they were shared, so the newest one
    // is the last.
    RecordingShare share;
    // The ids of the two seeded items, empty until seedWeek has run. Tests use them to pick out
    // movements and to build widget names.
    QString rice;
    QString oil;
};

// Covers a manager's way from the hub to both exports with one set of data, so the page, the CSV
// and the PDF can be held against the same hand-made numbers.
TEST_F(StockReportPagesTest, TheLedgerReportShowsManualUsageAndExportsTheWholeRangeAsCsvAndPdf)
{
    seedWeek();
    showTab(QStringLiteral("manager"));
    openHub();
    openTo(QStringLiteral("stockLedgerOptionCard"), QStringLiteral("stockLedger"));
    openTo(QStringLiteral("stockLedgerReportEntryCard"), QStringLiteral("stockLedgerReport"));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("stockUsageRowCard")) != nullptr; }));
    // Rice by hand: 2.5 kg reduced and 0.5 kg wasted; the recipes' rice
    // and oil are not manual usage.
    const QList<QWidget*> usage = [&] {
        // Cards are collected by exact object name among the shown widgets, so that the number of
        // usage rows can be checked and not just that one exists.
        QList<QWidget*> out;
        for (QWidget* widget : shown<QWidget>(page()))
            if (widget->objectName() == QLatin1String("stockUsageRowCard"))
                out << widget;
        return out;
    }();
    // Only rice has manual usage. A second card would mean that the recipes' deductions, or oil,
    // had been counted as used by hand.
    ASSERT_EQ(usage.size(), 1);
    // 2.5 kg reduced plus 0.5 kg wasted. The 10 kg purchase is not usage and the recipes' 1 kg is
    // left out, so the figure is 3 and not 4.
    EXPECT_TRUE(labelTexts(usage[0]).contains(QStringLiteral("Actual usage \u2022 3 kg"))) << labelTexts(usage[0]).join(QLatin1Char('|')).toStdString();
    const QStringList texts = labelTexts(page());
    EXPECT_TRUE(texts.contains(QStringLiteral("INR 800.00"))) << "purchased";
    EXPECT_TRUE(texts.contains(QStringLiteral("INR 40.00"))) << "wastage";

    // The CSV, read back by Python's csv module.
    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(QStringLiteral("stockExportCsv")) != nullptr; }));
    noticeAfter([&] { named<QPushButton>(QStringLiteral("stockExportCsv"))->click(); });
    EXPECT_EQ(snacks.last(), QStringLiteral("Full Stock Ledger CSV downloaded."));
    // A hard assertion, because the next lines index the first saved file.
    ASSERT_EQ(saver.paths.size(), 1);
    EXPECT_TRUE(saver.names[0].startsWith(QStringLiteral("lotus-kitchen_full_stock_ledger_")));
    const QJsonArray rows = readCsvWithPython(saver.paths[0]);
    // One header, three manual entries and four recipe deductions make at least eight rows.
    ASSERT_GE(rows.size(), 1 + 3 + 4);
    EXPECT_EQ(rows[0].toArray().size(), 18);
    EXPECT_EQ(rows[0].toArray()[5].toString(), QStringLiteral("source"));
    // Adds up the signed quantities of column 9 for rice. The sum must be the net change in stock:
    // 10 - 2.5 - 0.5 - 1 = 6 kg.
    double riceDrop = 0;
    bool guarded = false;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        // Each data row must be as wide as the header. A comma left unquoted, as in the reason
        // "Staff meal, rice", would split a field and make its row longer.
        ASSERT_EQ(row.size(), 18);
        if (row[1].toString() == QLatin1String("Basmati Rice"))
            riceDrop += row[9].toString().toDouble();
        // The seeded reason is "=spoiled", and the file must hold it with an apostrophe in front.
        // A spreadsheet would otherwise take a cell that begins with an equals sign for a formula.
        guarded = guarded || row[15].toString() == QLatin1String("'=spoiled");
    }
    EXPECT_TRUE(guarded) << "a reason starting with = is written as text";
    // Checked by hand: +10 bought, -2.5 used, -0.5 wasted, 4 servings of 250 g.
    EXPECT_NEAR(riceDrop, 10 - 2.5 - 0.5 - 1.0, 1e-9);

    // The report PDF, shared, read back by pdftotext (which keeps the
    // font's ligatures, so texts are compared in their compatible form).
    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(QStringLiteral("stockReportShare")) != nullptr; }));
    named<QPushButton>(QStringLiteral("stockReportShare"))->click();
    // The document arrives some time after the press, so the test waits for the recorder before it
    // touches the first entry.
    ASSERT_TRUE(waitUntil([&] { return !share.shared.isEmpty(); }));
    EXPECT_TRUE(share.shared[0].second.contains(QStringLiteral("_stock_ledger_")));
    const PdfReading pdf = readPdf(share.shared[0].first);
    // 3 kg at the item's 80 is INR 240.00, although the stored costs add up to only 40. The layout
    // text keeps a table row on one line, and the pattern allows for varying space between
    // columns.
    EXPECT_TRUE(pdf.layoutText.normalized(QString::NormalizationForm_KC).contains(QRegularExpression(QStringLiteral("Basmati Rice\\s+3\\s+kg\\s+INR 240.00")))) << pdf.layoutText.toStdString();
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Purchase Value")));
    // A caption too long for its card ends with "…", never cut mid-phrase
    // as if it were whole.
    const QString text = pdf.text.normalized(QString::NormalizationForm_KC);
    // The full caption must be absent and its shortened form present. Compatibility normalization
    // turns the single ellipsis character into three dots, so the second pattern accepts either
    // form.
    EXPECT_FALSE(text.contains(QStringLiteral("Value of active ingredients using average/last unit cost")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Value of active ingredients[^\\n]*(\u2026|\\.\\.\\.)"))))
        << text.toStdString();
}

// A purchase entered by mistake and reversed in full counts in no purchase
// total, and a corrected one only with what still stands: the Purchased
// cards and the PDF's Purchase Value, also for a range that ends before
// the correction was made. The entries themselves stay listed.
TEST_F(StockReportPagesTest, CorrectedPurchasesCountOnlyWhatStillStands)
{
    seedWeek();
    showTab(QStringLiteral("admin"));
    openHub();
    openTo(QStringLiteral("stockLedgerOptionCard"), QStringLiteral("stockLedger"));
    openTo(QStringLiteral("stockLedgerReportEntryCard"), QStringLiteral("stockLedgerReport"));
    // Records through the same work object the page uses instead of seeding a row, then reloads so
    // that the page and the movement list include the entry. The quantity is passed as text.
    const auto purchase = [&](const QString& quantity, const QString& unit, double cost) {
        StockMovementEntry entry;
        entry.movementType = QStringLiteral("purchase");
        entry.unit = unit;
        entry.totalCost = cost;
        entry.reason = QStringLiteral("Market");
        entry.withComplianceCodes = true;
        entry.hsnCode = QStringLiteral("1006");
        // The first item has to be rice for the entry to land on the right stock. The id is
        // checked because two items are seeded.
        const InventoryItemSummary item = work().items().value(0);
        EXPECT_EQ(item.id, rice);
        EXPECT_TRUE(await(work().recordMovement(item, entry, quantity)));
        await(work().loadStockRoomData());
    };
    const auto correctNewest = [&](bool fullReversal, const QString& quantity) {
        // The first candidate is the newest entry that can be corrected. With no candidate,
        // value(0) gives an empty entry and the type check reports it.
        const InventoryMovementSummary entry = stockCorrectionCandidates(work().movements(), rice).value(0);
        EXPECT_EQ(entry.movement_type, QStringLiteral("purchase"));
        EXPECT_TRUE(await(work().saveCorrection(work().items().value(0), entry, fullReversal, quantity, QStringLiteral("1006"),
                                                QStringLiteral("Entered by mistake"))));
        // The page's totals come from loaded movements, so a saved correction shows only after
        // this reload.
        await(work().loadStockRoomData());
    };
    // Looks for the amount as a complete label text, so 800 is not found inside a longer figure.
    // Pending events are handled first to let the labels catch up.
    const auto purchasedShown = [&](double amount) {
        processEvents();
        return labelTexts(page()).contains(formatCurrency(amount));
    };
    const auto pdfText = [&] {
        // This helper runs more than once in a test, so it waits for the count to grow and reads
        // the last document. Waiting for a non-empty list would return the earlier PDF.
        const qsizetype before = share.shared.size();
        named<QPushButton>(QStringLiteral("stockReportShare"))->click();
        EXPECT_TRUE(waitUntil([&] { return share.shared.size() > before; }));
        return readPdf(share.shared.last().first).text.normalized(QString::NormalizationForm_KC);
    };

    // 2000 g is 2 kg, bought for 720. On top of the week's 800 the page must show 1,520 before the
    // reversal, which proves that the purchase was counted at first.
    purchase(QStringLiteral("2000"), QStringLiteral("g"), 720);
    ASSERT_TRUE(waitUntil([&] { return purchasedShown(800 + 720); }));
    // A full reversal takes no quantity, so the text stays empty.
    correctNewest(true, {});
    EXPECT_TRUE(waitUntil([&] { return purchasedShown(800); }));
    // With the corrections passed in, the sum is netted: 800 + 720 - 720. The last test but one
    // calls the same function without them to get the plain sum.
    EXPECT_DOUBLE_EQ(stockLedgerManualValueSum(work().movements(), QStringLiteral("purchase"), work().corrections()), 800);
    // Both entries stay in the ledger.
    EXPECT_EQ(await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("inventory_item_id"), rice).execute()).size(), 3 + 2 + 2);
    QString text = pdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Purchase Value")));
    EXPECT_TRUE(text.contains(formatCurrency(800)));
    // 1,520 is the total with the reversed purchase still in it, so finding it would mean the PDF
    // had ignored the correction.
    EXPECT_FALSE(text.contains(formatCurrency(1520)));

    // A purchase of yesterday, then a range that ends yesterday, then 4 kg
    // of its 10 taken back today: 300 of its 500 still stand.
    purchase(QStringLiteral("10"), QStringLiteral("kg"), 500);
    // The id is read right after the purchase, while that purchase is still the newest candidate.
    // Once its date is moved back this lookup may no longer find it first.
    const QString yesterdays = stockCorrectionCandidates(work().movements(), rice).value(0).id;
    const QDate today = work().today();
    // Moves the entry to 9:00 yesterday in local time, then converts to UTC for storage. That way
    // it belongs to yesterday by the local calendar, whatever the time zone.
    await(service(QStringLiteral("inventory_movements"))
              .eq(QStringLiteral("id"), yesterdays)
              .update({{"created_at", QDateTime(today.addDays(-1), QTime(9, 0)).toUTC().toString(Qt::ISODateWithMs)}}));
    // The flag true sets the start of the range and false its end. The week's purchase, six days
    // old, stays inside a range that starts seven days back, while the coming correction, made
    // today, lies outside it.
    await(work().pickReportDate(true, today.addDays(-7)));
    await(work().pickReportDate(false, today.addDays(-1)));
    ASSERT_TRUE(waitUntil([&] { return purchasedShown(800 + 500); }));
    // The text is the quantity that remains, not the one taken back. Going from 10 kg to 6 kg
    // leaves 500 x 6 / 10 = 300.
    correctNewest(false, QStringLiteral("6"));
    EXPECT_TRUE(waitUntil([&] { return purchasedShown(800 + 300); }));
    text = pdfText();
    // 800 of the week plus the 300 that stands. The 1,300 ruled out next would be the total if a
    // correction made after the end of the range were left out.
    EXPECT_TRUE(text.contains(formatCurrency(1100))) << text.toStdString();
    EXPECT_FALSE(text.contains(formatCurrency(1300)));
}

// Wastage entered by mistake and reversed in full counts nowhere, and a
// reduction corrected from 3 kg to 1 kg only with the kilogram that stands:
// the ledger's Wastage card, the report's cards, usage rows and PDF, and
// the comparison. In the full ledger CSV each correction's total_cost is
// the part it took back, with its sign, and its reference names the entry.
TEST_F(StockReportPagesTest, CorrectedReductionsAndWastageCountOnlyWhatStillStands)
{
    seedWeek();
    showTab(QStringLiteral("admin"));
    openHub();
    openTo(QStringLiteral("stockLedgerOptionCard"), QStringLiteral("stockLedger"));
    // Records an entry on rice and returns it as stored. The newest candidate after the reload is
    // the one just made, so the caller gets its id and cost for the checks further down.
    const auto enter = [&](const QString& type, const QString& quantity) {
        StockMovementEntry entry;
        entry.movementType = type;
        entry.unit = QStringLiteral("kg");
        entry.reason = QStringLiteral("Kitchen");
        entry.withComplianceCodes = true;
        entry.hsnCode = QStringLiteral("1006");
        EXPECT_TRUE(await(work().recordMovement(work().items().value(0), entry, quantity)));
        await(work().loadStockRoomData());
        return stockCorrectionCandidates(work().movements(), rice).value(0);
    };
    // The entry is passed in instead of looked up, because two entries wait to be corrected here
    // and the newest isn't always the one meant. The copies the test holds stay valid when the
    // movements are reloaded.
    const auto correct = [&](const InventoryMovementSummary& entry, bool fullReversal, const QString& quantity) {
        EXPECT_TRUE(await(work().saveCorrection(work().items().value(0), entry, fullReversal, quantity, QStringLiteral("1006"),
                                                QStringLiteral("Entered by mistake"))));
        await(work().loadStockRoomData());
    };
    // Rice at 80 a kilogram: 460 wasted by mistake, 240 reduced for 80.
    const InventoryMovementSummary wasted = enter(QStringLiteral("wastage"), QStringLiteral("5.75"));
    // No cost was entered, so this comes from the item's price: 5.75 x 80 = 460. The test stops
    // here if it differs, since later figures build on it.
    ASSERT_DOUBLE_EQ(wasted.total_cost, 460);
    const InventoryMovementSummary reduced = enter(QStringLiteral("reduce"), QStringLiteral("3"));
    ASSERT_DOUBLE_EQ(reduced.total_cost, 240);
    // The full reversal takes back all 460. The second correction leaves 1 kg of 3, so 160 of the
    // 240 goes back and 80 stands.
    correct(wasted, true, {});
    correct(reduced, false, QStringLiteral("1"));

    // The seeded week's 0.5 kg (40) is the only wastage left.
    processEvents();
    EXPECT_TRUE(waitUntil([&] { return labelTexts(page()).contains(formatCurrency(40)); })) << labelTexts(page()).join('|').toStdString();
    // 500 is 40 + 460, the wastage total with the mistake still counted.
    EXPECT_FALSE(labelTexts(page()).contains(formatCurrency(500)));

    openTo(QStringLiteral("stockLedgerReportEntryCard"), QStringLiteral("stockLedgerReport"));
    processEvents();
    // Reduced: the kilogram that stands (the week's reduction stored no
    // cost); the usage row prices the week's 2.5 kg at the item's 80.
    const QStringList cards = labelTexts(page());
    // Only the corrected entry contributes to the Reduced card: 240 - 160 = 80. The week's 2.5 kg
    // adds nothing because it was stored with a cost of 0.
    EXPECT_TRUE(cards.contains(formatCurrency(80))) << cards.join('|').toStdString();
    EXPECT_FALSE(cards.contains(formatCurrency(240)));
    EXPECT_FALSE(cards.contains(formatCurrency(500)));
    QWidget* usage = named(QStringLiteral("stockUsageRowCard"));
    ASSERT_NE(usage, nullptr);
    // 2.5 kg reduced, 0.5 kg wasted and the 1 kg that stands make 4 kg. At 80 each that is 320,
    // the value checked next.
    EXPECT_TRUE(labelTexts(usage).contains(QStringLiteral("Actual usage \u2022 4 kg"))) << labelTexts(usage).join('|').toStdString();
    EXPECT_TRUE(labelTexts(usage).contains(formatCurrency(320))) << labelTexts(usage).join('|').toStdString();

    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(QStringLiteral("stockReportShare")) != nullptr; }));
    named<QPushButton>(QStringLiteral("stockReportShare"))->click();
    ASSERT_TRUE(waitUntil([&] { return !share.shared.isEmpty(); }));
    // The layout text is used here because the usage row is matched across its columns.
    const QString pdf = readPdf(share.shared.last().first).layoutText.normalized(QString::NormalizationForm_KC);
    for (const QString& expected : {QStringLiteral("Reduction Value"), QStringLiteral("Wastage Value"), formatCurrency(80), formatCurrency(40)})
        EXPECT_TRUE(pdf.contains(expected)) << expected.toStdString() << "\n" << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QRegularExpression(QStringLiteral("Basmati Rice\\s+4\\s+kg\\s+INR 320.00")))) << pdf.toStdString();

    // The CSV, read back by Python's csv module: by hand, the wastage's
    // correction took back all of its 460, the reduction's 160 of its 240.
    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(QStringLiteral("stockExportCsv")) != nullptr; }));
    noticeAfter([&] { named<QPushButton>(QStringLiteral("stockExportCsv"))->click(); });
    ASSERT_EQ(saver.paths.size(), 1) << errors.join('|').toStdString();
    const QJsonArray rows = readCsvWithPython(saver.paths[0]);
    QStringList corrections;
    // Adds the signed cost column, so a correction lowers the sum by the part it took back. The
    // result should be 800 + 40 + 460 - 460 + 240 - 160 = 920.
    double costs = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        // Leaves out oil and the recipes' deductions. Corrections of manual entries carry the
        // source Manual too, so they pass this filter along with the entries they correct.
        if (row[1].toString() != QLatin1String("Basmati Rice") || row[5].toString() != QLatin1String("Manual"))
            continue;
        costs += row[13].toString().toDouble();
        // Pairs the signed cost with the reference column, which ties each correction to the
        // stored id of its entry.
        if (row[6].toString() == QLatin1String("Corrected Entry"))
            corrections << row[13].toString() + '|' + row[16].toString();
    }
    // Sorting as text puts -160.00 before -460.00, so the comparison doesn't depend on the order
    // of rows in the file.
    corrections.sort();
    EXPECT_EQ(corrections, (QStringList {QStringLiteral("-160.00|Corrects ") + reduced.id, QStringLiteral("-460.00|Corrects ") + wasted.id}));
    // The hand-made entries' stored costs and their corrections' parts:
    // 800 bought, 80 reduced, 40 wasted.
    EXPECT_NEAR(costs, 800 + 40 + 460 - 460 + 240 - 160, 0.005);

    // The full ledger PDF, read back by pdftotext: each correction names the
    // kind and day of its entry, and its value carries its sign.
    const qsizetype shared = share.shared.size();
    // A click on a disabled button does nothing in Qt, so the test waits until the button is
    // enabled and not merely present.
    ASSERT_TRUE(waitUntil([&] {
        auto* button = named<QPushButton>(QStringLiteral("stockExportPdf"));
        return button && button->isEnabled();
    }));
    named<QPushButton>(QStringLiteral("stockExportPdf"))->click();
    ASSERT_TRUE(waitUntil([&] { return share.shared.size() > shared; }));
    // Collapsing white space joins text that was wrapped within a table cell, so phrases such as
    // the correction's reference can be matched as a whole.
    const QString ledger = readPdf(share.shared.last().first).text.normalized(QString::NormalizationForm_KC).simplified();
    // The day is taken from the stored entry and written with a fixed English locale, so the
    // expected text doesn't depend on the machine's language.
    const QString day = QLocale(QLocale::English, QLocale::UnitedStates).toString(*wasted.created_at, QStringLiteral("dd MMM"));
    for (const QString& expected : {QStringLiteral("Corrects Wastage of ") + day, QStringLiteral("Corrects Reduce Stock of ") + day,
                                    QStringLiteral("-INR 460.00"), QStringLiteral("-INR 160.00")})
        EXPECT_TRUE(ledger.contains(expected)) << expected.toStdString() << "\n" << ledger.toStdString();
}

// A cook may open the report page but gets nothing out of it. Both layers are checked: the buttons
// on the page and the print method behind them.
TEST_F(StockReportPagesTest, ACookSeesTheReportButtonsDimmedAndCannotExport)
{
    seedWeek();
    showTab(QStringLiteral("cook"));
    openHub();
    openTo(QStringLiteral("stockLedgerOptionCard"), QStringLiteral("stockLedger"));
    openTo(QStringLiteral("stockLedgerReportEntryCard"), QStringLiteral("stockLedgerReport"));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("stockExportCsv")) != nullptr; }));
    const QStringList texts = labelTexts(page());
    EXPECT_TRUE(texts.contains(QStringLiteral("Only Admin and Manager can generate Stock Room reports.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Only Admin and Manager can export Stock Ledger movement history.")));
    // Both exports are tried, as each ends in a different recorder. Events are processed before
    // the recorders are checked, so that work queued by a press would have had its chance to show.
    named<QPushButton>(QStringLiteral("stockExportCsv"))->click();
    named<QPushButton>(QStringLiteral("stockReportShare"))->click();
    processEvents();
    EXPECT_TRUE(saver.names.isEmpty());
    EXPECT_TRUE(share.shared.isEmpty());
    // Reached another way, the work refuses.
    await(work().reports().printReport(StockReportKind::StockLedger));
    // The refusal is reported as an error message and names the action that was refused, here
    // printing.
    EXPECT_EQ(errors.last(), QStringLiteral("Only Admin and Manager can print Stock Ledger reports."));
}

// Runs the same steps for both files, although they leave by different ways: the CSV through the
// file saver and the PDF through the share. A cancelled export must end in a notice, not an error,
// and leave the button ready for another try.
TEST_F(StockReportPagesTest, CancellingTheSaveOfEitherExportClearsPreparingAndSaysSo)
{
    seedWeek();
    // Both recorders are told to cancel before the page is shown, so no export in this test can
    // succeed.
    saver.cancel = true;
    share.cancels = true;
    showTab(QStringLiteral("admin"));
    openHub();
    openTo(QStringLiteral("stockLedgerOptionCard"), QStringLiteral("stockLedger"));
    openTo(QStringLiteral("stockLedgerReportEntryCard"), QStringLiteral("stockLedgerReport"));
    // One export as the user meets it: the button's object name, the label it carries when idle,
    // and the notice shown after cancelling.
    struct Case {
        const char* button;
        const char* label;
        const char* notice;
    };
    const Case cases[] = {
        {"stockExportCsv", "Download Stock Ledger CSV", "Stock Ledger CSV export cancelled."},
        {"stockExportPdf", "Download Stock Ledger PDF", "Stock Ledger PDF export cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const QString name = QLatin1String(c.button);
        ASSERT_TRUE(waitUntil([&] { return named(name) != nullptr; }));
        noticeAfter([&] { named<QPushButton>(name)->click(); });
        // Reading through value() gives an empty string when there are no messages. If the press
        // ended in an error only, this comparison fails instead of reading outside the list.
        EXPECT_EQ(snacks.value(snacks.size() - 1), QLatin1String(c.notice));
        EXPECT_EQ(errors, QStringList());
        // The button is looked up by name again after the notice instead of being kept from
        // before, so the check holds even if the page replaced its widgets meanwhile.
        ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(name) != nullptr; }));
        EXPECT_EQ(named<QPushButton>(name)->text(), QLatin1String(c.label));
        // The button's text alone could be right while the work still counted itself as busy, so
        // the flag is checked as well.
        EXPECT_FALSE(work().reports().isExportBusy());
    }
    // Exactly one, because only the PDF goes through the share. The CSV was cancelled in the file
    // saver.
    EXPECT_EQ(share.cancelled, 1);
}

// The seeded week gives one ingredient on each side of the comparison: more rice used by hand than
// the recipes explain, and oil that only the recipes used.
TEST_F(StockReportPagesTest, TheComparisonSetsManualUsageAgainstTheRecipes)
{
    seedWeek();
    showTab(QStringLiteral("admin"));
    openHub();
    openTo(QStringLiteral("stockComparisonEntryCard"), QStringLiteral("stockRoomComparisonReport"));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("stockComparisonRowCard")) != nullptr; }));
    // The badges are gathered from the whole page, so the checks don't depend on which card comes
    // first.
    QStringList badges;
    for (QLabel* badge : shown<QLabel>(page()))
        if (badge->objectName() == QLatin1String("stockRoomTinyBadge"))
            badges << badge->text();
    // Rice: 3 kg by hand against 1 kg by recipe; oil only by recipe.
    EXPECT_TRUE(badges.contains(QStringLiteral("2 kg extra actual"))) << badges.join(QLatin1Char('|')).toStdString();
    // Oil has 0 kg by hand against 4 x 125 g = 0.5 kg by recipe, so its actual usage is lower by
    // the full amount.
    EXPECT_TRUE(badges.contains(QStringLiteral("0.5 kg lower actual"))) << badges.join(QLatin1Char('|')).toStdString();
    QList<StockUsageBar*> bars = shown<StockUsageBar>(page());
    // Two ingredients with two bars each.
    ASSERT_EQ(bars.size(), 4);

    named<QPushButton>(QStringLiteral("stockReportShare"))->click();
    ASSERT_TRUE(waitUntil([&] { return !share.shared.isEmpty(); }));
    EXPECT_TRUE(share.shared[0].second.contains(QStringLiteral("_stockroom_comparison_")));
    const PdfReading pdf = readPdf(share.shared[0].first);
    // The columns are actual, expected and difference: 0 - 0.5 = -0.5 kg. An ingredient without
    // any manual entry must still get its row.
    EXPECT_TRUE(pdf.layoutText.normalized(QString::NormalizationForm_KC).contains(QRegularExpression(QStringLiteral("Sunflower Oil\\s+0\\s+kg\\s+0.5\\s+kg\\s+-0.5\\s+kg")))) << pdf.layoutText.toStdString();
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Actual usage is higher")));
}

// Follows the Velor pages in one session. Each sub-page is closed before the next is opened,
// because the entry cards sit on the Velor home.
TEST_F(StockReportPagesTest, VelorHomeLeadsToTheMirrorTheDeductionsAndTheReport)
{
    seedWeek();
    showTab(QStringLiteral("manager"));
    openHub();
    openTo(QStringLiteral("velorOptionCard"), QStringLiteral("velor"));
    // One dish has a recipe. The wait lets the counts load before the line below is compared.
    ASSERT_TRUE(waitUntil([&] { return labelTexts(page()).contains(QStringLiteral("1 recipes")); }));
    // The two mapped lines are the dish's rice and oil. The four automatic rows are two completed
    // orders times those two ingredients.
    EXPECT_TRUE(labelTexts(page()).contains(QStringLiteral("2 mapped lines \u2022 4 auto rows today \u2022 max 50 shown")))
        << labelTexts(page()).join(QLatin1Char('|')).toStdString();

    // The mirror: the search narrows the list, the chip keeps used items.
    openTo(QStringLiteral("velorIngredientsEntryCard"), QStringLiteral("velorIngredients"));
    QLineEdit* search = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (search = named<QLineEdit>(QStringLiteral("velor-ingredient-search"))) != nullptr; }));
    // The text is the rice's HSN code and appears in no name, so this shows that the search looks
    // at codes too. Oil was seeded without one and has to disappear.
    typeInto(search, QStringLiteral("1006"));
    ASSERT_TRUE(waitUntil([&] {
        return named(QStringLiteral("velor-ingredient-expansion-") + oil) == nullptr && named(QStringLiteral("velor-ingredient-expansion-") + rice);
    }));
    // Opening the entry brings up the detail card, which is where the amounts checked next are
    // shown.
    click(named(QStringLiteral("velor-ingredient-expansion-") + rice));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("velorIngredientMirrorCard")) != nullptr; }));
    // Four servings of 250 g, shown in the item's base unit.
    EXPECT_TRUE(waitUntil([&] { return labelTexts(page()).contains(QStringLiteral("1 kg")); })) << "auto deducted";
    // Neither ingredient matches this text, which leads to the empty state and its own message.
    typeInto(search, QStringLiteral("salt"));
    processEvents();
    ASSERT_TRUE(waitUntil([&] { return labelTexts(page()).contains(QStringLiteral("No Velor ingredient matches the filter")); }));

    // Back home, then today's deductions: one card per order item.
    await(tab->state()->closeView(QStringLiteral("velorIngredients")));
    openTo(QStringLiteral("velorDeductionsEntryCard"), QStringLiteral("velorDeductions"));
    // Two order lines were completed today. The 2 affected checked next are the ingredients, rice
    // and oil, so the two figures agree only by the choice of data.
    ASSERT_TRUE(waitUntil([&] { return labelTexts(page()).contains(QStringLiteral("2 today")); }));
    EXPECT_TRUE(labelTexts(page()).contains(QStringLiteral("2 affected")));
    bool twoServings = false;
    // The order's number isn't known to the test, so only the beginning and the end of the text
    // are compared, with the dish and its two servings at the end.
    for (const QString& text : labelTexts(page()))
        twoServings = twoServings || (text.startsWith(QStringLiteral("Order #")) && text.endsWith(QStringLiteral("Veg Biryani \u00d7 2")));
    EXPECT_TRUE(twoServings) << labelTexts(page()).join(QLatin1Char('|')).toStdString();

    // The report's PDF lists the recipe usage of the range.
    await(tab->state()->closeView(QStringLiteral("velorDeductions")));
    openTo(QStringLiteral("velorReportEntryCard"), QStringLiteral("velorReport"));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("stockReportShare")) != nullptr; }));
    named<QPushButton>(QStringLiteral("stockReportShare"))->click();
    ASSERT_TRUE(waitUntil([&] { return !share.shared.isEmpty(); }));
    const PdfReading pdf = readPdf(share.shared[0].first);
    // The expected lines are built from the rows the report itself works with, so this checks that
    // the PDF prints what was computed. Names and amounts are escaped because a dot or a bracket
    // has a meaning in a pattern.
    for (const StockRoomUsageComparisonRow& row : work().reports().velorExpectedUsageRows()) {
        const QString line = QRegularExpression::escape(row.name) + QStringLiteral("\\s+") + kobuCompactQuantity(row.expectedQty)
            + QStringLiteral("\\s+") + row.unit + QStringLiteral("\\s+") + QRegularExpression::escape(formatCurrency(row.expectedValue));
        EXPECT_TRUE(pdf.layoutText.normalized(QString::NormalizationForm_KC).contains(QRegularExpression(line))) << line.toStdString() << pdf.layoutText.toStdString();
    }
}

// Covers quantities that don't come out evenly: an entry made in grams for an item kept in kg, and
// a value with floating-point noise. The CSV and the PDF must both show them cleanly.
TEST_F(StockReportPagesTest, TheFullExportShowsBaseUnitsAndSixDecimals)
{
    // The stock held agrees with the movements seeded below: 7.85 + 2 - 0.3 = 9.55 kg.
    const QString paneer = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Paneer"}, {"category", "dairy"},
                                                                      {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 9.55}})
                               .value("id")
                               .toString();
    // The purchase is put two hours back and the wastage one hour, which fixes their order. The
    // export lists the newest first, so the wastage becomes row 1.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Rows as an older store wrote them: 2000 g bought onto 7.85 kg, and a
    // wastage whose quantities carry binary noise.
    seed(QStringLiteral("inventory_movements"),
         {Row{{"restaurant_id", restaurantId}, {"inventory_item_id", paneer}, {"movement_type", "purchase"}, {"source_type", "manual"},
              {"entered_quantity", 2000.0}, {"entered_unit", "g"}, {"previous_quantity", 7.85}, {"new_quantity", 9.85},
              {"inventory_item_name_snapshot", "Paneer"}, {"inventory_item_unit_snapshot", "kg"}, {"reason", "Dairy run"},
              {"created_at", now.addSecs(-7200).toString(Qt::ISODateWithMs)}},
          Row{{"restaurant_id", restaurantId}, {"inventory_item_id", paneer}, {"movement_type", "wastage"}, {"source_type", "manual"},
              {"entered_quantity", 0.30000000000000071}, {"entered_unit", "kg"}, {"previous_quantity", 9.85},
              {"new_quantity", 9.85 - 0.30000000000000071}, {"inventory_item_name_snapshot", "Paneer"},
              {"inventory_item_unit_snapshot", "kg"}, {"reason", "Soured"}, {"created_at", now.addSecs(-3600).toString(Qt::ISODateWithMs)}}});
    showTab(QStringLiteral("admin"));
    openHub();
    openTo(QStringLiteral("stockLedgerOptionCard"), QStringLiteral("stockLedger"));
    openTo(QStringLiteral("stockLedgerReportEntryCard"), QStringLiteral("stockLedgerReport"));

    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(QStringLiteral("stockExportCsv")) != nullptr; }));
    noticeAfter([&] { named<QPushButton>(QStringLiteral("stockExportCsv"))->click(); });
    ASSERT_EQ(saver.paths.size(), 1);
    const QJsonArray rows = readCsvWithPython(saver.paths[0]);
    // The header and the two seeded movements. Paneer is in no recipe here, so nothing else is
    // added.
    ASSERT_EQ(rows.size(), 3);
    // entered_quantity, signed_quantity, previous_quantity, new_quantity
    const auto quantities = [](const QJsonArray& row) {
        return QStringList {row[7].toString(), row[9].toString(), row[10].toString(), row[11].toString()};
    };
    // 0.30000000000000071 rounded to six decimals is 0.3 and is written without trailing zeros.
    // The stock after it is 9.85 - 0.3 = 9.55.
    EXPECT_EQ(quantities(rows[1].toArray()), (QStringList {"0.3", "-0.3", "9.85", "9.55"}));
    // The entered and signed quantities stay 2000, in grams as typed, while the stock goes from
    // 7.85 to 9.85 in kg. Adding 2000 to 7.85 would mix the two units.
    EXPECT_EQ(quantities(rows[2].toArray()), (QStringList {"2000", "2000", "7.85", "9.85"}));

    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(QStringLiteral("stockExportPdf")) != nullptr; }));
    noticeAfter([&] { named<QPushButton>(QStringLiteral("stockExportPdf"))->click(); });
    ASSERT_EQ(share.shared.size(), 1);
    const QString text = readPdf(share.shared[0].first).layoutText.normalized(QString::NormalizationForm_KC);
    // The quantity keeps the unit it was entered in; the stock before and
    // after is in the item's base unit.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\+2000 g\\s+7.85 kg\\s+9.85 kg")))) << text.toStdString();
    // The optional zero accepts both -0.3 and -0.30, so the pattern doesn't fix how many decimals
    // are printed.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("-0.30? kg\\s+9.85 kg\\s+9.55 kg")))) << text.toStdString();
}

// Steps through 999, 1,000 and 1,001 movements to pin down where the notice begins. The limit
// applies to what the pages load, while the PDF still covers the whole range.
TEST_F(StockReportPagesTest, PagesSayWhenTheirTotalsCoverOnlyTheLatestThousandMovements)
{
    seedWeek();
    // Purchases of 10 each, 40 minutes apart, all inside the 30-day range,
    // on top of the week's 3 entries and 4 recipe deductions.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Entry i lies 30 + 40 x i minutes back, so a higher number is older and a later call
    // continues where the last one stopped. The highest used, 993, is 39,750 minutes or about 27.6
    // days back, still within 30 days.
    const auto purchases = [&](int from, int count) {
        Rows rows;
        for (int i = from; i < from + count; ++i) {
            rows << Row{{"restaurant_id", restaurantId}, {"inventory_item_id", oil}, {"movement_type", "purchase"}, {"source_type", "manual"},
                        {"entered_quantity", 1.0}, {"entered_unit", "kg"}, {"total_cost", 10.0}, {"reason", "Top-up"},
                        {"created_at", now.addSecs(-60 * (30 + 40 * i)).toString(Qt::ISODateWithMs)}};
        }
        seed(QStringLiteral("inventory_movements"), rows);
    };
    // The pages expected to carry the notice. notices() visits them in this order, so its result
    // can be compared with the list directly.
    const QStringList pages {QStringLiteral("stockRoom"), QStringLiteral("stockLedger"), QStringLiteral("stockLedgerReport"),
                             QStringLiteral("stockRoomComparisonReport"), QStringLiteral("velor"), QStringLiteral("velorReport"),
                             QStringLiteral("velorIngredients")};
    // Opens each page in turn, reloads and returns the keys of those showing the notice. It leaves
    // the last page of the list open, so a test has to open its own page again afterwards.
    const auto notices = [&] {
        QStringList shownOn;
        for (const QString& key : pages) {
            work().openPage(key);
            await(work().loadStockRoomData());
            processEvents();
            if (named(QStringLiteral("stockMovementCapNotice")))
                shownOn << key;
        }
        return shownOn;
    };
    showTab(QStringLiteral("admin"));
    openHub();

    // 992 purchases with the week's 3 entries and 4 deductions make 999, one below the limit.
    purchases(0, 999 - 7);
    EXPECT_TRUE(notices().isEmpty());
    ASSERT_EQ(work().movements().size(), 999);
    EXPECT_FALSE(work().movementsCapped());

    // At exactly 1,000 the load still holds the whole range.
    purchases(999 - 7, 1);
    await(work().loadStockRoomData());
    // The number loaded is 1,000 here and also after the next purchase, so it can't tell a full
    // load from a cut one. That is why the flag is checked separately.
    ASSERT_EQ(work().movements().size(), 1000);
    EXPECT_FALSE(work().movementsCapped());

    // The 1,001st movement is older than all the others, so it is the one that drops out of the
    // load. Every page in the list must now say so.
    purchases(1000 - 7, 1);
    EXPECT_EQ(notices(), pages);
    ASSERT_EQ(work().movements().size(), 1000);
    // The figures start at the oldest entry kept, the 1,000th newest.
    const QString from = QLocale(QLocale::English, QLocale::UnitedStates)
                             .toString(work().movements().last().created_at->toLocalTime(), QStringLiteral("dd MMM yyyy"));
    // notices() ended on another page, so the report is opened again before its text is read.
    work().openPage(QStringLiteral("stockLedgerReport"));
    processEvents();
    ASSERT_NE(named(QStringLiteral("stockMovementCapNotice")), nullptr);
    // Only the notice's own labels are read, so a similar sentence elsewhere on the page can't
    // satisfy the check.
    const QStringList texts = labelTexts(named(QStringLiteral("stockMovementCapNotice")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Latest 1,000 movements only"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("The figures on this page cover only the latest 1,000 movements of the report range, from ") + from
                               + QStringLiteral(". The PDF covers the whole range.")))
        << texts.join(QLatin1Char('|')).toStdString();

    // The page sums what it loaded; the PDF reads every row of the range.
    const double loadedPurchases = stockLedgerManualValueSum(work().movements(), QStringLiteral("purchase"));
    // Of the 994 top-ups the oldest is not loaded: 800 + 10 x 993 = 10,730. The PDF must show 10
    // more, 10,740, and that difference proves it doesn't reuse the page's rows.
    EXPECT_DOUBLE_EQ(loadedPurchases, 800 + 10 * 993);
    EXPECT_TRUE(labelTexts(page()).contains(formatCurrency(loadedPurchases)));
    named<QPushButton>(QStringLiteral("stockReportShare"))->click();
    ASSERT_TRUE(waitUntil([&] { return !share.shared.isEmpty(); }));
    const PdfReading pdf = readPdf(share.shared[0].first);
    EXPECT_TRUE(pdf.layoutText.normalized(QString::NormalizationForm_KC).contains(formatCurrency(800 + 10 * 994))) << pdf.layoutText.toStdString();
}

// The stock of the month of tests/support/accounts_month on the Stock
// Ledger's pages, in the report's PDF, in the full ledger's CSV (Python's
// csv) and PDF, and on the Stockroom Comparison Report and its PDF: a
// purchase reversed in full and one corrected, wastage corrected and
// wastage reversed, Paneer deleted while it held 2 kg, and the recipes'
// deductions of Rice and Ghee. Every figure as worked out by hand below.
TEST_F(StockReportPagesTest, TheAccountsMonthsStockReadsAsWorkedOutByHand)
{
    // Writes the whole month and returns the ids of its entries and orders under short names,
    // which are needed to build the expected reference column.
    const AccountsMonth month = writeAccountsMonth(*this, restaurantId);
    showTab(QStringLiteral("admin"));
    openHub();
    openTo(QStringLiteral("stockLedgerOptionCard"), QStringLiteral("stockLedger"));
    // The range is set to that month before anything is read, so the figures don't depend on the
    // day the test is run.
    await(work().pickReportDate(true, AccountsMonth::firstDay()));
    await(work().pickReportDate(false, AccountsMonth::lastDay()));
    processEvents();
    // Held now: 2.25 kg of Chicken at 204.70 (460.575 -> 460.58); Rice
    // 9 - 0.25 - 0.125 - 0.25 spilled - 0.125 - 0.125 = 8.125 kg at 55.50
    // (450.9375 -> 450.94); Ghee 0.3 - 0.03 - 0.02 (the tabbed order) -
    // 0.02 - 0.04 - 0.02 = 0.17 kg at 333.333.. (56.666.. -> 56.67): 968.19.
    // Paneer left the books with
    // its deletion. Wastage standing: 1.25 - 0.5 kg of Chicken, 0.75 x
    // 204.70 = 153.525 -> 153.53 (255.88 less the 102.35 taken back); the
    // 2 kg of Rice reversed; 0.25 kg of Rice spilled, 13.875 -> 13.88:
    // 167.41.
    ASSERT_TRUE(waitUntil([&] { return labelTexts(page()).contains(QStringLiteral("Stock value")); }));
    // Joining the labels with a bar keeps each amount next to its caption. A match then proves
    // that the figure stands on the right card and not just somewhere on the page.
    const QString ledger = labelTexts(page()).join('|');
    for (const char* card : {"INR 968.19|Stock value", "3 active|Ingredients|INR 167.41|Wastage", "3 active \u2022 0 low stock \u2022 INR 968.19 value",
                             "INR 968.19|Value|INR 1,834.60|Purchased|INR 0.00|Reduced"})
        EXPECT_TRUE(ledger.contains(QString::fromUtf8(card))) << card << "\n" << ledger.toStdString();

    openTo(QStringLiteral("stockLedgerReportEntryCard"), QStringLiteral("stockLedgerReport"));
    processEvents();
    // Purchased: 614.10 + 100 + 621 + 555 - 55.50 (1 kg of the 10 taken
    // back), the 1,387.50 bought by mistake and reversed counting nowhere.
    const QString report = labelTexts(page()).join('|');
    // The 621.00 of adjustments is the deleted Paneer, 2 kg at 310.50. Its deletion counts as
    // actual usage as well, which is why Paneer appears among the usage rows.
    for (const char* card : {"INR 968.19|Current value|INR 1,834.60|Purchased|INR 0.00|Reduced|INR 167.41|Wastage|INR 621.00|Adjustments",
                             "Paneer|Actual usage \u2022 2 kg|INR 621.00", "Chicken|Actual usage \u2022 0.75 kg|INR 153.53",
                             "Rice|Actual usage \u2022 0.25 kg|INR 13.88"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(card))) << card << "\n" << report.toStdString();
    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(QStringLiteral("stockReportShare")) != nullptr; }));
    named<QPushButton>(QStringLiteral("stockReportShare"))->click();
    ASSERT_TRUE(waitUntil([&] { return !share.shared.isEmpty(); }));
    // Collapsing white space reduces the gaps between columns to single spaces, so the expected
    // lines can be written plainly.
    const QString summary = readPdf(share.shared.last().first).layoutText.normalized(QString::NormalizationForm_KC).simplified();
    for (const char* line : {"INR 968.19 INR 1,834.60 INR 0.00", "INR 167.41 INR 621.00", "Paneer 2 kg INR 621.00", "Chicken 0.75 kg INR 153.53",
                             "Rice 0.25 kg INR 13.88"})
        EXPECT_TRUE(summary.contains(QLatin1String(line))) << line << "\n" << summary.toStdString();

    // Every entry of the month, newest first (an order's deductions, made
    // together, its later line first): item|type|signed quantity|before|
    // after|unit cost|value with its sign|the entry it corrects or the
    // order that deducted it.
    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(QStringLiteral("stockExportCsv")) != nullptr; }));
    noticeAfter([&] { named<QPushButton>(QStringLiteral("stockExportCsv"))->click(); });
    ASSERT_EQ(saver.paths.size(), 1) << errors.join('|').toStdString();
    const QJsonArray rows = readCsvWithPython(saver.paths[0]);
    QStringList entries;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        // Picks eight of the columns: item, type, signed quantity, stock before, stock after, unit
        // cost, signed value and reference. Columns that hold changing data, such as times, are
        // left out.
        entries << QStringList {row[1].toString(), row[6].toString(), row[9].toString(), row[10].toString(), row[11].toString(),
                                row[12].toString(), row[13].toString(), row[16].toString()}
                       .join('|');
    }
    // Looks the id up by the entry's short name. A misspelt name gives an empty id, and the
    // comparison below then fails on that line.
    const auto corrects = [&](const char* entry) { return QStringLiteral("Corrects ") + month.entries.value(QLatin1String(entry)); };
    const auto order = [&](const char* letter) { return QStringLiteral("Order ") + month.orders.value(QLatin1String(letter)); };
    // The entries are compared as one text, so a missing, extra or misplaced row fails too. For an
    // item the stock before a row equals the stock after the next older one, as with Ghee: 0.3,
    // 0.27, 0.25, 0.23, 0.19, 0.17.
    EXPECT_EQ(entries.join('\n').toStdString(),
              (QStringList {// 20 g of Ghee at 333.333.. = 6.666.. -> 6.67; 125 g of Rice at 55.50 = 6.9375 -> 6.94.
                            "Ghee|Velor Deduction|-0.02|0.19|0.17|333.33|6.67|" + order("G"),
                            "Rice|Velor Deduction|-0.125|8.25|8.125|55.50|6.94|" + order("G"),
                            // 0.25 x 55.50 = 13.875 -> 13.88.
                            "Rice|Wastage|-0.25|8.5|8.25|55.50|13.88|",
                            "Rice|Velor Deduction|-0.125|8.625|8.5|55.50|6.94|" + order("C"),
                            "Ghee|Velor Deduction|-0.04|0.23|0.19|333.33|13.33|" + order("C"),
                            "Paneer|Adjustment|-2|2|0|310.50|621.00|",
                            "Ghee|Velor Deduction|-0.02|0.25|0.23|333.33|6.67|" + order("D"),
                            "Rice|Corrected Entry|2|6.625|8.625|55.50|-111.00|" + corrects("rice wasted"),
                            "Rice|Wastage|-2|8.625|6.625|55.50|111.00|",
                            "Rice|Velor Deduction|-0.125|8.75|8.625|55.50|6.94|" + order("B"),
                            // 250 g: 13.875 -> 13.88.
                            "Rice|Velor Deduction|-0.25|9|8.75|55.50|13.88|" + order("E"),
                            "Chicken|Corrected Entry|0.5|1.75|2.25|204.70|-102.35|" + corrects("chicken wasted"),
                            // 1.25 x 204.70 = 255.875 -> 255.88.
                            "Chicken|Wastage|-1.25|3|1.75|204.70|255.88|", "Rice|Corrected Entry|-1|10|9|55.50|-55.50|" + corrects("rice bought"),
                            // The dosa of the order put on Arun's tab.
                            "Ghee|Velor Deduction|-0.02|0.27|0.25|333.33|6.67|" + order("F"), "Rice|Add Stock|10|0|10|55.50|555.00|", "Rice|Corrected Entry|-25|25|0|55.50|-1387.50|" + corrects("rice mistake"),
                            "Paneer|Add Stock|2|0|2|310.50|621.00|", "Rice|Add Stock|25|0|25|55.50|1387.50|",
                            // 30 g at 333.333.. = 9.999.. -> 10.00.
                            "Ghee|Velor Deduction|-0.03|0.3|0.27|333.33|10.00|" + order("A"), "Ghee|Add Stock|0.3|0|0.3|333.33|100.00|",
                            "Chicken|Add Stock|3|0|3|204.70|614.10|"})
                  .join('\n')
                  .toStdString());

    ASSERT_TRUE(waitUntil([&] {
        // The CSV export has just run, and a press on a button still disabled would be ignored.
        auto* button = named<QPushButton>(QStringLiteral("stockExportPdf"));
        return button && button->isEnabled();
    }));
    const qsizetype shared = share.shared.size();
    named<QPushButton>(QStringLiteral("stockExportPdf"))->click();
    ASSERT_TRUE(waitUntil([&] { return share.shared.size() > shared; }));
    const QString full = readPdf(share.shared.last().first).layoutText.normalized(QString::NormalizationForm_KC).simplified();
    // The first line is the count of entries: 22 in all, 13 manual and 9 deducted by Velor. Unlike
    // the CSV, the PDF rounds stock to two decimals, so 6.625 and 8.625 kg read 6.63 and 8.63.
    for (const char* line : {"22 13 9", "Current Stock Value INR 968.19", "Paneer 0406 5% Adjustment Manual -2 kg 2 kg 0 kg INR 621.00",
                             "Chicken 0207 5% Wastage Manual -1.25 kg 3 kg 1.75 kg INR 255.88", "Manual +0.5 kg 1.75 kg 2.25 kg -INR 102.35",
                             "Manual -25 kg 25 kg 0 kg -INR 1,387.50", "Manual -1 kg 10 kg 9 kg -INR 55.50", "Manual +2 kg 6.63 kg 8.63 kg -INR 111.00",
                             "Velor -0.25 kg 9 kg 8.75 kg INR 13.88", "Velor -0.03 kg 0.3 kg 0.27 kg INR 10.00"})
        EXPECT_TRUE(full.contains(QLatin1String(line))) << line << "\n" << full.toStdString();

    // The comparison: what the Stock Ledger says was used against what the
    // recipes deducted. Actual 621 + 153.53 + 13.88 = 788.41 (the payout's
    // hand-made deduction); expected 43.34 of Ghee and 34.70 of Rice =
    // 78.04 (the payout's Velor deduction); 710.37 apart. Rows by the gap
    // between their values, widest first.
    for (int step = 0; step < 3 && tab->state()->currentView() != QLatin1String("stockRoom"); ++step)
        tab->state()->handleShellBackButton();
    // The card is on the hub, so the hub must be the current view by now. The loop above stops
    // after three steps back at most, and if the hub wasn't reached this call fails.
    openTo(QStringLiteral("stockComparisonEntryCard"), QStringLiteral("stockRoomComparisonReport"));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("stockComparisonRowCard")) != nullptr; }));
    const QString comparison = labelTexts(page()).join('|');
    QStringList cards;
    // Keeps the name, the two values and the gap from each card and drops its other labels. The
    // cards are taken in the order of the widget tree, which is what the sorting check below
    // relies on.
    for (QWidget* card : page()->findChildren<QWidget*>(QStringLiteral("stockComparisonRowCard")))
        cards << labelTexts(card).filter(QRegularExpression(QStringLiteral("^(Paneer|Chicken|Ghee|Rice|Actual INR.*|Expected INR.*|[0-9.]+ kg .* actual)$"))).join('|');
    // The expected usage adds values already rounded per deduction. Rice is 13.88 + 3 x 6.94 =
    // 34.70, whereas 0.625 kg x 55.50 in one go would give 34.69.
    EXPECT_TRUE(comparison.contains(QStringLiteral("INR 788.41|Actual usage|INR 78.04|Expected usage|INR 710.37|Difference|4|Rows")))
        << comparison.toStdString();
    // The gaps in value are 621.00, 153.53, 43.34 and 20.82, so size decides the order and not the
    // sign. Ghee, with less used than expected, still comes before Rice.
    EXPECT_EQ(cards.join('\n').toStdString(),
              (QStringList {"Paneer|2 kg extra actual|Actual INR 621.00|Expected INR 0.00", "Chicken|0.75 kg extra actual|Actual INR 153.53|Expected INR 0.00",
                            "Ghee|0.13 kg lower actual|Actual INR 0.00|Expected INR 43.34",
                            "Rice|0.38 kg lower actual|Actual INR 13.88|Expected INR 34.70"})
                  .join('\n')
                  .toStdString());
    ASSERT_TRUE(waitUntil([&] { return named<QPushButton>(QStringLiteral("stockReportShare")) != nullptr; }));
    // Earlier documents are still in the recorder, so the comparison PDF is the one that arrives
    // after this count.
    const qsizetype before = share.shared.size();
    named<QPushButton>(QStringLiteral("stockReportShare"))->click();
    ASSERT_TRUE(waitUntil([&] { return share.shared.size() > before; }));
    const QString compared = readPdf(share.shared.last().first).layoutText.normalized(QString::NormalizationForm_KC).simplified();
    // Differences are actual less expected and always carry a sign. Rice is 0.25 - 0.625 = -0.375
    // kg, shown as -0.38, and 13.88 - 34.70 = -20.82.
    for (const char* line : {"INR 788.41 INR 78.04 INR 710.37", "Paneer 2 kg 0 kg +2 kg INR 621.00 INR 0.00 +INR 621.00",
                             "Chicken 0.75 kg 0 kg +0.75 kg INR 153.53 INR 0.00 +INR 153.53", "Ghee 0 kg 0.13 kg -0.13 kg INR 0.00 INR 43.34 -INR 43.34",
                             "Rice 0.25 kg 0.63 kg -0.38 kg INR 13.88 INR 34.70 -INR 20.82"})
        EXPECT_TRUE(compared.contains(QLatin1String(line))) << line << "\n" << compared.toStdString();
}

} // namespace
} // namespace kobu::test
