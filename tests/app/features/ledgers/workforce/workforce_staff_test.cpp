/*
 * Checks the staff records of the workforce ledger through the settings tab: adding, editing and
 * deleting, who may open it, a failed load, a change of restaurant and readable colours after a
 * theme switch. Most tests seed rows, show the tab in a role, act on a staff card or dialog and
 * then compare the tables, the notice and the labels on screen. Saves and loads finish later, so
 * results are waited for. Tests that show several tabs, or swap the backend, must drop the tab
 * before they go on.
 */
#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/theme/theme_mode.h"
#include "tests/support/workforce_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QPointer>

namespace kobu::test {
namespace {

class WorkforceStaffTest : public WorkforceFixture {
protected:
    // Presses Add Staff and waits for its dialog. It reports a missing button with EXPECT, as a
    // fatal assertion can't be used in a function that returns a value. The result is null when
    // the button is missing or the dialog isn't a staff editor, so callers must check it.
    TavinStaffEditorDialog* openAdd()
    {
        QPushButton* add = button(staffPage(), QStringLiteral("Add Staff"));
        EXPECT_NE(add, nullptr);
        if (!add)
            return nullptr;
        add->click();
        return qobject_cast<TavinStaffEditorDialog*>(awaitDialog(QStringLiteral("Add Staff")));
    }
    // Types one record and presses Save without waiting for the outcome, since the caller may
    // expect either a refusal or a stored row. The salary is passed as text so that it reaches the
    // dialog just as a user would type it.
    void fill(TavinStaffEditorDialog* dialog, const QString& name, const QString& role, const QString& salary,
              const QString& custom = {})
    {
        fromInsideTheLoop([=] {
            typeInto(dialog->nameField(), name);
            choose(dialog->roleField(), role);
            // Typed after the role is chosen, because this text goes with the "Staff / Custom"
            // choice. Callers with a fixed role leave it out.
            if (!custom.isEmpty())
                typeInto(dialog->customField(), custom);
            typeInto(dialog->salaryField(), salary);
            button(dialog, QStringLiteral("Save"))->click();
        });
    }
};

TEST_F(WorkforceStaffTest, StaffAreAddedWithTheirSalaryReadAsTypedOrTheDialogSaysWhy)
{
    openStaffPage();
    EXPECT_TRUE(labelTexts(staffPage()).contains(QStringLiteral("No staff added")));

    struct Case {
        const char* name;
        const char* salary;
        const char* error; // empty: saved
        double stored;
    };
    // The refused entries come first and share one dialog. The one accepted entry must stay last,
    // because saving closes the dialog that the loop is using.
    const Case cases[] = {
        {"  ", "25000", "Staff name is required.", 0},
        {"Asha", "25k", "Enter the monthly salary as a number, such as 25000.", 0},
        {"Asha", "-500", "Enter the monthly salary as a number, such as 25000.", 0},
        // Commas that do not group the digits as amounts are written: never 1250.
        {"Asha", "12,50", "Enter the monthly salary as a number, such as 25000.", 0},
        // Nor are spaces inside it dropped, nor an exponent read.
        {"Asha", "1,2 50", "Enter the monthly salary as a number, such as 25000.", 0},
        {"Asha", "25 000", "Enter the monthly salary as a number, such as 25000.", 0},
        {"Asha", "2.5e4", "Enter the monthly salary as a number, such as 25000.", 0},
        {"Asha", "25,000", "", 25000},
    };
    TavinStaffEditorDialog* dialog = openAdd();
    ASSERT_NE(dialog, nullptr);
    const QPointer<TavinStaffEditorDialog> open(dialog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.salary);
        // A refused salary keeps the dialog for the next one.
        ASSERT_TRUE(open) << "saved";
        // The same salary message is expected many times in a row, so an old one left standing
        // would satisfy the wait below.
        dialog->errorLabel()->clear();
        fill(dialog, QString::fromUtf8(c.name), QStringLiteral("Waiter"), QString::fromUtf8(c.salary));
        // True when the error text isn't empty. The accepted entry skips this block, and its save
        // is waited for after the loop.
        if (*c.error) {
            // The dialog stays with what was typed and says why.
            ASSERT_TRUE(waitUntil([&] {
                // `open` is tested first because it turns null when the dialog is destroyed, and
                // `dialog` must not be touched after that.
                return !open || (dialog->salaryField()->text() == QString::fromUtf8(c.salary)
                                 && dialog->errorLabel()->text() == QString::fromUtf8(c.error));
            }));
            ASSERT_TRUE(open) << "saved";
            EXPECT_TRUE(dialog->errorLabel()->isVisible());
            EXPECT_EQ(shownDialog(QStringLiteral("Add Staff")), dialog);
            EXPECT_TRUE(rows(QStringLiteral("kobu_workforce_staff")).isEmpty());
        }
    }
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Staff record saved."); })) << shownNotice().toStdString();
    const Rows stored = rows(QStringLiteral("kobu_workforce_staff"));
    // Exactly one row: none of the refused entries was stored on the way.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("name").toString(), QStringLiteral("Asha"));
    EXPECT_EQ(stored[0].value("role_category").toString(), QStringLiteral("waiter"));
    EXPECT_DOUBLE_EQ(stored[0].value("salary_amount").toDouble(), 25000);
    QWidget* asha = staffCard(QStringLiteral("Asha"));
    ASSERT_NE(asha, nullptr);
    // The card shows the stored "waiter" as "Waiter" and the amount with grouping and two
    // decimals.
    EXPECT_TRUE(labelTexts(asha).contains(QStringLiteral("Waiter - Salary INR 25,000.00")));

