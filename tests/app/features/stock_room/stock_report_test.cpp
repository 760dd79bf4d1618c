/*
 * Checks the stock reports on two levels. The plain tests hand made-up ledger entries to the rule
 * functions and compare sums, texts, file names, CSV rows, filters and groups with figures worked
 * out by hand. The fixture tests seed a real ledger, open a manager state and then read the
 * history or build PDFs through the stock room work object. For the paged reads a wrapping backend
 * takes the place of the usual one during the call, and the usual one is put back before the
 * wrapper goes out of scope.
 */
#include "app/features/stock_room/stock_report_documents.h"
#include "app/features/stock_room/stock_report_rules.h"
#include "app/features/stock_room/stock_report_work.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/shared/utils/csv_writer.h"
#include "app/shared/utils/row_values.h"
#include "tests/support/settings_test_support.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/recording_share.h"
#include "tests/support/test_support.h"
#include "tests/support/time_zone.h"

#include <QSet>

#include <functional>

namespace kobu::test {
namespace {

// Year and month are fixed, so a test names only day and time: localAt(14, 12) is noon on 14
// December 2026. The time is in the local zone, which is how the day grouping and the printed
// times are checked.
QDateTime localAt(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

// Builds an entry for the "rice" item from its quantity before and after. The entered quantity is
// the absolute difference, so 5 to 4 and 4 to 5 both enter 1, and the direction can be read only
// from the previous and new quantities. The cost defaults to 0, which stands for an entry without
// a stored cost.
InventoryMovementSummary movement(const QString& type, const QString& source, double previous, double next, double totalCost = 0)
{
    InventoryMovementSummary m;
    // Shared by every call in the process, so ids never repeat between entries. The number an
    // entry gets depends on which tests ran before, so a test that compares an id has to set its
    // own.
    static int counter = 0;
    m.id = QStringLiteral("m%1").arg(++counter);
    m.inventory_item_id = QStringLiteral("rice");
    m.inventory_item_name_snapshot = QStringLiteral("Rice");
    m.inventory_item_unit_snapshot = QStringLiteral("kg");
    m.movement_type = type;
    m.source_type = source;
    m.previous_quantity = previous;
    m.new_quantity = next;
    m.entered_quantity = std::abs(previous - next);
    m.entered_unit = QStringLiteral("kg");
    m.total_cost = totalCost;
    // Entries share one time unless a test overwrites it, so their order is then just their place
    // in the list.
    m.created_at = localAt(14, 12);
    return m;
}

// Carries the same id as the entries from movement(), so the two match up when a rule looks an
// item up by id.
InventoryItemSummary rice()
{
    InventoryItemSummary item;
    item.id = QStringLiteral("rice");
    item.name = QStringLiteral("Rice");
    item.base_unit = QStringLiteral("kg");
    item.average_unit_cost = 50;
    item.current_quantity = 10;
    return item;
}

// Passes every call on; counts the ledger reads and runs a step after the
// first one.
class PagingBackend : public ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;
    QCoro::Task<Rows> runQuery(QueryRequest request) override
    {
        // Worked out before the request is moved into the inner call, after which its fields can
        // no longer be relied on.
        const bool ledgerRead = request.kind == QueryRequest::Kind::Select && request.table == QLatin1String("inventory_movements");
        Rows rows = co_await m_inner.runQuery(std::move(request));
        // The counter goes up only for ledger selects, because the test on the left stops the
        // rest. The step runs after the first page has been read but before the caller gets it, so
        // what it writes can show up only in later pages. As the counter is already past 1 by
        // then, the step cannot set itself off again.
        if (ledgerRead && ++ledgerReads == 1 && afterFirstPage)
            afterFirstPage();
        co_return rows;
    }
    int ledgerReads = 0;
    // May stay empty; the read then only counts.
    std::function<void()> afterFirstPage;
};

// Gives each test one restaurant with a single rice item, and helpers to fill its ledger and read
// it back through a wrapped backend.
class StockReportTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        // Has to come first, since the seeding below uses the restaurant id and helpers of the
        // base fixture.
        SettingsFixture::SetUp();
        item = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Rice"}, {"category", "dry_ration"},
                                                          {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 500.0},
                                                          {"average_unit_cost", 40.0}})
                   .value("id")
                   .toString();
    }
    // Goes through the state without checking it, so openState() must have run before.
    SettingsStockRoomWork& work() { return *state->tool<SettingsStockRoomWork>(); }
    // `count` reductions of 1 kg, the newest `firstMinute` minutes ago, then
    // one minute apart for every `perTime` entries.
    void seedReductions(int count, int firstMinute = 60, int perTime = 1)
    {
        // Counted back from the real clock, because the tests fetch the range the work object
        // offers. The age is i / perTime in whole minutes: with perTime 3, entries 0 to 2 share
        // one time and 3 to 5 are a minute older. Each row goes from 2 to 1, so the quantities do
        // not chain from entry to entry.
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-60 * firstMinute);
        Rows rows;
        for (int i = 0; i < count; ++i)
            rows << Row{{"restaurant_id", restaurantId}, {"inventory_item_id", item}, {"movement_type", "reduce"}, {"source_type", "manual"},
                        {"entered_quantity", 1.0}, {"entered_unit", "kg"}, {"previous_quantity", 2.0}, {"new_quantity", 1.0},
                        {"reason", QStringLiteral("Used %1").arg(i)}, {"inventory_item_name_snapshot", "Rice"},
                        {"created_at", newest.addSecs(-60 * (i / perTime)).toString(Qt::ISODateWithMs)}};
        seed(QStringLiteral("inventory_movements"), rows);
    }
    // Reads the whole range while the given backend stands in for the usual one. The caller keeps
    // ownership of the backend and can look at its counter afterwards.
    QList<InventoryMovementSummary> fetchAll(PagingBackend& paging)
    {
        Backend& original = backend();
        // Must be in place before the fetch is called, since a QCoro task starts running at the
        // call and not at the await.
        setBackend(&paging);
        auto fetch = fetchFullStockLedgerMovementHistory(restaurantId, work().rangeStartUtcIso(), work().rangeEndExclusiveUtcIso());
        const QList<InventoryMovementSummary> all = await(std::move(fetch));
        // The wrapper is a local of the calling test, so leaving it set would keep a pointer to a
        // dead object.
        setBackend(&original);
        return all;
    }
    QString item;
};

