#pragma once

#include "app/features/stock_room/stock_room_rules.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kobu {

class SettingsStockRoomWork;

// The dialogs of the stock room. Each write dialog runs its write from its
// own button, keeps that button disabled while the write runs, and closes
// only when the write went through.

// The fields the stock room dialogs have in common, as tests and callers
// reach them; a dialog without one of them answers null.
class StockRoomDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    QLineEdit* quantityField() const { return m_quantity; }
    QLineEdit* hsnField() const { return m_hsn; }
    QLineEdit* supplierField() const { return m_supplier; }
    // The reason or note the write records.
    QPlainTextEdit* reasonField() const { return m_reason; }
    // The button that runs the write.
    QPushButton* saveButton() const { return m_save; }

protected:
    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_hsn = nullptr;
    QLineEdit* m_supplier = nullptr;
    QPlainTextEdit* m_reason = nullptr;
    QPushButton* m_save = nullptr;
};

// Add Stock / Reduce / Wastage / Update Count for one item.
class StockMovementDialog : public StockRoomDialog {
    Q_OBJECT
public:
    StockMovementDialog(SettingsStockRoomWork& work, const InventoryItemSummary& item, const QString& movementType,
                        QWidget* parent = nullptr);
    QComboBox* unitBox() const { return m_unit; }
    QLineEdit* costField() const { return m_cost; }

private:
    void save();

    SettingsStockRoomWork& m_work;
    InventoryItemSummary m_item;
    QString m_type;
    QComboBox* m_unit = nullptr;
    QLineEdit* m_cost = nullptr;
};

// "Correct Stock Entry": one of the item's correctable entries, undone in
// full or set to a corrected quantity, as a new correction entry.
class StockCorrectionDialog : public StockRoomDialog {
    Q_OBJECT
public:
    StockCorrectionDialog(SettingsStockRoomWork& work, const InventoryItemSummary& item, QWidget* parent = nullptr);
    QList<QRadioButton*> entryChoices() const { return m_entries; }
    QRadioButton* reverseChoice() const { return m_reverse; }
    QRadioButton* correctedChoice() const { return m_corrected; }
    QLabel* selectedLine() const { return m_selected; }

private:
    void selectEntry(int index);
    void follow();
    void save();

    SettingsStockRoomWork& m_work;
    InventoryItemSummary m_item;
    QList<InventoryMovementSummary> m_candidates;
    int m_selectedIndex = 0;
    QList<QRadioButton*> m_entries;
    QLabel* m_selected = nullptr;
    QRadioButton* m_reverse = nullptr;
    QLabel* m_reverseText = nullptr;
    QRadioButton* m_corrected = nullptr;
    QLabel* m_correctedText = nullptr;
    QWidget* m_quantityBox = nullptr;
    QLabel* m_quantityLabel = nullptr;
};

// "Report Low Stock" with its required note.
class StockLowStockDialog : public StockRoomDialog {
    Q_OBJECT
public:
    StockLowStockDialog(SettingsStockRoomWork& work, const InventoryItemSummary& item, QWidget* parent = nullptr);

private:
    SettingsStockRoomWork& m_work;
    InventoryItemSummary m_item;
};

// "Add Inventory Item" / "Edit Inventory Item".
class StockItemFormDialog : public StockRoomDialog {
    Q_OBJECT
public:
    StockItemFormDialog(SettingsStockRoomWork& work, const InventoryItemSummary* item, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QComboBox* categoryBox() const { return m_category; }
    QComboBox* unitTypeBox() const { return m_unitType; }
    QComboBox* baseUnitBox() const { return m_baseUnit; }
    QLineEdit* openingValueField() const { return m_openingValue; }
    QLabel* openingValueCaption() const { return m_openingCaption; }
    QLineEdit* averageCostField() const { return m_averageCost; }
    QLineEdit* lastCostField() const { return m_lastCost; }
    QLineEdit* lowStockField() const { return m_lowStock; }
    QLineEdit* gstField() const { return m_gst; }
    StockItemForm form() const;

private:
    void followOpeningValue();
    void save();

    SettingsStockRoomWork& m_work;
    std::optional<InventoryItemSummary> m_item;
    // The stored unit stays unless another is picked.
    QString m_chosenUnit;
    QLineEdit* m_name = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_unitType = nullptr;
    QComboBox* m_baseUnit = nullptr;
    QLineEdit* m_openingValue = nullptr;
    QLabel* m_openingCaption = nullptr;
    QLineEdit* m_averageCost = nullptr;
    QLineEdit* m_lastCost = nullptr;
    QLineEdit* m_lowStock = nullptr;
    QLineEdit* m_gst = nullptr;
};

// "Ingredient was deleted before": "reconnect" or "fresh".
class StockDeletedItemChoiceDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QString;
    StockDeletedItemChoiceDialog(const QString& name, const QString& category, const QString& baseUnit, QWidget* parent = nullptr);
    QString answer() const { return m_choice; }

private:
    QString m_choice;
};

// "Delete ingredient?": answers the trimmed reason.
class StockDeleteItemDialog : public StockRoomDialog {
    Q_OBJECT
public:
    using Answer = QString;
    StockDeleteItemDialog(SettingsStockRoomWork& work, const InventoryItemSummary& item, QWidget* parent = nullptr);
    QString answer() const;

private:
};

} // namespace kobu
