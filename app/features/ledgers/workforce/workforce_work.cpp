/*
 * Runs the workforce ledger: it caches the active staff list, writes staff, attendance, adjustment
 * and salary payment rows, and exports PDF reports. A write takes the restaurant and the user's
 * access before its first await, sends the row, starts an audit entry from the same values, and
 * shows its result only if that restaurant is still current. Staff writes also drop the cached
 * list, which ensureStaffLoaded() fills again on demand. A sequence number shared by loading and
 * invalidation discards answers that arrive too late. For a salary payment, the paid periods and
 * adjustment totals are read by separate methods, and the caller passes the totals and final
 * amount back in.
 */
#include "app/features/ledgers/workforce/workforce_work.h"

#include "app/shared/app/settings_tool.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

#include <stdexcept>

namespace kobu {

namespace {

const QString kTag = QStringLiteral("[Kobu Workforce]");
const QString kStaffTable = QStringLiteral("kobu_workforce_staff");
const QString kPaymentsTable = QStringLiteral("kobu_staff_salary_payments");
// Shared by both payment reports, so TavinSalaryPaymentRecord::fromRow gets the same payment
// columns from either. readPaymentRecords adds the joined staff columns for the restaurant-wide
// report only.
const QString kPaymentColumns = QStringLiteral(
    "paid_from, paid_to, base_salary_snapshot, additions_total, deductions_total, final_paid_amount, paid_at");

QVariantMap workforceMetadata()
{
    return {{QStringLiteral("ledger_area"), QStringLiteral("workforce")}};
}

// Old data is passed only when a staff record is updated or deleted, since the other actions add a
// row and have no earlier state. The metadata is the same for all entries of this ledger.
AuditLogDetails auditDetails(const std::optional<QString>& entityId, const std::optional<QVariantMap>& oldData,
                             const QVariantMap& newData)
{
    AuditLogDetails details;
    details.entityId = entityId;
    details.oldData = oldData;
    details.newData = newData;
    details.metadata = workforceMetadata();
    return details;
}

// Kept out of the coroutines: g++ 12 miscompiles brace-built maps there.
Row staffRow(const QString& restaurantId, const SettingsTavinOperationsWork::StaffEntry& entry)
{
    // Carries no id, and saveStaff does not read one back from the insert, which is why the audit
    // entry of a new member has neither an entity id nor a staff_id value.
    return {{QStringLiteral("restaurant_id"), restaurantId},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("role_category"), entry.roleCategory},
            {QStringLiteral("salary_amount"), entry.salary}};
}

// Holds only what the editor can change, plus the time stamp. The id and restaurant_id belong in
// the filter of the update, so an edit cannot move a record to another restaurant.
Row staffPatch(const SettingsTavinOperationsWork::StaffEntry& entry, const QString& now)
{
    return {{QStringLiteral("name"), entry.name},
            {QStringLiteral("role_category"), entry.roleCategory},
            {QStringLiteral("salary_amount"), entry.salary},
            {QStringLiteral("updated_at"), now}};
}

// Deletion only clears is_active. The row stays in the table, so payments and attendance that
// refer to it can still be joined to a name and role, while loadStaff, which asks for active rows,
// no longer lists it.
Row deletionPatch(const QString& now)
{
    return {{QStringLiteral("is_active"), false}, {QStringLiteral("updated_at"), now}};
}

// Must be built after saveStaff has trimmed the name and clamped the salary, or the audit entry
// would differ from the stored row. The role is kept both as stored and as the label shown to
// readers.
QVariantMap newStaffData(const std::optional<TavinStaffMember>& member, const SettingsTavinOperationsWork::StaffEntry& entry)
{
    return {{QStringLiteral("staff_id"), member ? QVariant(member->id) : QVariant()},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("role_category"), entry.roleCategory},
            {QStringLiteral("role_label"), tavinRoleLabel(entry.roleCategory)},
            {QStringLiteral("salary_amount"), entry.salary}};
}