// The expected counts fit pages of 1000 rows. 1000 entries fill one page exactly, which cannot be
// told from a longer history, so a second, empty read is needed. 2500 entries take 1000, 1000 and
// 500, and the short third page ends the loop.
TEST_F(StockReportTest, FullHistoryReadsPagesUntilAShortOne)
{
    openState(QStringLiteral("manager"));
    struct Case {
        int rows;
        int reads;
    };
    int seeded = 0;
    for (const Case c : {Case{1000, 2}, Case{2500, 3}}) {
        // The second round adds only the missing 1500 entries and starts them 1060 minutes back,
        // right below the oldest of the first round at 1059, so the ledger stays one unbroken run
        // of minutes.
        seedReductions(c.rows - seeded, 60 + seeded);
        seeded = c.rows;
        // Made anew for each case so that its read counter starts at zero.
        PagingBackend paging(backend());
        const QList<InventoryMovementSummary> all = fetchAll(paging);
        EXPECT_EQ(paging.ledgerReads, c.reads) << c.rows;
        ASSERT_EQ(all.size(), c.rows);
        QSet<QString> ids;
        for (qsizetype i = 0; i < all.size(); ++i) {
            ids.insert(all[i].id);
            if (i > 0) {
                // Equal times are allowed; only a step back to a newer entry fails.
                EXPECT_GE(*all[i - 1].created_at, *all[i].created_at);
            }
        }
        // A set drops duplicates, so together with the size check above this shows that no entry
        // came twice in place of another.
        EXPECT_EQ(ids.size(), c.rows);
    }
}

TEST_F(StockReportTest, EntriesWrittenBetweenPagesAreNeitherDoubledNorSkipped)
{
    openState(QStringLiteral("manager"));
    // Three entries per minute cover 60 to 559 minutes ago. With pages of 1000, the last entry of
    // the first page is number 999, and 999 / 3 = 333 puts 999, 1000 and 1001 in the same minute,
    // on both sides of the boundary. Paging by time alone would skip or repeat some of them.
    seedReductions(1500, 60, 3);
    // Several entries share the boundary's time, and new ones arrive
    // between the pages: newer ones and one back-dated into the range.
    PagingBackend paging(backend());
    paging.afterFirstPage = [&] {
        // One to three minutes old, so above everything already read. Paging by a row offset would
        // shift by three here and return three entries twice.
        seedReductions(3, 1);
        // 450 minutes ago, older than the boundary at about 393 minutes, so the second page has to
        // include it. That makes 1500 + 1 entries, without the three newer ones.
        seedReductions(1, 60 * 7 + 30);
    };
    const QList<InventoryMovementSummary> all = fetchAll(paging);
    QSet<QString> ids;
    for (const InventoryMovementSummary& m : all)
        ids.insert(m.id);
    EXPECT_EQ(ids.size(), all.size()) << "no entry twice";
    // Every entry that was there when the report started, plus the
    // back-dated one that arrived below the page boundary.
    EXPECT_EQ(all.size(), 1501);
}

