/*
 * Drives the owner and payout pages of the ownership ledger as a user would, then compares labels,
 * stored rows, PDF text and audit entries with figures worked out beforehand. Tests seed rows
 * straight into the tables, open a tool through openLedgerTool and press its buttons; calculate()
 * takes a payout from the button to the shared PDF. The period, the busy state and the last
 * summary live in the work object behind ownership(), which exists only once a tab is shown. Since
 * pages and dialogs appear asynchronously, steps wait for what they need, and widgets are often
 * looked up again.
 */
#include "app/features/ledgers/ownership/ownership_work.h"
#include "app/features/ledgers/ownership/ui/ownership_pages.h"
#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "tests/support/accounts_month.h"
#include "tests/support/workforce_fixture.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <QPointer>

namespace kobu::test {
namespace {

// Turns a local time into the UTC text stored in the tables. The Z is a plain letter in the
// format, so the conversion must come first or a local time would be labelled as UTC. Milliseconds
// are kept because some rows sit half a second before midnight.
QString stamp(const QDateTime& local)
{
    return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// The dropdown entry that calculate() chooses for deductions taken by hand. It has to match the
// entry shown in the method dialog.
const QString kManualDeduction = QStringLiteral("Manually deducted stock - Stock Ledger");

// Adds to the workforce fixture the ways into the ledger's tools, seeds for owners, tabs and
// orders, and the steps that the owner and payout tests share.
class OwnershipPagesTest : public WorkforceFixture {
protected:
    // Looked up through the tab's state on each call, so a tab must have been shown before,
    // usually by openLedgerTool.
    SettingsTavinOwnershipWork* ownership() const { return tab->state()->tool<SettingsTavinOwnershipWork>(); }

    // Returns the current page if its object name begins with the prefix, else null, also when
    // there is no tab yet. Only the start is compared because names go on after it: an owner's
    // page ends in that owner's id.
    QWidget* pageStarting(const char* prefix) const
    {
        QWidget* page = tab ? tab->currentPage() : nullptr;
        return page && page->objectName().startsWith(QLatin1String(prefix)) ? page : nullptr;
    }

    // Opens Settings, the ledger and one of its tools through their cards.
    QWidget* openLedgerTool(const QString& toolTitle, const char* pagePrefix, int width = 1280)
    {
        // Each click is followed by a wait for what the next step needs: first the tool's card on
        // the ledger page, then the tool's own page. The current page is read again on each try,
        // since the click is what replaces it.
        showTab(QStringLiteral("admin"), width);
        click(card(tab.get(), QStringLiteral("Workforce & Ownership Ledger")));
        EXPECT_TRUE(waitUntil([&] { return card(tab->currentPage(), toolTitle) != nullptr; }));
        click(card(tab->currentPage(), toolTitle));
        EXPECT_TRUE(waitUntil([&] { return pageStarting(pagePrefix) != nullptr; }));
        return pageStarting(pagePrefix);
    }

    // Waits for the owner's card on the owners page and returns it, or null with a failure naming
    // the owner. The page is fetched anew on each try, so a list still loading or just rebuilt is
    // handled; with no page there is simply nothing to search.
    QWidget* ownerCard(const QString& name)
    {
        QWidget* found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            QWidget* page = pageStarting("settings-tavin-owners-view-");
            for (QWidget* candidate : page ? shown<QWidget>(page) : QList<QWidget*> {}) {
                if (candidate->objectName() == QLatin1String("tavinOwnerCard") && candidate->accessibleName() == name)
                    found = candidate;
            }
            return found != nullptr;
        })) << name.toStdString();
        return found;
    }

    // Stores an owner directly, past the dialog and its share check, and returns the new id for
    // use in seedTab.
    QString seedOwner(const QString& name, double share)
    {
        return seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurantId}, {"name", name}, {"share_percent", share}})
            .value("id")
            .toString();
    }

    // Writes the owner's tab but no row in orders. A test that also wants the bill among the
    // orders seeds it separately with the status "tabbed", as the monthly payout does for order
    // 42.
    void seedTab(const QString& ownerId, const QString& number, double total, const QDateTime& at, int items = 2)
    {
        seedOne(QStringLiteral("kobu_owner_tabs"), {{"restaurant_id", restaurantId}, {"order_id", "order-" + number}, {"owner_id", ownerId},
                                                    {"order_number", number}, {"tab_total", total}, {"item_count", items},
                                                    {"tabbed_at", stamp(at)}});
    }

    // The total is what the guest paid, and autoGst is the part of it that is tax, not an extra on
    // top: 1050 with 50 stands for sales of 1000. With 0 the charges stay empty, as for prices
    // that include the tax.
    void seedOrder(const QString& status, double total, const QDateTime& at, double autoGst = 0)
    {
        QVariantList charges;
        if (autoGst > 0)
            charges << QVariantMap {{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", autoGst}};
        seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"status", status}, {"grand_total", total},
                                           {"charges", charges}, {"created_at", stamp(at)}});
    }

    // Presses Calculate, picks the deduction (else the one offered) and the
    // method, and waits for the shared PDF.
    void calculate(TavinPayoutPage* payout, const QString& method = QStringLiteral("Generate PDF"), const QString& deduction = {})
    {
        // Counted before the click, so a PDF shared by an earlier calculation cannot end the wait
        // below. A cancelled save adds nothing here, which is why the test for it does not use
        // this helper.
        const qsizetype before = documents.shared.size();
        payout->calculateButton()->click();
        QDialog* dialog = awaitDialog(QStringLiteral("Select Stock Deduction Method"));
        // A fatal check ends only this helper, not the test that called it.
        ASSERT_NE(dialog, nullptr);
        fromInsideTheLoop([dialog, method, deduction] {
            if (!deduction.isEmpty())
                choose(dialog->findChild<KobuDropdownFormField*>(), deduction);
            button(dialog, method)->click();
        });
        ASSERT_TRUE(waitUntil([&] { return documents.shared.size() > before; })) << shownNotice().toStdString();
        // A shared PDF does not by itself mean the work is done. Waiting for the busy state to
        // clear lets callers read the summary and press Calculate again straight away.
        ASSERT_TRUE(waitUntil([this] { return !ownership()->isPayoutBusy(); }));
    }

    // Waits for the summary on the current page. The loop runs through the shown widgets and keeps
    // the last match, or null while there is none.
    QWidget* summaryCard()
    {
        QWidget* card = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget* candidate : shown<QWidget>(tab->currentPage()))
                card = candidate->objectName() == QLatin1String("tavinPayoutSummary") ? candidate : card;
            return card != nullptr;
        }));
        return card;
    }

    // Fills the owner dialog and presses Save.
    void saveOwnerDialog(QDialog* dialog, const QString& name, const QString& share)
    {
        // The cast gives null for a missing dialog as well as for one of another kind, so the
        // check below covers both and callers may pass on what awaitDialog returned.
        auto* editor = qobject_cast<TavinOwnerEditorDialog*>(dialog);
        ASSERT_NE(editor, nullptr);
        fromInsideTheLoop([=] {
            typeInto(editor->nameField(), name);
            typeInto(editor->shareField(), share);
            button(editor, QStringLiteral("Save"))->click();
        });
    }

    // Gives the first label that starts with the text, or an empty string. Callers use the empty
    // result to wait until a label has appeared.
    QString labelText(QWidget* within, const QString& startsWith)
    {
        for (const QString& text : labelTexts(within)) {
            if (text.startsWith(startsWith))
                return text;
        }
        return {};
    }
};