Row attendanceRow(const QString& restaurantId, const TavinStaffMember& member, const QString& status, const QDate& day,
                  const QString& remarks)
{
    // The remarks key is present even without remarks, as a null value, so the table stores "no
    // remark" as null and not as an empty text. attendanceData drops the key instead.
    return {{QStringLiteral("restaurant_id"), restaurantId},
            {QStringLiteral("staff_id"), member.id},
            {QStringLiteral("attendance_date"), tavinDateKey(day)},
            {QStringLiteral("status"), status},
            {QStringLiteral("remarks"), remarks.isEmpty() ? QVariant() : QVariant(remarks)}};
}

QVariantMap attendanceData(const TavinStaffMember& member, const QString& status, const QDate& day, const QString& remarks)
{
    QVariantMap data {{QStringLiteral("staff_id"), member.id},
                      {QStringLiteral("staff_name"), member.name},
                      {QStringLiteral("role_category"), member.roleCategory},
                      {QStringLiteral("attendance_date"), tavinDateKey(day)},
                      {QStringLiteral("status"), status},
                      {QStringLiteral("status_label"), tavinAuditAttendanceStatusLabel(status)}};
    if (!remarks.isEmpty())
        data.insert(QStringLiteral("remarks"), remarks);
    return data;
}

// The amount is stored as a positive number and the type alone gives its direction: a deduction of
// 500 is the amount 500 with type "deduction", not -500.
Row adjustmentRow(const QString& restaurantId, const TavinStaffMember& member, const QString& type, double amount,
                  const QString& reason, const QDate& day)
{
    return {{QStringLiteral("restaurant_id"), restaurantId},
            {QStringLiteral("staff_id"), member.id},
            {QStringLiteral("adjustment_type"), type},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("adjustment_date"), tavinDateKey(day)}};
}

QVariantMap adjustmentData(const TavinStaffMember& member, const QString& type, double amount, const QString& reason,
                           const QDate& day)
{
    return {{QStringLiteral("staff_id"), member.id},
            {QStringLiteral("staff_name"), member.name},
            {QStringLiteral("role_category"), member.roleCategory},
            {QStringLiteral("adjustment_type"), type},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("adjustment_date"), tavinDateKey(day)}};
}

// Copies the monthly salary into the payment as a snapshot, so a later raise does not change what
// past payments report. Totals and final amount are also stored as given, not worked out again
// when history is read.
Row paymentRow(const QString& restaurantId, const TavinStaffMember& member, const QDate& from, const QDate& to,
               const TavinAdjustmentTotals& totals, double finalAmount)
{
    return {{QStringLiteral("restaurant_id"), restaurantId},
            {QStringLiteral("staff_id"), member.id},
            {QStringLiteral("paid_from"), tavinDateKey(from)},
            {QStringLiteral("paid_to"), tavinDateKey(to)},
            {QStringLiteral("base_salary_snapshot"), member.salaryAmount},
            {QStringLiteral("additions_total"), totals.additions},
            {QStringLiteral("deductions_total"), totals.deductions},
            {QStringLiteral("final_paid_amount"), finalAmount}};
}

// Repeats the payment row for the audit log, but adds the staff name, role and a readable date
// range, so the entry can be understood without looking up the staff record.
QVariantMap paymentData(const TavinStaffMember& member, const QDate& from, const QDate& to, const TavinAdjustmentTotals& totals,
                        double finalAmount)
{
    return {{QStringLiteral("staff_id"), member.id},
            {QStringLiteral("staff_name"), member.name},
            {QStringLiteral("role_category"), member.roleCategory},
            {QStringLiteral("paid_from"), tavinDateKey(from)},
            {QStringLiteral("paid_to"), tavinDateKey(to)},
            {QStringLiteral("date_range"), tavinAuditDateRangeText(from, to)},
            {QStringLiteral("base_salary"), member.salaryAmount},
            {QStringLiteral("additions_total"), totals.additions},
            {QStringLiteral("deductions_total"), totals.deductions},
            {QStringLiteral("final_paid_amount"), finalAmount}};
}

