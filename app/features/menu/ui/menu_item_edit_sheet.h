#pragma once

#include "app/features/menu/menu_item_edit_sheet_state.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kobu {

class AdminMenuTabState;
class KobuScrollPlace;

// "Add New Variant": name, price (not for a cook), food type, availability.
class AddVariantDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = VariantEditDraft;

    explicit AddVariantDialog(bool hidePrices, QWidget* parent = nullptr);
    VariantEditDraft answer() const { return m_answer; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* priceField() const { return m_price; }
    QLabel* errorLabel() const { return m_error; }

private:
    void trySave();

    QLineEdit* m_name;
    QLineEdit* m_price = nullptr;
    QCheckBox* m_available;
    QLabel* m_error;
    QString m_vavuType = QStringLiteral("unassigned");
    VariantEditDraft m_answer;
};

// The item edit sheet over its state: at most 430 wide, its content
// scrolling. "Save Item Details" closes it with the result.
class MenuItemEditSheet : public QDialog {
    Q_OBJECT
public:
    using Answer = MenuItemEditResult;

    MenuItemEditSheet(MenuItemEditSheetState* sheet, AdminMenuTabState* tab, QWidget* parent = nullptr);
    MenuItemEditResult answer() const { return m_result; }
    MenuItemEditSheetState* sheet() const { return m_sheet; }

private:
    void rebuild();
    QWidget* buildVariants(QWidget* parent);
    void showError(const QString& message);
    void showRefusal(const QString& field, const QString& message);

    QPointer<MenuItemEditSheetState> m_sheet;
    QPointer<AdminMenuTabState> m_tab;
    QScrollArea* m_scroll;
    KobuScrollPlace* m_place = nullptr;
    MenuItemEditResult m_result;
};

} // namespace kobu
