#pragma once

#include "backend/client/query.h"

#include <QList>
#include <QString>

#include <optional>

namespace kobu {

// One variant of a menu item (`menu_variants` row).
struct MenuVariantSummary {
    QString id;
    QString menu_item_id;
    QString name;
    double price = 0;
    bool is_available = true;
    QString vavu_type = QStringLiteral("unassigned");

    static MenuVariantSummary fromRow(const Row& row);
    // Every row of a table read by column with columnList().
    static QList<MenuVariantSummary> fromColumns(const ColumnTable& table);
    // The columns fromRow reads, as a select list.
    static QString columnList();

    struct Changes {
        std::optional<bool> available {};
        std::optional<QString> vavuType {};
        std::optional<QString> name {};
        std::optional<double> price {};
    };
    MenuVariantSummary copyWith(const Changes& changes) const;

    bool operator==(const MenuVariantSummary&) const = default;
};

// One menu item; the menu tab and the point of sale build it from its row,
// its category and its variants.
struct MenuItemSummary {
    QString id;
    std::optional<QString> category_id;
    QString name;
    QString category;
    double base_price = 0;
    qint64 stock_count = 0;
    bool stock_enabled = true;
    bool is_available = false;
    QString description;
    QString image_url;
    QList<MenuVariantSummary> variants;
    QString vavu_type = QStringLiteral("unassigned");
    QString sac_code = QStringLiteral("996331");
    double gst_percent = 5;

    struct Changes {
        std::optional<bool> available {};
        std::optional<QString> category {};
        std::optional<std::optional<QString>> categoryId {};
        std::optional<double> price {};
        std::optional<qint64> stock {};
        std::optional<bool> stockEnabled {};
        std::optional<QList<MenuVariantSummary>> variants {};
    };
    MenuItemSummary copyWith(const Changes& changes) const;

    bool operator==(const MenuItemSummary&) const = default;
};

// One menu category (`menu_categories` row). A default-constructed one is
// the stand-in for a category that is not loaded.
struct MenuCategorySummary {
    QString id;
    QString name;
    qint64 sort_order = 0;
    bool is_in_house = false;

    static MenuCategorySummary fromRow(const Row& row);

    bool operator==(const MenuCategorySummary&) const = default;
};

// One Velor recipe line: a stock item used per sale of a menu item or variant.
struct MenuInventoryRecipeSummary {
    QString menu_item_id;
    QString menu_variant_id; // empty: the whole item
    QString inventory_item_id;
    QString usage_type = QStringLiteral("ingredient");
    QString applies_to = QStringLiteral("all");
    double quantity = 0;
    QString unit;
    bool is_active = true;
    QString notes;

    static MenuInventoryRecipeSummary fromRow(const Row& row);
    static QList<MenuInventoryRecipeSummary> fromTable(const RowTable& table);
    // The columns fromRow reads, as a select list.
    static QString columnList();
    QString displayQuantity() const;

    bool operator==(const MenuInventoryRecipeSummary&) const = default;
};

// A recipe line as the recipe dialogs edit it.
struct MenuInventoryRecipeDraft {
    QString inventory_item_id;
    double quantity = 0;
    QString unit;
    QString usage_type;
    QString applies_to;
    QString notes;

    static MenuInventoryRecipeDraft fromSummary(const MenuInventoryRecipeSummary& summary);

    bool operator==(const MenuInventoryRecipeDraft&) const = default;
};

// Labels of the recipe vocabularies.
QString kobuVelorUsageTypeLabel(const QVariant& usageType);
QString kobuVelorAppliesToLabel(const QVariant& appliesTo);

} // namespace kobu
