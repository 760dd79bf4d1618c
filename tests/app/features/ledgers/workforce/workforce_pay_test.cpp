/*
 * Drives the staff pay screens through their own dialogs and checks what comes out: rows in the
 * backend tables, the notice shown and the text of the shared PDF. A test seeds staff, opens the
 * staff page, presses a button on a staff card and feeds the dialog that appears. Saving and
 * sharing finish later, so the checks wait for a row count, a notice or one more entry in the
 * shared documents. For that reason the count before has to be read ahead of the press that starts
 * the work. The expected dates rest on a today of 20 Mar 2026.
 */
#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "tests/support/workforce_fixture.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QPointer>

namespace kobu::test {
namespace {

class WorkforcePayTest : public WorkforceFixture {
protected:
    // A failed ASSERT here leaves only this helper, not the calling test, which goes on with its
    // next line and then fails on its own waits. Callers may therefore pass the result of a dialog
    // lookup straight in, null included.
    void pressContinue(QDialog* dialog)
    {
        ASSERT_NE(dialog, nullptr);
        fromInsideTheLoop([dialog] { button(dialog, QStringLiteral("Continue"))->click(); });
    }
    // The PDF shared last, once there is one more than before.
    PdfReading sharedPdf(qsizetype before, QString* fileName = nullptr)
    {
        // EXPECT and an early return stand here because a fatal assertion needs a void function.
        // On a timeout the caller gets an empty reading and its own text checks fail too. `before`
        // must be read before the press that leads to sharing, or the new document is already
        // counted and the wait can't succeed.
        EXPECT_TRUE(waitUntil([&] { return documents.shared.size() > before; })) << shownNotice().toStdString();
        if (documents.shared.size() <= before)
            return {};
        // The name is optional, and on a timeout the caller's string is left as it was.
        if (fileName)
            *fileName = documents.shared.last().second;
        PdfReading reading = readPdf(documents.shared.last().first);
        // The PDF font joins "ff"; a reader's copy gives the ligature.
        reading.layoutText = reading.layoutText.normalized(QString::NormalizationForm_KC);
        return reading;
    }
    // Fills in and saves one adjustment, but doesn't wait for the outcome, because it may be a new
    // row or a refusal. The caller waits for whichever it expects. `type` is the label offered in
    // the dialog, such as "Addition", while the table holds "addition".
    void addAdjustment(const QString& staff, const QString& type, const QString& amount, const QString& reason, const QDate& day)
    {
        auto* dialog = qobject_cast<TavinAdjustmentDialog*>(
            pressOnCard(staff, QStringLiteral("Addition / Deduction"), QStringLiteral("Salary Adjustment - ") + staff));
        ASSERT_NE(dialog, nullptr);
        pickDay(dialog->dateButton(), day);
        // Everything is captured by copy, so the step doesn't depend on this method's parameters
        // still being alive when it runs.
        fromInsideTheLoop([=] {
            choose(dialog->typeField(), type);
            typeInto(dialog->amountField(), amount);
            typeInto(dialog->reasonField(), reason);
            button(dialog, QStringLiteral("Save"))->click();
        });
    }
    // Writes a payment straight into the table, past the dialogs and the days they lock, so
    // periods can reach beyond today. Nothing is worked out here: the caller must pass a paid
    // amount that fits the parts, such as 18000 + 500 - 200 = 18300. Returns the id of the new
    // row.
    QString seedPayment(const QString& staff, const char* from, const char* to, double base, double additions, double deductions,
                        double paid)
    {
        return seedOne(QStringLiteral("kobu_staff_salary_payments"),
                       {{"restaurant_id", restaurantId}, {"staff_id", staff}, {"paid_from", from}, {"paid_to", to},
                        {"base_salary_snapshot", base}, {"additions_total", additions}, {"deductions_total", deductions},
                        {"final_paid_amount", paid}})
            .value("id")
            .toString();
    }
};

TEST_F(WorkforcePayTest, AWeekOfAttendanceIsJournalledAndExported)
{
    seedStaff(QStringLiteral("Asha Rao"), QStringLiteral("waiter"), 20000);
    seedStaff(QStringLiteral("Ravi"), QStringLiteral("cook"), 18000);
    openStaffPage();

    // Saving untouched records today as present, with no remarks.
    auto* untouched = qobject_cast<TavinAttendanceDialog*>(
        pressOnCard(QStringLiteral("Ravi"), QStringLiteral("Attendance"), QStringLiteral("Attendance - Ravi")));
    ASSERT_NE(untouched, nullptr);
    EXPECT_EQ(untouched->dateButton()->text(), QStringLiteral("20 Mar 2026"));
    fromInsideTheLoop([untouched] { button(untouched, QStringLiteral("Save"))->click(); });
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Attendance saved."); }));

    // Seven entries for one person. The 19th comes twice because a second save on the same day
    // must add a row, not replace the first. The blanks typed on the 17th must end up as no
    // remarks at all.
    const struct {
        int day;
        const char* status;
        const char* remarks;
    } week[] = {{14, "Present", ""}, {15, "Present", ""}, {16, "Absent", "Fever"}, {17, "Half Day", "   "},
                {18, "Leave", "Wedding"}, {19, "Present", ""}, {19, "Present", "Entered twice"}};
    for (const auto& entry : week) {
        SCOPED_TRACE(entry.day);
        auto* dialog = qobject_cast<TavinAttendanceDialog*>(
            pressOnCard(QStringLiteral("Asha Rao"), QStringLiteral("Attendance"), QStringLiteral("Attendance - Asha Rao")));
        ASSERT_NE(dialog, nullptr);
        pickDay(dialog->dateButton(), QDate(2026, 3, entry.day));
        EXPECT_EQ(dialog->dateButton()->text(), QStringLiteral("%1 Mar 2026").arg(entry.day));
        // Counted afresh on each pass, so that the wait below asks for exactly one new row from
        // this save. If the second entry for the 19th overwrote the first, the count would stay
        // put and the wait would fail.
        const qsizetype before = rows(QStringLiteral("kobu_staff_attendance")).size();
        fromInsideTheLoop([=] {
            choose(dialog->statusField(), QLatin1String(entry.status));
            typeInto(dialog->remarksField(), QString::fromUtf8(entry.remarks));
            button(dialog, QStringLiteral("Save"))->click();
        });
        ASSERT_TRUE(waitUntil([&] { return rows(QStringLiteral("kobu_staff_attendance")).size() == before + 1; }));
    }
    // Sorted by date the rows run 14, 15, 16, 17, 18, 19, 19, 20. Index 3 is thus the half day on
    // the 17th, and the last row is Ravi's untouched save. Seven entries and that one make 8.
    const Rows stored = rows(QStringLiteral("kobu_staff_attendance"), QStringLiteral("attendance_date"));
    ASSERT_EQ(stored.size(), 8);
    EXPECT_EQ(stored[0].value("attendance_date").toString(), QStringLiteral("2026-03-14"));
    EXPECT_EQ(stored[3].value("status").toString(), QStringLiteral("half_day"));
    // Remarks of blanks only are stored as null, not as an empty or blank string.
    EXPECT_TRUE(stored[3].value("remarks").isNull());
    EXPECT_EQ(stored.last().value("attendance_date").toString(), QStringLiteral("2026-03-20"));
    EXPECT_TRUE(stored.last().value("remarks").isNull());

    const qsizetype before = documents.shared.size();
    QPushButton* history = button(staffPage(), QStringLiteral("Staff Attendance History"));
    ASSERT_NE(history, nullptr);
    history->click();
    auto* range = qobject_cast<TavinRangeDialog*>(awaitDialog(QStringLiteral("Staff Attendance History")));
    ASSERT_NE(range, nullptr);
    // The range opens on the first of the current month and ends today, and it is accepted
    // unchanged, so the file name carries the same two days.
    EXPECT_EQ(range->fromButton()->text(), QStringLiteral("From 01 Mar 2026"));
    EXPECT_EQ(range->toButton()->text(), QStringLiteral("To 20 Mar 2026"));
    pressContinue(range);
    QString fileName;
    const PdfReading pdf = sharedPdf(before, &fileName);
    EXPECT_EQ(fileName, QStringLiteral("staff-attendance-history-20260301-20260320.pdf"));
    // Runs of spaces and line breaks become single spaces, so a table row can be matched as one
    // string whatever the column gaps are.
    const QString text = pdf.layoutText.simplified();
    // Present is 5: Asha's 14th, 15th and both entries of the 19th, plus Ravi's 20th. With one
    // absent, one half day and one leave that gives the total of 8. A row without remarks prints a
    // dash.
    for (const char* expected : {"Staff Attendance History", "Report period: 01 Mar 2026 to 20 Mar 2026", "Total records 8",
                                 "Present 5", "Absent 1", "Half Day 1", "Leave 1", "16 Mar 2026 Asha Rao Waiter Absent Fever",
                                 "17 Mar 2026 Asha Rao Waiter Half Day -", "20 Mar 2026 Ravi Cook Present -"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(WorkforcePayTest, AMonthIsPaidWithItsAdjustmentsAndThosePaidDaysAreLocked)
{
    seedStaff(QStringLiteral("Asha Rao"), QStringLiteral("waiter"), 18500);
    openStaffPage(QStringLiteral("admin"));

    // Letters are refused in the dialog, never stored as 0.
    auto* adjustment = qobject_cast<TavinAdjustmentDialog*>(
        pressOnCard(QStringLiteral("Asha Rao"), QStringLiteral("Addition / Deduction"), QStringLiteral("Salary Adjustment - Asha Rao")));
    ASSERT_NE(adjustment, nullptr);
    // Nor does "1,5 00" read as 1500.
    QPointer<TavinAdjustmentDialog> open(adjustment);
    // Text that is no number is told so; a number of 0 is too small.
    const struct {
        const char* typed;
        const char* message;
    } refused[] = {{"fifteen", "Enter the amount as a number, such as 500."},
                   {"1,5 00", "Enter the amount as a number, such as 500."},
                   {"1e3", "Enter the amount as a number, such as 500."},
                   {"12,50", "Enter the amount as a number, such as 500."},
                   {"0", "Amount must be greater than zero."},
                   {"", "Amount must be greater than zero."}};
    // Every entry is typed into the same dialog, which has to survive each refusal. An empty
    // amount counts as too small, not as text that is no number.
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.typed);
        ASSERT_TRUE(open && open->isVisible());
        // Several entries in a row expect the same message. Without clearing it, the wait below
        // would be met by the text left from the entry before.
        open->errorLabel()->clear();
        fromInsideTheLoop([open, typed = entry.typed] {
            typeInto(open->amountField(), QLatin1String(typed));
            typeInto(open->reasonField(), QStringLiteral("Bonus"));
            button(open, QStringLiteral("Save"))->click();
        });
        const QString message = QString::fromUtf8(entry.message);
        // The wait also ends when the dialog is gone, which means the amount was accepted. The
        // next line then fails at once instead of after a full timeout.
        ASSERT_TRUE(waitUntil([open, message] { return !open || open->errorLabel()->text() == message; }));
        ASSERT_TRUE(open) << "saved";
        EXPECT_TRUE(rows(QStringLiteral("kobu_staff_salary_adjustments")).isEmpty());
    }
    // The dialog must have closed before the next adjustment, because that one is looked up by the
    // same title.
    fromInsideTheLoop([adjustment] { button(adjustment, QStringLiteral("Cancel"))->click(); });
    ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Salary Adjustment - Asha Rao")) == nullptr; }));

    // The two adjustments fall on the first and the last day of the period paid below, so both
    // ends have to count as inside it. The comma in "1,500" groups the digits properly and is
    // accepted.
    addAdjustment(QStringLiteral("Asha Rao"), QStringLiteral("Addition"), QStringLiteral("1,500"), QStringLiteral("Festival bonus"),
                  QDate(2026, 3, 1));
    ASSERT_TRUE(waitUntil([this] { return rows(QStringLiteral("kobu_staff_salary_adjustments")).size() == 1; }));
    addAdjustment(QStringLiteral("Asha Rao"), QStringLiteral("Deduction"), QStringLiteral("250"), QStringLiteral("Advance"),
                  QDate(2026, 3, 20));
    // Both rows must be stored before the payment is opened, since its totals are made from them.
    ASSERT_TRUE(waitUntil([this] { return rows(QStringLiteral("kobu_staff_salary_adjustments")).size() == 2; }));
    // Outside the period: not counted.
    seedOne(QStringLiteral("kobu_staff_salary_adjustments"),
            {{"restaurant_id", restaurantId}, {"staff_id", work()->staffMembers().value(0).id}, {"adjustment_type", "addition"},
             {"amount", 999.0}, {"reason", "Old"}, {"adjustment_date", "2026-02-28"}});

    auto* period = qobject_cast<TavinRangeDialog*>(
        pressOnCard(QStringLiteral("Asha Rao"), QStringLiteral("Salary Paid"), QStringLiteral("Select Salary Period")));
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->fromButton()->text(), QStringLiteral("From 01 Mar 2026"));
    EXPECT_TRUE(labelTexts(period).contains(QStringLiteral("Future dates are locked.")));
    pressContinue(period);
    QDialog* confirm = awaitDialog(QStringLiteral("Confirm Salary Payment"));
    ASSERT_NE(confirm, nullptr);
    const QStringList lines = labelTexts(confirm);
    // 18,500 + 1,500 - 250 = 19,750. The base salary is taken whole although the period covers
    // only 20 days, and the 999 dated 28 Feb stays out.
    for (const char* expected : {"Staff: Asha Rao", "Period: 01 Mar 2026 to 20 Mar 2026", "Base salary: INR 18,500.00",
                                 "Additions: INR 1,500.00", "Deductions: INR 250.00", "Final paid amount: INR 19,750.00"})
        EXPECT_TRUE(lines.contains(QLatin1String(expected))) << expected;
    const qsizetype before = documents.shared.size();
    // In Qt button text a single ampersand marks a shortcut key and isn't drawn, so the name with
    // its visible ampersand is checked before the button is pressed.
    ASSERT_NE(button(confirm, QStringLiteral("Save & Print")), nullptr) << "the button reads as the user should see it";
    fromInsideTheLoop([confirm] { button(confirm, QStringLiteral("Save & Print"))->click(); });
    QString fileName;
    const PdfReading receipt = sharedPdf(before, &fileName);
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Salary payment saved."); })) << shownNotice().toStdString();
    // The space in the staff name becomes a hyphen in the file name.
    EXPECT_EQ(fileName, QStringLiteral("salary-payment-record-Asha-Rao-20260320.pdf"));
    EXPECT_EQ(receipt.pageCount, 1);
    const QString text = receipt.layoutText.simplified();
    for (const char* expected : {"Lotus Kitchen", "Salary Payment Record", "Staff: Asha Rao", "Category: Waiter",
                                 "Period: 01 Mar 2026 to 20 Mar 2026", "Base salary INR 18,500.00", "Additions INR 1,500.00",
                                 "Deductions INR 250.00", "Final paid amount INR 19,750.00", "Staff Signature:", "Authorized Signature:"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    const Rows paid = rows(QStringLiteral("kobu_staff_salary_payments"));
    // One press makes one payment row, holding the period and the final amount that the
    // confirmation showed.
    ASSERT_EQ(paid.size(), 1);
    EXPECT_EQ(paid[0].value("paid_from").toString(), QStringLiteral("2026-03-01"));
    EXPECT_EQ(paid[0].value("paid_to").toString(), QStringLiteral("2026-03-20"));
    EXPECT_DOUBLE_EQ(paid[0].value("final_paid_amount").toDouble(), 19750);

    // The next pay flow opens before the paid days, and its pickers refuse them.
    period = qobject_cast<TavinRangeDialog*>(
        pressOnCard(QStringLiteral("Asha Rao"), QStringLiteral("Salary Paid"), QStringLiteral("Select Salary Period")));
    ASSERT_NE(period, nullptr);
    // 1 to 20 March is now paid and later days are in the future, so no day of March is left. The
    // latest free day is 28 Feb, and both ends of the range open there.
    EXPECT_EQ(period->fromButton()->text(), QStringLiteral("From 28 Feb 2026"));
    EXPECT_EQ(period->toButton()->text(), QStringLiteral("To 28 Feb 2026"));
    EXPECT_TRUE(labelTexts(period).contains(QStringLiteral("Future dates and completed salary payment dates are locked.")));
    fromInsideTheLoop([period] { period->toButton()->click(); });
    auto* picker = qobject_cast<TavinDatePickerDialog*>(awaitDialog(QStringLiteral("Select Date")));
    ASSERT_NE(picker, nullptr);
    // The first, a middle and the last paid day, so a lock that missed either end of the period
    // would show. Selecting such a day in the calendar is possible, but it can't be confirmed.
    for (const QDate& day : {QDate(2026, 3, 1), QDate(2026, 3, 12), QDate(2026, 3, 20)}) {
        picker->calendar()->setSelectedDate(day);
        EXPECT_FALSE(picker->selectButton()->isEnabled()) << day.toString().toStdString();
    }
    picker->calendar()->setSelectedDate(QDate(2026, 2, 27));
    EXPECT_TRUE(picker->selectButton()->isEnabled());
    // The picker was opened from the period dialog, so it is closed first, then the dialog under
    // it. Both have to be gone before the next card is pressed.
    fromInsideTheLoop([picker] { picker->reject(); });
    ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Select Date")) == nullptr; }));
    fromInsideTheLoop([period] { button(period, QStringLiteral("Cancel"))->click(); });
    ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Select Salary Period")) == nullptr; }));

    // An adjustment on a paid day could never be paid: the store refuses it.
    addAdjustment(QStringLiteral("Asha Rao"), QStringLiteral("Addition"), QStringLiteral("100"), QStringLiteral("Late bonus"),
                  QDate(2026, 3, 12));
    ASSERT_TRUE(waitUntil([] {
        return shownNotice() == QStringLiteral("Could not save salary adjustment: This date is inside a completed salary payment. "
                                               "Choose a day after the paid period.");
    })) << shownNotice().toStdString();
    // Still the two typed adjustments and the seeded one from February, so the refused one left no
    // row.
    EXPECT_EQ(rows(QStringLiteral("kobu_staff_salary_adjustments")).size(), 3);
}

TEST_F(WorkforcePayTest, AReceiptThatCannotBeSharedLeavesThePaymentSaved)
{
    seedStaff(QStringLiteral("Ravi"), QStringLiteral("cook"), 18000);
    openStaffPage();
    // From here on sharing a document fails with this text, which the notice repeats after its
    // colon.
    documents.failWith = QStringLiteral("disk full");
    auto* period = qobject_cast<TavinRangeDialog*>(
        pressOnCard(QStringLiteral("Ravi"), QStringLiteral("Salary Paid"), QStringLiteral("Select Salary Period")));
    pressContinue(period);
    QDialog* confirm = awaitDialog(QStringLiteral("Confirm Salary Payment"));
    ASSERT_NE(confirm, nullptr);
    fromInsideTheLoop([confirm] { button(confirm, QStringLiteral("Save & Print"))->click(); });
    ASSERT_TRUE(waitUntil([] {
        return shownNotice() == QStringLiteral("Salary payment saved, but the receipt could not be shared: disk full");
    })) << shownNotice().toStdString();
    // The payment is kept even though its receipt failed: a sharing error changes the notice but
    // doesn't undo the row.
    EXPECT_EQ(rows(QStringLiteral("kobu_staff_salary_payments")).size(), 1);
}

TEST_F(WorkforcePayTest, HistoryReportsListOverlappingPaymentsWithTheirStoredTotals)
{
    const QString asha = seedStaff(QStringLiteral("Asha Rao"), QStringLiteral("waiter"), 18000);
    // Kiran's category is free text and is printed as it was typed. Mohan is paid by the day, to
    // give the report many rows.
    const QString gone = seedStaff(QStringLiteral("Kiran"), QStringLiteral("Night Guard"), 9000);
    const QString daily = seedStaff(QStringLiteral("Mohan"), QStringLiteral("staff"), 500);
    // Across the month end: listed whole in a report of this month.
    seedPayment(asha, "2026-02-25", "2026-03-24", 18000, 500, 200, 18300);
    seedPayment(asha, "2026-01-01", "2026-01-31", 18000, 0, 0, 18000);
    seedPayment(gone, "2026-03-01", "2026-03-05", 9000, 0, 0, 9000);
    // Kiran is made inactive after being paid. The complete report below must still list that
    // payment with name and category.
    await(service(QStringLiteral("kobu_workforce_staff")).eq(QStringLiteral("id"), gone).update({{"is_active", false}}));
    // Nine one-day payments bring the complete report to 11 records, enough for its table to run
    // on under a "(continued)" heading.
    for (int day = 1; day <= 9; ++day) {
        // The bytes are kept in a named variable because constData() points into them and must
        // stay valid through the call.
        const QByteArray date = QDate(2026, 3, day).toString(Qt::ISODate).toUtf8();
        seedPayment(daily, date.constData(), date.constData(), 500, 0, 0, 500);
    }
    openStaffPage();

    qsizetype before = documents.shared.size();
    auto* range = qobject_cast<TavinRangeDialog*>(
        pressOnCard(QStringLiteral("Asha Rao"), QStringLiteral("Salary History"), QStringLiteral("Salary History Date Range")));
    pressContinue(range);
    QString fileName;
    PdfReading pdf = sharedPdf(before, &fileName);
    EXPECT_EQ(fileName, QStringLiteral("salary-history-Asha-Rao-20260301-20260320.pdf"));
    QString text = pdf.layoutText.simplified();
    // The payment of 25 Feb to 24 Mar overlaps the report's 1 to 20 March at both sides. It counts
    // with its full 18,300, with no share worked out for the days inside.
    for (const char* expected : {"Salary History Report", "Staff: Asha Rao", "Report period: 01 Mar 2026 to 20 Mar 2026",
                                 "Total paid: INR 18,300.00", "25 Feb 2026 - 24 Mar 2026 INR 18,000.00 INR 500.00 INR 200.00 INR 18,300.00"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    // The January payment ends before the period starts, so it must not be listed.
    EXPECT_FALSE(text.contains(QLatin1String("Jan 2026")));

    // Read again because the first report has already been added to the shared documents.
    before = documents.shared.size();
    QPushButton* all = button(staffPage(), QStringLiteral("Complete Staff Payment History"));
    ASSERT_NE(all, nullptr);
    all->click();
    pressContinue(awaitDialog(QStringLiteral("Complete Staff Payment History")));
    pdf = sharedPdf(before, &fileName);
    EXPECT_EQ(fileName, QStringLiteral("complete-staff-payment-history-20260301-20260320.pdf"));
    text = pdf.layoutText.simplified();
    // Base is 18,000 + 9,000 + 9 x 500 = 31,500. Paid is 18,300 + 9,000 + 4,500 = 31,800, which is
    // also 31,500 + 500 - 200. The records are Asha's one, Kiran's one and Mohan's nine, while
    // Asha's January payment is left out.
    for (const char* expected : {"Total records 11", "Total base salary INR 31,500.00", "Total additions INR 500.00",
                                 "Total deductions INR 200.00", "Total paid INR 31,800.00", "Staff Payment Records (continued)",
                                 "Kiran Night Guard 01 Mar 2026 - 05 Mar 2026"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
}

} // namespace
} // namespace kobu::test