// A report built from half a ledger would show wrong totals, so a failed later page has to stop
// the whole report: nothing is shared and the user gets an error message.
TEST_F(StockReportTest, AFailedPageFailsTheRead)
{
    openState(QStringLiteral("manager"));
    // More than one page of entries, so that a second read takes place at all. They are seeded
    // before the failing backend is set, which keeps the inserts out of its count.
    seedReductions(1200);
    class FailingSecondPage : public PagingBackend {
    public:
        using PagingBackend::PagingBackend;
        QCoro::Task<Rows> runQuery(QueryRequest request) override
        {
            // Counts any request on the ledger table, lets the first through and throws in place
            // of the second. The base class counter is passed over, since this override calls the
            // inner backend directly.
            if (request.table == QLatin1String("inventory_movements") && ++reads == 2)
                throw BackendError(QStringLiteral("connection reset"));
            co_return co_await m_inner.runQuery(std::move(request));
        }
        int reads = 0;
    };
    FailingSecondPage failing(backend());
    Backend& original = backend();
    setBackend(&failing);
    RecordingShare share;
    setDocumentShare(&share);
    // The await returns normally although a page failed: the failure is expected in the error
    // list, not as an exception.
    await(work().reports().shareReport(StockReportKind::StockLedger));
    // The share and the backend are locals, so both are taken out again before the checks, where a
    // failed ASSERT would leave the test early.
    setDocumentShare(nullptr);
    setBackend(&original);
    EXPECT_TRUE(share.shared.isEmpty());
    // Has to stop the test when the list is empty, because last() needs an element.
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("Could not generate Stock Ledger PDF: "))) << errors.last().toStdString();
}

TEST(StockReportRules, ManualSumsCountStoredCostsOfHandMadeEntriesOnly)
{
    // Types are compared by exact case: this 90 under "Purchase" stays out of the "purchase" sum.
    InventoryMovementSummary capital = movement(QStringLiteral("Purchase"), QStringLiteral("manual"), 0, 5, 90);
    // Only the exact source "velor" marks an automatic entry, so "Velor" counts as made by hand
    // and its 7 joins the 20 of the manual reduction, giving 27. The 50 from "velor" stays out.
    InventoryMovementSummary velorCapital = movement(QStringLiteral("reduce"), QStringLiteral("Velor"), 5, 4, 7);
    InventoryMovementSummary unitCostOnly = movement(QStringLiteral("purchase"), QStringLiteral("manual"), 0, 2);
    // 2 kg at 30 would be worth 60, but with no stored total the entry adds nothing, so the
    // purchases come to 100 and not 160.
    unitCostOnly.unit_cost = 30;
    const QList<InventoryMovementSummary> movements{
        movement(QStringLiteral("purchase"), QStringLiteral("manual"), 0, 5, 100),
        unitCostOnly,
        capital,
        movement(QStringLiteral("reduce"), QStringLiteral("manual"), 5, 4, 20),
        velorCapital,
        movement(QStringLiteral("reduce"), QStringLiteral("velor"), 4, 3, 50),
        movement(QStringLiteral("wastage"), QStringLiteral("manual"), 3, 2, 12.5),
        movement(QStringLiteral("adjustment"), QStringLiteral("manual"), 2, 6, 8),
    };
    // The last case is a type with no entries at all, which gives 0.
    const struct {
        const char* type;
        double sum;
    } cases[] = {{"purchase", 100}, {"reduce", 27}, {"wastage", 12.5}, {"adjustment", 8}, {"serve_deduction", 0}};
    // The report PDFs tally the same figures entry by entry as they read.
    StockReportFigures figures({rice()});
    for (const InventoryMovementSummary& entry : movements)
        figures.add(entry);
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(stockLedgerManualValueSum(movements, QLatin1String(c.type)), c.sum) << c.type;
        EXPECT_DOUBLE_EQ(figures.manualValue(QLatin1String(c.type)), c.sum) << c.type;
    }
    // Usage rows: the downward manual ones only; the upward count adds none.
    for (const QList<StockRoomUsageComparisonRow>& rows : {stockLedgerActualUsageRowsFor(movements, {rice()}), usageRowsWithActual(figures.usageRows())}) {
        ASSERT_EQ(rows.size(), 1);
        // The three are the manual reduction, the "Velor" one and the wastage, each 1 kg down.
        // Purchases and the 2 to 6 adjustment go up, and the "velor" reduction is not made by
        // hand.
        EXPECT_DOUBLE_EQ(rows[0].actualQty, 1 + 1 + 1);
    }
}