TEST_F(OwnershipPagesTest, OwnersAreAddedEditedAndDeletedWithTheirSharesChecked)
{
    QWidget* page = openLedgerTool(QStringLiteral("Owners"), "settings-tavin-owners-view-");
    ASSERT_NE(page, nullptr);
    // The page is up before its owners have been read, so this waits for the text of the empty
    // list.
    ASSERT_TRUE(waitUntil([&] { return labelTexts(pageStarting("settings-tavin-owners-view-")).contains(QStringLiteral("No owners added")); }));

    button(page, QStringLiteral("Add Owner"))->click();
    auto* dialog = qobject_cast<TavinOwnerEditorDialog*>(awaitDialog(QStringLiteral("Add Owner")));
    ASSERT_NE(dialog, nullptr);
    // Out-of-range and unreadable shares keep the dialog open; nothing is stored.
    // Spaces inside a number make no number: "2 5" is never 25.
    const QPointer<TavinOwnerEditorDialog> open(dialog);
    // A blank share is refused too, never saved as 0 % without a word.
    for (const char* typed : {"150", "-5", "forty", "2 5", "1,2 5", "2.5e1", ""}) {
        SCOPED_TRACE(typed);
        // The QPointer turns null once the dialog is deleted. A value wrongly accepted therefore
        // ends in this failure, not in a use of a deleted dialog.
        ASSERT_TRUE(open) << "saved";
        // Each refusal gives the same message, so the one from the previous value has to go, or
        // the wait below would pass before this value was judged.
        dialog->errorLabel()->clear();
        saveOwnerDialog(dialog, QStringLiteral("  Asha Rao "), QLatin1String(typed));
        // Ends on either outcome, the dialog gone or the message shown; the check after it tells
        // the two apart.
        ASSERT_TRUE(waitUntil([open] {
            return !open || open->errorLabel()->text() == QStringLiteral("Enter the share as a number from 0 to 100, such as 25.");
        }));
        ASSERT_TRUE(open) << "saved";
        EXPECT_TRUE(dialog->isVisible());
    }
    // Checked before the first good share is entered: seven refused values must have left the
    // table empty.
    EXPECT_TRUE(rows(QStringLiteral("kobu_restaurant_owners")).isEmpty());
    // The name is typed with spaces around it, and the card and the stored row are later looked
    // for as "Asha Rao", so saving has to trim it.
    saveOwnerDialog(dialog, QStringLiteral("  Asha Rao "), QStringLiteral("60"));
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Owner record saved."); }));

    button(pageStarting("settings-tavin-owners-view-"), QStringLiteral("Add Owner"))->click();
    saveOwnerDialog(awaitDialog(QStringLiteral("Add Owner")), QStringLiteral("Ravi"), QStringLiteral("25"));
    // Waits for the second row and not for the notice: the text would be the same as for the first
    // owner and could still be showing.
    ASSERT_TRUE(waitUntil([this] { return rows(QStringLiteral("kobu_restaurant_owners")).size() == 2; }));

    QWidget* asha = ownerCard(QStringLiteral("Asha Rao"));
    ASSERT_NE(asha, nullptr);
    // A whole share is shown without decimals, 60%, and a broken one with two, 12.50%, as after
    // the edit further down.
    EXPECT_TRUE(labelTexts(asha).contains(QStringLiteral("Share 60%")));
    button(asha, QStringLiteral("Edit"))->click();
    auto* edit = qobject_cast<TavinOwnerEditorDialog*>(awaitDialog(QStringLiteral("Edit Owner")));
    ASSERT_NE(edit, nullptr);
    // The dialog opens with the stored share as a bare number, without the percent sign, so it can
    // be saved again as it stands.
    EXPECT_EQ(edit->shareField()->text(), QStringLiteral("60"));
    saveOwnerDialog(edit, QStringLiteral("Asha Rao"), QStringLiteral("12.5"));
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Owner record updated."); }));
    // Looked up again, because the card held so far is the one from before the edit.
    asha = ownerCard(QStringLiteral("Asha Rao"));
    ASSERT_NE(asha, nullptr);
    EXPECT_TRUE(labelTexts(asha).contains(QStringLiteral("Share 12.50%")));
    // Sorted by name, which fixes Asha Rao as the first row and Ravi as the second whatever the
    // order of writing.
    const Rows stored = rows(QStringLiteral("kobu_restaurant_owners"), QStringLiteral("name"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].value("name").toString(), QStringLiteral("Asha Rao"));
    EXPECT_DOUBLE_EQ(stored[0].value("share_percent").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(stored[1].value("share_percent").toDouble(), 25);

    const Rows audit = rows(QStringLiteral("audit_logs"), QStringLiteral("created_at"));
    QStringList summaries;
    // The summaries are gathered and searched as a list, so the order of entries made close
    // together does not matter. The update's summary must give both the old and the new share.
    for (const Row& row : audit)
        summaries << row.value("summary").toString();
    EXPECT_TRUE(summaries.contains(QStringLiteral("Owner record created for Asha Rao with 60% ownership share.")));
    EXPECT_TRUE(summaries.contains(QStringLiteral("Owner record updated for Asha Rao: share changed from 60% to 12.50%.")));

    button(ownerCard(QStringLiteral("Ravi")), QStringLiteral("Delete"))->click();
    QDialog* confirm = awaitDialog(QStringLiteral("Delete Owner Record"));
    ASSERT_NE(confirm, nullptr);
    // Searched for inside the confirmation dialog, since the owner's card has a Delete button of
    // its own.
    fromInsideTheLoop([confirm] { button(confirm, QStringLiteral("Delete"))->click(); });
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Owner record deleted."); }));
    // The notice can come before the list has been read again, so the count below waits for the
    // load to finish.
    ASSERT_TRUE(waitUntil([this] { return ownership()->ownersLoad() == SettingsTavinOwnershipWork::Load::Loaded; }));
    EXPECT_EQ(ownership()->owners().size(), 1);
    // Deleting keeps the row and only marks it inactive: owners() drops to one while Ravi's row is
    // still in the table with is_active off.
    bool ravisRowInactive = false;
    for (const Row& row : rows(QStringLiteral("kobu_restaurant_owners")))
        ravisRowInactive |= row.value("name").toString() == QLatin1String("Ravi") && !row.value("is_active").toBool();
    EXPECT_TRUE(ravisRowInactive);
}

TEST_F(OwnershipPagesTest, AnOwnersPageListsTheNewestHundredTabsAndTotalsThemAll)
{
    const QString asha = seedOwner(QStringLiteral("Asha"), 50);
    const QString ravi = seedOwner(QStringLiteral("Ravi"), 50);
    // Tabs 100 to 200 follow an hour apart from here, so a higher number is also a newer tab, and
    // the hundred rows shown can be checked by their first and last number.
    const QDateTime first(QDate(2026, 1, 1), QTime(19, 15));
    for (int i = 0; i < 101; ++i)
        seedTab(asha, QString::number(100 + i), 10, first.addSecs(3600 * i));
    // Another owner's tab in the same period. Counted in by mistake, it would turn Asha's 1,010
    // into 2,009.
    seedTab(ravi, QStringLiteral("900"), 999, first);

    openLedgerTool(QStringLiteral("Owners"), "settings-tavin-owners-view-");
    QWidget* open = nullptr;
    // The card holds several widgets, and only the one named tavinOwnerOpen leads to the owner's
    // page, so it is picked out by name.
    for (QWidget* candidate : shown<QWidget>(ownerCard(QStringLiteral("Asha")))) {
        if (candidate->objectName() == QLatin1String("tavinOwnerOpen"))
            open = candidate;
    }
    ASSERT_NE(open, nullptr);
    click(open);
    ASSERT_TRUE(waitUntil([&] { return pageStarting("settings-tavin-owner-detail-view-") != nullptr; }));
    // The page appears before its tabs are read; the total line shows that the figures are in.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* page = pageStarting("settings-tavin-owner-detail-view-");
        return page && !labelText(page, QStringLiteral("Total owner tab value: ")).isEmpty();
    }));
    QWidget* page = pageStarting("settings-tavin-owner-detail-view-");
    // The page is named for the owner it shows, which proves that the click opened Asha's page and
    // not just some owner's.
    EXPECT_TRUE(page->objectName().endsWith(QLatin1Char('-') + asha));
    EXPECT_TRUE(labelTexts(page).contains(QStringLiteral("Asha")));
    // 101 tabs of 10 make 1,010, while the list below stops at 100 rows, so the total cannot have
    // been added up from the rows shown.
    EXPECT_EQ(labelText(page, QStringLiteral("Total owner tab value: ")), QStringLiteral("Total owner tab value: INR 1,010.00"));
    QStringList numbers;
    for (QWidget* row : shown<QWidget>(page)) {
        if (row->objectName() == QLatin1String("tavinOwnerTabRow"))
            numbers << row->accessibleName();
    }
    ASSERT_EQ(numbers.size(), 100);
    // Named as every other screen names an order.
    EXPECT_EQ(numbers.first(), QStringLiteral("ORD-200"));
    // Newest first, from 200 down to 101. Tab 100 is the oldest and the one left out.
    EXPECT_EQ(numbers.last(), QStringLiteral("ORD-101"));
    EXPECT_TRUE(labelTexts(page).contains(QStringLiteral("ORD-200")));
    // The newest tab is 100 hours after the first, four days and four hours: 23:15 on 5 January.
    // The 2 is seedTab's default number of items.
    EXPECT_TRUE(labelTexts(page).contains(QStringLiteral("2 item(s) - ") + first.addSecs(3600 * 100).toString(QStringLiteral("dd MMM yyyy, hh:mm AP"))));

    // Back from an owner's page leads to the owners list, not out of the ledger.
    tab->state()->handleShellBackButton();
    ASSERT_TRUE(waitUntil([&] { return pageStarting("settings-tavin-owners-view-") != nullptr; }));
}

