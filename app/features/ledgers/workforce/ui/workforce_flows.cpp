/*
 * Runs the staff page's dialogs as coroutines that ask the user and pass the answer on to
 * SettingsTavinOperationsWork. A flow takes a RestaurantAction first, waits for a dialog or a
 * read, and stops when action.current() is false or no answer came, so nothing is stored for a
 * restaurant that is no longer shown. Adding and editing share editStaff, attendance and
 * adjustments share askStaffEntry, and the salary payment chains two reads and two dialogs. Staff
 * members are passed by value because a flow outlives the call that started it.
 */
#include "app/features/ledgers/workforce/ui/workforce_flows.h"

#include "app/shared/app/settings_tool.h"
#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"
#include "app/features/ledgers/workforce/workforce_work.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dialog_answer.h"

namespace kobu {

namespace {

// The work object sits directly under its frame in the Qt object tree; with another kind of
// parent, or none, the cast gives null.
SettingsFrame* frameOf(SettingsTavinOperationsWork* work)
{
    return qobject_cast<SettingsFrame*>(work->parent());
}

// Without a member this adds a record, with one it edits it; the same optional goes to the dialog
// and to saveStaff, so both agree on which case it is.
QCoro::Task<> editStaff(QPointer<SettingsTavinOperationsWork> work, std::optional<TavinStaffMember> member, QWidget* parent)
{
    const RestaurantAction action = work->startAction();
    const std::optional<TavinStaffEditorDialog::Answer> entry = co_await askDialog(new TavinStaffEditorDialog(member, parent));
    if (!action.current() || !entry)
        co_return;
    co_await work->saveStaff(member, *entry);
}

// Asks a staff member's entry in a Dialog, then stores it with save, unless
// the restaurant shown changed while the dialog was open.
template <typename Dialog, typename Save>
QCoro::Task<> askStaffEntry(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent, Save save)
{
    QPointer<SettingsTavinOperationsWork> self(work);
    // What the dialogs answer belongs to the restaurant shown when they opened.
    const RestaurantAction action = work->startAction();
    auto* dialog = new Dialog(frameOf(work), member, work->today(), parent);
    const std::optional<typename Dialog::Answer> entry = co_await askDialog(dialog);
    if (!action.current() || !entry)
        co_return;
    // save gets references to member and entry, which live in this coroutine's frame and so last
    // until its task is done.
    auto saving = save(*self, member, *entry);
    co_await std::move(saving);
}

// A read a salary payment needs; a failure is said while the restaurant it
// was for is still shown, and gives nullopt.
template <typename T>
QCoro::Task<std::optional<T>> readForPayment(QCoro::Task<T> read, RestaurantAction action,
                                             QPointer<SettingsTavinOperationsWork> work)
{
    try {
        // An exception thrown by the read comes out at this co_await, which is why the wait stands
        // inside the try.
        T value = co_await std::move(read);
        co_return value;
    } catch (const std::exception& error) {
        // A failure after a change of restaurant stays silent but still gives nullopt, so the
        // caller stops either way.
        if (action.current())
            frameOf(work)->showSnack(QStringLiteral("Could not prepare salary payment: ") + cleanSupabaseErrorText(error), true);
    }
    co_return std::nullopt;
}

// finalAmount comes from the caller, so the figure confirmed is the very one saved. The gap of 8
// before the base salary and the final amount sets them off as groups; the other lines keep the
// default of 0.
QList<TavinConfirmDialog::Line> paymentLines(const TavinStaffMember& member, const TavinDateRange& range,
                                             const TavinAdjustmentTotals& totals, double finalAmount)
{
    return {{QStringLiteral("Staff: ") + member.name},
            {QStringLiteral("Period: ") + tavinAuditDateRangeText(range.from, range.to)},
            {QStringLiteral("Base salary: ") + formatCurrency(member.salaryAmount), false, 8},
            {QStringLiteral("Additions: ") + formatCurrency(totals.additions)},
            {QStringLiteral("Deductions: ") + formatCurrency(totals.deductions)},
            {QStringLiteral("Final paid amount: ") + formatCurrency(finalAmount), true, 8}};
}

QList<TavinConfirmDialog::Line> deletionLines(const TavinStaffMember& member)
{
    return {{QStringLiteral("Delete %1 from the staff payroll list? Existing salary history remains available in reports.").arg(member.name)}};
}

// Leaves salary false and the paid periods empty, so the dialog follows its report rules.
TavinRangeDialog::Setup reportSetup(const QString& title, const QString& description)
{
    TavinRangeDialog::Setup setup;
    setup.title = title;
    setup.description = description;
    return setup;
}

// Periods in paid become locked days; an empty list locks none, which the salary history relies
// on.
TavinRangeDialog::Setup salarySetup(const QString& title, const TavinStaffMember& member, const TavinPaidPeriods& paid)
{
    TavinRangeDialog::Setup setup;
    setup.title = title;
    setup.staffName = member.name;
    setup.salary = true;
    setup.paid = paid;
    return setup;
}

} // namespace

QCoro::Task<> showAddTavinStaffDialog(SettingsTavinOperationsWork* work, QWidget* parent)
{
    co_await editStaff(work, std::nullopt, parent);
}

QCoro::Task<> showEditTavinStaffDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent)
{
    co_await editStaff(work, member, parent);
}

QCoro::Task<> confirmDeleteTavinStaff(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent)
{
    QPointer<SettingsTavinOperationsWork> self(work);
    // What the dialogs answer belongs to the restaurant shown when they opened.
    const RestaurantAction action = work->startAction();
    // TavinConfirmDialog has no Answer type, so openDialog is awaited for a plain yes or no.
    auto* dialog = new TavinConfirmDialog(QStringLiteral("Delete Staff Record"), deletionLines(member), QStringLiteral("Delete"), parent);
    const bool confirmed = co_await openDialog(dialog);
    if (action.current() && confirmed)
        co_await self->deleteStaff(member);
}

