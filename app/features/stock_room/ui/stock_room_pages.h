#pragma once

#include <QSet>
#include <QWidget>

#include <functional>
#include <utility>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kobu {

class SettingsPageTable;
class SettingsScrollPage;
class SettingsStockRoomWork;
class SettingsFrame;
struct InventoryItemSummary;

// A stock room page: drawn from the stock room's state, redrawn when its
// data, the theme or the layout changes.
class StockRoomPage : public QWidget {
    Q_OBJECT
public:
    StockRoomPage(SettingsFrame& state, const QString& objectName, QWidget* parent = nullptr);
    SettingsStockRoomWork& work() const { return m_work; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void rebuild();
    // Fills the content below the fixed part of the page.
    virtual void build(QWidget* content, QVBoxLayout* column, bool desktop) = 0;
    // Widgets built once above the redrawn part (the search field).
    QVBoxLayout* fixedColumn() const { return m_fixed; }
    // Pages showing totals of the report range say when the load kept
    // only part of it.
    void addMovementCapNotice(QVBoxLayout* column, QWidget* content) const;

    SettingsFrame& m_state;
    SettingsStockRoomWork& m_work;
    // Set by build: this redraw starts again at the top.
    bool m_scrollToTop = false;

private:
    SettingsScrollPage* m_page;
    QVBoxLayout* m_fixed;
    QWidget* m_content = nullptr;
    bool m_builtDesktop = false;
};

// A stock room page of expandable tiles. Open tiles stay open across
// redraws, by key; a page with a search keeps its field above the redrawn
// part, and its list starts again at the top when its filters change.
class StockTilesPage : public StockRoomPage {
    Q_OBJECT
public:
    using StockRoomPage::StockRoomPage;
    QLineEdit* searchField() const { return m_search; }
    void setExpanded(const QString& key, bool expanded);

protected:
    bool isExpanded(const QString& key) const { return m_expanded.contains(key); }
    void collapseAll() { m_expanded.clear(); }
    // The search field, showing `text`; the caller names it, connects it and
    // places it.
    QLineEdit* makeSearchField(const QString& objectName, const QString& text);
    // Notes the filters this redraw shows: others than last time start the
    // list at its top.
    void followFilters(const QString& filters);
    // An empty card's title and text.
    using EmptyText = std::pair<QString, QString>;
    // One tile per item from `tile`, or the empty card: `none` when the stock
    // room has no items, `unmatched` when the filters hide them all.
    void addTiles(QVBoxLayout* column, const QList<InventoryItemSummary>& items, bool desktop, QWidget* content,
                  const EmptyText& none, const EmptyText& unmatched,
                  const std::function<QWidget*(const InventoryItemSummary&, QWidget*)>& tile);

    QLineEdit* m_search = nullptr;

private:
    QSet<QString> m_expanded;
    QString m_shownFilters;
};

// The hub "Stock Room".
class StockRoomHubPage : public StockRoomPage {
    Q_OBJECT
public:
    explicit StockRoomHubPage(SettingsFrame& state, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* column, bool desktop) override;
};

// "Stock Ledger": the statistics, the add-item card and the way to the
// ingredients list.
class StockLedgerPage : public StockRoomPage {
    Q_OBJECT
public:
    explicit StockLedgerPage(SettingsFrame& state, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* column, bool desktop) override;
};

// "Ingredients": the search, the filters and one expandable tile per item
// with the actions of the user's role.
class StockIngredientsPage : public StockTilesPage {
    Q_OBJECT
public:
    explicit StockIngredientsPage(SettingsFrame& state, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* column, bool desktop) override;

private:
    QWidget* tile(const InventoryItemSummary& item, QWidget* parent);
    QWidget* itemCard(const InventoryItemSummary& item, QWidget* parent);
};

// The report range of the stock reports: the two days, each picked from a
// calendar that locks future days, the selection line, and a thin progress
// bar while the new range loads.
class StockRoomReportRangeCard : public QWidget {
    Q_OBJECT
public:
    StockRoomReportRangeCard(SettingsStockRoomWork& work, QWidget* parent = nullptr);
    QPushButton* startField() const { return m_start; }
    QPushButton* endField() const { return m_end; }

private:
    QWidget* dateField(const QString& label, bool start, QPushButton** button);
    void pick(bool start);
    void follow();

    SettingsStockRoomWork& m_work;
    QPushButton* m_start = nullptr;
    QPushButton* m_end = nullptr;
    QWidget* m_selected = nullptr;
    QWidget* m_progress = nullptr;
};

// Starts an item card's flow: a movement, a low-stock report, the item
// form, a correction or the deletion. The widget is where dialogs open.
void startStockItemAction(SettingsStockRoomWork& work, const QString& action, const InventoryItemSummary& item, QWidget* context);
// The item form for a new item.
void openStockItemForm(SettingsStockRoomWork& work, QWidget* context);

// An item's expandable tile: its icon, name, description and badges (LOW
// for a low item, then `badge` when given); the caller adds the body.
class StockRoomCard;
StockRoomCard* stockItemTile(const InventoryItemSummary& item, bool withComplianceCodes, const QString& badge, bool expanded,
                             std::function<void()> onTap, QWidget* parent);

// Item tiles: up to four columns on the desktop, stacked otherwise.
void addStockItemTiles(QVBoxLayout* column, const QList<QWidget*>& tiles, bool desktop, QWidget* parent);

void registerStockRoomWidgets(SettingsPageTable& table);

} // namespace kobu
