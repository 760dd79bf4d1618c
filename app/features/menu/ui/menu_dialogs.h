#pragma once

#include "app/features/menu/admin_menu_tab_state.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kobu {

// The tab's delete confirmation: "Cancel" and a red "Delete".
class MenuConfirmDialog : public QDialog {
    Q_OBJECT
public:
    MenuConfirmDialog(const QString& title, const QString& message, QWidget* parent = nullptr);
    QString message() const;
    QPushButton* deleteButton() const { return m_delete; }

private:
    QLabel* m_message;
    QPushButton* m_delete;
};

// Asks a category's new name, prefilled with the current one. Gives back
// the text as typed; the caller normalises it.
class RenameCategoryDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QString;

    explicit RenameCategoryDialog(const QString& name, QWidget* parent = nullptr);
    QString answer() const;
    QLineEdit* nameField() const { return m_field; }

private:
    QLineEdit* m_field;
};

// Hosts the new-item form without leaving the Menu tab: a head with the
// close button, then the form in a scrolling area.
class AddMenuItemDialog : public QDialog {
    Q_OBJECT
public:
    AddMenuItemDialog(AdminMenuTabState* state, QWidget* parent = nullptr);
    QPushButton* closeButton() const { return m_close; }

private:
    void syncWithState();

    QPointer<AdminMenuTabState> m_state;
    QPushButton* m_close;
};

// The new-item form inside the dialog. onChanged redraws around it and
// onSaved closes the dialog once the item is stored.
QWidget* buildAddMenuItemForm(AdminMenuTabState* state, std::function<void()> onChanged, std::function<void()> onSaved,
                              QWidget* parent);

// The tab's questions answered with modal dialogs over the tab.
class MenuTabDialogs : public MenuTabPrompts {
public:
    MenuTabDialogs(AdminMenuTabState* state, QWidget* parent)
        : m_state(state)
        , m_parent(parent)
    {
    }
    QCoro::Task<bool> confirmDelete(QString title, QString message) override;
    QCoro::Task<std::optional<QString>> askCategoryName(QString currentName) override;
    QCoro::Task<> showAddMenuItemDialog() override;
    QCoro::Task<std::optional<MenuItemEditResult>> showEditSheet(MenuItemEditSheetState* sheet) override;
    QCoro::Task<std::optional<SmartMenuCsvImportMode>> confirmSmartCsvImport(SmartMenuCsvParseResult keep,
                                                                             SmartMenuCsvParseResult replace) override;

private:
    QPointer<AdminMenuTabState> m_state;
    QPointer<QWidget> m_parent;
};

} // namespace kobu
