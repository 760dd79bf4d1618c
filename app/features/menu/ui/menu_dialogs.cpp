/*
 * Builds the Menu tab's modal dialogs and opens them for callers that await an answer. The
 * MenuTabDialogs methods construct a dialog over m_parent and hand it to openDialog for a yes or
 * no, or to askDialog for an optional value. The confirm and rename dialogs are complete once
 * constructed. The add-item dialog instead stays tied to the tab state: the state's changed signal
 * and the form's own callback both lead to syncWithState, and the form's saved callback accepts
 * the dialog.
 */
#include "app/features/menu/ui/menu_dialogs.h"

#include "app/features/menu/ui/add_menu_item_form.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/features/menu/ui/menu_item_edit_sheet.h"
#include "app/features/menu/ui/smart_csv_import_dialog.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/character_limit.h"
#include "app/shared/widgets/dialog_answer.h"
#include "backend/client/text_limits.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

// The message label is made in the initialiser list, before the layout exists, and is placed under
// the title later. message() reads its text back from this label, so no second copy is kept.
MenuConfirmDialog::MenuConfirmDialog(const QString& title, const QString& message, QWidget* parent)
    : QDialog(parent)
    , m_message(menuLabel(message, 600, std::nullopt, TextTone::Body, this))
{
    setWindowTitle(title);
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(16);
    layout->addWidget(menuLabel(title, 900, 18, TextTone::Strong, this));
    layout->addWidget(m_message);
    QDialogButtonBox* buttons = addDialogButtons(this, layout, QStringLiteral("Delete"));
    // The button box is searched by role rather than by label. addDialogButtons has to supply an
    // AcceptRole button, because m_delete is used straight after the loop.
    m_delete = nullptr;
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            m_delete = static_cast<QPushButton*>(button);
    }
    // The same red in both themes, with white text.
    m_delete->setStyleSheet(QStringLiteral("QPushButton { background: #B91C1C; color: #FFFFFF; }"));
}

QString MenuConfirmDialog::message() const
{
    return m_message->text();
}

RenameCategoryDialog::RenameCategoryDialog(const QString& name, QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(name, this))
{
    setWindowTitle(QStringLiteral("Rename category"));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(10);
    layout->addWidget(menuLabel(QStringLiteral("Rename category"), 900, 18, TextTone::Strong, this));
    QLabel* label = menuLabel(QStringLiteral("Category name"), 800, 13, TextTone::Body, this);
    label->setBuddy(m_field);
    keepNameLine(m_field, textlimit::name);
    // Taken from the visible label, so a screen reader and the screen give the same wording.
    m_field->setAccessibleName(label->text());
    layout->addWidget(label);
    layout->addWidget(m_field);
    addDialogButtons(this, layout, QStringLiteral("Save"));
    // Submitting the field saves as the button does.
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    // With the old name selected and focused, the first key typed replaces it, while an arrow key
    // keeps it for a small correction.
    m_field->selectAll();
    m_field->setFocus();
}

// Adds no trimming and no check for an empty name, so spaces around the text reach the caller.
QString RenameCategoryDialog::answer() const
{
    return m_field->text();
}

AddMenuItemDialog::AddMenuItemDialog(AdminMenuTabState* state, QWidget* parent)
    : QDialog(parent)
    , m_state(state)
    , m_close(menuIconButton(kMenuIconClose, QStringLiteral("Close"), TextTone::Body, this))
{
    setWindowTitle(QStringLiteral("Add Menu Item"));
    // The dialog is sized against the whole window, not the parent widget. Without a parent, 1280
    // by 800 is assumed.
    const QWidget* window = parent ? parent->window() : nullptr;
    const QSize room = window ? window->size() : QSize(1280, 800);
    // A desktop window 1280 wide gives min(760, 1256) = 760; one 600 wide gives 576. The resize
    // below keeps at least 320.
    const int width = kobuIsDesktopLayout(parent) ? std::min(760, room.width() - 24) : room.width() - 24;
    // Opens at 70 percent of the greatest height allowed: a window 800 high gives a limit of 704
    // and a starting height of 492. Both values have a floor of 320.
    resize(std::max(320, width), std::max(320, int(room.height() * 0.88 * 0.7)));
    setMaximumHeight(std::max(320, int(room.height() * 0.88)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(22, 18, 14, 14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(menuLabel(QStringLiteral("Add Menu Item"), 900, 20, TextTone::Strong, this));
    titles->addWidget(menuLabel(QStringLiteral("Create a regular menu item without leaving Menu."), 600, std::nullopt,
                                TextTone::Muted, this));
    head->addLayout(titles, 1);
    head->addWidget(m_close, 0, Qt::AlignTop);
    layout->addLayout(head);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form's callbacks hold this guarded pointer instead of a bare one, so a callback that
    // comes after the dialog is destroyed does nothing.
    QPointer<AddMenuItemDialog> self(this);
    scroll->setWidget(buildAddMenuItemForm(
        state,
        [self] {
            if (self)
                self->syncWithState();
        },
        [self] {
            if (self)
                self->accept();
        },
        scroll));
    layout->addWidget(scroll, 1);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    if (state)
        connect(state, &AdminMenuTabState::changed, this, &AddMenuItemDialog::syncWithState);
    // The state may already be saving when the dialog opens, and no changed signal would report
    // that.
    syncWithState();
}

// If the state is gone, m_state is null and the button is enabled, so the dialog can still be
// closed.
void AddMenuItemDialog::syncWithState()
{
    // A save in progress finishes with the dialog open.
    m_close->setEnabled(!m_state || !m_state->isSaving());
}

QWidget* buildAddMenuItemForm(AdminMenuTabState* state, std::function<void()> onChanged, std::function<void()> onSaved,
                              QWidget* parent)
{
    return new AddMenuItemForm(state, std::move(onChanged), std::move(onSaved), parent);
}

// Not a coroutine itself: the dialog is made during the call, and the task from openDialog is
// passed on. m_parent is a guarded pointer, so a parent that has been destroyed becomes null here.
QCoro::Task<bool> MenuTabDialogs::confirmDelete(QString title, QString message)
{
    return openDialog(new MenuConfirmDialog(title, message, m_parent));
}

QCoro::Task<std::optional<QString>> MenuTabDialogs::askCategoryName(QString currentName)
{
    return askDialog(new RenameCategoryDialog(currentName, m_parent));
}

QCoro::Task<std::optional<MenuItemEditResult>> MenuTabDialogs::showEditSheet(MenuItemEditSheetState* sheet)
{
    return askDialog(new MenuItemEditSheet(sheet, m_state, m_parent));
}

QCoro::Task<std::optional<SmartMenuCsvImportMode>> MenuTabDialogs::confirmSmartCsvImport(SmartMenuCsvParseResult keep,
                                                                                          SmartMenuCsvParseResult replace)
{
    return askDialog(new SmartCsvImportDialog(keep, replace, m_parent));
}

// Waits for the dialog to end and drops its answer, so a stored item and a closed dialog look the
// same to the caller. The form does the storing.
QCoro::Task<> MenuTabDialogs::showAddMenuItemDialog()
{
    auto wait = openDialog(new AddMenuItemDialog(m_state, m_parent));
    co_await std::move(wait);
}

} // namespace kobu
