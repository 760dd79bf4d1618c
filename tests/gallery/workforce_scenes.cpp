/*
 * Takes gallery pictures of the workforce ledger: its home page, the staff page with and without
 * records, and its dialogs. Staff rows go into the backend first, then the tab is shown for a
 * role, and the ledger object found through the tab's state opens the pages. Pictures of the staff
 * page wait until the ledger reports its list as loaded. The clock stands still at a fixed day,
 * and the dialogs are given that same day, so dates in the pictures do not depend on when the
 * scenes run.
 */
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"
#include "app/features/ledgers/workforce/workforce_work.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

#include <QLineEdit>

namespace kobu::gallery {
namespace {

// The workforce ledger of a restaurant with a few staff records.
class WorkforceScenes : public test::SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        // The time is noon in the local zone, converted to UTC, so the local date is 20 March 2026
        // in whatever zone the machine uses.
        useManualClock().setNowUtc(QDateTime(QDate(2026, 3, 20), QTime(12, 0)).toUTC());
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus by the Lake"}});
    }
    // Call it before openStaff(), which waits for one load of the list and would not wait again
    // for rows added later.
    void seedStaff()
    {
        // The rows hold whole and fractional salaries, and one role written with capitals and a
        // blank where the others are single lower-case words.
        const struct {
            const char* name;
            const char* role;
            double salary;
        } staff[] = {{"Asha Rao", "waiter", 18500}, {"Ravi Kumar", "cook", 22000}, {"Meera", "manager", 35000.5},
                     {"Kiran", "Night Guard", 9000}};
        for (const auto& member : staff)
            seedOne(QStringLiteral("kobu_workforce_staff"),
                    {{"restaurant_id", restaurantId}, {"name", member.name}, {"role_category", member.role}, {"salary_amount", member.salary}});
    }
    // Follows the tab's pointers without a check, so showTab() has to come first.
    SettingsTavinOperationsWork& ledger() const { return *tab->state()->tool<SettingsTavinOperationsWork>(); }
    void openStaff()
    {
        ledger().openTavinOperationsView();
        ledger().openTavinOperationsChildView(SettingsTavinOperationsWork::kStaffView);
        // Loading finishes some time after the page opens; a picture taken earlier could show a
        // half-filled page.
        ASSERT_TRUE(waitUntil([this] { return ledger().staffLoad() == SettingsTavinOperationsWork::StaffLoad::Loaded; }));
        test::processEvents();
        hideKobuTopActivitySnack();
    }
};

TEST_F(WorkforceScenes, LedgerHomeAndStaffPage)
{
    seedStaff();
    showTab(QStringLiteral("admin"));
    ledger().openTavinOperationsView();
    test::processEvents();
    shoot(tab.get(), QStringLiteral("workforce/ledger-home"), {.height = 1100});
    openStaff();
    shoot(tab.get(), QStringLiteral("workforce/staff"), {.height = 1500});
}

TEST_F(WorkforceScenes, EmptyStaffPage)
{
    showTab(QStringLiteral("manager"));
    // No staff were seeded, so the wait inside relies on an empty list counting as loaded too.
    openStaff();
    shoot(tab.get(), QStringLiteral("workforce/staff-empty"), {.height = 900});
}

TEST_F(WorkforceScenes, LedgerDialogs)
{
    seedStaff();
    showTab(QStringLiteral("admin"));
    openStaff();
    // value(0) gives a default-made member for an empty list instead of reading out of range.
    const TavinStaffMember member = ledger().staffMembers().value(0);
    SettingsTabState* frame = tab->state();
    auto* editor = new TavinStaffEditorDialog(member, tab.get());
    shootDialog(editor, QStringLiteral("workforce/staff-editor"));
    auto* invalid = new TavinStaffEditorDialog(std::nullopt, tab.get());
    // "25k" is not a plain number, so accepting the dialog leaves it open with its error for the
    // picture. The name is filled in, which leaves the salary as the field at fault.
    invalid->salaryField()->setText(QStringLiteral("25k"));
    invalid->nameField()->setText(QStringLiteral("Asha"));
    invalid->accept();
    shootDialog(invalid, QStringLiteral("workforce/staff-editor-error"));
    shootDialog(new TavinAttendanceDialog(frame, member, QDate(2026, 3, 20), tab.get()), QStringLiteral("workforce/attendance"));
    auto* adjustment = new TavinAdjustmentDialog(frame, member, QDate(2026, 3, 20), tab.get());
    // Accepted with its fields untouched to bring up the error.
    adjustment->accept();
    shootDialog(adjustment, QStringLiteral("workforce/adjustment-error"));
    TavinRangeDialog::Setup salary;
    salary.title = QStringLiteral("Select Salary Period");
    salary.staffName = member.name;
    salary.salary = true;
    // One span already paid, 1 to 5 March. The date picker further down gets the same list and
    // starts on 12 March, outside that span.
    salary.paid = {{QDate(2026, 3, 1), QDate(2026, 3, 5)}};
    shootDialog(new TavinRangeDialog(frame, salary, QDate(2026, 3, 20), tab.get()), QStringLiteral("workforce/salary-period-overlap"));
    TavinRangeDialog::Setup report;
    report.title = QStringLiteral("Staff Attendance History");
    report.description = QStringLiteral("Export all staff attendance records within the selected date range.");
    shootDialog(new TavinRangeDialog(frame, report, QDate(2026, 3, 20), tab.get()), QStringLiteral("workforce/report-range"));
    shootDialog(new TavinDatePickerDialog(QDate(2026, 3, 12), salary.paid, QDate(2026, 3, 20), tab.get()),
                QStringLiteral("workforce/date-picker-blocked"));
    // The amounts are fixed texts that agree with each other: 18,500 + 1,500 - 250 = 19,750. In a
    // Qt button label a doubled ampersand shows as one, while a single one would mark a shortcut
    // key.
    shootDialog(new TavinConfirmDialog(QStringLiteral("Confirm Salary Payment"),
                                       {{QStringLiteral("Staff: Asha Rao")},
                                        {QStringLiteral("Period: 06 Mar 2026 to 20 Mar 2026")},
                                        {QStringLiteral("Base salary: INR 18,500.00"), false, 8},
                                        {QStringLiteral("Additions: INR 1,500.00")},
                                        {QStringLiteral("Deductions: INR 250.00")},
                                        {QStringLiteral("Final paid amount: INR 19,750.00"), true, 8}},
                                       QStringLiteral("Save && Print"), tab.get()),
                QStringLiteral("workforce/confirm-payment"));
}

} // namespace
} // namespace kobu::gallery
