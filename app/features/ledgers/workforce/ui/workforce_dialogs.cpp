/*
 * Builds the ledger dialogs for date ranges, staff, attendance, salary adjustments, owners,
 * confirmations and the deduction method, and holds back input that fails its checks. Each
 * constructor stacks its fields in one column and ends with the button row. Dialogs with required
 * fields override accept(): they show the first problem in an error line and fill m_entry only
 * once the checks pass, while simpler ones read their widgets in answer(). Date buttons start a
 * detached coroutine that opens the date picker and writes the day back if the dialog still
 * exists. The dialogs only collect values and save nothing themselves.
 */
#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"

#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/calendar_style.h"
#include "app/shared/widgets/character_limit.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "backend/client/text_limits.h"
#include "platform/clock.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kTag = QStringLiteral("[Kobu Workforce]");
const QString kCalendarIcon = QStringLiteral(":/icons/orders/calendar.svg");

QLabel* textLine(const QString& text, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), tone);
    return label;
}

// Starts hidden, so an untouched dialog shows no empty red line; setError() brings it up.
QLabel* errorLine(QWidget* parent)
{
    QLabel* label = textLine(QString(), 800, 12, TextTone::Danger, parent);
    label->setObjectName(QStringLiteral("tavinDialogError"));
    label->hide();
    return label;
}

// An empty text also hides the line, so the same call both reports a problem and clears the last
// one.
void setError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QPushButton* calendarButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("kobuOutlined", true);
    button->setFont(kobuWindowsFont(700, 13));
    setTextTone(button, TextTone::Strong);
    setToneIcon(button, kCalendarIcon, 16, TextTone::Strong);
    return button;
}

// A labelled one-line field of a ledger dialog.
QLineEdit* labelledField(QVBoxLayout* column, const QString& label, const QString& text, QWidget* parent)
{
    // The change callback does nothing because the dialogs read the text from the returned line
    // edit when they are accepted or asked for their answer.
    auto* field = new SettingsTextField(label, text, [](const QString&) { }, parent);
    field->lineEdit()->setAccessibleName(label);
    column->addWidget(field);
    return field->lineEdit();
}

QList<KobuDropdownItem> dropdownItems(const QList<QPair<QString, QString>>& choices)
{
    QList<KobuDropdownItem> items;
    for (const auto& [value, label] : choices)
        items.append({value, label});
    return items;
}

// Dialogs that only need the value at the end pass an empty callback; the staff editor passes one
// to react to each new role.
KobuDropdownFormField* dropdown(const QString& label, const QString& value, const QList<QPair<QString, QString>>& choices,
                                KobuDropdownFormField::OnChanged onChanged, QWidget* parent)
{
    KobuDropdownOptions options;
    options.labelText = label;
    auto* field = new KobuDropdownFormField(value, dropdownItems(choices), std::move(onChanged), options, parent);
    field->comboBox()->setAccessibleName(label);
    return field;
}

// The confirming button of a dialog's button row.
QPushButton* confirmButton(QDialogButtonBox* buttons)
{
    // The button is found by its role and not by its text, since each dialog words it differently
    // ("OK", "Continue").
    for (QAbstractButton* candidate : buttons->buttons()) {
        if (buttons->buttonRole(candidate) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(candidate);
    }
    // Null when the row has no accept button, so callers that keep the result test it before
    // enabling or disabling it.
    return nullptr;
}

// Installs the column as the dialog's layout and puts the title in it, so it has to run before
// other rows are added; rows appear in the order they are added.
QVBoxLayout* dialogColumn(QDialog* dialog, const QString& title)
{
    auto* column = new QVBoxLayout(dialog);
    column->setSpacing(10);
    addDialogTitle(dialog, column, title);
    dialog->setMinimumWidth(380);
    return column;
}

// The picker for a date button of a dialog; the button shows the picked day.
QCoro::Task<> pickInto(QPointer<SettingsFrame> frame, QPointer<QDialog> dialog, QDate wanted,
                       std::function<void(QDate)> apply)
{
    // The empty braces mean no paid periods: attendance and adjustment days are not held back by
    // salaries already paid.
    const std::optional<QDate> picked = co_await pickTavinLedgerDate(frame.data(), wanted, {}, dialog.data());
    // The dialog may be destroyed while the picker is open. Checking it here lets the apply
    // callbacks use their own pointer to the same dialog without a check. A cancelled pick leaves
    // the old day in place.
    if (dialog && picked)
        apply(*picked);
}

} // namespace

