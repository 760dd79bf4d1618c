#pragma once

#include "app/shared/app/settings_tool.h"
#include "app/features/stock_room/stock_room_rules.h"
#include "app/shared/models/inventory_records.h"
#include "app/shared/models/menu_records.h"
#include "app/shared/utils/stock_corrections.h"

#include <QDate>
#include <QHash>

#include <functional>
#include <optional>

// app/features/stock_room: the stock room, a Settings tool of its own
// feature: ingredients, recipes, stock movements and the stock reports, with
// their pages in ui/. It sees the Settings tab only through app/shared.

namespace kobu {

class StockRoomReportsWork;

// The facts of a completed order named by a recipe deduction.
struct VelorOrderInfo {
    QString orderNumber;
    std::optional<QDateTime> completedAt;
    static VelorOrderInfo fromRow(const Row& row);
};

// The facts of one order item named by a recipe deduction.
struct VelorOrderItemInfo {
    QString itemName;
    QString variantName;
    double quantity = 0;
    static VelorOrderItemInfo fromRow(const Row& row);
    QString displayName() const;
};

// One stock-room audit entry, as the audit writer takes it.
struct StockAuditEntry {
    QString action;
    QString entityType;
    QString entityLabel;
    QString summary;
    QVariantMap metadata;
    std::optional<QString> entityId;
    std::optional<QVariantMap> newData;
    std::optional<QVariantMap> oldData;
};

// What a write leaves to record: the entry awaited before the dialog
// closes, and those started without waiting.
struct StockWriteAudits {
    std::optional<StockAuditEntry> awaited;
    QList<StockAuditEntry> started;
};

// The stock room's pages share this: the items, the ledger entries of the
// report range and the recipe context, loaded by one loader; the report
// range; the ingredient list's filters; the role questions; and the writes
// of the stock room (movements, corrections, low-stock reports, items).
// Every write reports through the tab's message and reloads afterwards;
// each gives true when it went through, so its dialog may close.
class SettingsStockRoomWork : public SettingsTool {
    Q_OBJECT
public:
    static inline const QString kStockRoomView = QStringLiteral("stockRoom");
    static inline const QString kStockLedgerView = QStringLiteral("stockLedger");
    static inline const QString kStockIngredientsView = QStringLiteral("stockIngredients");

    explicit SettingsStockRoomWork(SettingsFrame& frame);

    void restaurantChanged() override;
    // A stock page shown reloads; the others load when they open.
    void reconnected() override;

    // The reports, the exports and the Velor mirror's filters.
    StockRoomReportsWork& reports() const { return *m_reports; }

    // ---- loaded data ----
    const QList<InventoryItemSummary>& items() const { return m_items; }
    const QList<InventoryMovementSummary>& movements() const { return m_movements; }
    // The corrections of the loaded entries, those entered after the range
    // included.
    const StockEntryCorrections& corrections() const { return m_corrections; }
    const QList<MenuInventoryRecipeSummary>& velorRecipes() const { return m_recipes; }
    const QHash<QString, QString>& velorMenuItemNames() const { return m_menuItemNames; }
    const QHash<QString, QString>& velorVariantNames() const { return m_variantNames; }
    const QHash<QString, VelorOrderInfo>& velorOrdersById() const { return m_orders; }
    const QHash<QString, VelorOrderItemInfo>& velorOrderItemsById() const { return m_orderItems; }
    int velorDeductionsReloadCount() const { return m_deductionsReloadCount; }
    StockItemsById itemsById() const { return stockRoomInventoryItemsById(m_items); }
    double inventoryValue() const { return stockRoomInventoryValue(m_items); }
    int lowCount() const { return stockRoomLowCount(m_items); }
    // Distinct recipe targets: a variant, else the whole menu item.
    int velorMappedCount() const;
    // The newest entry's day ("dd MMM"), or "No logs".
    QString lastUpdateText() const;
    // Pages load at most the newest kMovementCap entries of the range.
    static constexpr qsizetype kMovementCap = 1000;
    // The range held more entries than the load kept.
    bool movementsCapped() const { return m_movementsCapped; }
    // What a page showing range totals must say when the load was cut
    // short; empty when it covers the whole range.
    QString movementCapNotice() const;

    // ---- the loader ----
    // Never throws; true unless it failed. Only the newest load for the
    // current restaurant is applied.
    QCoro::Task<bool> loadStockRoomData();
    void startLoad();

    // ---- pages ----
    // The hub, after the role check; every opening reloads.
    void openStockRoom();
    void openPage(const QString& key);