TEST_F(OwnershipPagesTest, AMonthsPayoutIsCalculatedSharedAndAudited)
{
    const QString asha = seedOwner(QStringLiteral("Asha"), 60);
    seedOwner(QStringLiteral("Ravi"), 40);
    const QDate march(2026, 3, 1);
    // The fixture's today is 20 March 2026, which gives the 20 Mar 2026 in the texts below.
    const QDate last = today();
    // The month runs from local midnight of the 1st to the midnight after today.
    // 50 of the first bill is GST owed to the tax authority, never profit.
    seedOrder(QStringLiteral("completed"), 1050, march.startOfDay(), 50);
    // Half a second before the period ends, so it still counts. A pending order is a sale here:
    // 1,000 net from the first bill and these 500 make 1,500.
    seedOrder(QStringLiteral("pending"), 500, QDateTime(last, QTime(23, 59, 59, 500)));
    // The first moment after the period. The 7,000 here and on the next line are large enough to
    // show at once if either end of the range were off.
    seedOrder(QStringLiteral("served"), 7000, last.addDays(1).startOfDay());
    seedOrder(QStringLiteral("completed"), 7000, QDateTime(march.addDays(-1), QTime(23, 59, 59, 500)));
    // Inside the period but not a sale: a cancelled bill brings in nothing, and a tabbed one is
    // settled through the owners' shares.
    seedOrder(QStringLiteral("cancelled"), 300, QDateTime(march.addDays(3), QTime(12, 0)));
    seedOrder(QStringLiteral("tabbed"), 120, QDateTime(march.addDays(3), QTime(12, 0)));
    // The tabbed bill of 120 again, now as Asha's tab. It is taken from her payout and goes to
    // Ravi, the only other owner.
    seedTab(asha, QStringLiteral("42"), 120, QDateTime(march.addDays(3), QTime(12, 0)));
    const QString staff = seedStaff(QStringLiteral("Kiran"), QStringLiteral("cook"), 200);
    // The salary is for February but was paid on 5 March, and it is listed under that day: the
    // payment's date decides the period, not the month worked.
    seedOne(QStringLiteral("kobu_staff_salary_payments"),
            {{"restaurant_id", restaurantId}, {"staff_id", staff}, {"paid_from", "2026-02-01"}, {"paid_to", "2026-02-28"},
             {"base_salary_snapshot", 200.0}, {"additions_total", 0.0}, {"deductions_total", 0.0}, {"final_paid_amount", 200.0},
             {"paid_at", stamp(QDateTime(march.addDays(4), QTime(10, 0)))}});
    const QString item = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Rice"}, {"category", "grains"},
                                                                      {"current_quantity", 10.0}, {"low_stock_quantity", 1.0}})
                             .value("id")
                             .toString();
    // One movement of each kind on 6 March. The reduction by hand of 1,000 must stay out while the
    // Velor deduction is chosen; taken in, it would bring the pool from 1,250 down to 250.
    for (const auto& [type, source, cost] : {std::tuple {"purchase", "manual", 150.0}, std::tuple {"serve_deduction", "velor", 50.0},
                                             std::tuple {"reduce", "manual", 1000.0}}) {
        seedOne(QStringLiteral("inventory_movements"),
                {{"restaurant_id", restaurantId}, {"inventory_item_id", item}, {"movement_type", type}, {"source_type", source},
                 {"total_cost", cost}, {"created_at", stamp(QDateTime(march.addDays(5), QTime(9, 0)))}});
    }

    QWidget* page = openLedgerTool(QStringLiteral("Payout Calculator"), "settings-tavin-payout-view-");
    ASSERT_NE(page, nullptr);
    button(page, QStringLiteral("Monthly"))->click();
    auto* payout = qobject_cast<TavinPayoutPage*>(page);
    ASSERT_NE(payout, nullptr);
    // Monthly starts the period on the first of the current month, and the button shows the new
    // date.
    EXPECT_NE(button(page, QStringLiteral("From 01 Mar 2026")), nullptr);

    // Cancelling the method leaves the page as it was.
    payout->calculateButton()->click();
    QDialog* method = awaitDialog(QStringLiteral("Select Stock Deduction Method"));
    ASSERT_NE(method, nullptr);
    fromInsideTheLoop([method] { button(method, QStringLiteral("Cancel"))->click(); });
    // The dialog has to be gone first, or the wait in calculate() could find this one instead of
    // the next.
    ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Select Stock Deduction Method")) == nullptr; }));
    EXPECT_FALSE(ownership()->lastPayoutSummary().has_value());

    // No deduction is named, so the one the dialog offers is kept: Velor, as the texts below show.
    calculate(payout);

    // Sales 1500 without GST; costs 200 salary + 50 Velor (the purchase of
    // 150 measures the same stock and is not ticked); pool 1250.
    const TavinPayoutSummary summary = *ownership()->lastPayoutSummary();
    EXPECT_DOUBLE_EQ(summary.salesTotal, 1500);
    // Still added up although it is not taken off, because the page and the PDF show it for
    // reference.
    EXPECT_DOUBLE_EQ(summary.stockPurchaseTotal, 150);
    EXPECT_DOUBLE_EQ(summary.profitPool, 1250);
    ASSERT_EQ(summary.ownerShareLines.size(), 2);
    // Asha has 60 % of 1,250, which is 750, less her own tab of 120: 630. Ravi has 40 %, which is
    // 500, plus the 120: 620. Together they are the whole pool again.
    EXPECT_DOUBLE_EQ(summary.ownerShareLines[0].finalPayout, 750 - 120);
    EXPECT_DOUBLE_EQ(summary.ownerShareLines[1].finalPayout, 500 + 120);

    QWidget* card = summaryCard();
    ASSERT_NE(card, nullptr);
    const QStringList texts = labelTexts(card);
    for (const char* expected : {"Velor Automatic Deduction - 01 Mar 2026 to 20 Mar 2026", "Stock purchases", "INR 150.00", "INR 50.00",
                                 "The Velor Automatic Deduction is taken off the profit pool; stock purchases are shown for reference only.",
                                 "Asha base share (60%)", "INR 1,250.00", "Asha own owner tabs", "-INR 120.00",
                                 "Ravi recovery from other owner tabs", "INR 620.00"})
        EXPECT_TRUE(texts.contains(QLatin1String(expected))) << expected << "\n" << texts.join(" | ").toStdString();

    // The file is named after the first and last day of the period.
    EXPECT_EQ(documents.shared.last().second, QStringLiteral("payout-calculation-20260301-20260320.pdf"));
    PdfReading pdf = readPdf(documents.shared.last().first);
    ASSERT_TRUE(pdf.loaded);
    // A4 is 595.28 points wide; the tolerance allows for rounding to whole points.
    EXPECT_NEAR(pdf.firstPageSize.width(), 595.28, 1);
    // Normalising turns ligatures and other compatibility characters back into plain letters, and
    // simplified() reduces each run of spaces and line breaks to one space. Without both, a table
    // row could not be compared as one string.
    const QString text = pdf.layoutText.normalized(QString::NormalizationForm_KC).simplified();
    // An owner's row reads share, base amount, own tabs, recovery from others' tabs and final
    // payout. For Asha that is 60%, 750, 120, 0 and 630.
    for (const char* expected : {"Payout Calculation Report", "Period: 01 Mar 2026 to 20 Mar 2026", "Sales Revenue", "INR 1,500.00",
                                 "Net of GST; cancelled and tabbed excluded", "Profit Pool", "INR 1,250.00",
                                 "For reference, not taken off", "Taken off the profit pool",
                                 "The Velor Automatic Deduction is taken off the profit pool; stock purchases are shown for reference only.",
                                 "Salary Paid Records - INR 200.00", "05 Mar 2026 1 INR 200.00", "Stock Purchase Value - INR 150.00",
                                 "Velor Automatic Deduction - INR 50.00", "Owner Tab Orders - INR 120.00", "04 Mar 2026 Asha ORD-42 INR 120.00",
                                 "Asha 60% INR 750.00 INR 120.00 INR 0.00 INR 630.00", "Ravi 40% INR 500.00 INR 0.00 INR 120.00 INR 620.00",
                                 "No negative owner settlement is present for this period."})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();

    Rows audit = rows(QStringLiteral("audit_logs"));
    // The entry may be written after the PDF is handed over, so the log is read again until
    // something is in it.
    ASSERT_TRUE(waitUntil([&] {
        audit = rows(QStringLiteral("audit_logs"));
        return !audit.isEmpty();
    }));
    EXPECT_EQ(audit.last().value("action").toString(), QStringLiteral("tavin.payout.report_generated"));
    EXPECT_EQ(audit.last().value("summary").toString(),
              QStringLiteral("Ownership payout report generated for 01 Mar 2026 to 20 Mar 2026. Profit pool: INR 1,250.00. Owner tabs "
                             "applied: INR 120.00."));

    // Ticked, the purchases are taken off in place of the deductions.
    QCheckBox* purchases = nullptr;
    // Finds the box by its text; the conditional keeps the earlier find when later boxes do not
    // match.
    for (QCheckBox* box : shown<QCheckBox>(page))
        purchases = box->text() == QLatin1String("Include stock purchase value") ? box : purchases;
    ASSERT_NE(purchases, nullptr);
    EXPECT_FALSE(purchases->isChecked());
    purchases->click();
    // Changing what is taken off drops the summary, so figures worked out under the other choice
    // do not stay on as the latest ones.
    EXPECT_FALSE(ownership()->lastPayoutSummary().has_value());
    calculate(payout);
    // The purchases replace the Velor deduction of 50 and are not added to it: 1,500 - 200 - 150 =
    // 1,150.
    EXPECT_DOUBLE_EQ(ownership()->lastPayoutSummary()->profitPool, 1500 - 200 - 150);
    EXPECT_TRUE(labelTexts(summaryCard())
                    .contains(QStringLiteral("Stock purchases are taken off the profit pool; the Velor Automatic Deduction is shown for "
                                             "reference only.")));
}