// Blocked days inside the calendar's range can still be clicked. The dialog therefore marks them
// as locked, disables the confirming button while one is selected, and ignores activation on them.
TavinDatePickerDialog::TavinDatePickerDialog(const QDate& initial, TavinPaidPeriods blocked, const QDate& today, QWidget* parent)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget(this))
    , m_blocked(std::move(blocked))
    , m_today(today)
{
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Select Date"));
    // The range keeps the selection between the first ledger day and today; paid periods inside it
    // are dealt with by tavinDaySelectable().
    m_calendar->setDateRange(kTavinFirstDay, today);
    m_calendar->setSelectedDate(initial);
    kobuStyleCalendar(m_calendar);
    column->addWidget(m_calendar);
    QDialogButtonBox* buttons = addDialogButtons(this, column, QStringLiteral("OK"));
    m_select = confirmButton(buttons);
    // The page signal is connected after the calendar was set to its first month, so that month
    // has to be marked by hand.
    markDays(initial.year(), initial.month());
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &TavinDatePickerDialog::markDays);
    const auto follow = [this] {
        if (m_select)
            m_select->setEnabled(tavinDaySelectable(m_calendar->selectedDate(), m_blocked, m_today));
    };
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, follow);
    // Activating a day, for example by double-click or Enter, goes past the confirming button, so
    // the same test is repeated before accepting.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& day) {
        if (tavinDaySelectable(day, m_blocked, m_today))
            accept();
    });
    // The initial selection was made before the signal was connected, so the button's first state
    // is set here.
    follow();
}

// Runs for each page shown. Formats are only added and never cleared, which works because
// m_blocked and m_today stay the same for the dialog's lifetime.
void TavinDatePickerDialog::markDays(int year, int month)
{
    // Locked days look it: faint and struck through.
    QTextCharFormat locked;
    locked.setForeground(currentToneColor(TextTone::Faint));
    locked.setFontStrikeOut(true);
    const QDate shown(year, month, 1);
    // The grid also shows days of the neighbouring months, so the walk starts a week before the
    // 1st and ends 42 days after it. For March 2024 that is 23 February to 12 April.
    for (QDate day = shown.addDays(-7); day <= shown.addDays(42); day = day.addDays(1)) {
        if (!tavinDaySelectable(day, m_blocked, m_today))
            m_calendar->setDateTextFormat(day, locked);
    }
}

QDate TavinDatePickerDialog::answer() const
{
    return m_calendar->selectedDate();
}

// The periods are taken by value because the coroutine still needs them after the dialog closes,
// when a caller's own copy may be gone.
QCoro::Task<std::optional<QDate>> pickTavinLedgerDate(SettingsFrame* frame, QDate wanted, TavinPaidPeriods blocked,
                                                       QWidget* parent)
{
    QPointer<SettingsFrame> tab(frame);
    // Read once, so the dialog and the check after it use the same day even if midnight passes
    // while the picker is open.
    const QDate today = clock().nowLocal().date();
    const std::optional<QDate> initial = latestAvailableTavinDate(blocked, wanted, today);
    // With no free day there is nothing to open the calendar on. The user gets a notice, and the
    // caller sees the same empty result as for a cancelled pick.
    if (!initial) {
        if (tab)
            tab->showSnack(QStringLiteral("No selectable date is available for this period."), true);
        co_return std::nullopt;
    }
    const std::optional<QDate> picked = co_await askDialog(new TavinDatePickerDialog(*initial, blocked, today, parent));
    // Checked again on the result, so a caller never receives a locked day however the dialog came
    // to be accepted.
    if (picked && !tavinDaySelectable(*picked, blocked, today))
        co_return std::nullopt;
    co_return picked;
}

