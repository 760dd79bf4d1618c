#pragma once

#include "app/features/analytics/analytics_tables.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace kobu {

// How a painted table lays out and draws its cells.
struct AnalyticsTableLook {
    // Desktop: columns share the width in proportion (120 for a column
    // without a width). Otherwise each column is as wide as its widest cell,
    // or its own width where it has one.
    bool proportional = true;
    bool tintedHeader = true;
    bool columnLines = true;
    bool frame = false;
    // 0: no limit.
    int headerMaxLines = 2;
    int bodyMaxLines = 4;
    double minWidth = 0;
};

struct AnalyticsTableCellStyle {
    bool header = false;
    bool numeric = false;
    bool emphasised = false;
};

// The rows of a table drawn in one widget; its height follows its width.
class AnalyticsTableGrid : public QWidget {
    Q_OBJECT
public:
    // emphasisedColumns: the body cells drawn strong and heavy.
    AnalyticsTableGrid(QList<AnalyticsTableColumnSpec> columns, QList<QStringList> rows, QList<bool> emphasisedColumns,
                       const AnalyticsTableLook& look, QWidget* parent = nullptr);

    // The width the table takes in a space this wide.
    int tableWidthFor(int available) const;
    QList<double> columnWidthsFor(int width) const;
    int heightForTableWidth(int width) const;
    const QList<QStringList>& rows() const { return m_rows; }
    // Every cell as drawn (lines cut to the limits), row by row, header first.
    QList<QStringList> drawnCells() const;

    static QFont cellFont(const AnalyticsTableCellStyle& style);

    // A proportional table fills its width and grows down.
    bool hasHeightForWidth() const override { return m_look.proportional; }
    int heightForWidth(int width) const override { return heightForTableWidth(width); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout {
        QList<double> widths;
        QList<double> heights; // header first
        QList<QList<QStringList>> lines; // [row][column]
    };
    // Kept per width: layouts ask a height for a width many times over and
    // each paint needs the same lines again. The cells never change.
    const Layout& layoutFor(int width) const;
    Layout computeLayout(int width) const;
    QList<double> naturalColumnWidths() const;

    QList<AnalyticsTableColumnSpec> m_columns;
    QList<QStringList> m_rows;
    QList<bool> m_emphasised;
    AnalyticsTableLook m_look;
    mutable QHash<int, Layout> m_layouts;
    mutable std::optional<QList<double>> m_naturalWidths;
};

// A table of the Analytics page: its empty message when it has no rows,
// else the rows in a box that scrolls sideways (and up and down when its
// height is bounded).
class AnalyticsDataTable : public QWidget {
    Q_OBJECT
public:
    AnalyticsDataTable(const AnalyticsTableData& table, bool desktop, bool boundedHeight, QWidget* parent = nullptr);

    const AnalyticsTableData& table() const { return m_table; }
    AnalyticsTableGrid* grid() const { return m_grid; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitGrid();

    AnalyticsTableData m_table;
    bool m_desktop;
    bool m_bounded;
    QScrollArea* m_scroll = nullptr;
    AnalyticsTableGrid* m_grid = nullptr;
};

// Wraps a widget in a frameless scroll area that shows the card behind it.
QScrollArea* analyticsScrollArea(QWidget* content, Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical,
                                 QWidget* parent);

} // namespace kobu