// A full reversal takes a purchase out of the purchase sums, a corrected
// quantity its part; corrections entered after the range count too, and
// the sums do not depend on the order the entries are tallied in.
TEST(StockReportRules, CorrectionsTakeTheirPartOutOfPurchaseSums)
{
    // The change is next minus previous, and corrects_movement_id ties it to its entry. The cost
    // of 999 is a decoy: it would show up in a sum if a correction's own cost were counted.
    const auto correction = [](const InventoryMovementSummary& corrected, double previous, double next) {
        InventoryMovementSummary fix = movement(QStringLiteral("correction"), QStringLiteral("manual"), previous, next, 999);
        fix.corrects_movement_id = corrected.id;
        return fix;
    };
    // Bought 2 units for 720; the correction from 16 to 14 takes both back, so nothing of the 720
    // stands.
    const InventoryMovementSummary mistake = movement(QStringLiteral("purchase"), QStringLiteral("manual"), 3, 5, 720);
    const InventoryMovementSummary corrected = movement(QStringLiteral("purchase"), QStringLiteral("manual"), 5, 15, 300);
    const InventoryMovementSummary standing = movement(QStringLiteral("purchase"), QStringLiteral("manual"), 15, 16, 50);
    // Newest first, as loaded: each correction before the entry it names.
    const QList<InventoryMovementSummary> movements {correction(mistake, 16, 14), standing, corrected, mistake};
    // 4 of the 10 units taken back after the range: 180 of 300 stand.
    InventoryMovementSummary later = correction(corrected, 14, 10);
    // Corrections after the range come as raw rows with just the link and the quantities. They
    // change the value of entries inside the range but are not entries of the report themselves.
    const Rows laterRows {{{"id", later.id}, {"movement_type", "correction"}, {"corrects_movement_id", corrected.id},
                           {"previous_quantity", 14.0}, {"new_quantity", 10.0}}};
    StockEntryCorrections corrections;
    // Corrections within the range come from the entries and later ones from the rows. Both go
    // into one collection, which must be filled before it is passed to the sum.
    corrections.addEntries(movements);
    corrections.addRows(laterRows);
    // Without the corrections every purchase counts in full: 720 + 300 + 50.
    EXPECT_DOUBLE_EQ(stockLedgerManualValueSum(movements, QStringLiteral("purchase")), 1070);
    EXPECT_DOUBLE_EQ(stockLedgerManualValueSum(movements, QStringLiteral("purchase"), corrections), 0 + 180 + 50);
    for (const bool newestFirst : {true, false}) {
        // The later rows are given at construction, while corrections inside the range arrive
        // through add(). Newest first, a correction is tallied before the entry it names; oldest
        // first, after it. Both have to end at 230.
        StockReportFigures figures({rice()}, laterRows);
        for (qsizetype i = 0; i < movements.size(); ++i)
            figures.add(movements[newestFirst ? i : movements.size() - 1 - i]);
        EXPECT_DOUBLE_EQ(figures.manualValue(QStringLiteral("purchase")), 230) << newestFirst;
    }
    // The part of one correction: the whole value when it undoes the entry.
    EXPECT_DOUBLE_EQ(stockCorrectionValue(QStringLiteral("purchase"), 720, 2, -2), -720);
    // By proportion this would be -720.0144. A change that close to the full quantity counts as a
    // full reversal, so rounding in stored quantities leaves no remainder.
    EXPECT_DOUBLE_EQ(stockCorrectionValue(QStringLiteral("purchase"), 720, 2, -2.00004), -720);
    // 300 / 10 is 30 a unit, times -4. An upward correction works the same way and adds value, as
    // in the next case with 30 times 2.
    EXPECT_DOUBLE_EQ(stockCorrectionValue(QStringLiteral("purchase"), 300, 10, -4), -120);
    EXPECT_DOUBLE_EQ(stockCorrectionValue(QStringLiteral("purchase"), 300, 10, 2), 60);
    // An entry with no quantity has no unit value, so the result is 0 instead of a division by
    // zero.
    EXPECT_DOUBLE_EQ(stockCorrectionValue(QStringLiteral("purchase"), 300, 0, -4), 0);
}

