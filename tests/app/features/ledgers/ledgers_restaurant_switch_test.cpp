/*
 * Drives stock room, staff, ownership and GST report actions through runCase, with a like-named
 * stock item and menu item in two restaurants. A Case holds a label, a preparation step, an action
 * that returns a QCoro task and, where it has one, a dotted action name such as
 * "stock.item.created". Preparation and action share data through the fixture: item carries the
 * loaded rice from one to the other, staff is the seeded cook, and counter keeps repeated runs
 * from entering the same record twice. Each test fills its own table of cases and runs them in
 * order.
 */
#include "app/features/ledgers/gst_report/gst_report_work.h"
#include "app/features/ledgers/ownership/ownership_values.h"
#include "app/features/ledgers/ownership/ownership_work.h"
#include "app/features/stock_room/stock_report_work.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/ledgers/workforce/workforce_work.h"
#include "platform/clock.h"
#include "tests/support/settings_switch_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// The stock room, the workforce and ownership ledgers and the GST report,
// each action run with the restaurant switched during its waits.
class LedgersRestaurantSwitchTest : public SettingsSwitchFixture {
protected:
    void SetUp() override
    {
        SettingsSwitchFixture::SetUp();
        // QDateTime without a zone is local, so this is noon on 20 March by the local clock, then
        // handed over as UTC. Fixed dates further down, such as the report's end on 20 March, rest
        // on it.
        useManualClock().setNowUtc(QDateTime(QDate(2026, 3, 20), QTime(12, 0)).toUTC());
        // Both restaurants get a rice and a dish with the same names and figures, so a name alone
        // does not tell which restaurant a row came from; restaurant_id does.
        for (const QString& restaurant : {restaurantId, secondId}) {
            seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Rice"}, {"category", "dry_ration"},
                                                        {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 5.0},
                                                        {"hsn_code", "1006"}, {"gst_percent", 5.0}});
            seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Fried rice"}, {"base_price", 120.0},
                                                   {"sac_code", "996331"}, {"gst_percent", 5.0}});
        }
        // The cook belongs to the first restaurant only. The row that comes back from the seeding
        // is turned into the member the staff actions take, so it carries the stored id.
        staff = TavinStaffMember::fromRow(seedOne(QStringLiteral("kobu_workforce_staff"), {{"restaurant_id", restaurantId},
                                                                                           {"name", "Meena"},
                                                                                           {"role_category", "cook"},
                                                                                           {"salary_amount", 15000.0}}));
        // Called after the seeding, so the second restaurant's rice and dish are already stored
        // when it runs.
        noteSecondRows();
    }

    SettingsStockRoomWork& stock() { return *state->tool<SettingsStockRoomWork>(); }
    SettingsTavinOperationsWork& workforce() { return *state->tool<SettingsTavinOperationsWork>(); }
    SettingsTavinOwnershipWork& ownership() { return *state->tool<SettingsTavinOwnershipWork>(); }

    // Loads the stock room and returns its rice by value, so the copy outlives a later reload of
    // the list. Cases that need only the loaded data call it and drop the result.
    InventoryItemSummary rice()
    {
        EXPECT_TRUE(await(stock().loadStockRoomData()));
        for (const InventoryItemSummary& item : stock().items()) {
            if (item.name == QLatin1String("Rice"))
                return item;
        }
        // The checks here are non-fatal because gtest's fatal ones need a void function. Without a
        // rice the test is marked failed and carries on with a default item.
        ADD_FAILURE() << "no rice";
        return {};
    }

    TavinStaffMember staff;
    // Set by the stock movement's preparation and read when its action is started, so the
    // preparation has to run first.
    InventoryItemSummary item;
    // Starts at 0 for each test, since gtest builds a new fixture, and is shared by the cases of
    // one test. Actions raise it before use, so the first value used is 1.
    int counter = 0;
};

TEST_F(LedgersRestaurantSwitchTest, NoStockRoomActionActsOnTheRestaurantShownAfterIt)
{
    StockMovementEntry purchase;
    purchase.movementType = QStringLiteral("purchase");
    purchase.unit = QStringLiteral("kg");
    purchase.totalCost = 100;
    purchase.reason = QStringLiteral("Market run");
    purchase.hsnCode = QStringLiteral("1006");
    // The lambdas capture by reference and run while this array and the purchase are still in
    // scope. The trailing true is set on the cases that make a document, the PDFs here and the
    // receipt, history and reports below.
    const Case cases[] = {
        {"stock movement", [&] { item = rice(); },
         [&] { return [](SettingsStockRoomWork& work, InventoryItemSummary rice, StockMovementEntry entry) -> QCoro::Task<> {
             // The coroutine takes what it needs as parameters, which are copied into its frame.
             // Captures would live in the temporary lambda object, gone by the time a suspended
             // coroutine resumes.
             co_await work.recordMovement(rice, entry, QStringLiteral("2"));
         }(stock(), item, purchase); },
         QStringLiteral("stock.movement.purchase")},
        {"new ingredient", [&] { rice(); },
         [&] {
             // A fresh form for each start, with a new name: "Salt 1", then "Salt 2". Quantities
             // are text here, as typed into the form.
             StockItemForm form;
             form.name = QStringLiteral("Salt %1").arg(++counter);
             form.quantity = QStringLiteral("1");
             form.reason = QStringLiteral("Opening count");
             return [](SettingsStockRoomWork& work, StockItemForm typed) -> QCoro::Task<> { co_await work.createItem(typed); }(stock(), form);
         },
         QStringLiteral("stock.item.created")},
        {"stock ledger PDF", [&] { rice(); }, [&] { return stock().reports().shareReport(StockReportKind::StockLedger); }, {}, true},
        {"full stock ledger PDF", [&] { rice(); }, [&] { return stock().reports().downloadFullStockLedgerPdf(); }, {}, true},
    };
    for (const Case& c : cases)
        runCase(c);
}

