#pragma once

#include "app/shared/models/inventory_records.h"
#include "app/shared/models/menu_records.h"
#include "app/shared/theme/text_tone.h"

#include <QDialog>

#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kobu {

class KobuDropdownFormField;

// Pieces the new-item form and the edit sheet share. Every field carries
// an object name so that a form rebuilt from its state gives the focus
// back to the field the user was typing in.

// A label above a one-line field, with an optional help line below.
QLineEdit* addFormLine(QBoxLayout* layout, const QString& objectName, const QString& label, const QString& text,
                       std::function<void(const QString&)> onEdited, const QString& help = {}, QWidget* parent = nullptr);
// The same for a name (an item's, a category's, a variant's): control
// characters typed or pasted are left out, and it stops at the store's bound.
QLineEdit* addNameLine(QBoxLayout* layout, const QString& objectName, const QString& label, const QString& text,
                       std::function<void(const QString&)> onEdited, const QString& help = {}, QWidget* parent = nullptr);
QPlainTextEdit* addFormText(QBoxLayout* layout, const QString& objectName, const QString& label, const QString& text,
                            int minLines, int maxLines, std::function<void(const QString&)> onEdited, QWidget* parent);
// "Veg / Non-Veg / Unassigned".
KobuDropdownFormField* vavuTypeDropdown(const QString& objectName, const QString& value,
                                        std::function<void(const QString&)> onChosen, QWidget* parent);
QPushButton* formButton(const QString& text, const QString& icon, bool outlined, QWidget* parent);
// A soft bordered box with bold text.
QWidget* formNote(const QString& text, QWidget* parent);
// "Available" in green or "Unavailable" in red, with its switch on the right.
QCheckBox* addAvailabilityRow(QBoxLayout* layout, bool available, bool enabled, const QString& objectName, QWidget* parent);

// Keeps the focused field across a rebuild of the widget below root.
class FocusKeeper {
public:
    explicit FocusKeeper(QWidget* root);
    void restore(QWidget* root) const;

private:
    QString m_name;
    int m_cursor = -1;
};

// One recipe line: stock item, quantity per sale, unit, usage, channel and
// the required note.
class VelorRecipeDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = MenuInventoryRecipeDraft;

    VelorRecipeDialog(const QList<InventoryItemSummary>& items, const std::optional<MenuInventoryRecipeDraft>& initial,
                      QWidget* parent = nullptr);
    MenuInventoryRecipeDraft answer() const { return m_answer; }
    QLineEdit* quantityField() const { return m_quantity; }
    QPlainTextEdit* notesField() const { return m_notes; }
    QComboBox* stockCombo() const;
    QComboBox* unitCombo() const;
    QLabel* errorLabel() const { return m_error; }
    QPushButton* saveButton() const { return m_save; }

private:
    void chooseStockItem(const QString& id);
    void fillUnits();
    void trySave();

    QList<InventoryItemSummary> m_items;
    QString m_stockId;
    QString m_unit;
    QString m_usage;
    QString m_appliesTo;
    KobuDropdownFormField* m_stock;
    KobuDropdownFormField* m_unitField = nullptr;
    QBoxLayout* m_unitHolder = nullptr;
    QLineEdit* m_quantity;
    QPlainTextEdit* m_notes;
    QLabel* m_error;
    QPushButton* m_save = nullptr;
    MenuInventoryRecipeDraft m_answer;
};

// The ingredient box over a list its owner keeps: Add, and per line Edit
// and Remove. With onSave it carries "Save Velor" (the edit sheet's boxes).
struct VelorEditorOptions {
    bool editable = false;
    QString helpText;
    std::function<QList<MenuInventoryRecipeDraft>&()> lines;
    std::function<void()> onChanged;
    std::function<void(const QString&)> showError;
    std::function<void()> onSave;
    bool saving = false;
};
QWidget* buildVelorRecipeEditor(const QList<InventoryItemSummary>& items, VelorEditorOptions options, QWidget* parent);

} // namespace kobu