TEST(StockReportRules, ComparisonDifferenceTextsAndBars)
{
    // Bars are fractions of the larger quantity, so 3 against 1 gives 1 and 1/3, and two zeros
    // give empty bars with no division. The fourth case shows that text and warning differ in
    // tolerance: a gap of 0.00005 is still worded as extra, rounded to 0.00, but is not marked as
    // a difference.
    const struct {
        double actual;
        double expected;
        const char* text;
        bool danger;
        double actualBar;
        double expectedBar;
    } cases[] = {
        {2, 2, "Matched", false, 1, 1},
        {0, 1.5, "1.5 kg lower actual", true, 0, 1},
        {3, 1, "2 kg extra actual", true, 1, 1.0 / 3},
        {1.00005, 1, "0.00 kg extra actual", false, 1, 1 / 1.00005},
        {0, 0, "Matched", false, 0, 0},
    };
    for (const auto& c : cases) {
        StockRoomUsageComparisonRow row;
        row.unit = QStringLiteral("kg");
        row.actualQty = c.actual;
        row.expectedQty = c.expected;
        EXPECT_EQ(stockRoomComparisonDifferenceText(row), QLatin1String(c.text)) << c.actual << " " << c.expected;
        EXPECT_EQ(stockRoomComparisonDiffers(row), c.danger) << c.actual;
        const StockUsageBarFractions bars = stockRoomUsageBarFractions(row);
        EXPECT_NEAR(bars.actual, c.actualBar, 1e-9);
        EXPECT_NEAR(bars.expected, c.expectedBar, 1e-9);
    }
}

TEST(StockReportRules, CsvKeepsFullPrecisionQuotesAndGuardsFreeText)
{
    InventoryMovementSummary m = movement(QStringLiteral("reduce"), QStringLiteral("manual"), 1234.5, 0.125);
    m.entered_quantity = 1234.375;
    m.unit_cost = 12.5;
    m.total_cost = 15433.2;
    m.reason = QStringLiteral("Spilled, \"twice\"");
    // Spreadsheets read a cell starting with "=" or "-" as a formula, so free text like this and
    // the name "-Salt" gets an apostrophe in front. The signed quantity also starts with a minus
    // but must stay a number, so it gets none.
    m.supplier_name = QStringLiteral("=HYPERLINK(\"x\")");
    m.inventory_item_name_snapshot = QStringLiteral("-Salt");
    // A snapshot of 0 counts as not recorded, and the item's own 12 percent is used instead.
    m.gst_percent_snapshot = 0;
    m.created_at = localAt(2, 14, 5);
    m.id = QStringLiteral("mv-1");
    InventoryMovementSummary gone = movement(QStringLiteral("purchase"), QStringLiteral("manual"), 0, 3);
    // No item in the list has this id, so neither category nor tax rate can be taken from one.
    gone.inventory_item_id = QStringLiteral("deleted");
    gone.gst_percent_snapshot = 0;
    gone.inventory_item_category_snapshot.clear();
    gone.id = QStringLiteral("mv-2");
    InventoryItemSummary item = rice();
    item.gst_percent = 12;
    // One header row and one row per entry. The flag decides on two columns: 18 with it, 16
    // without.
    const QList<QStringList> rows = fullStockLedgerCsvRows({m, gone}, {item}, true);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].join(QLatin1Char(',')),
              QStringLiteral("created_at,item_name,category,hsn_code,gst_percent,source,movement_type,entered_quantity,entered_unit,"
                             "signed_quantity,previous_quantity,new_quantity,unit_cost,total_cost,supplier,reason,reference,movement_id"));
    EXPECT_EQ(fullStockLedgerCsvRows({m}, {item}, false)[0].size(), 16);
    const QByteArray csv = csvDocument(rows);
    EXPECT_FALSE(csv.endsWith("\r\n"));
    // Rows are parted by "\r\n" with none after the last, so splitting at "\n" leaves a "\r" at
    // the end of each line but the last. The count of three holds only because no field contains a
    // line break.
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_EQ(lines.size(), 3);
    // Quantities keep all their digits, while costs are written with two decimals, 12.5 as 12.50.
    // Fields with a comma or a quote are wrapped in quotes and inner quotes doubled; the
    // apostrophe goes inside the wrapping.
    EXPECT_EQ(lines[1],
              QByteArray("2026-12-02 14:05:00,'-Salt,Other,,12,Manual,Reduce Stock,1234.375,kg,-1234.375,1234.5,0.125,12.50,"
                         "15433.20,\"'=HYPERLINK(\"\"x\"\")\",\"Spilled, \"\"twice\"\"\",,mv-1\r"));
    // A deleted item: category "Other" and GST 5.
    EXPECT_TRUE(lines[2].contains(",Other,,5,Manual,Add Stock,3,kg,3,0,3,")) << lines[2].toStdString();
}

TEST(StockReportRules, ReportFileNamesFollowTheRestaurantAndTheClock)
{
    const QDateTime at(QDate(2025, 3, 2), QTime(14, 5));
    // The name is put in lower case with a hyphen for the space. The middle part brings its own
    // underscores, and the stamp is year, month, day, then hour and minute on a 24-hour clock.
    EXPECT_EQ(stockReportFileName(QStringLiteral("Cafe Blue"), QStringLiteral("_stock_ledger_"), at, QStringLiteral("pdf")),
              QStringLiteral("cafe-blue_stock_ledger_20250302_1405.pdf"));
    EXPECT_EQ(stockReportFileName(QStringLiteral("Cafe Blue"), QStringLiteral("_full_stock_ledger_"), at, QStringLiteral("csv")),
              QStringLiteral("cafe-blue_full_stock_ledger_20250302_1405.csv"));
}