// Time stamps are written in UTC, unlike the day values of this ledger, which come from today()
// and follow the local calendar.
QString nowUtcText()
{
    return clock().nowUtc().toString(Qt::ISODateWithMs);
}

// An update that changed no row did not happen.
void requireChangedRow(const Rows& changed)
{
    if (changed.isEmpty())
        throw std::runtime_error("record not found");
}

QString errorText(const std::exception& error)
{
    return cleanSupabaseErrorText(error);
}

} // namespace

SettingsTavinOperationsWork::SettingsTavinOperationsWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

// The cached staff belong to the previous restaurant. Invalidating also raises the sequence, so a
// read still running for that restaurant cannot fill the list afterwards.
void SettingsTavinOperationsWork::restaurantChanged()
{
    invalidateTavinStaffCache();
}

// The local calendar day, because attendance and pay days are dates as the user sees them. At
// 02:00 on 2 May in a zone 5:30 ahead of UTC, this gives 2 May although the UTC date is still 1
// May.
QDate SettingsTavinOperationsWork::today() const
{
    return clock().nowLocal().date();
}

QString SettingsTavinOperationsWork::restaurantName() const
{
    return frame().displayRestaurantName();
}

void SettingsTavinOperationsWork::openTavinOperationsView()
{
    // The same role test decides whether the tool's card is offered in workforceToolDescriptor;
    // keep the two in step, or a visible card would only lead to this refusal.
    if (!frame().settingsRoleCanSeeOwnerTools()) {
        frame().showSnack(QStringLiteral("Workforce & Ownership Ledger is available to Owner/Admin and Manager roles only."), true);
        return;
    }
    frame().openView(kHomeView);
}

void SettingsTavinOperationsWork::openTavinOperationsChildView(const QString& key)
{
    frame().openView(key);
}

void SettingsTavinOperationsWork::ensureStaffLoaded()
{
    // Cheap to call repeatedly: a running or finished load is left alone. Idle and Failed both
    // start a new read, so calling this again after an error is how a retry happens.
    if (m_staffLoad == StaffLoad::Loading || m_staffLoad == StaffLoad::Loaded)
        return;
    runDetached(loadStaff(), kTag);
}

void SettingsTavinOperationsWork::invalidateTavinStaffCache()
{
    // Raising the number disowns a read in flight. If load 5 is running, this makes it 6 and the
    // next load takes 7; when the answer to 5 arrives it no longer matches and is dropped.
    ++m_staffSequence;
    m_staffLoad = StaffLoad::Idle;
    m_staff.clear();
    m_staffError.clear();
    // Sent last, when state, list and error are already reset. A listener that calls
    // ensureStaffLoaded() from here finds Idle and can start the new read at once.
    emit changed();
}

QCoro::Task<> SettingsTavinOperationsWork::loadStaff()
{
    // The tool may be destroyed while the read is waiting. The guarded pointer turns null then,
    // which lets the code after the await stop before it touches a member.
    QPointer<SettingsTavinOperationsWork> self(this);
    const quint64 sequence = ++m_staffSequence;
    // Set before the signal and before the first suspension. A listener that calls
    // ensureStaffLoaded() during changed() therefore sees Loading and does not start a second
    // read.
    m_staffLoad = StaffLoad::Loading;
    m_staffError.clear();
    emit changed();
    Query read = backend().from(kStaffTable);
    read.select(QStringLiteral("id, name, role_category, salary_amount"))
        .eq(QStringLiteral("restaurant_id"), frame().restaurant().id)
        .eq(QStringLiteral("is_active"), true)
        .order(QStringLiteral("role_category"))
        .order(QStringLiteral("name"));
    try {
        const Rows rows = co_await read.execute();
        // The pointer is tested first because m_staffSequence is itself a member and must not be
        // read once the tool is gone. A differing number means the list was invalidated or a newer
        // load took over, and that load now owns the state.
        if (!self || sequence != m_staffSequence)
            co_return;
        m_staff.clear();
        for (const Row& row : rows)
            m_staff.append(TavinStaffMember::fromRow(row));
        m_staffLoad = StaffLoad::Loaded;
    } catch (const std::exception& error) {
        // A late error needs the same test as a late answer; without it, a failed old read would
        // clear the list and mark a newer load as Failed.
        if (!self || sequence != m_staffSequence)
            co_return;
        // A failed load leaves an empty list with an error text, so callers must look at the state
        // to tell "no staff" from "could not read".
        m_staff.clear();
        m_staffError = errorText(error);
        m_staffLoad = StaffLoad::Failed;
    }
    emit changed();
}