TEST_F(LedgersRestaurantSwitchTest, NoWorkforceOrOwnershipActionActsOnTheRestaurantShownAfterIt)
{
    const Case cases[] = {
        {"new staff record", [] {},
         [&] {
             SettingsTavinOperationsWork::StaffEntry entry{QStringLiteral("Ravi %1").arg(++counter), QStringLiteral("cook"), 12000};
             return [](SettingsTavinOperationsWork& work, SettingsTavinOperationsWork::StaffEntry typed) -> QCoro::Task<> {
                 // No existing record is passed, so this enters a new member, in line with the
                 // "created" action named below.
                 co_await work.saveStaff(std::nullopt, typed);
             }(workforce(), entry);
         },
         QStringLiteral("tavin.staff.created")},
        {"attendance", [] {},
         [&] {
             // One day further on each start, so no two runs record the same day for the cook: a
             // counter of 4 gives 5 March.
             const QDate day = QDate(2026, 3, 1).addDays(++counter);
             return [](SettingsTavinOperationsWork& work, TavinStaffMember member, QDate on) -> QCoro::Task<> {
                 co_await work.saveAttendance(member, QStringLiteral("present"), on, QString());
             }(workforce(), staff, day);
         },
         QStringLiteral("tavin.staff.attendance_recorded")},
        {"salary payment and its receipt", [] {},
         [&] {
             // Each start pays a different month. A counter of 1 gives 1 February 2025, and the
             // end, a month on less a day, is 28 February, so the paid periods never overlap.
             const QDate from = QDate(2025, 1, 1).addMonths(++counter);
             return [](SettingsTavinOperationsWork& work, TavinStaffMember member, QDate start) -> QCoro::Task<> {
                 co_await work.saveTavinSalaryPayment(member, start, start.addMonths(1).addDays(-1), {}, 15000);
             }(workforce(), staff, from);
         },
         QStringLiteral("tavin.staff.salary_payment_saved"), true},
        {"salary history", [] {}, [&] { return workforce().exportSalaryHistory(staff, QDate(2025, 1, 1), QDate(2026, 3, 20)); }, {}, true},
        {"new owner", [] {},
         [&] {
             const QString name = QStringLiteral("Arun %1").arg(++counter);
             return [](SettingsTavinOwnershipWork& work, QString owner) -> QCoro::Task<> {
                 co_await work.saveOwner(std::nullopt, owner, 10);
             }(ownership(), name);
         },
         QStringLiteral("tavin.owner.created")},
        {"payout report", [] {}, [&] { return ownership().calculateAndPrintTavinPayout(kTavinDeductionManual); },
         QStringLiteral("tavin.payout.report_generated"), true},
    };
    for (const Case& c : cases)
        runCase(c);
}

TEST_F(LedgersRestaurantSwitchTest, TheGstReportIsReadAndNamedForTheRestaurantItStartedWith)
{
    const Case cases[] = {
        {"GST-ready report PDF",
         [&] {
             // A week: the report reads the orders a week at a time.
             state->tool<SettingsTavinGstReportWork>()->pickStart(QDate(2026, 3, 14));
             // Both ends count, so the 14th to the 20th is seven days.
             state->tool<SettingsTavinGstReportWork>()->pickEnd(QDate(2026, 3, 20));
             // Answers the rate review at once with default rates, so the report does not wait for
             // anyone to confirm them.
             state->tool<SettingsTavinGstReportWork>()->setRateReviewer([](TavinGstCalculatorData) -> QCoro::Task<std::optional<TavinGstConfirmedRates>> {
                 co_return TavinGstConfirmedRates();
             });
         },
         [&] { return state->tool<SettingsTavinGstReportWork>()->generateTavinGstReadyReport(TavinGstReportExportFormat::Pdf); },
         QStringLiteral("tavin.gst_ready_report.pdf_generated"), true},
    };
    for (const Case& c : cases)
        runCase(c);
}

} // namespace
} // namespace kobu::test