TEST(StockReportRules, MirrorFiltersByUseAndSearch)
{
    InventoryItemSummary oil = rice();
    oil.id = QStringLiteral("oil");
    oil.name = QStringLiteral("oil");
    oil.hsn_code = QStringLiteral("1509");
    InventoryItemSummary gas = rice();
    gas.id = QStringLiteral("gas");
    gas.name = QStringLiteral("LPG");
    InventoryItemSummary hidden = rice();
    hidden.id = QStringLiteral("old");
    hidden.name = QStringLiteral("Old");
    // Inactive items stay out whatever the filter; "Old" appears in none of the cases.
    hidden.is_active = false;
    // An item counts as used through a recipe, like oil here, or through a deduction, like the gas
    // below. Rice has neither.
    MenuInventoryRecipeSummary recipe;
    recipe.inventory_item_id = QStringLiteral("oil");
    InventoryMovementSummary deduction = movement(QStringLiteral("serve_deduction"), QStringLiteral("velor"), 5, 4);
    deduction.inventory_item_id = QStringLiteral("gas");
    const QList<InventoryItemSummary> items{oil, rice(), gas, hidden};
    const auto names = [&](VelorMirrorFilter filter) {
        QStringList out;
        for (const InventoryItemSummary& shown : velorMirrorItems(items, {recipe}, {deduction}, filter))
            out << shown.name;
        return out.join(QLatin1Char(','));
    };
    // The order ignores case, or "oil" would come after "Rice". The search is trimmed and ignores
    // case too, so " RI " finds Rice. "150" matches only the code 1509 of the oil, and only with
    // the third value set. In the last case the search finds Rice, but the used-only filter
    // removes it.
    const struct {
        VelorMirrorFilter filter;
        const char* shown;
    } cases[] = {
        {{}, "LPG,oil,Rice"},
        {{QString(), true, false}, "LPG,oil"},
        {{QStringLiteral(" RI "), false, false}, "Rice"},
        {{QStringLiteral("150"), false, false}, ""},
        {{QStringLiteral("150"), false, true}, "oil"},
        {{QStringLiteral("ric"), true, true}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(c.filter), QLatin1String(c.shown)) << c.filter.search.toStdString() << c.filter.usedOnly;
}

TEST(StockReportRules, DeductionsGroupByOrderItemNewestFirst)
{
    const QDateTime now = localAt(15, 18);
    QList<InventoryMovementSummary> movements;
    // An empty order item or order id is allowed and decides which key the group gets.
    const auto deduction = [&](const QString& orderItem, const QString& order, const QDateTime& at, const QString& source = QStringLiteral("velor")) {
        InventoryMovementSummary m = movement(QStringLiteral("serve_deduction"), source, 5, 4);
        m.order_item_id = orderItem;
        m.order_id = order;
        m.created_at = at;
        return m;
    };
    // Newest first, as loaded.
    movements << deduction(QStringLiteral("oi-1"), QStringLiteral("o-1"), localAt(15, 12, 2))
              << deduction(QString(), QStringLiteral("o-2"), localAt(15, 11))
              << deduction(QStringLiteral("oi-1"), QStringLiteral("o-1"), localAt(15, 12, 1))
              << deduction(QString(), QString(), localAt(15, 10))
              << deduction(QStringLiteral("oi-1"), QStringLiteral("o-1"), localAt(15, 12, 3))
              << deduction(QStringLiteral("oi-9"), QStringLiteral("o-9"), localAt(15, 0, 0))
              << deduction(QStringLiteral("oi-8"), QStringLiteral("o-8"), localAt(14, 23, 59))
              << movement(QStringLiteral("reduce"), QStringLiteral("manual"), 5, 4);
    // Kept are the three of oi-1, the two without an order item and the one at exactly 00:00, as
    // the start of the day belongs to it.
    const QList<InventoryMovementSummary> today = velorTodayDeductionMovements(movements, now);
    EXPECT_EQ(today.size(), 6) << "yesterday 23:59 and the manual entry are left out";
    QHash<QString, VelorOrderInfo> orders;
    VelorOrderInfo late;
    late.orderNumber = QStringLiteral("12");
    // The order's completion at 13:00 outranks the deduction's own time of 00:00, which lifts oi-9
    // from last place to first, ahead of oi-1 at 12:03.
    late.completedAt = localAt(15, 13);
    orders.insert(QStringLiteral("o-9"), late);
    const QList<VelorDeductionOrderGroup> groups = velorDeductionGroups(today, orders, {});
    QStringList keys;
    // Entries without an order item get a key of their own, made from the order id plus a further
    // part, or starting with "m" when there is no order either. These vary with the id counter, so
    // they are cut to fixed words before comparing.
    for (const VelorDeductionOrderGroup& group : groups)
        keys << (group.key.startsWith(QLatin1String("order-o-2-")) ? QStringLiteral("order-o-2") : group.key.startsWith(QLatin1String("m")) ? QStringLiteral("own") : group.key);
    EXPECT_EQ(keys.join(QLatin1Char(',')), QStringLiteral("oi-9,oi-1,order-o-2,own"));
    const VelorDeductionOrderGroup& three = groups[1];
    ASSERT_EQ(three.movements.size(), 3);
    // The 12:03 entry was put in after the 12:01 one, so the group has to sort its entries itself.
    EXPECT_EQ(*three.movements.first().created_at, localAt(15, 12, 3));
    EXPECT_EQ(velorDeductionGroupSubtitle(three), QStringLiteral("15/12 12:03 \u2022 3 ingredient deductions"));
    // With no names passed in, the title falls back to "Order item".
    EXPECT_EQ(velorDeductionGroupTitle(groups[0], {}, {}), QStringLiteral("Order #12 \u2022 Order item"));
    EXPECT_TRUE(velorDeductionGroupSubtitle(groups[3]).endsWith(QStringLiteral(" 1 ingredient deduction")));

    // Sixty today: only the newest fifty count.
    QList<InventoryMovementSummary> many;
    // One minute apart from 17:00 back, so the fiftieth, oi-49, is at 16:11 and the ten older ones
    // drop out. Each has its own order item, which makes fifty groups.
    for (int i = 0; i < 60; ++i)
        many << deduction(QStringLiteral("oi-%1").arg(i), QString(), localAt(15, 17).addSecs(-60 * i));
    const QList<InventoryMovementSummary> capped = velorTodayDeductionMovements(many, now);
    ASSERT_EQ(capped.size(), 50);
    EXPECT_EQ(capped.last().order_item_id, QStringLiteral("oi-49"));
    EXPECT_EQ(velorDeductionGroups(capped, {}, {}).size(), 50);
}

// "Today" runs from local midnight to the next one, which is 23 or 25 hours
// away on a day the clocks change.
TEST(StockReportRules, TodaysDeductionsEndAtTheNextLocalMidnight)
{
    // Has to be set before any local time below is made, and lasts to the end of the test.
    const ScopedTimeZone london("Europe/London");
    const auto deductionAt = [](const QDate& day, const QTime& time) {
        InventoryMovementSummary m = movement(QStringLiteral("serve_deduction"), QStringLiteral("velor"), 5, 4);
        m.created_at = QDateTime(day, time);
        return m;
    };
    struct Case {
        QDate day;
        QList<QDateTime> kept;
        QList<QDateTime> left;
    };
    // 25 October 2026 has 25 hours; 29 March 2026 has 23.
    const QDate longDay(2026, 10, 25);
    const QDate shortDay(2026, 3, 29);
    // A fixed 24 hours would fail both ways. On the long day they end at 23:00, losing the entry
    // at 23:30; on the short day they reach 01:00 of the next day and would let in the one at
    // 00:30.
    for (const Case& c : {Case {longDay, {QDateTime(longDay, QTime(23, 30))}, {QDateTime(longDay.addDays(1), QTime(0, 10))}},
                          Case {shortDay, {QDateTime(shortDay, QTime(23, 50))}, {QDateTime(shortDay.addDays(1), QTime(0, 30))}}}) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        QList<InventoryMovementSummary> movements;
        // The left-out times are later than the kept ones, so putting them first keeps the list
        // newest first.
        for (const QDateTime& at : c.left + c.kept)
            movements << deductionAt(at.date(), at.time());
        const QList<InventoryMovementSummary> today = velorTodayDeductionMovements(movements, QDateTime(c.day, QTime(12, 0)));
        QList<QDateTime> shown;
        for (const InventoryMovementSummary& m : today)
            shown << *m.created_at;
        EXPECT_EQ(shown, c.kept);
    }
}