void SettingsTavinOperationsWork::staffWritten(const QString& message)
{
    // The list is dropped rather than patched, so the next load brings the stored values in the
    // query's order by role and name. This comes before the frame refresh, so that a redraw there
    // cannot show the old list.
    invalidateTavinStaffCache();
    frame().refreshSettingsState();
    frame().showSnack(message);
}

// With a member the record is updated, without one it is inserted. The result says whether the row
// was stored, not whether a message was shown. Parameters are taken by value because the coroutine
// outlives the caller's call expression.
QCoro::Task<bool> SettingsTavinOperationsWork::saveStaff(std::optional<TavinStaffMember> member, StaffEntry entry)
{
    const RestaurantAction action(frame(), this);
    const RestaurantSummary restaurant = action.restaurant();
    // Copied before the first await, so the audit entry names the access and restaurant under
    // which the save began, even if either changes while the request runs.
    const UserAccess access = frame().access();
    entry.name = entry.name.trimmed();
    if (entry.name.isEmpty()) {
        frame().showSnack(QStringLiteral("Staff name is required."), true);
        co_return false;
    }
    // Negative salaries become 0, so -500 is stored as 0. The argument order matters: with 0.0
    // first, std::max also turns a NaN into 0.
    entry.salary = std::max(0.0, entry.salary);
    const QVariantMap newData = newStaffData(member, entry);
    try {
        if (member) {
            Query write = backend().from(kStaffTable);
            // Both filters are needed: the id picks the record, and restaurant_id keeps the update
            // within the restaurant the action began with.
            write.eq(QStringLiteral("id"), member->id).eq(QStringLiteral("restaurant_id"), restaurant.id);
            requireChangedRow(co_await write.update(staffPatch(entry, nowUtcText())));
        } else {
            co_await backend().from(kStaffTable).insert(staffRow(restaurant.id, entry));
        }
    } catch (const std::exception& error) {
        // If another restaurant is shown by now, the failure is still returned to the caller but
        // no message appears, since it would seem to concern the wrong restaurant.
        if (action.current())
            frame().showSnack((member ? QStringLiteral("Could not update staff record: ") : QStringLiteral("Could not save staff record: "))
                                  + errorText(error),
                              true);
        co_return false;
    }
    if (member) {
        // The member still holds the values from before the edit, so comparing it with the entry
        // gives the changes. Saving without a change is allowed and still audited, with the
        // "checked and saved" text.
        const QStringList changes = tavinReadableStaffChanges(*member, entry.name, entry.roleCategory, entry.salary);
        const QString summary = changes.isEmpty()
            ? QStringLiteral("Staff payroll record checked and saved for %1.").arg(entry.name)
            : QStringLiteral("Staff payroll record updated for %1: %2.").arg(entry.name, changes.join(QStringLiteral("; ")));
        // The audit write is started and not awaited: the row is already stored, so the caller's
        // result does not depend on the log entry. It comes before the current() test below,
        // because the save must be logged even after a switch of restaurant.
        runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.staff.updated"), entry.name, QStringLiteral("workforce_staff"),
                                      restaurant, summary, auditDetails(member->id, tavinStaffAuditData(*member), newData)),
                    kTag);
    } else {
        const QString summary = QStringLiteral("Staff payroll record created for %1 as %2 with monthly salary %3.")
                                    .arg(entry.name, tavinRoleLabel(entry.roleCategory), formatCurrency(entry.salary));
        runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.staff.created"), entry.name, QStringLiteral("workforce_staff"),
                                      restaurant, summary, auditDetails(std::nullopt, std::nullopt, newData)),
                    kTag);
    }
    // The save succeeded, so the result stays true. Only the message and the cache reset are
    // skipped, as the staff list now shown belongs to another restaurant.
    if (!action.current())
        co_return true;
    staffWritten(member ? QStringLiteral("Staff record updated.") : QStringLiteral("Staff record saved."));
    co_return true;
}