// The report's Save As cancelled: the figures stay shown, the button is
// free again and no report is on record; saved, it is on record once.
TEST_F(OwnershipPagesTest, ACancelledSaveOfThePayoutReportIsNotAudited)
{
    seedOwner(QStringLiteral("Asha"), 100);
    seedOrder(QStringLiteral("completed"), 400, QDateTime(today(), QTime(12, 0)));
    QWidget* page = openLedgerTool(QStringLiteral("Payout Calculator"), "settings-tavin-payout-view-");
    ASSERT_NE(page, nullptr);
    button(page, QStringLiteral("Monthly"))->click();
    auto* payout = qobject_cast<TavinPayoutPage*>(page);
    ASSERT_NE(payout, nullptr);
    // Counts the entries afresh on each call, before and after the save.
    const auto entries = [this] { return rows(QStringLiteral("audit_logs")).size(); };

    documents.cancels = true;
    // The steps of calculate() are written out because that helper waits for a shared PDF, and a
    // cancelled save never yields one.
    payout->calculateButton()->click();
    QDialog* dialog = awaitDialog(QStringLiteral("Select Stock Deduction Method"));
    ASSERT_NE(dialog, nullptr);
    fromInsideTheLoop([dialog] { button(dialog, QStringLiteral("Generate PDF"))->click(); });
    // Waits for both: the cancel comes while the payout is still busy, and the button is free only
    // afterwards.
    ASSERT_TRUE(waitUntil([&] { return documents.cancelled == 1 && !ownership()->isPayoutBusy(); }));
    // Lets work still queued run first, so that an audit entry written late would be seen by the
    // count of 0 below.
    processEvents();
    EXPECT_TRUE(payout->calculateButton()->isEnabled());
    ASSERT_TRUE(ownership()->lastPayoutSummary().has_value());
    EXPECT_DOUBLE_EQ(ownership()->lastPayoutSummary()->salesTotal, 400);
    EXPECT_EQ(entries(), 0);
    // Cancelling is the user's own choice, so neither a notice nor an error may appear.
    EXPECT_EQ(snacks + errors, QStringList());

    documents.cancels = false;
    calculate(payout);
    ASSERT_TRUE(waitUntil([&] { return entries() > 0; }));
    // The wait above ends at the first entry. Running the queue once more gives a second one the
    // chance to show before the count is compared with 1.
    processEvents();
    EXPECT_EQ(entries(), 1);
}

