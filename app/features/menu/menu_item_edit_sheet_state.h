#pragma once

#include "app/features/menu/menu_item_edit_changes.h"
#include "app/shared/models/inventory_records.h"
#include "app/shared/models/menu_records.h"
#include "app/shared/utils/restaurant_action.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

class AdminMenuTabState;

// What the add-variant dialog gives back.
struct VariantEditDraft {
    QString name;
    double price = 0;
    bool available = true;
    QString vavuType = QStringLiteral("unassigned");
};

// What the tab hands the edit sheet: the card's item and the role's rights.
struct MenuItemEditSheetInputs {
    MenuItemSummary item;
    QStringList categoryNames;
    bool hidePrices = false;
    bool showSacCode = false;
    bool showGstPercent = false;
    bool canConfigureVelor = false;
    QList<InventoryItemSummary> inventoryItems;
    QList<MenuInventoryRecipeSummary> itemRecipes;
    QHash<QString, QList<MenuInventoryRecipeSummary>> variantRecipes;
};

// The edit sheet without widgets: its own copies of the item's fields, its
// variants and its recipe lines. The item's fields are only handed back by
// save(); variant and recipe changes are written at once through the tab.
class MenuItemEditSheetState : public QObject {
    Q_OBJECT
public:
    static inline const QString kNewCategory = QStringLiteral("__new__");

    MenuItemEditSheetState(AdminMenuTabState& tab, MenuItemEditSheetInputs inputs, QObject* parent = nullptr);

    const MenuItemEditSheetInputs& inputs() const { return m_inputs; }
    const MenuItemSummary& item() const { return m_inputs.item; }
    bool isCook() const { return m_inputs.hidePrices; }
    bool stockTracked() const { return m_inputs.item.stock_enabled; }
    bool velorEditable() const { return m_inputs.canConfigureVelor && !m_inputs.hidePrices; }

    QString name;
    QString description;
    QString price;
    QString stock;
    QString sacCode;
    QString gstPercent;
    QString newCategoryName;
    QString imageUrl;
    bool available = true;
    QString categorySelection;
    QString vavuType;
    QList<MenuVariantSummary> variants;
    QList<MenuInventoryRecipeDraft> itemVelorDrafts;
    QHash<QString, QList<MenuInventoryRecipeDraft>> variantVelorDrafts;
    QHash<QString, QString> variantNames;
    QHash<QString, QString> variantPrices;
    QHash<QString, QString> variantVavuTypes;

    bool isPickingImage() const { return m_pickingImage; }
    bool isImageRemoved() const { return m_imageRemoved; }
    bool isSavingVariant() const { return m_savingVariant; }
    bool isSavingVelorRecipes() const { return m_savingVelorRecipes; }
    int availableVariantCount() const;

    QCoro::Task<> pickImage();
    void removeImage();
    // The result to apply, or none (the sheet stays open; refused() said
    // which field to fix).
    std::optional<MenuItemEditResult> save();

    QCoro::Task<> addVariant(VariantEditDraft draft);
    QCoro::Task<> updateVariant(QString variantId, MenuVariantSummary::Changes changes);
    QCoro::Task<> saveVariantEdits(QString variantId);
    QCoro::Task<> removeVariant(QString variantId);
    // Lines of the item itself when variantId is empty.
    QCoro::Task<> saveVelorRecipes(QString variantId);
    QList<MenuInventoryRecipeDraft>& velorLines(const QString& variantId);

    void notifyChanged() { emit changed(); }

signals:
    void changed();
    // A typed value the sheet cannot take: the field's object name (as the
    // sheet names its fields) and why, for the sheet to show at the field.
    void refused(const QString& field, const QString& message);

private:
    void syncVariantFields();
    void syncPriceFromVariants();
    const MenuVariantSummary* variant(const QString& id) const;

    QPointer<AdminMenuTabState> m_tab;
    // The item is one of the restaurant shown as the sheet opened; after a
    // restaurant change the sheet writes nothing.
    RestaurantAction m_action;
    MenuItemEditSheetInputs m_inputs;
    bool m_pickingImage = false;
    bool m_imageRemoved = false;
    bool m_savingVariant = false;
    bool m_savingVelorRecipes = false;
};

} // namespace kobu