// Starts with a range already filled in: one derived from the paid periods for a salary, otherwise
// the first of this month up to today. The confirming button is enabled only while refusal()
// returns an empty text.
TavinRangeDialog::TavinRangeDialog(SettingsFrame* frame, Setup setup, const QDate& today, QWidget* parent)
    : QDialog(parent)
    , m_frame(frame)
    , m_setup(std::move(setup))
    , m_today(today)
{
    QVBoxLayout* column = dialogColumn(this, m_setup.title);
    if (m_setup.salary) {
        m_range = tavinSalaryInitialRange(m_setup.paid, today);
        column->addWidget(textLine(m_setup.staffName, 800, 14, TextTone::Strong, this));
    } else {
        m_range = {tavinStartOfMonth(today), today};
        if (!m_setup.description.trimmed().isEmpty())
            column->addWidget(textLine(m_setup.description.trimmed(), 600, 13, TextTone::Body, this));
    }
    m_fromButton = calendarButton(QString(), this);
    m_toButton = calendarButton(QString(), this);
    column->addWidget(m_fromButton);
    column->addWidget(m_toButton);
    // The note mentions paid dates only when there are some to lock.
    const bool locksPaid = m_setup.salary && !m_setup.paid.isEmpty();
    column->addWidget(textLine(locksPaid ? QStringLiteral("Future dates and completed salary payment dates are locked.")
                                         : QStringLiteral("Future dates are locked."),
                               600, 12, TextTone::Muted, this));
    m_error = errorLine(this);
    column->addWidget(m_error);
    QDialogButtonBox* buttons = addDialogButtons(this, column, QStringLiteral("Continue"));
    m_continue = confirmButton(buttons);
    connect(m_fromButton, &QPushButton::clicked, this, [this] { pick(true); });
    connect(m_toButton, &QPushButton::clicked, this, [this] { pick(false); });
    refresh();
}

// Returns the reason the range can't be used, or an empty text when it can. Salary ranges are
// checked against the paid periods, other ranges against today.
QString TavinRangeDialog::refusal() const
{
    return m_setup.salary ? tavinSalaryRangeRefusal(m_range.from, m_range.to, m_setup.paid)
                          : tavinLedgerRangeRefusal(m_range.from, m_range.to, m_today);
}

// Has to run after each change of m_range, since the button texts, the error line and the
// confirming button are all derived from it here.
void TavinRangeDialog::refresh()
{
    m_fromButton->setText(QStringLiteral("From ") + tavinAuditDateText(m_range.from));
    m_toButton->setText(QStringLiteral("To ") + tavinAuditDateText(m_range.to));
    const QString text = refusal();
    setError(m_error, text);
    if (m_continue)
        m_continue->setEnabled(text.isEmpty());
}

void TavinRangeDialog::pick(bool from)
{
    // The lambda captures nothing on purpose: it is destroyed when pick() returns, while its
    // coroutine may still be waiting. What the coroutine needs is passed as parameters, which live
    // in the coroutine itself.
    const auto run = [](QPointer<TavinRangeDialog> dialog, QPointer<SettingsFrame> frame, bool from, QDate wanted,
                        TavinPaidPeriods blocked) -> QCoro::Task<> {
        const std::optional<QDate> picked = co_await pickTavinLedgerDate(frame.data(), wanted, blocked, dialog.data());
        if (!dialog || !picked)
            co_return;
        TavinDateRange& range = dialog->m_range;
        // Keeps from no later than to. With 10 to 20 March, picking 25 as the start moves the end
        // to 25 as well; picking 5 as the end gives 10, the start. Only the end is ever moved to
        // fit.
        if (from) {
            range.from = *picked;
            if (range.to < range.from)
                range.to = range.from;
        } else {
            range.to = *picked < range.from ? range.from : *picked;
        }
        dialog->refresh();
    };
    // Only salary ranges lock paid days; for other ledgers the picker gets an empty list.
    const TavinPaidPeriods blocked = m_setup.salary ? m_setup.paid : TavinPaidPeriods {};
    runDetached(run(this, m_frame, from, from ? m_range.from : m_range.to, blocked), kTag);
}

TavinStaffEditorDialog::TavinStaffEditorDialog(const std::optional<TavinStaffMember>& member, QWidget* parent)
    : QDialog(parent)
{
    QVBoxLayout* column = dialogColumn(this, member ? QStringLiteral("Edit Staff") : QStringLiteral("Add Staff"));
    m_name = labelledField(column, QStringLiteral("Staff name"), member ? member->name : QString(), this);
    keepNameLine(m_name, textlimit::name);
    // A new member starts as manager, which keeps the custom role field hidden.
    const QString choice = member ? tavinRoleDropdownValue(member->roleCategory) : QStringLiteral("manager");
    m_role = dropdown(QStringLiteral("Role / Category"), choice, tavinRoleChoices(), [this](const QVariant&) { showCustom(); }, this);
    column->addWidget(m_role);
    // The dropdown value "staff" stands for a custom role. Only then is the stored role shown as
    // text in the custom field; for the listed roles that field starts empty.
    const bool custom = member && choice == QLatin1String("staff");
    auto* customColumn = new QVBoxLayout;
    customColumn->setContentsMargins(0, 0, 0, 0);
    m_customBox = new QWidget(this);
    m_customBox->setLayout(customColumn);
    // The field's parent is m_customBox, so hiding the box takes the label and the input away
    // together.
    m_custom = labelledField(customColumn, QStringLiteral("Custom role / category"),
                             custom ? tavinRoleLabel(member->roleCategory) : QString(), m_customBox);
    keepNameLine(m_custom, textlimit::label);
    column->addWidget(m_customBox);
    m_salary = labelledField(column, QStringLiteral("Monthly salary"), member ? tavinCleanNumber(member->salaryAmount) : QString(),
                             this);
    m_salary->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_error = errorLine(this);
    column->addWidget(m_error);
    addDialogButtons(this, column, QStringLiteral("Save"));
    // Sets the first visibility of the custom field; later changes come through the dropdown's
    // callback.
    showCustom();
}