// Follows the same steps as saveStaff, but the write is a patch that deactivates the row. Old data
// in the audit entry is the full member as passed in; new data needs only the id and the cleared
// flag.
QCoro::Task<bool> SettingsTavinOperationsWork::deleteStaff(TavinStaffMember member)
{
    const RestaurantAction action(frame(), this);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = frame().access();
    try {
        Query write = backend().from(kStaffTable);
        write.eq(QStringLiteral("id"), member.id).eq(QStringLiteral("restaurant_id"), restaurant.id);
        requireChangedRow(co_await write.update(deletionPatch(nowUtcText())));
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not delete staff record: ") + errorText(error), true);
        co_return false;
    }
    QVariantMap newData {{QStringLiteral("staff_id"), member.id}, {QStringLiteral("is_active"), false}};
    const QString summary = QStringLiteral("Staff payroll record deleted from the active Workforce Ledger for %1. Salary history "
                                           "remains available in reports and Audit Logs.")
                                .arg(member.name);
    runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.staff.deleted"), member.name, QStringLiteral("workforce_staff"),
                                  restaurant, summary, auditDetails(member.id, tavinStaffAuditData(member), newData)),
                kTag);
    if (action.current())
        staffWritten(QStringLiteral("Staff record deleted."));
    co_return true;
}

// Adds a row on each call and does not replace an earlier entry for the same day. A database
// refusal arrives as an exception and is reported like other failed writes.
QCoro::Task<bool> SettingsTavinOperationsWork::saveAttendance(TavinStaffMember member, QString status, QDate day, QString remarks)
{
    const RestaurantAction action(frame(), this);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = frame().access();
    remarks = remarks.trimmed();
    // A blank status, such as two spaces, counts as "present". A status with any other content is
    // stored exactly as passed. The default is set before the insert, so row, summary and audit
    // data agree.
    if (status.trimmed().isEmpty())
        status = QStringLiteral("present");
    try {
        co_await backend().from(QStringLiteral("kobu_staff_attendance")).insert(attendanceRow(restaurant.id, member, status, day, remarks));
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not save attendance: ") + errorText(error), true);
        co_return false;
    }
    const QString summary = QStringLiteral("Attendance recorded for %1 on %2: %3.")
                                .arg(member.name, tavinAuditDateText(day), tavinAuditAttendanceStatusLabel(status));
    runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.staff.attendance_recorded"), member.name,
                                  QStringLiteral("workforce_attendance"), restaurant, summary,
                                  auditDetails(member.id, std::nullopt, attendanceData(member, status, day, remarks))),
                kTag);
    // No staffWritten() here: attendance is not part of the cached staff fields, so the list stays
    // valid. The same holds for adjustments and payments.
    if (action.current())
        frame().showSnack(QStringLiteral("Attendance saved."));
    co_return true;
}