TEST_F(StockReportTest, LedgerAndVelorPdfsListTheRowsTheyComputed)
{
    openState(QStringLiteral("manager"));
    seedReductions(3);
    const QString oil = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Sunflower Oil"}, {"category", "ingredients"},
                                                                   {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 20.0},
                                                                   {"average_unit_cost", 180.0}})
                            .value("id")
                            .toString();
    // One biryani with 250 g of oil completed: the store deducts it.
    const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Biryani"}, {"base_price", 200.0}})
                             .value("id")
                             .toString();
    // The recipe is in grams and the item in kilograms, so the deduction must be converted: 250 g
    // becomes 0.25 kg, worth 45.00 at 180 a kilogram.
    seedOne(QStringLiteral("menu_inventory_recipes"),
            {{"restaurant_id", restaurantId}, {"menu_item_id", dish}, {"inventory_item_id", oil}, {"quantity", 250.0}, {"unit", "g"}});
    const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"order_type", "dine_in"}, {"status", "ready"}})
                              .value("id")
                              .toString();
    seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", order}, {"menu_item_id", dish},
                                             {"item_name", "Biryani"}, {"quantity", 1}, {"unit_price", 200.0}});
    // The order, its item and the recipe must all exist by now, since this update is what sets off
    // the deduction.
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "served"}, {"order_completed", true}}));
    EXPECT_TRUE(await(work().loadStockRoomData()));
    const QList<InventoryMovementSummary> all =
        await(fetchFullStockLedgerMovementHistory(restaurantId, work().rangeStartUtcIso(), work().rangeEndExclusiveUtcIso()));
    // Three manual reductions and one recipe deduction. Stopping here keeps a missing deduction
    // from looking like a fault in the PDFs.
    ASSERT_EQ(all.size(), 4);

    const PdfReading ledger = readPdf(await(work().reports().reportPdfBytes(StockReportKind::StockLedger)));
    ASSERT_TRUE(ledger.loaded);
    EXPECT_TRUE(ledger.text.contains(QStringLiteral("Stock Ledger Report")));
    EXPECT_TRUE(ledger.text.contains(QStringLiteral("Manual Usage")));
    // The expected lines come from the same rule the other tests check with fixed numbers, so this
    // loop tests only that the PDF prints them.
    for (const StockRoomUsageComparisonRow& row : stockLedgerActualUsageRowsFor(all, work().items())) {
        const QString line = row.name + QStringLiteral("\\s+") + kobuCompactQuantity(row.actualQty) + QStringLiteral("\\s+") + row.unit;
        // Text read back from a PDF can hold ligatures, such as one sign for the "fl" in
        // "Sunflower". This normal form splits them into plain letters; without it a match could
        // fail although the page looks right.
        EXPECT_TRUE(ledger.layoutText.normalized(QString::NormalizationForm_KC).contains(QRegularExpression(line))) << line.toStdString() << ledger.layoutText.toStdString();
    }
    EXPECT_FALSE(ledger.layoutText.normalized(QString::NormalizationForm_KC).contains(QStringLiteral("Sunflower Oil"))) << "recipe deductions are not manual usage";
    EXPECT_TRUE(ledger.fonts.contains(QStringLiteral("yes"))) << ledger.fonts.toStdString();

    const PdfReading velor = readPdf(await(work().reports().reportPdfBytes(StockReportKind::Velor)));
    const QList<StockRoomUsageComparisonRow> expected = velorExpectedUsageRowsFor(all, work().items());
    ASSERT_EQ(expected.size(), 1);
    EXPECT_TRUE(velor.layoutText.normalized(QString::NormalizationForm_KC).contains(QRegularExpression(QStringLiteral("Sunflower Oil\\s+0.25\\s+kg\\s+INR 45.00"))))
        << velor.layoutText.toStdString();
    // The 3 kg of rice were taken out by hand, so they belong to the ledger report and not to this
    // one.
    EXPECT_FALSE(velor.layoutText.normalized(QString::NormalizationForm_KC).contains(QRegularExpression(QStringLiteral("Rice\\s+3"))));
}

// Every stock report's head writes its time as the other reports do: "PM",
// not "pm".
TEST_F(StockReportTest, EachReportPdfWritesTheGeneratedTimeWithCapitalPm)
{
    // Given as local time and then converted, so the expected 11:12 PM holds in whatever zone the
    // test runs.
    useManualClock().setNowUtc(QDateTime(QDate(2026, 12, 15), QTime(23, 12)).toUTC());
    openState(QStringLiteral("manager"));
    EXPECT_TRUE(await(work().loadStockRoomData()));
    for (const StockReportKind kind : {StockReportKind::StockLedger, StockReportKind::Comparison, StockReportKind::Velor}) {
        SCOPED_TRACE(int(kind));
        const PdfReading pdf = readPdf(await(work().reports().reportPdfBytes(kind)));
        ASSERT_TRUE(pdf.loaded);
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Generated 15 Dec 2026, 11:12 PM"))) << pdf.text.toStdString();
    }
}

} // namespace
} // namespace kobu::test
