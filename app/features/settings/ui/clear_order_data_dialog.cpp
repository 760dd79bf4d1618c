#include "app/features/settings/ui/clear_order_data_dialog.h"

#include "app/features/settings/clear_order_data_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/settings_page_table.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"
#include "platform/clock.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kClearTag = QStringLiteral("[Kobu Clear Orders]");
const QString kCalendarIcon = QStringLiteral(":/icons/orders/calendar.svg");

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    kobuStyleLabel(label, kobuWindowsFont(700, 12), TextTone::Muted);
    return label;
}

} // namespace

SettingsDatePickerDialog::SettingsDatePickerDialog(const QString& title, const QString& current, const QDate& today,
                                                   QWidget* parent)
    : QDialog(parent)
{
    auto* column = new QVBoxLayout(this);
    addDialogTitle(this, column, title);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setDateRange(QDate(2020, 1, 1), today);
    QDate start = QDateTime::fromString(current.trimmed(), Qt::ISODate).date();
    if (!start.isValid())
        start = QDate::fromString(current.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!start.isValid() || start > today)
        start = today;
    m_calendar->setSelectedDate(start);
    column->addWidget(m_calendar);
    addDialogButtons(this, column, QStringLiteral("OK"));
}

QString SettingsDatePickerDialog::answer() const
{
    return m_calendar->selectedDate().toString(QStringLiteral("yyyy-MM-dd"));
}

ClearOrderDataDialog::ClearOrderDataDialog(SettingsTabState& state, QWidget* parent)
    : QDialog(parent)
    , m_work(*state.tool<SettingsClearOrderDataWork>())
{
    m_work.prepareDialog();
    auto* outer = new QVBoxLayout(this);
    addDialogTitle(this, outer, QStringLiteral("Clear Order Data"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* intro = new QLabel(QStringLiteral("This permanently deletes order records for the selected date range."), body);
    intro->setWordWrap(true);
    kobuStyleLabel(intro, kobuWindowsFont(600, 13), TextTone::Body);
    column->addWidget(intro);
    m_start = dateField(QStringLiteral("Starting Date"), true, body);
    column->addWidget(fieldLabel(QStringLiteral("Starting Date"), body));
    column->addWidget(m_start->parentWidget());
    m_end = dateField(QStringLiteral("Ending Date"), false, body);
    column->addWidget(fieldLabel(QStringLiteral("Ending Date"), body));
    column->addWidget(m_end->parentWidget());
    column->addWidget(fieldLabel(QStringLiteral("Admin Passcode"), body));
    m_passcode = new QLineEdit(body);
    m_passcode->setEchoMode(QLineEdit::Password);
    m_passcode->setAccessibleName(QStringLiteral("Admin Passcode"));
    QPointer<SettingsClearOrderDataWork> work(&m_work);
    connect(m_passcode, &QLineEdit::textEdited, this, [work](const QString& text) {
        if (work)
            work->setPasscode(text);
    });
    column->addWidget(m_passcode);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_delete = new QPushButton(QStringLiteral("Delete Data"), this);
    m_delete->setProperty("kobuDanger", true);
    m_delete->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: #FFFFFF; border: none; border-radius: 8px;"
                                           " padding: 8px 18px; font-weight: 800; }"));
    QPointer<ClearOrderDataDialog> self(this);
    connect(m_delete, &QPushButton::clicked, this, [work, self] {
        const auto run = [](QPointer<SettingsClearOrderDataWork> work, QPointer<ClearOrderDataDialog> dialog) -> QCoro::Task<> {
            if (!work)
                co_return;
            const bool cleared = co_await work->clearOrderData();
            if (cleared && dialog)
                dialog->accept();
        };
        runDetached(run(work, self), kClearTag);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(m_delete);
    outer->addLayout(buttons);
    resize(420, 420);
    connect(&m_work, &SettingsTool::changed, this, &ClearOrderDataDialog::follow);
    follow();
}

QLineEdit* ClearOrderDataDialog::dateField(const QString& label, bool start, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(box);
    edit->setReadOnly(true);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
    row->addWidget(edit, 1);
    auto* pick = new QToolButton(box);
    pick->setAccessibleName(label + QStringLiteral(" calendar"));
    pick->setIcon(toneIcon(kCalendarIcon, 18, TextTone::Muted, devicePixelRatioF()));
    pick->setCursor(Qt::PointingHandCursor);
    connect(pick, &QToolButton::clicked, this, [this, start] { pickDate(start); });
    row->addWidget(pick);
    return edit;
}

void ClearOrderDataDialog::pickDate(bool start)
{
    QPointer<SettingsClearOrderDataWork> work(&m_work);
    const QString title = start ? QStringLiteral("Starting Date") : QStringLiteral("Ending Date");
    auto* picker = new SettingsDatePickerDialog(title, start ? m_work.startDate() : m_work.endDate(), clock().nowLocal().date(), this);
    const auto ask = [](QPointer<SettingsClearOrderDataWork> work, SettingsDatePickerDialog* picker, bool start) -> QCoro::Task<> {
        const std::optional<QString> chosen = co_await askDialog(picker);
        if (!work || !chosen)
            co_return;
        if (start)
            work->setStartDate(*chosen);
        else
            work->setEndDate(*chosen);
    };
    runDetached(ask(work, picker, start), kClearTag);
}

void ClearOrderDataDialog::follow()
{
    if (m_start->text() != m_work.startDate())
        m_start->setText(m_work.startDate());
    if (m_end->text() != m_work.endDate())
        m_end->setText(m_work.endDate());
    if (m_passcode->text() != m_work.passcode())
        m_passcode->setText(m_work.passcode());
}

void registerClearOrderDataWidgets(SettingsPageTable& table)
{
    table.addAction(QStringLiteral("clearOrderData"), [](SettingsTabState& state, QWidget* context) {
        if (!state.tool<SettingsClearOrderDataWork>())
            return;
        auto* dialog = new ClearOrderDataDialog(state, context ? context->window() : nullptr);
        runDetached(
            [](ClearOrderDataDialog* dialog) -> QCoro::Task<> { co_await openDialog(dialog); }(dialog), kClearTag);
    });
}

} // namespace kobu