// At a restaurant whose prices include the tax nothing was taken off the
// sales, and the caption says so; a purchase entered by mistake and
// reversed in full is no stock purchase, though both entries are listed.
TEST_F(OwnershipPagesTest, PricesIncludingTaxAndAReversedPurchase)
{
    seedOwner(QStringLiteral("Asha"), 100);
    const QDate march(2026, 3, 1);
    // Seeded without a GST charge, as for prices that include the tax, so the whole 1,000 counts
    // as sales.
    seedOrder(QStringLiteral("served"), 1000, QDateTime(march.addDays(2), QTime(12, 0)));
    QWidget* page = openLedgerTool(QStringLiteral("Payout Calculator"), "settings-tavin-payout-view-");
    auto* payout = qobject_cast<TavinPayoutPage*>(page);
    ASSERT_NE(payout, nullptr);
    const QString item = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Chicken"}, {"category", "meat"},
                                                                      {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 5.0}})
                             .value("id")
                             .toString();
    // Entered as the stock room enters them: the store moves the stock.
    const auto enter = [&](Row movement) {
        // The movement is passed by value, so the columns common to all entries go into this copy.
        // The new row's id is returned so that a correction can point to it.
        movement.insert("restaurant_id", restaurantId);
        movement.insert("inventory_item_id", item);
        movement.insert("source_type", "manual");
        movement.insert("reason", "Test");
        return await(backend().from(QStringLiteral("inventory_movements")).select(QStringLiteral("id")).insert(movement)).value(0).value("id");
    };
    // 2,000 g entered for 720, undone below by -2 kg. The units differ on purpose: the reversal is
    // in full only once grams are converted to kilograms.
    const QVariant mistake = enter({{"movement_type", "purchase"}, {"entered_quantity", 2000.0}, {"entered_unit", "g"}, {"total_cost", 720.0}});
    // Gives no cost of its own. The total of 150 below shows that the 720 of the entry it corrects
    // is taken back with it.
    enter({{"movement_type", "correction"}, {"entered_quantity", 2.0}, {"entered_unit", "kg"}, {"base_quantity_abs", 2.0}, {"base_unit", "kg"},
           {"quantity_delta_base", -2.0}, {"corrects_movement_id", mistake}});
    enter({{"movement_type", "purchase"}, {"entered_quantity", 1.0}, {"entered_unit", "kg"}, {"total_cost", 150.0}});

    button(page, QStringLiteral("Monthly"))->click();
    QCheckBox* purchases = nullptr;
    for (QCheckBox* box : shown<QCheckBox>(page))
        purchases = box->text() == QLatin1String("Include stock purchase value") ? box : purchases;
    ASSERT_NE(purchases, nullptr);
    // Purchases come off the pool only when ticked; without this the 150 would be shown for
    // reference and the pool would stay at 1,000.
    purchases->click();
    calculate(payout);

    const TavinPayoutSummary summary = *ownership()->lastPayoutSummary();
    EXPECT_DOUBLE_EQ(summary.salesTotal, 1000);
    EXPECT_DOUBLE_EQ(summary.stockPurchaseTotal, 150);
    EXPECT_DOUBLE_EQ(summary.profitPool, 850);
    // The mistake, its reversal and the real purchase are all listed, although the first two
    // cancel out in the total.
    EXPECT_EQ(summary.stockPurchaseLines.size(), 3);
    const QString text = readPdf(documents.shared.last().first).layoutText.normalized(QString::NormalizationForm_KC).simplified();
    // The three entries carry no date of their own and fall on today, hence one row of 3 records:
    // 720 - 720 + 150 = 150.
    for (const char* expected : {"Sales Revenue", "INR 1,000.00", "Cancelled and tabbed excluded", "Stock Purchase Value - INR 150.00",
                                 "20 Mar 2026 3 INR 150.00", "Profit Pool", "INR 850.00"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    // No bill stored a GST charge, so the caption must not claim that tax was taken off.
    EXPECT_FALSE(text.contains(QStringLiteral("Net of GST"))) << text.toStdString();
}

// With deductions taken by hand, a wastage entered by mistake and reversed
// in full takes nothing off the pool, and a reduction corrected from 3 kg to
// 1 kg only its kilogram. Each correction is listed beside its entry with
// its sign; one made after the period sits on its entry's day, which says
// so, and the days add up to the table's total.
TEST_F(OwnershipPagesTest, CorrectedDeductionsTakeOnlyWhatStandsOffThePool)
{
    seedOwner(QStringLiteral("Asha"), 100);
    const QDate march(2026, 3, 1);
    seedOrder(QStringLiteral("served"), 2000, QDateTime(march.addDays(2), QTime(12, 0)));
    const QString item = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Rice"}, {"category", "dry_ration"},
                                                                      {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 20.0},
                                                                      {"average_unit_cost", 80.0}})
                             .value("id")
                             .toString();
    QWidget* page = openLedgerTool(QStringLiteral("Payout Calculator"), "settings-tavin-payout-view-");
    auto* payout = qobject_cast<TavinPayoutPage*>(page);
    ASSERT_NE(payout, nullptr);
    // Entered as the stock room enters them (the store prices what leaves
    // the shelf), then dated.
    const auto enter = [&](Row movement, const QDateTime& at) {
        // Adds the common columns to this copy, inserts the row, then sets its date in a second
        // step when one is given. Costs are left for the store to work out, except on the
        // purchase.
        movement.insert("restaurant_id", restaurantId);
        movement.insert("inventory_item_id", item);
        movement.insert("source_type", "manual");
        movement.insert("reason", "Test");
        const QVariant id = await(backend().from(QStringLiteral("inventory_movements")).select(QStringLiteral("id")).insert(movement)).value(0).value("id");
        // An invalid date leaves the time the store gave the row, which is today, 20 March.
        if (at.isValid())
            await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("id"), id).update({{"created_at", stamp(at)}}));
        return id;
    };
    // Builds the correction of an earlier entry. The delta keeps its sign, positive for stock put
    // back, while the quantity columns take its size: +2 gives quantities of 2 and a delta of +2.
    const auto correction = [](const QVariant& entry, double delta) {
        return Row {{"movement_type", "correction"}, {"entered_quantity", std::abs(delta)}, {"entered_unit", "kg"},
                    {"base_quantity_abs", std::abs(delta)}, {"base_unit", "kg"}, {"quantity_delta_base", delta},
                    {"corrects_movement_id", entry}};
    };
    // 10 kg for 800 is 80 a kilogram, the same as the item's average cost, so the movements below
    // can be reckoned at 80 throughout.
    enter({{"movement_type", "purchase"}, {"entered_quantity", 10.0}, {"entered_unit", "kg"}, {"total_cost", 800.0}},
          QDateTime(march.addDays(4), QTime(10, 0)));
    // 5.75 kg at 80 is 460, on 6 March. Its id is kept because the correction has to name the
    // entry it undoes.
    const QVariant wasted = enter({{"movement_type", "wastage"}, {"entered_quantity", 5.75}, {"entered_unit", "kg"}},
                                  QDateTime(march.addDays(5), QTime(10, 0)));
    // 3 kg at 80 is 240, on 12 March; the correction two days later puts 2 kg back, 160, which
    // leaves 80.
    const QVariant reduced = enter({{"movement_type", "reduce"}, {"entered_quantity", 3.0}, {"entered_unit", "kg"}},
                                   QDateTime(march.addDays(11), QTime(10, 0)));
    enter(correction(reduced, 2), QDateTime(march.addDays(13), QTime(10, 0)));
    // Reversed on the 20th, after the period of the 1st to the 15th.
    enter(correction(wasted, 5.75), {});
    // Set on the work object directly, since the date picker is not what is tested here.
    ownership()->setPayoutFrom(march);
    ownership()->setPayoutTo(march.addDays(14));

    calculate(payout, QStringLiteral("Generate PDF"), kManualDeduction);

    // By hand: 460 + 240 taken out, 460 and 160 of it taken back: 80.
    const TavinPayoutSummary summary = *ownership()->lastPayoutSummary();
    EXPECT_EQ(summary.deductionMode, kTavinDeductionManual);
    // 460 + 240 - 460 - 160 = 80. The reversal made on the 20th counts although it lies after the
    // period, because the entry it corrects lies within it.
    EXPECT_DOUBLE_EQ(summary.stockDeductionTotal, 80);
    EXPECT_DOUBLE_EQ(summary.stockPurchaseTotal, 800);
    // Only the 80 come off the 2,000; the purchase of 800 is not ticked and stays a reference
    // figure.
    EXPECT_DOUBLE_EQ(summary.profitPool, 1920);
    const QString text = readPdf(documents.shared.last().first).layoutText.normalized(QString::NormalizationForm_KC).simplified();
    // The wastage and its late reversal share the row of 6 March, 2 records and 0.00. With 240 on
    // the 12th and -160 on the 14th the rows come to the 80 in the heading.
    for (const char* expected : {"Manual Stock Ledger Deduction - INR 80.00", "06 Mar 2026 (with a correction entered 20 Mar 2026) 2 INR 0.00",
                                 "12 Mar 2026 1 INR 240.00", "14 Mar 2026 1 -INR 160.00", "Stock Purchase Value - INR 800.00", "05 Mar 2026 1 INR 800.00",
                                 "Profit Pool", "INR 1,920.00"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    // The late reversal must not have a row of its own under the 20th, a day outside the period.
    EXPECT_FALSE(text.contains(QStringLiteral("20 Mar 2026 1"))) << text.toStdString();
}

TEST_F(OwnershipPagesTest, WhenEveryOwnerEndsNegativeThePdfSaysThereIsNobodyToSettleWith)
{
    for (const auto& [name, share] : {std::pair {"Asha", 50.0}, std::pair {"Ravi", 30.0}, std::pair {"Meera", 20.0}})
        seedOwner(QLatin1String(name), share);
    const QDate march(2026, 3, 1);
    // Sales of 300 against a salary of 1,300 make a pool of -1,000, a loss that is shared out by
    // percentage like a profit.
    seedOrder(QStringLiteral("served"), 300, QDateTime(march.addDays(2), QTime(12, 0)));
    const QString staff = seedStaff(QStringLiteral("Kiran"), QStringLiteral("cook"), 1300);
    seedOne(QStringLiteral("kobu_staff_salary_payments"),
            {{"restaurant_id", restaurantId}, {"staff_id", staff}, {"paid_from", "2026-02-01"}, {"paid_to", "2026-02-28"},
             {"base_salary_snapshot", 1300.0}, {"additions_total", 0.0}, {"deductions_total", 0.0}, {"final_paid_amount", 1300.0},
             {"paid_at", stamp(QDateTime(march.addDays(4), QTime(10, 0)))}});

    auto* payout = qobject_cast<TavinPayoutPage*>(openLedgerTool(QStringLiteral("Payout Calculator"), "settings-tavin-payout-view-"));
    ASSERT_NE(payout, nullptr);
    button(payout, QStringLiteral("Monthly"))->click();
    calculate(payout);

    const TavinPayoutSummary summary = *ownership()->lastPayoutSummary();
    EXPECT_DOUBLE_EQ(summary.profitPool, -1000);
    ASSERT_EQ(summary.ownerShareLines.size(), 3);
    // -500, -300 and -200 for shares of 50, 30 and 20 %. Nobody is left with a positive payout to
    // carry another's loss.
    for (const TavinOwnerShareLine& line : summary.ownerShareLines)
        EXPECT_LT(line.finalPayout, 0) << line.ownerName.toStdString();
    // A settlement needs an owner with a positive payout on the other side, so there are no lines
    // at all.
    EXPECT_TRUE(summary.settlementLines.isEmpty());
    PdfReading pdf = readPdf(documents.shared.last().first);
    ASSERT_TRUE(pdf.loaded);
    const QString text = pdf.layoutText.normalized(QString::NormalizationForm_KC).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("No owner has a positive payout to settle with for this period, so the negative final payouts "
                                             "are not settled between owners.")))
        << text.toStdString();
    // An empty settlement list has two causes with a sentence for each: no negative payouts, or
    // nobody to settle them with. Only the second may be printed here.
    EXPECT_FALSE(text.contains(QStringLiteral("No negative owner settlement is present for this period."))) << text.toStdString();
    for (const char* expected : {"Asha 50% -INR 500.00", "Ravi 30% -INR 300.00", "Meera 20% -INR 200.00"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
}

// The payout's picker starts its weeks on the locale's first weekday, as
// every other picker does (the sales report's among them).
TEST_F(OwnershipPagesTest, ThePayoutPickerStartsWeeksOnTheLocalesFirstWeekday)
{
    // The default locale comes back however the test ends.
    const struct Restore {
        // Filled with the current default when restore is created, so that has to happen before
        // the default is changed below.
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore {QLocale()};
    // US English weeks start on Sunday. Set before the page and its picker exist, so both are
    // built under this locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QWidget* page = openLedgerTool(QStringLiteral("Payout Calculator"), "settings-tavin-payout-view-");
    ASSERT_NE(page, nullptr);
    fromInsideTheLoop([page] { page->findChild<QPushButton*>(QStringLiteral("tavinPayoutFrom"))->click(); });
    auto* picker = qobject_cast<TavinDatePickerDialog*>(awaitDialog(QStringLiteral("Select Date")));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->calendar()->firstDayOfWeek(), Qt::Sunday);
    // Closes the picker without choosing a date, and the wait after it makes sure it is gone
    // before the test ends.
    fromInsideTheLoop([picker] { picker->reject(); });
    ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Select Date")) == nullptr; }));
}

TEST_F(OwnershipPagesTest, ARangeOverNinetyDaysIsRefusedBeforeAnythingIsRead)
{
    QWidget* page = openLedgerTool(QStringLiteral("Payout Calculator"), "settings-tavin-payout-view-");
    ASSERT_NE(page, nullptr);
    // From 1 December to today, 20 March, is 110 days with both ends counted. The 90th day is 28
    // February (31 + 31 + 28), the date named in the refusal.
    pickDay(qobject_cast<QPushButton*>(page->findChild<QPushButton*>(QStringLiteral("tavinPayoutFrom"))), QDate(2025, 12, 1));
    // Picking the start leaves the end where it was, so the range can grow past the limit and has
    // to be checked when Calculate is pressed.
    EXPECT_EQ(ownership()->payoutTo(), today());
    page->findChild<QPushButton*>(QStringLiteral("tavinPayoutCalculate"))->click();
    ASSERT_TRUE(waitUntil([] {
        return shownNotice() == QStringLiteral("Reports are capped at 90 days. Select an end date on or before 28 Feb 2026.");
    }));
    EXPECT_TRUE(shownNoticeIsError());
    // The refusal comes before the method is asked for, so the user does not choose one in vain.
    EXPECT_EQ(shownDialog(QStringLiteral("Select Stock Deduction Method")), nullptr);
    EXPECT_TRUE(documents.shared.isEmpty());
}

// The payout of the month of tests/support/accounts_month, deductions taken
// by hand, on screen and in its PDF (pdftotext), then with the purchases
// taken off instead, then with the recipes' deductions: every figure as
// worked out by hand below.
TEST_F(OwnershipPagesTest, TheAccountsMonthsPayoutReadsAsWorkedOutByHand)
{
    writeAccountsMonth(*this, restaurantId);
    QWidget* page = openLedgerTool(QStringLiteral("Payout Calculator"), "settings-tavin-payout-view-");
    auto* payout = qobject_cast<TavinPayoutPage*>(page);
    ASSERT_NE(payout, nullptr);
    // Set directly, because the month is February while today is in March, so the Monthly button
    // would give the wrong period.
    ownership()->setPayoutFrom(AccountsMonth::firstDay());
    ownership()->setPayoutTo(AccountsMonth::lastDay());
    calculate(payout, QStringLiteral("Generate PDF"), kManualDeduction);

    // Sales: each bill less the GST it stored, the tab left out: 740.03 +
    // 584.25 + 276.02 + 261.25 + 656.25 + 335.75 + 359.07 = 3,212.62.
    // Purchases 614.10 + 100 + 1,387.50 - 1,387.50 + 621 + 555 - 55.50 =
    // 1,834.60. By hand: 255.875 -> 255.88 wasted, 102.35 of it taken back;
    // 111 wasted and taken back; 621 written off with Paneer; 0.25 kg of
    // rice spilled, 13.875 -> 13.88: 788.41. Pool 3,212.62 - 987.65 -
    // 788.41 = 1,436.56: Arun 60 % = 861.936 -> 861.94, Meera 574.624 ->
    // 574.62; Arun's tab of 179.29 goes from him to Meera.
    EXPECT_EQ(labelTexts(summaryCard()).join(" | ").toStdString(),
              "Latest Payout Calculation | Manual Stock Ledger Deduction - 01 Feb 2026 to 28 Feb 2026 | Sales included | INR 3,212.62 | "
              "Owner tabs recorded | INR 179.29 | Salary paid records | INR 987.65 | Stock purchases | INR 1,834.60 | "
              "Manual Stock Ledger Deduction | INR 788.41 | The Manual Stock Ledger Deduction is taken off the profit pool; stock "
              "purchases are shown for reference only. | Profit pool | INR 1,436.56 | Owner Profit Sharing | Arun base share (60%) | "
              "INR 861.94 | Arun own owner tabs | -INR 179.29 | Arun final payout | INR 682.65 | Meera base share (40%) | INR 574.62 | "
              "Meera recovery from other owner tabs | INR 179.29 | Meera final payout | INR 753.91");
    // Not const, since the text of each of the three PDFs in this test is read into it in turn.
    QString text = readPdf(documents.shared.last().first).layoutText.normalized(QString::NormalizationForm_KC).simplified();
    // Each table's days add up to its heading.
    for (const char* expected : {"INR 3,212.62 INR 987.65 INR 1,834.60", "INR 788.41 INR 179.29 INR 1,436.56",
                                 "Salary Paid Records - INR 987.65 Date Records Amount 28 Feb 2026 1 INR 987.65",
                                 "Stock Purchase Value - INR 1,834.60 Date Records Amount 02 Feb 2026 2 INR 714.10 03 Feb 2026 2 INR 2,008.50 "
                                 "04 Feb 2026 1 -INR 1,387.50 05 Feb 2026 1 INR 555.00 06 Feb 2026 1 -INR 55.50",
                                 "Manual Stock Ledger Deduction - INR 788.41 Date Records Amount 08 Feb 2026 1 INR 255.88 09 Feb 2026 1 -INR 102.35 "
                                 "14 Feb 2026 1 INR 111.00 15 Feb 2026 1 -INR 111.00 20 Feb 2026 1 INR 621.00 24 Feb 2026 1 INR 13.88",
                                 "05 Feb 2026 Arun ORD-2 INR 179.29", "Arun 60% INR 861.94 INR 179.29 INR 0.00 INR 682.65",
                                 "Meera 40% INR 574.62 INR 0.00 INR 179.29 INR 753.91"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();

    // The purchases in place of the deductions: 3,212.62 - 987.65 -
    // 1,834.60 = 390.37; Arun 234.222 -> 234.22, Meera 156.148 -> 156.15.
    QCheckBox* purchases = nullptr;
    for (QCheckBox* box : shown<QCheckBox>(page))
        purchases = box->text() == QLatin1String("Include stock purchase value") ? box : purchases;
    ASSERT_NE(purchases, nullptr);
    // Drops the summary of the first calculation, so the figures read next belong to the new one.
    purchases->click();
    // The deduction stays the one taken by hand. It is still worked out, as the 788.41 in the PDF
    // below shows, but only the purchases come off the pool.
    calculate(payout, QStringLiteral("Generate PDF"), kManualDeduction);
    const QStringList texts = labelTexts(summaryCard());
    // Arun has 234.22 less his tab of 179.29, which is 54.93; Meera has 156.15 plus the same
    // 179.29, which is 335.44.
    for (const char* expected : {"Stock purchases are taken off the profit pool; the Manual Stock Ledger Deduction is shown for reference only.",
                                 "INR 390.37", "INR 234.22", "INR 54.93", "INR 156.15", "INR 335.44"})
        EXPECT_TRUE(texts.contains(QLatin1String(expected))) << expected << "\n" << texts.join(" | ").toStdString();
    text = readPdf(documents.shared.last().first).layoutText.normalized(QString::NormalizationForm_KC).simplified();
    // The deduction, the tabs and the pool stand side by side in the PDF, so the first string
    // proves that the 788.41 is still printed while the pool is 390.37.
    for (const char* expected : {"INR 788.41 INR 179.29 INR 390.37", "Arun 60% INR 234.22 INR 179.29 INR 0.00 INR 54.93",
                                 "Meera 40% INR 156.15 INR 0.00 INR 179.29 INR 335.44"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();

    // The recipes' deductions, each kept to the paisa: Ghee at 100 / 0.3 =
    // 333.333.. a kilogram, 30 g on 2 Feb (10.00), 20 g on 5 and 15 Feb
    // (6.666.. -> 6.67), 40 g on 22 Feb (13.33) and 20 g on 26 Feb (6.67);
    // Rice at 55.50, 250 g on 10 Feb (13.875 -> 13.88) and 125 g on 12, 22
    // and 26 Feb (6.9375 -> 6.94): 43.34 + 34.70 = 78.04 (the unrounded
    // costs would add up to 78.02). Pool 3,212.62 - 987.65 - 78.04 =
    // 2,146.93: Arun 1,288.158 -> 1,288.16, Meera 858.772 -> 858.77.
    purchases->click();
    // Named outright because calculate() leaves the dropdown alone when given no name, and the
    // runs before this one chose the deduction by hand.
    calculate(payout, QStringLiteral("Generate PDF"), QStringLiteral("Automatically deducted stock - Velor"));
    // Compared with the first calculation only the deduction differs: 78.04 in place of 788.41 is
    // 710.37 less, and the pool rises by the same amount, from 1,436.56 to 2,146.93.
    EXPECT_EQ(labelTexts(summaryCard()).join(" | ").toStdString(),
              "Latest Payout Calculation | Velor Automatic Deduction - 01 Feb 2026 to 28 Feb 2026 | Sales included | INR 3,212.62 | "
              "Owner tabs recorded | INR 179.29 | Salary paid records | INR 987.65 | Stock purchases | INR 1,834.60 | "
              "Velor Automatic Deduction | INR 78.04 | The Velor Automatic Deduction is taken off the profit pool; stock "
              "purchases are shown for reference only. | Profit pool | INR 2,146.93 | Owner Profit Sharing | Arun base share (60%) | "
              "INR 1,288.16 | Arun own owner tabs | -INR 179.29 | Arun final payout | INR 1,108.87 | Meera base share (40%) | INR 858.77 | "
              "Meera recovery from other owner tabs | INR 179.29 | Meera final payout | INR 1,038.06");
    text = readPdf(documents.shared.last().first).layoutText.normalized(QString::NormalizationForm_KC).simplified();
    // Days with two records add costs already rounded: 13.33 + 6.94 = 20.27 on the 22nd and 6.67 +
    // 6.94 = 13.61 on the 26th. That is why the rows add up to the heading's 78.04 exactly.
    for (const char* expected : {"INR 78.04 INR 179.29 INR 2,146.93",
                                 "Velor Automatic Deduction - INR 78.04 Date Records Amount 02 Feb 2026 1 INR 10.00 05 Feb 2026 1 INR 6.67 "
                                 "10 Feb 2026 1 INR 13.88 12 Feb 2026 1 INR 6.94 15 Feb 2026 1 INR 6.67 22 Feb 2026 2 INR 20.27 "
                                 "26 Feb 2026 2 INR 13.61",
                                 "Arun 60% INR 1,288.16 INR 179.29 INR 0.00 INR 1,108.87", "Meera 40% INR 858.77 INR 0.00 INR 179.29 INR 1,038.06"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

} // namespace
} // namespace kobu::test
