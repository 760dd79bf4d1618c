#pragma once

#include "app/features/stock_room/ui/stock_room_pages.h"
#include "app/shared/widgets/themed_widget.h"


namespace kobu {

struct StockRoomUsageComparisonRow;

// A thin rounded bar filled to a fraction (0..1) over the muted surface;
// at 0 it stays empty (the analytics track always shows a dot).
class StockUsageBar : public KobuThemedWidget {
    Q_OBJECT
public:
    StockUsageBar(double fraction, QWidget* parent = nullptr);
    double fraction() const { return m_fraction; }

protected:
    void applyTheme() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
};

// The report panels, shown on their pages and inline on narrow homes.
QWidget* stockLedgerReportPanel(SettingsStockRoomWork& work, QWidget* parent);
QWidget* stockRoomComparisonPanel(SettingsStockRoomWork& work, QWidget* parent);
QWidget* velorReportPanel(SettingsStockRoomWork& work, QWidget* parent);
// The desktop entry cards of the three reports.
QWidget* stockLedgerReportEntryCard(SettingsStockRoomWork& work, bool tapEnabled, QWidget* parent);
QWidget* stockRoomComparisonReportEntryCard(SettingsStockRoomWork& work, bool tapEnabled, QWidget* parent);
QWidget* stockRoomComparisonRowCard(const StockRoomUsageComparisonRow& row, QWidget* parent);

// "Stock Ledger Report", "Stockroom Comparison Report" and "Velor Report".
class StockReportPage : public StockRoomPage {
    Q_OBJECT
public:
    StockReportPage(SettingsFrame& state, const QString& viewKey, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* column, bool desktop) override;

private:
    QString m_view;
};

// "Velor": the summary, the rule card and the ways to the other pages.
class VelorHomePage : public StockRoomPage {
    Q_OBJECT
public:
    explicit VelorHomePage(SettingsFrame& state, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* column, bool desktop) override;
};

// "Velor Ingredients": the read-only mirror of the stock items.
class VelorIngredientsPage : public StockTilesPage {
    Q_OBJECT
public:
    explicit VelorIngredientsPage(SettingsFrame& state, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* column, bool desktop) override;

private:
    QWidget* tile(const InventoryItemSummary& item, QWidget* parent);
    QWidget* mirrorCard(const InventoryItemSummary& item, QWidget* parent);
};

// "Deduction History": today's recipe deductions by order item.
class VelorDeductionsPage : public StockTilesPage {
    Q_OBJECT
public:
    explicit VelorDeductionsPage(SettingsFrame& state, QWidget* parent = nullptr);

protected:
    void build(QWidget* content, QVBoxLayout* column, bool desktop) override;

private:
    QWidget* groupCard(const struct VelorDeductionOrderGroup& group, QWidget* parent);
    int m_shownReload = -1;
};

void registerStockReportWidgets(SettingsPageTable& table);

} // namespace kobu