void TavinStaffEditorDialog::showCustom()
{
    const QString choice = m_role->value().toString().trimmed();
    m_customBox->setVisible(choice.isEmpty() || choice == QLatin1String("staff"));
}

// Returning without calling QDialog::accept() keeps the dialog open with the error shown and the
// typed text intact.
void TavinStaffEditorDialog::accept()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setError(m_error, QStringLiteral("Staff name is required."));
        return;
    }
    const std::optional<double> salary = tavinParseAmount(m_salary->text());
    if (!salary) {
        setError(m_error, QStringLiteral("Enter the monthly salary as a number, such as 25000."));
        return;
    }
    m_entry.name = name;
    m_entry.salary = *salary;
    // The custom text is passed along whatever the role, including text left in the field after it
    // was hidden.
    m_entry.roleCategory = tavinStoredRoleCategory(m_role->value().toString(), m_custom->text());
    QDialog::accept();
}

TavinConfirmDialog::TavinConfirmDialog(const QString& title, const QList<Line>& lines, const QString& confirmText, QWidget* parent)
    : QDialog(parent)
{
    QVBoxLayout* column = dialogColumn(this, title);
    for (const Line& line : lines) {
        if (line.gapBefore > 0)
            column->addSpacing(line.gapBefore);
        column->addWidget(textLine(line.text, line.bold ? 900 : 600, line.bold ? 15 : 13,
                                   line.bold ? TextTone::Strong : TextTone::Body, this));
    }
    addDialogButtons(this, column, confirmText);
}

// Has no required field, so accept() is not overridden and answer() reads the widgets. Only the
// day is kept in a member, since the button holds it merely as display text.
TavinAttendanceDialog::TavinAttendanceDialog(SettingsFrame* frame, const TavinStaffMember& member, const QDate& today,
                                             QWidget* parent)
    : QDialog(parent)
    , m_frame(frame)
    , m_day(today)
{
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Attendance - ") + member.name);
    m_status = dropdown(QStringLiteral("Attendance status"), QStringLiteral("present"), tavinAttendanceStatuses(), {}, this);
    column->addWidget(m_status);
    m_dateButton = calendarButton(tavinAuditDateText(m_day), this);
    column->addWidget(m_dateButton);
    m_remarks = labelledField(column, QStringLiteral("Remarks"), QString(), this);
    addDialogButtons(this, column, QStringLiteral("Save"));
    connect(m_dateButton, &QPushButton::clicked, this, [this] {
        QPointer<TavinAttendanceDialog> self(this);
        std::function<void(QDate)> apply = [self](QDate day) {
            self->m_day = day;
            self->m_dateButton->setText(tavinAuditDateText(day));
        };
        runDetached(pickInto(m_frame, this, m_day, std::move(apply)), kTag);
    });
}

TavinAttendanceDialog::Entry TavinAttendanceDialog::answer() const
{
    const QString status = m_status->value().toString().trimmed();
    // An empty status counts as present, the same value the dropdown starts with.
    return {status.isEmpty() ? QStringLiteral("present") : status, m_day, m_remarks->text().trimmed()};
}

