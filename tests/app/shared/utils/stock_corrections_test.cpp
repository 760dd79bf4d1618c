/*
 * Checks what is left of a stock entry once later corrections are counted in, how corrections are
 * gathered per entry, and which movements count as bought stock. The first and last tests run a
 * table of cases straight through free functions. The middle one fills a StockEntryCorrections
 * from rows and from a movement summary, then asks it for totals by entry id, so adding has to
 * come before asking.
 */
#include "app/shared/utils/stock_corrections.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

// What of an entry stands after its corrections, for every kind a
// correction may take back: the quantity moved its way and the value in
// proportion, to the paisa.
TEST(StockCorrections, EveryKindOfEntryStandsForWhatItsCorrectionsLeave)
{
    // effect and correction are signed changes of the stock, while quantity and standing are the
    // expected results counted in the entry's own direction. For the purchase corrected from 10 to
    // 6, 10 - 4 leaves 6 and 300 * 6 / 10 leaves 180.
    const struct {
        const char* name;
        const char* type;
        double effect;
        double value;
        double correction;
        // Prices an entry that has no stored value to scale: the count of +2 with value 0,
        // corrected by -4, ends as 2 taken out, worth 2 * 80 = 160.
        double unitCost;
        double quantity;
        double standing;
    } cases[] = {
        {"purchase reversed in full", "purchase", 9, 720, -9, 80, 0, 0},
        {"purchase reversed within the store's tolerance", "purchase", 2, 720, -2.00004, 0, 0, 0},
        {"purchase corrected from 10 to 6", "purchase", 10, 300, -4, 30, 6, 180},
        {"purchase corrected from 10 to 12", "purchase", 10, 300, 2, 30, 12, 360},
        {"wastage reversed in full", "wastage", -5.75, 460, 5.75, 80, 0, 0},
        {"reduction of 3 corrected to 1", "reduce", -3, 240, 2, 80, 1, 80},
        {"reduction of 3 corrected to 5", "reduce", -3, 240, -2, 80, 5, 400},
        {"count that took 3 out, corrected to take 1", "adjustment", -3, 240, 2, 80, 1, 80},
        {"count that took 3 out, corrected above the stock before it", "adjustment", -3, 240, 5, 80, 0, 0},
        {"count that raised the stock, corrected below the stock before it", "adjustment", 2, 0, -4, 80, 2, 160},
        {"a third of odd paise", "purchase", 3, 100, -1, 0, 2, 66.67},
        {"uncorrected: as stored, an older row's fraction of a paisa read to the paisa", "wastage", -0.5, 40.125, 0, 0, 0.5, 40.13},
        {"an entry that moved nothing keeps its value", "purchase", 0, 300, -4, 0, 0, 300},
    };
    for (const auto& c : cases) {
        const StockEntryStanding standing = stockEntryStanding(QLatin1String(c.type), c.effect, c.value, c.correction, c.unitCost);
        EXPECT_NEAR(standing.quantity, c.quantity, 1e-9) << c.name;
        // The value must come back already rounded: 100 * 2 / 3 is 66.666..., and only 66.67
        // matches.
        EXPECT_DOUBLE_EQ(standing.value, c.standing) << c.name;
        // The part it takes out is what no longer stands, to the paisa.
        EXPECT_DOUBLE_EQ(stockCorrectionValue(QLatin1String(c.type), c.value, c.effect, c.correction, c.unitCost),
                         c.correction == 0 ? 0.0 : std::round((c.standing - c.value) * 100) / 100)
            << c.name;
    }
}

// Several corrections named by rows, read apart from their entries, add up.
TEST(StockCorrections, CorrectionsReadAsRowsOrEntriesAddUpPerEntry)
{
    StockEntryCorrections corrections;
    // The blanks around w1 must not hide the match. The second row names w1 too but is a purchase,
    // so its 50 must stay out of the sum; the first adds 12 - 10 = 2.
    corrections.addRows(Rows {{{"movement_type", "correction"}, {"corrects_movement_id", " w1 "}, {"previous_quantity", 10.0},
                               {"new_quantity", 12.0}, {"unit_cost", 80.0}},
                              {{"movement_type", "purchase"}, {"corrects_movement_id", "w1"}, {"previous_quantity", 0.0},
                               {"new_quantity", 50.0}}});
    InventoryMovementSummary second;
    second.movement_type = QStringLiteral("correction");
    second.corrects_movement_id = QStringLiteral("w1");
    second.previous_quantity = 12;
    second.new_quantity = 13;
    // Adds 13 - 12 = 1 to the 2 from the rows, which makes the 3 used below.
    corrections.addEntry(second);
    EXPECT_TRUE(corrections.corrects(QStringLiteral("w1")));
    EXPECT_FALSE(corrections.corrects(QStringLiteral("other")));
    // A wastage of 5 worth 400: 3 came back, 2 stand.
    const StockEntryStanding standing = corrections.standing(QStringLiteral("w1"), QStringLiteral("wastage"), -5, 400);
    EXPECT_DOUBLE_EQ(standing.quantity, 2);
    EXPECT_DOUBLE_EQ(standing.value, 160);
    // An id without corrections keeps its stored value.
    EXPECT_DOUBLE_EQ(corrections.standingValue(QStringLiteral("other"), QStringLiteral("wastage"), -5, 400), 400);
}

// One rule of what was bought, for every total of purchases.
TEST(StockCorrections, OnlyPurchasesAreStockBought)
{
    // The type is matched with outer blanks dropped but its case kept, so "Purchase" fails. An
    // empty source does not stop a purchase, while two of the named sources do.
    const struct {
        const char* type;
        const char* source;
        bool purchase;
    } cases[] = {
        {"purchase", "manual", true},   {" purchase ", "", true},     {"purchase", "velor", false}, {"purchase", "Velor_sync", false},
        {"add", "manual", false},       {"opening", "manual", false}, {"adjustment", "supplier_invoice", false},
        {"correction", "manual", false}, {"Purchase", "manual", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isStockPurchaseMovement(QLatin1String(c.type), QLatin1String(c.source)), c.purchase) << c.type << " " << c.source;
}

} // namespace
} // namespace kobu