QCoro::Task<bool> SettingsTavinOperationsWork::saveAdjustment(TavinStaffMember member, QString type, double amount, QString reason,
                                                              QDate day)
{
    const RestaurantAction action(frame(), this);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = frame().access();
    reason = reason.trimmed();
    // Reduces the type to two values before it is used: exactly "deduction" stays, and everything
    // else is stored as "addition".
    if (type != QLatin1String("deduction"))
        type = QStringLiteral("addition");
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts;
    // a test for amount <= 0 would let NaN through.
    if (!(amount > 0)) {
        frame().showSnack(QStringLiteral("Amount must be greater than zero."), true);
        co_return false;
    }
    if (reason.isEmpty()) {
        frame().showSnack(QStringLiteral("Reason is required for salary adjustments."), true);
        co_return false;
    }
    try {
        co_await backend().from(QStringLiteral("kobu_staff_salary_adjustments"))
            .insert(adjustmentRow(restaurant.id, member, type, amount, reason, day));
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not save salary adjustment: ") + errorText(error), true);
        co_return false;
    }
    const QString summary = QStringLiteral("Salary %1 added for %2: %3 on %4. Reason: %5.")
                                .arg(type, member.name, formatCurrency(amount), tavinAuditDateText(day), reason);
    runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.staff.salary_adjustment_added"), member.name,
                                  QStringLiteral("workforce_salary_adjustment"), restaurant, summary,
                                  auditDetails(member.id, std::nullopt, adjustmentData(member, type, amount, reason, day))),
                kTag);
    if (action.current())
        frame().showSnack(QStringLiteral("Salary adjustment saved."));
    co_return true;
}

// Gives the paid periods in the form the salary range rules take, such as tavinSalaryRangeRefusal.
// It has no catch of its own, so a failed read reaches the caller as an exception and is not
// mistaken for "nothing paid yet". After the await only local values are used.
QCoro::Task<TavinPaidPeriods> SettingsTavinOperationsWork::loadTavinSalaryPaidPeriods(TavinStaffMember member)
{
    const QDate day = today();
    Query read = backend().from(kPaymentsTable);
    read.select(QStringLiteral("paid_from, paid_to"))
        .eq(QStringLiteral("restaurant_id"), frame().restaurant().id)
        .eq(QStringLiteral("staff_id"), member.id)
        .order(QStringLiteral("paid_from"));
    const Rows rows = co_await read.execute();
    TavinPaidPeriods periods;
    for (const Row& row : rows)
        periods.append(TavinSalaryPaymentPeriod::fromRow(row, day));
    co_return periods;
}

// Counts adjustments by their adjustment date, both ends included: for 1 to 30 June, one dated 30
// June counts and one dated 1 July does not. A failed read is thrown to the caller, so it cannot
// pass for totals of zero.
QCoro::Task<TavinAdjustmentTotals> SettingsTavinOperationsWork::loadTavinSalaryAdjustmentTotals(TavinStaffMember member, QDate from,
                                                                                                 QDate to)
{
    Query read = backend().from(QStringLiteral("kobu_staff_salary_adjustments"));
    read.select(QStringLiteral("adjustment_type, amount, adjustment_date"))
        .eq(QStringLiteral("restaurant_id"), frame().restaurant().id)
        .eq(QStringLiteral("staff_id"), member.id)
        .gte(QStringLiteral("adjustment_date"), tavinDateKey(from))
        .lte(QStringLiteral("adjustment_date"), tavinDateKey(to));
    const Rows rows = co_await read.execute();
    co_return tavinAdjustmentTotals(rows);
}