// The day in m_entry is current from the start and follows each pick; the type, amount and reason
// are filled in by accept().
TavinAdjustmentDialog::TavinAdjustmentDialog(SettingsFrame* frame, const TavinStaffMember& member, const QDate& today,
                                             QWidget* parent)
    : QDialog(parent)
    , m_frame(frame)
{
    m_entry.day = today;
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Salary Adjustment - ") + member.name);
    m_type = dropdown(QStringLiteral("Type"), QStringLiteral("addition"),
                      {{QStringLiteral("addition"), QStringLiteral("Addition")}, {QStringLiteral("deduction"), QStringLiteral("Deduction")}},
                      {}, this);
    column->addWidget(m_type);
    m_amount = labelledField(column, QStringLiteral("Amount"), QString(), this);
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_reason = labelledField(column, QStringLiteral("Reason"), QString(), this);
    m_dateButton = calendarButton(tavinAuditDateText(today), this);
    column->addWidget(m_dateButton);
    m_error = errorLine(this);
    column->addWidget(m_error);
    addDialogButtons(this, column, QStringLiteral("Save"));
    connect(m_dateButton, &QPushButton::clicked, this, [this] {
        QPointer<TavinAdjustmentDialog> self(this);
        std::function<void(QDate)> apply = [self](QDate day) {
            self->m_entry.day = day;
            self->m_dateButton->setText(tavinAuditDateText(day));
        };
        runDetached(pickInto(m_frame, this, m_entry.day, std::move(apply)), kTag);
    });
}

void TavinAdjustmentDialog::accept()
{
    const std::optional<double> amount = tavinParseAmount(m_amount->text());
    // Text that is no number is told so, not that its amount is too small.
    if (!amount) {
        setError(m_error, QStringLiteral("Enter the amount as a number, such as 500."));
        return;
    }
    // Written as a negated test so that a NaN is refused too, along with 0 and negative amounts.
    if (!(*amount > 0)) {
        setError(m_error, QStringLiteral("Amount must be greater than zero."));
        return;
    }
    const QString reason = m_reason->text().trimmed();
    if (reason.isEmpty()) {
        setError(m_error, QStringLiteral("Reason is required for salary adjustments."));
        return;
    }
    const QString type = m_type->value().toString().trimmed();
    // Anything other than "deduction" is stored as an addition. The amount is always positive, so
    // the type alone tells which way it counts.
    m_entry.type = type == QLatin1String("deduction") ? type : QStringLiteral("addition");
    m_entry.amount = *amount;
    m_entry.reason = reason;
    QDialog::accept();
}

TavinOwnerEditorDialog::TavinOwnerEditorDialog(const std::optional<TavinOwnerRecord>& owner, QWidget* parent)
    : QDialog(parent)
{
    QVBoxLayout* column = dialogColumn(this, owner ? QStringLiteral("Edit Owner") : QStringLiteral("Add Owner"));
    m_name = labelledField(column, QStringLiteral("Owner name"), owner ? owner->name : QString(), this);
    keepNameLine(m_name, textlimit::name);
    m_share = labelledField(column, QStringLiteral("Share percentage"), owner ? tavinCleanNumber(owner->sharePercent) : QString(), this);
    m_share->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_error = errorLine(this);
    column->addWidget(m_error);
    addDialogButtons(this, column, QStringLiteral("Save"));
}

// Checks the name first and then the share, so one problem is shown at a time; m_entry is replaced
// as a whole once both pass.
void TavinOwnerEditorDialog::accept()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setError(m_error, QStringLiteral("Owner name is required."));
        return;
    }
    const std::optional<double> share = tavinParseSharePercent(m_share->text());
    if (!share) {
        setError(m_error, QStringLiteral("Enter the share as a number from 0 to 100, such as 25."));
        return;
    }
    m_entry = {name, *share};
    QDialog::accept();
}

TavinDeductionModeDialog::TavinDeductionModeDialog(QWidget* parent)
    : QDialog(parent)
{
    QVBoxLayout* column = dialogColumn(this, QStringLiteral("Select Stock Deduction Method"));
    m_method = dropdown(QStringLiteral("Deduction method"), kTavinDeductionVelor, tavinDeductionChoices(), {}, this);
    column->addWidget(m_method);
    column->addWidget(textLine(QStringLiteral("The generated PDF will include detailed breakdown tables for the selected method."), 600, 13,
                               TextTone::Muted, this));
    addDialogButtons(this, column, QStringLiteral("Generate PDF"));
}

// Any value other than the manual method gives kTavinDeductionVelor, which is also the preselected
// choice, so callers only have two cases to handle.
QString TavinDeductionModeDialog::answer() const
{
    const QString value = m_method->value().toString();
    return value == kTavinDeductionManual ? kTavinDeductionManual : kTavinDeductionVelor;
}

} // namespace kobu
