/*
 * Builds the form that deletes order records for a date range behind a passcode, and registers it
 * as the "clearOrderData" action. The form is a view onto a shared SettingsClearOrderDataWork:
 * edits go straight into that object, and its changed signal brings its values back through
 * follow(). Delete Data awaits the work object's result and accepts the dialog only when that
 * result is true, so a failed run leaves the form open.
 */
#include "app/features/settings/ui/clear_order_data_dialog.h"

#include "app/features/settings/clear_order_data_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/dialog_scroll_body.h"
#include "app/shared/widgets/themed_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kClearTag = QStringLiteral("[Kobu Clear Orders]");

} // namespace

// The tool lookup is dereferenced at once to bind m_work, so the frame must already hold a
// SettingsClearOrderDataWork. The registered action checks that before it constructs a dialog.
ClearOrderDataDialog::ClearOrderDataDialog(SettingsFrame& state, QWidget* parent)
    : QDialog(parent)
    , m_work(*state.tool<SettingsClearOrderDataWork>())
{
    // Comes before the fields are built, so the date fields and the first follow() read the work
    // object as this call leaves it.
    m_work.prepareDialog();
    auto* outer = new QVBoxLayout(this);
    addDialogTitle(this, outer, QStringLiteral("Clear Order Data"));
    QVBoxLayout* column = addDialogScrollBody(this, outer, 8);
    QWidget* body = column->parentWidget();
    auto* intro = new QLabel(QStringLiteral("This permanently deletes order records for the selected date range."), body);
    intro->setWordWrap(true);
    kobuStyleLabel(intro, kobuWindowsFont(600, 13), TextTone::Body);
    column->addWidget(intro);
    auto* after = new QLabel(QStringLiteral("Stock taken by orders still pending goes back to their dishes. "
                                            "Order numbers carry on from the last one issued."),
                             body);
    after->setObjectName(QStringLiteral("clearOrderDataAfter"));
    after->setWordWrap(true);
    kobuStyleLabel(after, kobuWindowsFont(600, 12), TextTone::Muted);
    column->addWidget(after);
    m_dates = settingsDateRangeFields(m_work, kClearTag, this);
    column->addWidget(m_dates->box(true));
    column->addWidget(m_dates->box(false));
    QLabel* passcodeLabel = new QLabel(QStringLiteral("Admin Passcode"), body);
    kobuStyleLabel(passcodeLabel, kobuWindowsFont(700, 12), TextTone::Muted);
    column->addWidget(passcodeLabel);
    m_passcode = new QLineEdit(body);
    m_passcode->setEchoMode(QLineEdit::Password);
    m_passcode->setAccessibleName(QStringLiteral("Admin Passcode"));
    QPointer<SettingsClearOrderDataWork> work(&m_work);
    // textEdited fires for typing but not for setText(), so the refresh in follow() cannot loop
    // back into setPasscode().
    connect(m_passcode, &QLineEdit::textEdited, this, [work](const QString& text) {
        if (work)
            work->setPasscode(text);
    });
    column->addWidget(m_passcode);
    column->addStretch(1);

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
        // The pointers are passed as parameters because a coroutine copies its parameters into its
        // own frame. Captures would stay in the lambda object, which is gone once the click
        // handler returns, while the deletion may still be waiting.
        const auto run = [](QPointer<SettingsClearOrderDataWork> work, QPointer<ClearOrderDataDialog> dialog) -> QCoro::Task<> {
            if (!work)
                co_return;
            const bool cleared = co_await work->clearOrderData();
            // The dialog may have been cancelled and destroyed during the await, so its guarded
            // pointer is tested again here.
            if (cleared && dialog)
                dialog->accept();
        };
        runDetached(run(work, self), kClearTag);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(m_delete);
    outer->addLayout(buttons);
    // Tall enough that the passcode field shows below the two notes.
    resize(420, 480);
    connect(&m_work, &SettingsTool::changed, this, &ClearOrderDataDialog::follow);
    // The signal only reports later changes, so one direct call fills the fields for the first
    // showing.
    follow();
}

void ClearOrderDataDialog::follow()
{
    m_dates->follow();
    // setText() moves the cursor to the end. Skipping equal text keeps the caret in place when the
    // user's own edit comes back as a change.
    if (m_passcode->text() != m_work.passcode())
        m_passcode->setText(m_work.passcode());
}

void registerClearOrderDataWidgets(SettingsPageTable& table)
{
    table.addAction(QStringLiteral("clearOrderData"), [](SettingsFrame& state, QWidget* context) {
        if (!state.tool<SettingsClearOrderDataWork>())
            return;
        auto* dialog = new ClearOrderDataDialog(state, context ? context->window() : nullptr);
        // The dialog is an argument rather than a capture, because this lambda is a temporary that
        // dies before the coroutine finishes.
        runDetached(
            [](ClearOrderDataDialog* dialog) -> QCoro::Task<> { co_await openDialog(dialog); }(dialog), kClearTag);
    });
}

} // namespace kobu