// Stores the figures as passed and does not recompute them, so totals and finalAmount must belong
// together: a salary of 30,000 with 2,000 added and 500 deducted goes with 31,500. The period is
// not compared with paid periods here either; that rule is in tavinSalaryRangeRefusal.
QCoro::Task<bool> SettingsTavinOperationsWork::saveTavinSalaryPayment(TavinStaffMember member, QDate from, QDate to,
                                                                      TavinAdjustmentTotals totals, double finalAmount)
{
    const RestaurantAction action(frame(), this);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = frame().access();
    // Filled before the first await, so the receipt carries the restaurant name and the day of the
    // moment the payment was made, even if the insert finishes after midnight or after a switch.
    TavinSalaryReceipt receipt;
    receipt.restaurantName = restaurantName();
    receipt.member = member;
    receipt.from = from;
    receipt.to = to;
    receipt.additions = totals.additions;
    receipt.deductions = totals.deductions;
    receipt.finalAmount = finalAmount;
    receipt.today = today();
    try {
        co_await backend().from(kPaymentsTable).insert(paymentRow(restaurant.id, member, from, to, totals, finalAmount));
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not save salary payment: ") + errorText(error), true);
        co_return false;
    }
    const QString summary = QStringLiteral("Salary payment saved for %1 for %2. Final paid amount: %3.")
                                .arg(member.name, tavinAuditDateRangeText(from, to), formatCurrency(finalAmount));
    runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.staff.salary_payment_saved"), member.name,
                                  QStringLiteral("workforce_salary_payment"), restaurant, summary,
                                  auditDetails(member.id, std::nullopt, paymentData(member, from, to, totals, finalAmount))),
                kTag);
    // A separate try block, because from here on the payment exists. An error in the receipt must
    // not reach the handler above, which returns false and would make a stored payment look
    // unsaved.
    try {
        auto build = buildTavinSalaryReceipt(receipt);
        const auto document = co_await std::move(build);
        // The receipt goes out only while its restaurant is shown.
        if (!action.current())
            co_return true;
        co_await outputTavinPdfDocument(document);
    } catch (const std::exception& error) {
        // The payment stands; only its receipt is missing.
        if (action.current())
            frame().showSnack(QStringLiteral("Salary payment saved, but the receipt could not be shared: ") + errorText(error), true);
        // True although the receipt failed: the result speaks for the payment row, and a caller
        // that saw false could lead the user to pay the same period twice.
        co_return true;
    }
    if (action.current())
        frame().showSnack(QStringLiteral("Salary payment saved."));
    co_return true;
}

// Reads, builds and outputs in turn, and checks the restaurant again after the read and after the
// build, since it may change during either wait. Restaurant name and day are taken at the start. A
// range without rows is not refused here; the report is built from an empty list.
QCoro::Task<> SettingsTavinOperationsWork::exportAttendanceHistory(QDate from, QDate to)
{
    const RestaurantAction action(frame(), this);
    const QString name = restaurantName();
    const QDate day = today();
    try {
        Query read = backend().from(QStringLiteral("kobu_staff_attendance"));
        // Staff name and role come from the joined staff record, not from the attendance row.
        // There is no filter on is_active, so deleted members keep their place in the history.
        read.select(QStringLiteral("attendance_date, status, remarks, kobu_workforce_staff(name, role_category)"))
            .eq(QStringLiteral("restaurant_id"), action.id())
            .gte(QStringLiteral("attendance_date"), tavinDateKey(from))
            .lte(QStringLiteral("attendance_date"), tavinDateKey(to))
            .order(QStringLiteral("attendance_date"), false);
        const Rows rows = co_await read.execute();
        action.ensureCurrent();
        QList<TavinAttendanceHistoryRecord> records;
        for (const Row& row : rows)
            records.append(TavinAttendanceHistoryRecord::fromRow(row, day));
        auto build = buildTavinAttendanceHistoryReport(name, from, to, records, clock().nowLocal());
        const auto document = co_await std::move(build);
        action.ensureCurrent();
        co_await outputTavinPdfDocument(document);
    } catch (const std::exception& error) {
        // Nothing is shown when the restaurant has changed, so an export abandoned for that reason
        // ends silently.
        if (action.current())
            frame().showSnack(QStringLiteral("Could not export staff attendance history: ") + errorText(error), true);
    }
}