    // A custom category is stored as typed, trimmed, with its case.
    dialog = openAdd();
    ASSERT_NE(dialog, nullptr);
    fill(dialog, QStringLiteral("Bala"), QStringLiteral("Staff / Custom"), QStringLiteral("18000.5"), QStringLiteral("  Night Guard "));
    ASSERT_NE(staffCard(QStringLiteral("Bala")), nullptr);
    // Sorted by name, so index 1 is Bala, after Asha.
    const Rows both = rows(QStringLiteral("kobu_workforce_staff"), QStringLiteral("name"));
    EXPECT_EQ(both[1].value("role_category").toString(), QStringLiteral("Night Guard"));
    // Each of the two adds leaves one audit row. They are polled for, as they may arrive after the
    // staff row itself.
    EXPECT_TRUE(waitUntil([this] {
        return rows(QStringLiteral("audit_logs")).size() == 2;
    }));
}

TEST_F(WorkforceStaffTest, EditingAndDeletingChangeTheRecordAndMissingRowsFail)
{
    const QString ravi = seedStaff(QStringLiteral("Ravi"), QStringLiteral("staff"), 18000);
    seedStaff(QStringLiteral("Kavya"), QStringLiteral("cook"), 21000);
    openStaffPage(QStringLiteral("admin"));

    auto* editor = qobject_cast<TavinStaffEditorDialog*>(pressOnCard(QStringLiteral("Ravi"), QStringLiteral("Edit"), QStringLiteral("Edit Staff")));
    ASSERT_NE(editor, nullptr);
    // A stored "staff" opens as the custom choice showing "Staff".
    EXPECT_EQ(editor->roleField()->value().toString(), QStringLiteral("staff"));
    EXPECT_EQ(editor->customField()->text(), QStringLiteral("Staff"));
    // The editor shows the salary as plain digits, without the grouping and currency used on the
    // card.
    EXPECT_EQ(editor->salaryField()->text(), QStringLiteral("18000"));
    fromInsideTheLoop([editor] {
        choose(editor->roleField(), QStringLiteral("Manager"));
        typeInto(editor->salaryField(), QStringLiteral("19500"));
        button(editor, QStringLiteral("Save"))->click();
    });
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Staff record updated."); }));
    Row stored = await(service(QStringLiteral("kobu_workforce_staff")).eq(QStringLiteral("id"), ravi).single());
    EXPECT_EQ(stored.value("role_category").toString(), QStringLiteral("manager"));
    EXPECT_DOUBLE_EQ(stored.value("salary_amount").toDouble(), 19500);
    ASSERT_TRUE(waitUntil([this] { return !rows(QStringLiteral("audit_logs")).isEmpty(); }));
    // The entry names both changed fields with their old and new values, and gives the roles by
    // their labels rather than as stored.
    EXPECT_EQ(rows(QStringLiteral("audit_logs")).value(0).value("summary").toString(),
              QStringLiteral("Staff payroll record updated for Ravi: role changed from Staff to Manager; monthly salary changed "
                             "from INR 18,000.00 to INR 19,500.00."));

    QDialog* confirm = pressOnCard(QStringLiteral("Kavya"), QStringLiteral("Delete"), QStringLiteral("Delete Staff Record"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(labelTexts(confirm).contains(
        QStringLiteral("Delete Kavya from the staff payroll list? Existing salary history remains available in reports.")));
    fromInsideTheLoop([confirm] { button(confirm, QStringLiteral("Delete"))->click(); });
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Staff record deleted."); }));
    // Deleting keeps the row and only turns is_active off, so two rows remain. Kavya sorts before
    // Ravi and is at index 0.
    const Rows kept = rows(QStringLiteral("kobu_workforce_staff"), QStringLiteral("name"));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_FALSE(kept[0].value("is_active").toBool());
    // The list held by the page drops the inactive member once it has been loaded again, leaving
    // only Ravi.
    ASSERT_TRUE(waitUntil([this] { return work()->staffMembers().size() == 1; }));

    // Another terminal removed the row meanwhile: the edit says so.
    await(service(QStringLiteral("kobu_workforce_staff")).eq(QStringLiteral("id"), ravi).remove());
    // The row is gone from the table, but the page still lists Ravi from its last load, so the
    // editor opens as usual. The update then finds no row, and that must be reported as an error,
    // not as a save.
    editor = qobject_cast<TavinStaffEditorDialog*>(pressOnCard(QStringLiteral("Ravi"), QStringLiteral("Edit"), QStringLiteral("Edit Staff")));
    ASSERT_NE(editor, nullptr);
    fromInsideTheLoop([editor] { button(editor, QStringLiteral("Save"))->click(); });
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Could not update staff record: record not found"); }))
        << shownNotice().toStdString();
    EXPECT_TRUE(shownNoticeIsError());
}

TEST_F(WorkforceStaffTest, OnlyOwnersAndManagersReachTheLedger)
{
    for (const char* role : {"waiter", "cook"}) {
        showTab(QLatin1String(role));
        EXPECT_FALSE(restaurantToolTitles(tab.get()).contains(QStringLiteral("Workforce & Ownership Ledger"))) << role;
        // Opens the ledger directly, without its card. Hiding the card isn't enough: the call
        // itself has to refuse the role, stay on the main view and report why.
        tab->state()->tool<SettingsTavinOperationsWork>()->openTavinOperationsView();
        EXPECT_EQ(tab->state()->currentView(), SettingsTabState::kMainView);
        EXPECT_EQ(errors.value(errors.size() - 1),
                  QStringLiteral("Workforce & Ownership Ledger is available to Owner/Admin and Manager roles only."));
        // The tab is dropped so that the next role starts with a fresh one.
        tab.reset();
    }
    openStaffPage(QStringLiteral("manager"));
    // Back climbs one level at a time.
    tab->state()->handleShellBackButton();
    EXPECT_TRUE(waitUntil([this] { return tab->state()->currentView() == QStringLiteral("tavinOperations"); }));
    tab->state()->handleShellBackButton();
    EXPECT_TRUE(waitUntil([this] { return tab->state()->currentView() == SettingsTabState::kMainView; }));
}

TEST_F(WorkforceStaffTest, AFailedLoadIsOfferedAgainAndNotKept)
{
    seedStaff(QStringLiteral("Asha"), QStringLiteral("waiter"), 20000);
    // The first staff read fails, as when the network drops.
    class FailingOnce : public ForwardingBackend {
    public:
        using ForwardingBackend::ForwardingBackend;
        bool failed = false;
        // Because of the co_return this is a coroutine, so the throw is kept in the task and
        // reaches the caller when it awaits the result, as a real failed query would.
        QCoro::Task<Rows> runQuery(QueryRequest request) override
        {
            // Only the first read of the staff table fails. The flag is set before the throw, so
            // the read made by Retry goes through to the wrapped backend, as do queries on other
            // tables.
            if (!failed && request.table == QLatin1String("kobu_workforce_staff")) {
                failed = true;
                throw BackendError(QStringLiteral("connection reset"));
            }
            co_return co_await m_inner.runQuery(std::move(request));
        }
    };
    Backend& previous = backend();
    FailingOnce failing(previous);
    setBackend(&failing);
    showTab(QStringLiteral("manager"));
    click(card(tab.get(), QStringLiteral("Workforce & Ownership Ledger")));
    ASSERT_TRUE(waitUntil([this] { return card(tab->currentPage(), QStringLiteral("Staff Payroll")) != nullptr; }));
    click(card(tab->currentPage(), QStringLiteral("Staff Payroll")));
    // A failed load is a state of its own, so it can't be mistaken for a restaurant without staff.
    ASSERT_TRUE(waitUntil([this] { return work()->staffLoad() == SettingsTavinOperationsWork::StaffLoad::Failed; }));
    QPushButton* retry = nullptr;
    // The page may not exist yet while this polls, so it is checked before its button is looked
    // up.
    ASSERT_TRUE(waitUntil([&] { return staffPage() && (retry = button(staffPage(), QStringLiteral("Retry"))) != nullptr; }));
    EXPECT_TRUE(labelTexts(staffPage()).join(QLatin1Char('\n')).contains(QStringLiteral("Details: connection reset")));
    retry->click();
    // Asha appears only if Retry really reads again and the earlier failure isn't kept as the
    // result.
    EXPECT_NE(staffCard(QStringLiteral("Asha")), nullptr);
    // `failing` is a local object, so the tab that worked through it is destroyed while it still
    // exists. Then the fixture's backend is put back for later use.
    tab.reset();
    setBackend(&previous);
}

TEST_F(WorkforceStaffTest, AnotherRestaurantShowsItsOwnStaff)
{
    seedStaff(QStringLiteral("Asha"), QStringLiteral("waiter"), 20000);
    openStaffPage(QStringLiteral("admin"));
    ASSERT_NE(staffCard(QStringLiteral("Asha")), nullptr);
    const QString other = createRestaurant(QStringLiteral("Second Kitchen"));
    addMember(other, userId, QStringLiteral("admin"));
    seedOne(QStringLiteral("kobu_workforce_staff"), {{"restaurant_id", other}, {"name", "Bala"}, {"role_category", "cook"}});
    // The user is an admin in both restaurants, so the change of staff below comes from the switch
    // and not from a lost role.
    UserAccess access;
    access.restaurants << restaurantSummary() << restaurantSummary(other);
    access.rolesByRestaurantId.insert(restaurantId, QStringLiteral("admin"));
    access.rolesByRestaurantId.insert(other, QStringLiteral("admin"));
    // The same tab is given the other restaurant while it stands on the staff page. It must fall
    // back to the main view at once, and its loading has to finish before the ledger is opened
    // again.
    tab->setInputs(restaurantSummary(other), access, 1);
    EXPECT_EQ(tab->state()->currentView(), SettingsTabState::kMainView);
    ASSERT_TRUE(waitUntil([this] { return !tab->state()->isLoading(); }));
    work()->openTavinOperationsView();
    work()->openTavinOperationsChildView(SettingsTavinOperationsWork::kStaffView);
    ASSERT_NE(staffCard(QStringLiteral("Bala")), nullptr);
    // Exactly one member: Asha, loaded for the first restaurant, must not linger beside Bala.
    ASSERT_EQ(work()->staffMembers().size(), 1);
    EXPECT_EQ(work()->staffMembers().first().name, QStringLiteral("Bala"));
}

TEST_F(WorkforceStaffTest, LedgerPagesStayReadableAfterAThemeSwitch)
{
    seedStaff(QStringLiteral("Asha Rao"), QStringLiteral("waiter"), 18500);
    // Each tab is built in one theme and then switched to the other, so a colour fixed when the
    // page was built shows up as poor contrast. Two directions and two pages make four passes, and
    // the last one leaves the theme on Light.
    for (const auto& [from, to] : {std::pair {ThemeMode::Light, ThemeMode::Dark}, std::pair {ThemeMode::Dark, ThemeMode::Light}}) {
        for (const bool staff : {false, true}) {
            SCOPED_TRACE(std::string(staff ? "staff" : "home") + (from == ThemeMode::Light ? " light to dark" : " dark to light"));
            koBuThemeModeNotifier().setValue(from);
            showTab(QStringLiteral("admin"));
            tab->resize(1280, 2400);
            work()->openTavinOperationsView();
            if (staff) {
                work()->openTavinOperationsChildView(SettingsTavinOperationsWork::kStaffView);
                ASSERT_NE(staffCard(QStringLiteral("Asha Rao")), nullptr);
            }
            // Events are run before the switch so that the page settles in the old theme, and
            // again after it so that the new colours are applied before measuring.
            processEvents();
            koBuThemeModeNotifier().setValue(to);
            processEvents();
            // Collects the texts whose contrast falls below a ratio of 3.0. Buttons are measured
            // separately from labels, and those without text are skipped as there is nothing to
            // read.
            QStringList low = belowContrast(drawnLabels(tab.get()), 3.0);
            for (QPushButton* pressable : shown<QPushButton>(tab.get())) {
                if (!pressable->text().isEmpty())
                    low << belowContrast({drawnBox(tab.get(), pressable, pressable->text())}, 3.0);
            }
            // The tab can go before the check, since `low` holds plain strings and no widgets.
            tab.reset();
            EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace
} // namespace kobu::test