    // ---- report range ----
    const QDate& reportStart() const { return m_reportStart; }
    const QDate& reportEnd() const { return m_reportEnd; }
    bool isReportReloading() const { return m_reportReloading; }
    const QString& startFieldText() const { return m_startField; }
    const QString& endFieldText() const { return m_endField; }
    QString rangeStartUtcIso() const { return stockRoomReportRangeStartUtcIso(m_reportStart); }
    QString rangeEndExclusiveUtcIso() const { return stockRoomReportRangeEndExclusiveUtcIso(m_reportEnd); }
    QString rangeLabel() const { return stockRoomReportRangeLabel(m_reportStart, m_reportEnd); }
    int selectedDays() const { return stockRoomReportSelectedDays(m_reportStart, m_reportEnd); }
    QDate today() const;
    QDateTime nowLocal() const;
    // A day picked for one end: the fields follow, then the range applies.
    QCoro::Task<> pickReportDate(bool start, QDate picked);
    QCoro::Task<> applyReportDateFields();

    // ---- ingredient list filters ----
    const QString& ingredientsSearch() const { return m_search; }
    const QString& ingredientsCategory() const { return m_category; }
    bool ingredientsLowOnly() const { return m_lowOnly; }
    void setIngredientsSearch(const QString& text);
    void setIngredientsCategory(const QString& category);
    void toggleIngredientsLowOnly();
    // The active items the filters keep, by name.
    QList<InventoryItemSummary> filteredIngredients() const;
    // The loaded items' distinct stored categories, by their labels.
    QStringList ingredientCategories() const;

    // ---- role questions ----
    // "admin", "manager", "cook", "waiter" or "none".
    QString role() const;
    bool canManageStockLedger() const;
    bool canOperateStockLedger() const;
    bool canReportLowStock() const;
    bool canUseComplianceCodes() const { return canManageStockLedger(); }
    bool canConfigureVelor() const { return canManageStockLedger(); }

    // ---- writes ----
    bool isWriting() const { return m_writing; }
    // Each check says why not, as an error message.
    bool mayRecordMovement(const QString& movementType);
    bool mayCorrect(const InventoryItemSummary& item);
    bool mayReportLowStock();
    bool mayManageItems();

    QCoro::Task<bool> recordMovement(InventoryItemSummary item, StockMovementEntry entry, QString quantityText);
    // The entry and the mode chosen; the corrected quantity as typed.
    QCoro::Task<bool> saveCorrection(InventoryItemSummary item, InventoryMovementSummary entry, bool fullReversal,
                                     QString correctedQuantityText, QString hsnCode, QString reason);
    QCoro::Task<bool> reportLowStock(InventoryItemSummary item, QString note);
    // A required reason: false with the message when blank.
    bool checkReason(const QString& reason);
    // The form's own checks (name, reason, then its typed numbers), as messages.
    bool checkItemForm(const StockItemForm& form, bool existing);
    // A typed number the dialog refused, as an error message.
    void refuseInput(const QString& message);
    // A deleted item of the typed name to offer for reconnection: the one
    // with the form's unit and unit type, else the latest. Throws on failure.
    QCoro::Task<std::optional<Row>> deletedNamesake(StockItemForm form);
    QCoro::Task<bool> createItem(StockItemForm form);
    QCoro::Task<bool> reconnectItem(Row deleted, StockItemForm form);
    QCoro::Task<bool> updateItem(InventoryItemSummary item, StockItemForm form);
    QCoro::Task<bool> deleteItem(InventoryItemSummary item, QString reason);
    // Reports a failure of the item form's lookup.
    void reportItemFormFailure(const QString& errorText);

private:
    // One write at a time: the steps, their audit entries, then the message
    // and a reload; a failure is reported after the failure text.
    QCoro::Task<bool> runWrite(std::function<QCoro::Task<StockWriteAudits>()> steps, QString done, QString failure);
    // Each entry names the restaurant its write was made for.
    QCoro::Task<> writeAudit(RestaurantSummary restaurant, StockAuditEntry entry);
    void startAudit(const RestaurantSummary& restaurant, StockAuditEntry entry);
    void finishWrite(const QString& message);

    QList<InventoryItemSummary> m_items;
    QList<InventoryMovementSummary> m_movements;
    StockEntryCorrections m_corrections;
    QList<MenuInventoryRecipeSummary> m_recipes;
    QHash<QString, QString> m_menuItemNames;
    QHash<QString, QString> m_variantNames;
    QHash<QString, VelorOrderInfo> m_orders;
    QHash<QString, VelorOrderItemInfo> m_orderItems;
    int m_deductionsReloadCount = 0;
    bool m_movementsCapped = false;
    quint64 m_loadSequence = 0;

    QDate m_reportStart;
    QDate m_reportEnd;
    bool m_reportReloading = false;
    QString m_startField;
    QString m_endField;

    QString m_search;
    QString m_category = QStringLiteral("all");
    bool m_lowOnly = false;

    bool m_writing = false;
    StockRoomReportsWork* m_reports = nullptr;
};

SettingsToolDescriptor stockRoomToolDescriptor();

} // namespace kobu
