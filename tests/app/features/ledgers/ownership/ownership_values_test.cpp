/*
 * Checks how a period's sales become owner payouts. Small builders make rows shaped as nested
 * maps, the tests gather them in a TavinPayoutRows, and tavinComputePayoutSummary turns those plus
 * a TavinPayoutInputs into totals, detail lines, a profit pool, owner shares and settlements.
 * Sales less stock cost and salaries give the pool; the pool is split by share, and owner tabs
 * then shift money between owners without changing the pool. The last tests feed the day summary,
 * the share parser, the change texts and the tab record directly, with no payout computed.
 */
#include "app/features/ledgers/ownership/ownership_values.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace kobu {
namespace {

TavinOwnerRecord owner(const char* id, const char* name, double share)
{
    return {QLatin1String(id), QLatin1String(name), share};
}

// The owner's name sits in a nested map, not beside owner_id, so a tab with an empty id can still
// be matched through the name. Passing different values for the two shows which one wins.
Row tab(const char* ownerId, const char* ownerName, double total, const char* at = "2026-03-10T06:00:00Z")
{
    return {{"owner_id", QLatin1String(ownerId)},
            {"order_number", "7"},
            {"tab_total", total},
            {"tabbed_at", QLatin1String(at)},
            {"kobu_restaurant_owners", QVariantMap {{"name", QLatin1String(ownerName)}}}};
}

// The total is a QVariant so that a test can pass text such as "n/a" where a number belongs.
Row order(const char* status, QVariant total, QVariantList charges = {})
{
    return {{"status", QLatin1String(status)}, {"grand_total", total}, {"charges", charges}, {"created_at", "2026-03-10T06:00:00Z"}};
}

QVariantMap charge(const char* id, const char* label, double amount)
{
    return {{"id", QLatin1String(id)}, {"label", QLatin1String(label)}, {"amount", amount}};
}

// Each row gets the same id, so a test that needs to tell movements apart, or to have one point at
// another, must replace it. Leaving total at 0 while giving a unit cost and quantity exercises the
// computed cost.
Row movement(const char* type, const char* source, double total, double unitCost = 0, double quantity = 0)
{
    return {{"id", "abcdef1234567"},        {"movement_type", QLatin1String(type)}, {"source_type", QLatin1String(source)},
            {"total_cost", total},          {"unit_cost", unitCost},                {"entered_quantity", quantity},
            {"created_at", "2026-03-10T06:00:00Z"}};
}

// The range is March 2026, and the row builders stamp 10 March by default, inside it. Fields not
// set here keep their defaults: owner tabs and salaries are counted, stock purchases are not taken
// off.
TavinPayoutInputs inputs(const QString& mode = kTavinDeductionVelor)
{
    TavinPayoutInputs in;
    in.deductionMode = mode;
    in.from = QDate(2026, 3, 1);
    in.to = QDate(2026, 3, 31);
    return in;
}

// A pool of exactly `pool` from one served order.
TavinPayoutRows withPool(double pool, QList<TavinOwnerRecord> owners, Rows tabs = {})
{
    // With no movements and no salaries nothing is subtracted, so the order total reaches the
    // owners whole.
    TavinPayoutRows rows;
    rows.orders = {order("served", pool)};
    rows.owners = std::move(owners);
    rows.ownerTabs = std::move(tabs);
    return rows;
}

// A pool of minus `costs`, from recipe deductions alone.
TavinPayoutRows withCosts(double costs, QList<TavinOwnerRecord> owners)
{
    // No orders means sales of 0, and the default mode subtracts the serve deduction, so costs of
    // 300 give a pool of -300. Inputs in manual mode would leave that deduction out and the pool
    // at 0.
    TavinPayoutRows rows;
    rows.movements = {movement("serve_deduction", "velor", costs)};
    rows.owners = std::move(owners);
    return rows;
}

TEST(OwnershipPayout, SharesTabsRecoveryAndSettlement)
{
    // The final figure is base minus own tabs plus recovery. An owner's tab is charged to that
    // owner in full and handed to the others in proportion to their shares: a tab of 200 on A,
    // with B at 30 and C at 20, gives B 200 * 30 / 50 = 120 and C 80. Finals therefore still add
    // up to the pool when the tab's owner is listed and someone else has a positive share.
    struct Expected {
        // Worked paisa case: 776.05 at 34, 33 and 33 rounds to 263.86, 256.10 and 256.10, which is
        // 0.01 too much, so the largest share drops to 263.85. The tab of 10.01 splits 34 to 33
        // into 5.08 and 4.93. Shares are weights and need not add up to 100: 2 and 1 split -300
        // into -200 and -100.
        double base, own, recovery, final;
    };
    // Settlements appear when tabs push an owner below zero and others recover them; an owner
    // whose base covers the tab just receives less. Two owners both named "Ravi" get no settlement
    // line, yet "Ravi  Kumar" and "Ravi Kumar" do, because the differing spaces keep the names
    // apart there even though a tab without an id treats them as equal.
    const struct {
        const char* name;
        TavinPayoutRows rows;
        QList<Expected> lines;
        QList<std::tuple<QString, QString, double>> settlements;
    } cases[] = {
        {"a tab on the 60% owner goes to the 40% owner",
         withPool(1000, {owner("a", "A", 60), owner("b", "B", 40)}, {tab("a", "A", 100)}),
         {{600, 100, 0, 500}, {400, 0, 100, 500}},
         {}},
        {"a debtor pays the others by their shares; the last takes the remainder",
         withPool(0, {owner("a", "A", 50), owner("b", "B", 30), owner("c", "C", 20)}, {tab("a", "A", 200)}),
         {{0, 200, 0, -200}, {0, 0, 120, 120}, {0, 0, 80, 80}},
         {{"A", "B", 120}, {"A", "C", 80}}},
        {"no positive share: the first owner takes the pool, tabs go to nobody",
         withPool(500, {owner("a", "A", 0), owner("b", "B", 0)}, {tab("b", "B", 50)}),
         {{500, 0, 0, 500}, {0, 50, 0, -50}},
         {}},
        {"a deleted owner's tab counts in the total only",
         withPool(1000, {owner("a", "A", 50), owner("b", "B", 50)}, {tab("gone", "Former Partner", 300)}),
         {{500, 0, 0, 500}, {500, 0, 0, 500}},
         {}},
        {"a tab is charged by id, never to a namesake; namesakes never pay each other",
         withPool(0, {owner("r1", "Ravi", 50), owner("r2", "Ravi", 50)}, {tab("r2", "Ravi", 100)}),
         {{0, 0, 100, 100}, {0, 100, 0, -100}},
         {}},
        {"without an id the name finds the first namesake",
         withPool(0, {owner("r1", "Ravi  Kumar", 50), owner("r2", "Ravi Kumar", 50)}, {tab("", "ravi kumar", 40)}),
         {{0, 40, 0, -40}, {0, 0, 40, 40}},
         {{"Ravi  Kumar", "Ravi Kumar", 40}}},
        // Shares of 776.05 showed as 263.857 and 256.0965: each share is to
        // the paisa and what rounding leaves goes to the largest; a tab is
        // taken back to the paisa, all of it.
        {"shares to the paisa, adding up to the pool",
         withPool(776.05, {owner("a", "A", 34), owner("b", "B", 33), owner("c", "C", 33)}, {tab("b", "B", 10.01)}),
         {{263.85, 0, 5.08, 268.93}, {256.1, 10.01, 0, 246.09}, {256.1, 0, 4.93, 261.03}},
         {}},
        {"a negative pool keeps its sign in every share",
         withCosts(300, {owner("a", "A", 2), owner("b", "B", 1)}),
         {{-200, 0, 0, -200}, {-100, 0, 0, -100}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TavinPayoutSummary summary = tavinComputePayoutSummary(inputs(), c.rows);
        // The size check must be fatal, since the loop below indexes both lists. It ends the whole
        // test, so later cases do not run after a mismatch.
        ASSERT_EQ(summary.ownerShareLines.size(), c.lines.size());
        for (int i = 0; i < c.lines.size(); ++i) {
            const TavinOwnerShareLine& line = summary.ownerShareLines[i];
            // The tolerance only absorbs binary fractions; it is far below a paisa, so a share
            // left unrounded, such as 263.857, fails.
            EXPECT_NEAR(line.baseShare, c.lines[i].base, 1e-9) << i;
            EXPECT_NEAR(line.ownOwnerTabs, c.lines[i].own, 1e-9) << i;
            EXPECT_NEAR(line.recoveryShare, c.lines[i].recovery, 1e-9) << i;
            EXPECT_NEAR(line.finalPayout, c.lines[i].final, 1e-9) << i;
        }
        ASSERT_EQ(summary.settlementLines.size(), c.settlements.size());
        for (int i = 0; i < c.settlements.size(); ++i) {
            // Lines are compared by position, so the order of the recipients matters as well: B
            // comes before C, as in the owner list.
            EXPECT_EQ(summary.settlementLines[i].fromOwnerName, std::get<0>(c.settlements[i]));
            EXPECT_EQ(summary.settlementLines[i].toOwnerName, std::get<1>(c.settlements[i]));
            EXPECT_NEAR(summary.settlementLines[i].amount, std::get<2>(c.settlements[i]), 1e-9);
        }
        // The total must equal the listed tabs, which means the deleted owner's tab of 300 stays
        // in the detail lines too, although it touches no share.
        EXPECT_NEAR(summary.ownerTabTotal, tavinLinesTotal(summary.ownerTabLines), 1e-9);
    }
}

TEST(OwnershipPayout, SalesSkipCancelledAndTabbedOrdersOnly)
{
    TavinPayoutRows rows;
    // Status matching ignores case, and an unknown status still counts as a sale. A negative total
    // and an unreadable one each add 0.
    rows.orders = {order("served", 100),   order("Cancelled", 1000), order("TABBED", 1000), order("completed", 40),
                   order("pending", 5.5),  order("whatever", 4),     order("ready", -70),   order("accepted", "n/a")};
    // 100 + 40 + 5.5 + 4 = 149.5; letting the -70 through would give 79.5.
    EXPECT_DOUBLE_EQ(tavinComputePayoutSummary(inputs(), rows).salesTotal, 149.5);
}

TEST(OwnershipPayout, EachStockMovementFallsIntoOneBucket)
{
    TavinPayoutRows rows;
    // The first row has no total cost, so its amount comes from 12.5 * 4 = 50.
    rows.movements = {movement("purchase", "manual", 0, 12.5, 4), // 50, a purchase
                      movement("purchase", "velor", 7),             // Velor's, never a purchase
                      movement("purchase", "velor_sync", 9),        // the same
                      movement("serve_deduction", "manual", 11),    // automatic whatever the source
                      movement("reduce", "manual", 13),             // manual only
                      movement("wastage", "", 17),                  // manual only
                      movement("correction", "manual", 1000),       // never counts
                      movement("low_stock_report", "", 1000)};
    // Automatic mode adds 7 + 9 + 11 = 27, so purchases from the velor sources land in the
    // deduction rather than vanish. Manual mode adds 13 + 17 = 30. The two sets do not overlap, so
    // no movement is counted in both modes.
    const struct {
        QString mode;
        double deductionTotal;
    } cases[] = {
        {kTavinDeductionVelor, 27},
        {kTavinDeductionManual, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        const TavinPayoutSummary summary = tavinComputePayoutSummary(inputs(c.mode), rows);
        // The purchase total is reported the same in both modes, even though the default inputs do
        // not take it off the pool.
        EXPECT_DOUBLE_EQ(summary.stockPurchaseTotal, 50);
        EXPECT_DOUBLE_EQ(summary.stockDeductionTotal, c.deductionTotal);
    }
    const TavinPayoutSummary summary = tavinComputePayoutSummary(inputs(), rows);
    // A reference is the first eight characters of the movement id. value(0) yields an empty line
    // when the list is empty, so a missing purchase fails the comparison instead of indexing out
    // of bounds.
    EXPECT_EQ(summary.stockPurchaseLines.value(0).reference, QStringLiteral("abcdef12"));
    EXPECT_EQ(summary.stockPurchaseLines.value(0).description, QStringLiteral("purchase - manual"));
}

TEST(OwnershipPayout, ThePoolTakesOffOneMeasureOfStockAndNoTax)
{
    // 1,050 billed with 50 of automatic GST; 400 billed without GST (prices
    // include tax); a cancelled bill with GST counts nothing.
    const Rows withGst {order("served", 1050, {charge("packing", "Packing", 20), charge("kobu-auto-gst", "GST Amount", 50)}),
                        order("completed", 400, {charge("packing", "Packing", 10)}),
                        order("cancelled", 999, {charge("kobu-auto-gst", "GST Amount", 99)})};
    // The same two live bills without a stored GST line: nothing is taken out, so sales are 1,450
    // rather than 1,400. The packing charges above stay in sales, as only the GST amount is
    // removed.
    const Rows withoutGst {order("served", 1050), order("completed", 400)};
    const Rows stock {movement("purchase", "manual", 300), movement("serve_deduction", "velor", 120), movement("wastage", "manual", 45)};
    // Just one stock measure reaches the pool: 1400 - 120 = 1280 with deductions, 1400 - 300 =
    // 1100 with purchases. The unused measure is still reported. Choosing purchases when there are
    // none subtracts 0 and does not fall back to the deduction, so the pool stays 1400.
    const struct {
        const char* name;
        Rows orders;
        Rows movements;
        QString mode;
        bool purchases;
        double sales, purchaseTotal, deductionTotal, pool;
    } cases[] = {
        {"deductions only, GST taken out", withGst, stock, kTavinDeductionVelor, false, 1400, 300, 120, 1280},
        {"manual deductions only", withGst, stock, kTavinDeductionManual, false, 1400, 300, 45, 1355},
        {"purchases instead of the deduction", withGst, stock, kTavinDeductionVelor, true, 1400, 300, 120, 1100},
        {"purchases ticked without any purchase", withGst, {movement("serve_deduction", "velor", 120)}, kTavinDeductionVelor, true, 1400, 0,
         120, 1400},
        {"bills without GST stay whole", withoutGst, stock, kTavinDeductionVelor, false, 1450, 300, 120, 1330},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TavinPayoutRows rows;
        rows.orders = c.orders;
        rows.movements = c.movements;
        TavinPayoutInputs in = inputs(c.mode);
        in.includeStockPurchases = c.purchases;
        const TavinPayoutSummary summary = tavinComputePayoutSummary(in, rows);
        EXPECT_DOUBLE_EQ(summary.salesTotal, c.sales);
        EXPECT_DOUBLE_EQ(summary.stockPurchaseTotal, c.purchaseTotal);
        EXPECT_DOUBLE_EQ(summary.stockDeductionTotal, c.deductionTotal);
        // The flag follows the choice made in the inputs, not whether a purchase was found.
        EXPECT_EQ(summary.stockPurchasesTakenOff, c.purchases);
        EXPECT_DOUBLE_EQ(summary.profitPool, c.pool);
    }
    // Taking off purchases has to be asked for; the tests that rely on inputs() depend on this
    // default.
    EXPECT_FALSE(TavinPayoutInputs().includeStockPurchases);
}

// A correction of a purchase is listed beside it with the part it took
// out: a full reversal leaves nothing, a corrected quantity its share, also
// when the correction was made after the range.
TEST(OwnershipPayout, CorrectedPurchasesCountOnlyWhatStillStands)
{
    // Inserting an id replaces the shared one from movement(), so corrections can name their
    // purchase. The previous and new quantities give the amount moved, and without a corrects
    // argument the key is absent altogether.
    const auto stock = [](const char* id, const char* type, double previous, double next, double total, const char* corrects = nullptr) {
        Row row = movement(type, "manual", total);
        row.insert("id", QLatin1String(id));
        row.insert("previous_quantity", previous);
        row.insert("new_quantity", next);
        if (corrects)
            row.insert("corrects_movement_id", QLatin1String(corrects));
        return row;
    };
    TavinPayoutRows rows;
    rows.orders = {order("served", 1000)};
    // purchase-1 added 2 units (3 to 5) and its correction removes 2 (15 to 13), so the full 720
    // is reversed, not the 252 stored on the correction. The correction naming "elsewhere" has no
    // purchase among these rows and yields no line.
    rows.movements = {stock("purchase-1", "purchase", 3, 5, 720), stock("purchase-2", "purchase", 5, 15, 300),
                      stock("correct-1", "correction", 15, 13, 252, "purchase-1"), stock("correct-9", "correction", 13, 12, 40, "elsewhere")};
    // Corrections made after the range arrive in their own list. This one removes 4 of the 10
    // units purchase-2 added, so it takes back 300 * 4 / 10 = 120.
    rows.laterCorrections = {stock("correct-2", "correction", 13, 9, 120, "purchase-2")};
    TavinPayoutInputs in = inputs();
    in.includeStockPurchases = true;
    const TavinPayoutSummary summary = tavinComputePayoutSummary(in, rows);
    QStringList lines;
    for (const TavinPayoutDetailLine& line : summary.stockPurchaseLines)
        lines << line.reference + '|' + line.description + '|' + QString::number(line.amount);
    // Purchases keep their original amounts and corrections follow as negative lines. Cutting
    // references to eight characters makes both purchases read "purchase", and the correction text
    // repeats that short form.
    EXPECT_EQ(lines, (QStringList {"purchase|purchase - manual|720", "purchase|purchase - manual|300",
                                   "correct-|correction of purchase purchase|-720", "correct-|correction of purchase purchase|-120"}));
    // 720 + 300 - 720 - 120 = 180, which leaves 820 of the 1000 in sales.
    EXPECT_DOUBLE_EQ(summary.stockPurchaseTotal, 180);
    EXPECT_DOUBLE_EQ(summary.profitPool, 820);
}

// The sales caption says what was taken off: the GST lines bills stored,
// or nothing where prices include the tax.
TEST(OwnershipPayout, TheSalesCaptionSaysWhatWasTakenOff)
{
    const QVariantList gst {charge("kobu-auto-gst", "GST Amount", 5)};
    // One counted bill with a GST line is enough for the "Net of GST" wording, even when others
    // have none. A cancelled bill's GST does not count, since that bill is not in the sales
    // figure.
    const struct {
        Rows orders;
        const char* caption;
    } cases[] = {
        {{order("served", 105, gst), order("completed", 210, gst)}, "Net of GST; cancelled and tabbed excluded"},
        {{order("served", 105, gst), order("completed", 200)}, "Net of GST; cancelled and tabbed excluded"},
        {{order("served", 105), order("cancelled", 210, gst)}, "Cancelled and tabbed excluded"},
        {{}, "Cancelled and tabbed excluded"},
    };
    for (const auto& c : cases) {
        TavinPayoutRows rows;
        rows.orders = c.orders;
        EXPECT_EQ(tavinSalesRevenueCaption(tavinComputePayoutSummary(inputs(), rows)), QLatin1String(c.caption));
    }
}

TEST(OwnershipPayout, ExcludedFactorsAreNotRead)
{
    TavinPayoutRows rows = withPool(1000, {owner("a", "A", 100)}, {tab("a", "A", 100)});
    // The salary covers February but was paid on 5 March, and it still counts in March; the period
    // it covers shows up in the line's description.
    rows.salaryPayments = {{{"final_paid_amount", 400}, {"paid_at", "2026-03-05T06:00:00Z"}, {"paid_from", "2026-02-01"},
                            {"paid_to", "2026-02-28"}, {"kobu_workforce_staff", QVariantMap {{"name", "Asha"}}}}};
    TavinPayoutInputs in = inputs();
    const TavinPayoutSummary with = tavinComputePayoutSummary(in, rows);
    EXPECT_DOUBLE_EQ(with.salaryPaidTotal, 400);
    EXPECT_DOUBLE_EQ(with.profitPool, 600);
    EXPECT_EQ(with.salaryLines.value(0).description, QStringLiteral("Salary period 2026-02-01 to 2026-02-28"));
    // Switching a factor off must clear its own total as well as its effect: the pool returns to
    // 1000 and the tab of 100 is no longer charged to the owner.
    in.includeOwnerTabs = false;
    in.includeSalaryPayments = false;
    const TavinPayoutSummary without = tavinComputePayoutSummary(in, rows);
    EXPECT_DOUBLE_EQ(without.salaryPaidTotal, 0);
    EXPECT_DOUBLE_EQ(without.ownerTabTotal, 0);
    EXPECT_DOUBLE_EQ(without.ownerShareLines.value(0).finalPayout, 1000);
}

TEST(OwnershipPayout, DaySummaryGroupsLinesByLocalDay)
{
    // These are local times, matching the grouping by local day, so the expected dates do not
    // depend on the machine's time zone.
    const QDateTime morning(QDate(2026, 3, 2), QTime(9, 0));
    const QDateTime later(QDate(2026, 4, 20), QTime(9, 0));
    // The last field holds the time a correction was entered when that falls after the period; the
    // first field still decides the day. Adding 14 hours to 09:00 gives 23:00, which must stay on
    // the same day.
    const QList<TavinPayoutDetailLine> lines {
        {morning, "1", "", 10, {}, std::nullopt},
        {std::nullopt, "2", "", 5, {}, std::nullopt},
        {morning.addSecs(3600 * 14), "3", "", 2.5, {}, std::nullopt},
        {morning.addDays(1), "4", "", 1234567.5, {}, std::nullopt},
        // A correction within the period keeps its sign; those made after
        // it sit on their entry's day, which says so.
        {morning.addDays(2), "5", "", -40, {}, std::nullopt},
        {morning.addDays(1), "6", "", -1234567.5, {}, later},
        {morning, "7", "", -2.5, {}, later},
        {morning, "8", "", -2.5, {}, later.addDays(1)},
    };
    const QList<QStringList> rows = tavinPayoutDateSummaryRows(lines);
    ASSERT_EQ(rows.size(), 4);
    // Rows come in the order their day is first met, so the undated line sits second. This day
    // sums 10 + 2.5 - 2.5 - 2.5 = 7.50 over four lines; its two late corrections have different
    // dates, so the label gives their number instead.
    EXPECT_EQ(rows[0], (QStringList {"02 Mar 2026 (with 2 corrections entered after the period)", "4", "INR 7.50"}));
    EXPECT_EQ(rows[1], (QStringList {"Date not available", "1", "INR 5.00"}));
    // A purchase and its full reversal cancel to 0.00, but the day keeps its row and counts both
    // lines.
    EXPECT_EQ(rows[2], (QStringList {"03 Mar 2026 (with a correction entered 20 Apr 2026)", "2", "INR 0.00"}));
    EXPECT_EQ(rows[3], (QStringList {"04 Mar 2026", "1", "-INR 40.00"}));
}

TEST(OwnershipValues, SharesChangesAndTabTexts)
{
    // Surrounding spaces are ignored and both ends of 0 to 100 are accepted. Blank input gives no
    // value, which must stay distinct from a typed 0; a decimal comma is refused rather than read
    // as 12.
    const struct {
        const char* typed;
        std::optional<double> share;
    } shares[] = {{"25", 25}, {" 12.5 ", 12.5}, {"", std::nullopt}, {"  ", std::nullopt}, {"0", 0}, {"100", 100}, {"150", std::nullopt}, {"-5", std::nullopt}, {"ten", std::nullopt}, {"12,5", std::nullopt}};
    for (const auto& c : shares)
        EXPECT_EQ(tavinParseSharePercent(QLatin1String(c.typed)), c.share) << c.typed;

    const TavinOwnerRecord ravi = owner("r", "Ravi", 10);
    // Neither padding around the name nor a difference of 0.004 in the share is reported, so
    // saving an untouched form lists no changes.
    EXPECT_TRUE(tavinReadableOwnerChanges(ravi, QStringLiteral(" Ravi "), 10.004).isEmpty());
    EXPECT_EQ(tavinReadableOwnerChanges(ravi, QStringLiteral("Ravi K"), 12.5),
              (QStringList {"name changed from Ravi to Ravi K", "share changed from 10% to 12.50%"}));

    // Bad fields fall back one by one instead of rejecting the row: a negative total becomes 0, an
    // unreadable time gets a text, and a missing order number becomes "Order".
    const TavinOwnerTabRecord unreadable = TavinOwnerTabRecord::fromRow({{"item_count", 3}, {"tab_total", -9}, {"tabbed_at", "soon"}});
    EXPECT_EQ(unreadable.detailText(), QStringLiteral("3 item(s) - Date not available"));
    EXPECT_EQ(unreadable.tabTotal, 0);
    EXPECT_EQ(unreadable.orderNumber, QStringLiteral("Order"));
    // The store keeps the number alone; the list names it as every screen does.
    EXPECT_EQ(TavinOwnerTabRecord::fromRow({{"order_number", "297"}}).orderNumber, QStringLiteral("ORD-297"));
    // A number that already has the prefix is kept, so it does not become "ORD-ORD-12".
    EXPECT_EQ(TavinOwnerTabRecord::fromRow({{"order_number", "ORD-12"}}).orderNumber, QStringLiteral("ORD-12"));
    // The key trims, folds case and collapses runs of spaces and tabs into one space. Matching a
    // tab for "ravi kumar" to the owner "Ravi  Kumar" needs the same folding.
    EXPECT_EQ(tavinOwnerMatchKey(QStringLiteral("  Ravi \t  KUMAR ")), QStringLiteral("ravi kumar"));
}

} // namespace
} // namespace kobu