// Not a coroutine itself: it returns askStaffEntry's task, and the lambda only spreads the entry
// over saveAttendance's parameters.
QCoro::Task<> showTavinAttendanceDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent)
{
    return askStaffEntry<TavinAttendanceDialog>(
        work, std::move(member), parent,
        [](SettingsTavinOperationsWork& staff, const TavinStaffMember& who, const TavinAttendanceDialog::Entry& entry) {
            return staff.saveAttendance(who, entry.status, entry.day, entry.remarks);
        });
}

QCoro::Task<> showTavinSalaryAdjustmentDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent)
{
    return askStaffEntry<TavinAdjustmentDialog>(
        work, std::move(member), parent,
        [](SettingsTavinOperationsWork& staff, const TavinStaffMember& who, const TavinAdjustmentDialog::Entry& entry) {
            return staff.saveAdjustment(who, entry.type, entry.amount, entry.reason, entry.day);
        });
}

// The order matters: the paid periods are read before the range is asked so that they can be
// locked, and the adjustments only after it, as their totals depend on the range. A failed read, a
// dialog without an answer or a change of restaurant ends the payment before anything is saved.
QCoro::Task<> showTavinSalaryPaymentDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent)
{
    QPointer<SettingsTavinOperationsWork> self(work);
    // What the dialogs answer belongs to the restaurant shown when they opened.
    const RestaurantAction action = work->startAction();
    // The reads run with no dialog of this flow open, so the parent may be gone when they end;
    // owner is checked after each read, before it is used for the next dialog.
    QPointer<QWidget> owner(parent);
    auto paidRead = readForPayment(work->loadTavinSalaryPaidPeriods(member), action, self);
    const std::optional<TavinPaidPeriods> paid = co_await std::move(paidRead);
    if (!paid || !action.current() || !owner)
        co_return;
    auto* rangeDialog = new TavinRangeDialog(frameOf(self), salarySetup(QStringLiteral("Select Salary Period"), member, *paid),
                                             self->today(), owner);
    const std::optional<TavinDateRange> range = co_await askDialog(rangeDialog);
    if (!action.current() || !range)
        co_return;
    // Two free end days can still enclose a paid period: with the 10th to the 15th paid, the 5th
    // to the 20th has free ends but overlaps.
    if (tavinRangeOverlapsPaid(range->from, range->to, *paid)) {
        frameOf(self)->showSnack(QStringLiteral("This salary period has already been paid."), true);
        co_return;
    }
    auto totalsRead = readForPayment(self->loadTavinSalaryAdjustmentTotals(member, range->from, range->to), action, self);
    const std::optional<TavinAdjustmentTotals> totals = co_await std::move(totalsRead);
    if (!totals || !action.current() || !owner)
        co_return;
    const double finalAmount = tavinFinalPaidAmount(member.salaryAmount, *totals);
    // Qt reads a single & in button text as a shortcut mark, so the doubled one shows as Save &
    // Print.
    auto* confirm = new TavinConfirmDialog(QStringLiteral("Confirm Salary Payment"), paymentLines(member, *range, *totals, finalAmount),
                                           QStringLiteral("Save && Print"), owner);
    const bool confirmed = co_await openDialog(confirm);
    if (action.current() && confirmed)
        co_await self->saveTavinSalaryPayment(member, range->from, range->to, *totals, finalAmount);
}

QCoro::Task<> showTavinSalaryHistoryDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent)
{
    QPointer<SettingsTavinOperationsWork> self(work);
    // What the dialogs answer belongs to the restaurant shown when they opened.
    const RestaurantAction action = work->startAction();
    // No paid periods are passed, since the days already paid are the ones a history is asked for.
    auto* dialog = new TavinRangeDialog(frameOf(work), salarySetup(QStringLiteral("Salary History Date Range"), member, {}),
                                        work->today(), parent);
    const std::optional<TavinDateRange> range = co_await askDialog(dialog);
    if (action.current() && range)
        co_await self->exportSalaryHistory(member, range->from, range->to);
}

// Covers all staff, so the setup is a report's and no member is passed to the export.
QCoro::Task<> showTavinAllStaffAttendanceHistoryDialog(SettingsTavinOperationsWork* work, QWidget* parent)
{
    QPointer<SettingsTavinOperationsWork> self(work);
    // What the dialogs answer belongs to the restaurant shown when they opened.
    const RestaurantAction action = work->startAction();
    auto* dialog = new TavinRangeDialog(
        frameOf(work),
        reportSetup(QStringLiteral("Staff Attendance History"), QStringLiteral("Export all staff attendance records within the selected date range.")),
        work->today(), parent);
    const std::optional<TavinDateRange> range = co_await askDialog(dialog);
    if (action.current() && range)
        co_await self->exportAttendanceHistory(range->from, range->to);
}

QCoro::Task<> showTavinAllStaffPaymentHistoryDialog(SettingsTavinOperationsWork* work, QWidget* parent)
{
    QPointer<SettingsTavinOperationsWork> self(work);
    // What the dialogs answer belongs to the restaurant shown when they opened.
    const RestaurantAction action = work->startAction();
    auto* dialog = new TavinRangeDialog(
        frameOf(work),
        reportSetup(QStringLiteral("Complete Staff Payment History"),
                    QStringLiteral("Export all completed staff salary payments within the selected date range.")),
        work->today(), parent);
    const std::optional<TavinDateRange> range = co_await askDialog(dialog);
    if (action.current() && range)
        co_await self->exportAllStaffPaymentHistory(range->from, range->to);
}

} // namespace kobu
