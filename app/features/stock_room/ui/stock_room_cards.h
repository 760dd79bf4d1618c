#pragma once

#include "app/shared/theme/text_tone.h"
#include "app/shared/widgets/card_frame.h"

#include <QPushButton>

#include <functional>

class QGridLayout;
class QLabel;

namespace kobu {

// Icons of the stock room pages.
namespace stock_icon {
inline const QString inventory = QStringLiteral(":/icons/settings/inventory.svg");
inline const QString add = QStringLiteral(":/icons/menu/add_rounded.svg");
inline const QString edit = QStringLiteral(":/icons/menu/edit_rounded.svg");
inline const QString deleteForever = QStringLiteral(":/icons/settings/delete_forever.svg");
inline const QString chevron = QStringLiteral(":/icons/settings/chevron_right.svg");
inline const QString lock = QStringLiteral(":/icons/lock_rounded.svg");
inline const QString calendar = QStringLiteral(":/icons/orders/calendar.svg");
inline const QString report = QStringLiteral(":/icons/settings/summarize.svg");
inline const QString remove = QStringLiteral(":/icons/stock/remove.svg");
inline const QString sweep = QStringLiteral(":/icons/stock/sweep.svg");
inline const QString tune = QStringLiteral(":/icons/stock/tune.svg");
inline const QString alert = QStringLiteral(":/icons/stock/notification_important.svg");
inline const QString undo = QStringLiteral(":/icons/stock/undo.svg");
inline const QString search = QStringLiteral(":/icons/stock/search.svg");
inline const QString share = QStringLiteral(":/icons/settings/share.svg");
inline const QString print = QStringLiteral(":/icons/settings/print.svg");
inline const QString pdf = QStringLiteral(":/icons/settings/picture_as_pdf.svg");
inline const QString receipt = QStringLiteral(":/icons/settings/receipt.svg");
inline const QString history = QStringLiteral(":/icons/settings/schedule.svg");
inline const QString stats = QStringLiteral(":/icons/settings/manage_search.svg");
inline const QString recipes = QStringLiteral(":/icons/settings/restaurant_menu.svg");
} // namespace stock_icon

// The icon of a category label (meat, rice, vegetables, drinks, packaging,
// fuel, cleaning; a leaf otherwise).
QString stockLedgerCategoryIcon(const QString& categoryLabel);

// A bordered stock room card; with a tap action the whole card is one tap
// target, which takes no taps while disabled.
class StockRoomCard : public KobuCardFrame {
    Q_OBJECT
public:
    explicit StockRoomCard(QWidget* parent = nullptr, double radius = 20);
    void setOnTap(std::function<void()> onTap, bool enabled = true);
    bool isTapEnabled() const { return m_onTap && m_tapEnabled; }
    // Drawn with the danger border (a low stock item).
    void setDanger(bool danger);

protected:
    void applyTheme() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_tapEnabled = true;
    bool m_danger = false;
    double m_radius;
};

struct StockRoomSummaryCardData {
    QString label;
    QString value;
    QString icon;
};

// Statistic cards in columns that follow the grid's width.
class StockRoomSummaryGrid : public QWidget {
    Q_OBJECT
public:
    StockRoomSummaryGrid(const QList<StockRoomSummaryCardData>& entries, QWidget* parent = nullptr);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    QList<QWidget*> m_cards;
    QGridLayout* m_grid;
    int m_columns = 0;
};

QWidget* stockRoomToolTile(const QString& icon, int size, QWidget* parent);
// A title over its subtitle; with titleLines, a longer title is cut there
// with an ellipsis.
QWidget* stockRoomTitleBlock(const QString& title, const QString& subtitle, double titleSize, QWidget* parent,
                             int titleLines = 0);
QLabel* stockRoomIconLabel(const QString& icon, int size, TextTone tone, QWidget* parent);
// A muted label at the left, its value at the right.
QWidget* stockRoomInfoLine(const QString& label, const QString& value, QWidget* parent);
// Two widgets side by side at equal width and height.
QWidget* stockRoomHalves(QWidget* left, QWidget* right, QWidget* parent);
// Widgets one under the other, `gap` apart, with the slack at the bottom.
QWidget* stockRoomStack(const QList<QWidget*>& widgets, int gap, QWidget* parent);
QWidget* stockRoomHeaderCard(const QString& icon, const QString& subtitle, const QString& title, QWidget* parent);
QWidget* stockRoomCompactStats(const QList<StockRoomSummaryCardData>& entries, QWidget* parent);
StockRoomCard* stockRoomOptionDashboardCard(const QString& buttonLabel, const QString& description, const QString& icon,
                                            std::function<void()> onTap, bool tapEnabled,
                                            const QList<StockRoomSummaryCardData>& statistics, const QString& subtitle,
                                            const QString& title, QWidget* parent);
StockRoomCard* stockRoomShortcutEntryCard(const QString& icon, std::function<void()> onTap, bool tapEnabled, const QString& subtitle,
                                          const QString& title, QWidget* parent);
StockRoomCard* stockRoomSectionCard(QWidget* content, const QString& subtitle, const QString& title, QWidget* parent);
QLabel* stockRoomTinyBadge(const QString& text, bool danger, QWidget* parent);
// A small pill: primary when enabled, dimmed and inert when not.
QPushButton* stockActionButton(const QString& icon, const QString& label, bool enabled, std::function<void()> onTap, QWidget* parent);
QPushButton* stockRoomFilterChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent);
QWidget* stockRoomFormPreviewField(const QString& label, const QString& value, QWidget* parent);
QWidget* stockRoomRoleRow(const QString& title, const QString& text, QWidget* parent);

// The control inside the settings press and hover feedback, which reacts
// only while the control takes taps; the wrapper goes into the layout.
QWidget* stockRoomPressable(QWidget* control, bool enabled);
// A shortcut card's feedback, the same on every layout.
QWidget* stockRoomShortcutMotion(QWidget* card);

} // namespace kobu