// An empty staffId means all staff of the restaurant. Errors are left to the two export methods,
// whose catch blocks word the message for their own report.
QCoro::Task<QList<TavinSalaryPaymentRecord>> SettingsTavinOperationsWork::readPaymentRecords(QString restaurantId, QString staffId,
                                                                                             QDate from, QDate to)
{
    const QDate day = today();
    Query read = backend().from(kPaymentsTable);
    // One staff member's report names the member; the restaurant's names
    // each payment's staff record.
    read.select(staffId.isEmpty() ? kPaymentColumns + QStringLiteral(", kobu_workforce_staff(name, role_category)") : kPaymentColumns)
        .eq(QStringLiteral("restaurant_id"), restaurantId);
    if (!staffId.isEmpty())
        read.eq(QStringLiteral("staff_id"), staffId);
    // Selects payments that share at least one day with the range, not only those inside it. For
    // 10 to 20 June, a payment for 1 to 12 June is included because it ends on or after the 10th
    // and starts on or before the 20th; one for 21 to 30 June is not. An included payment keeps
    // its full amounts.
    read.gte(QStringLiteral("paid_to"), tavinDateKey(from))
        .lte(QStringLiteral("paid_from"), tavinDateKey(to))
        .order(QStringLiteral("paid_from"), false);
    const Rows rows = co_await read.execute();
    QList<TavinSalaryPaymentRecord> records;
    for (const Row& row : rows)
        records.append(TavinSalaryPaymentRecord::fromRow(row, day));
    co_return records;
}

// The member's id must not be empty, because readPaymentRecords would then return the payments of
// all staff under this one member's name. Name and role for the report come from the member passed
// in, as its rows are read without the staff join.
QCoro::Task<> SettingsTavinOperationsWork::exportSalaryHistory(TavinStaffMember member, QDate from, QDate to)
{
    const RestaurantAction action(frame(), this);
    const QString name = restaurantName();
    try {
        const QList<TavinSalaryPaymentRecord> records = co_await readPaymentRecords(action.id(), member.id, from, to);
        action.ensureCurrent();
        auto build = buildTavinSalaryHistoryReport(name, member, from, to, records);
        const auto document = co_await std::move(build);
        action.ensureCurrent();
        co_await outputTavinPdfDocument(document);
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not export salary history: ") + errorText(error), true);
    }
}

QCoro::Task<> SettingsTavinOperationsWork::exportAllStaffPaymentHistory(QDate from, QDate to)
{
    const RestaurantAction action(frame(), this);
    const QString name = restaurantName();
    try {
        // The empty id asks for the payments of all staff, and with it the join that gives each
        // record its own name and role. Deactivated members are included, since only the payments
        // table is filtered.
        const QList<TavinSalaryPaymentRecord> records = co_await readPaymentRecords(action.id(), QString(), from, to);
        action.ensureCurrent();
        auto build = buildTavinAllStaffPaymentHistoryReport(name, from, to, records, clock().nowLocal());
        const auto document = co_await std::move(build);
        action.ensureCurrent();
        co_await outputTavinPdfDocument(document);
    } catch (const std::exception& error) {
        if (action.current())
            frame().showSnack(QStringLiteral("Could not export complete staff payment history: ") + errorText(error), true);
    }
}

SettingsToolDescriptor workforceToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("workforce");
    const QString home = SettingsTavinOperationsWork::kHomeView;
    // The staff page is tied to the ledger's home page, and the home page to the main settings
    // view, so the pages form a chain that matches how the user reaches them.
    tool.views = {settingsPage(home, SettingsFrame::kMainView),
                  settingsPage(SettingsTavinOperationsWork::kStaffView, home)};
    tool.cards = {{15, settings_card::workforce, [](const SettingsFrame& frame) { return frame.settingsRoleCanSeeOwnerTools(); }}};
    // Builds a new tool for the frame it is given and keeps no pointer to it here. The lambda
    // captures nothing, so the descriptor can outlive this function.
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsTavinOperationsWork(frame); };
    return tool;
}

} // namespace kobu
