/*
 * Draws a table as one painted widget inside a scroll area and keeps its size in step with the
 * space around it. AnalyticsDataTable picks the look and, on a resize, asks AnalyticsTableGrid for
 * a table width and then for the height at that width. The grid derives column widths, wraps the
 * cells and caches the result per width, and painting reads that same layout, so measured and
 * drawn heights agree. Without rows there is no grid or scroll area, just a message, which is why
 * the methods test for them.
 */
#include "app/features/analytics/ui/analytics_data_table.h"

#include "app/features/analytics/ui/analytics_page_parts.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/themed_widget.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace kobu {

namespace {

constexpr double kPadX = 10;
constexpr double kPadY = 8;
// The share a column without a width gets in a proportional table. It is a weight rather than a
// pixel count: if no column has a width, they all come out equal.
constexpr double kDefaultColumnWidth = 120;

} // namespace

// The scroll area takes ownership of content. It is not told to resize content to the viewport, so
// the caller has to size it; AnalyticsDataTable does that in fitGrid.
QScrollArea* analyticsScrollArea(QWidget* content, Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical,
                                 QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(horizontal);
    scroll->setVerticalScrollBarPolicy(vertical);
    scroll->setWidget(content);
    // The card's own fill shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches the content's background fill on.
    content->setAutoFillBackground(false);
    return scroll;
}

AnalyticsTableGrid::AnalyticsTableGrid(QList<AnalyticsTableColumnSpec> columns, QList<QStringList> rows,
                                       QList<bool> emphasisedColumns, const AnalyticsTableLook& look, QWidget* parent)
    : QWidget(parent)
    , m_columns(std::move(columns))
    , m_rows(std::move(rows))
    , m_emphasised(std::move(emphasisedColumns))
    , m_look(look)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Proportional columns narrow with the widget, so their text wraps differently and the height
    // depends on the width. Natural columns keep their widths whatever room there is.
    policy.setHeightForWidth(look.proportional);
    setSizePolicy(policy);
    // After this loop a row has exactly one cell per column, which lets the measuring, wrapping
    // and painting code use row.at(c) without checking.
    for (QStringList& row : m_rows) {
        // Missing cells are empty; extra ones are not shown.
        while (row.size() < m_columns.size())
            row << QString();
        row = row.mid(0, m_columns.size());
    }
}

QSize AnalyticsTableGrid::sizeHint() const
{
    const int width = tableWidthFor(std::max(this->width(), 320));
    return QSize(width, heightForTableWidth(width));
}

QFont AnalyticsTableGrid::cellFont(const AnalyticsTableCellStyle& style)
{
    if (style.header)
        return kobuWindowsFont(800, 11.5);
    return kobuWindowsFont(style.emphasised ? 800 : 600, 12.5);
}

// A proportional table fills the available width but does not shrink below its minimum: 500
// available with a minimum of 640 gives 640, and the surroundings have to scroll. Otherwise the
// available width plays no part, and the 0 passed to columnWidthsFor is ignored. The 1.0 keeps the
// width positive even without columns.
int AnalyticsTableGrid::tableWidthFor(int available) const
{
    double width = 0;
    if (m_look.proportional) {
        width = available;
    } else {
        for (double column : columnWidthsFor(0))
            width += column;
    }
    return int(std::ceil(std::max({width, m_look.minWidth, 1.0})));
}

QList<double> AnalyticsTableGrid::columnWidthsFor(int width) const
{
    QList<double> widths;
    if (m_look.proportional) {
        double total = 0;
        for (const AnalyticsTableColumnSpec& column : m_columns)
            total += column.width.value_or(kDefaultColumnWidth);
        // Each column gets its weight's part of the width. Weights 150, 90 and 150 add up to 390,
        // so at 780 pixels the first gets 780 * 150 / 390 = 300. The check avoids dividing by zero
        // when all weights are 0.
        for (const AnalyticsTableColumnSpec& column : m_columns)
            widths << (total > 0 ? width * column.width.value_or(kDefaultColumnWidth) / total : 0);
        return widths;
    }
    return naturalColumnWidths();
}

// Measures every cell of the columns without a width, so the result is kept after the first call.
// It depends on columns, rows, look and fonts; changing one of them later would require clearing
// m_naturalWidths, and m_layouts with it.
QList<double> AnalyticsTableGrid::naturalColumnWidths() const
{
    if (m_naturalWidths)
        return *m_naturalWidths;
    QList<double> widths;
    const QFontMetricsF header(cellFont({true, false, false}));
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).width) {
            widths << *m_columns.at(c).width;
            continue;
        }
        // Emphasised text is bolder and so wider, and has to be measured in the font it is drawn
        // in. value(c) gives false when the emphasis list is shorter than the columns.
        const QFontMetricsF body(cellFont({false, m_columns.at(c).numeric, m_emphasised.value(c)}));
        double widest = header.horizontalAdvance(m_columns.at(c).label);
        for (const QStringList& row : m_rows)
            widest = std::max(widest, body.horizontalAdvance(row.at(c)));
        // Padding on both sides plus one spare pixel, rounded up, so the widest text still fits
        // its line. A widest text of 73.4 gives 73.4 + 20 + 1 = 94.4, hence 95.
        widths << std::ceil(widest + 2 * kPadX + 1);
    }
    // A table narrower than its minimum spreads the rest over its columns.
    double total = 0;
    for (double w : widths)
        total += w;
    if (total < m_look.minWidth && !widths.isEmpty()) {
        // Three columns totalling 340 with a minimum of 640 get 100 more each. Columns with a
        // fixed width grow too.
        const double extra = (m_look.minWidth - total) / widths.size();
        for (double& w : widths)
            w += extra;
    }
    m_naturalWidths = widths;
    return widths;
}

// Returns a reference into the cache. Asking for another width may empty the cache, so a caller
// must not do that while still using the reference. At most eight widths are held; a ninth clears
// the others first.
const AnalyticsTableGrid::Layout& AnalyticsTableGrid::layoutFor(int width) const
{
    auto found = m_layouts.constFind(width);
    if (found == m_layouts.constEnd()) {
        // A window dragged wider asks for many widths; keep the last few.
        if (m_layouts.size() >= 8)
            m_layouts.clear();
        found = m_layouts.insert(width, computeLayout(width));
    }
    return *found;
}

// Wraps the cells at the given width and derives the row heights. In lines and heights, index 0 is
// the header and data row i sits at i + 1.
AnalyticsTableGrid::Layout AnalyticsTableGrid::computeLayout(int width) const
{
    Layout layout;
    layout.widths = columnWidthsFor(width);
    // The three looks a cell can have, each font made and measured once.
    const QFont fonts[] = {cellFont({true, false, false}), cellFont({false, false, false}), cellFont({false, false, true})};
    const double spacings[] = {QFontMetricsF(fonts[0]).lineSpacing(), QFontMetricsF(fonts[1]).lineSpacing(),
                               QFontMetricsF(fonts[2]).lineSpacing()};
    // Wraps one cell and raises height to fit it, so after a whole row height is that of its
    // tallest cell. An empty cell still counts as one line. Two lines at a spacing of 16 need 2 *
    // 16 + 2 * 8 = 48. The padding taken off the width has to match the text box in paintEvent.
    const auto cellLines = [&](const QString& text, const AnalyticsTableCellStyle& style, int column, double& height) {
        const int look = style.header ? 0 : style.emphasised ? 2 : 1;
        const int limit = style.header ? m_look.headerMaxLines : m_look.bodyMaxLines;
        const QStringList lines =
            kobuWrappedLines(text, fonts[look], layout.widths.at(column) - 2 * kPadX, limit, KobuTextWrap::words);
        height = std::max(height, std::max<qsizetype>(1, lines.size()) * spacings[look] + 2 * kPadY);
        return lines;
    };
    QList<QStringList> header;
    double headerHeight = 0;
    for (int c = 0; c < m_columns.size(); ++c)
        header << cellLines(m_columns.at(c).label, {true, m_columns.at(c).numeric, false}, c, headerHeight);
    layout.lines << header;
    layout.heights << std::ceil(headerHeight);
    for (const QStringList& row : m_rows) {
        QList<QStringList> cells;
        double height = 0;
        for (int c = 0; c < m_columns.size(); ++c)
            cells << cellLines(row.at(c), {false, m_columns.at(c).numeric, m_emphasised.value(c)}, c, height);
        layout.lines << cells;
        // Whole-pixel heights make each row start on a pixel boundary, which keeps the separator
        // lines in paintEvent sharp.
        layout.heights << std::ceil(height);
    }
    return layout;
}

// Adds one pixel below the last row: rows of 32, 30 and 30 give 93. The first call for a width
// does the full wrapping; later ones read the cache.
int AnalyticsTableGrid::heightForTableWidth(int width) const
{
    double height = 0;
    for (double row : layoutFor(width).heights)
        height += row;
    return int(std::ceil(height)) + 1;
}

// The cell texts as wrapped for the current width, header first, with line breaks where painting
// puts them.
QList<QStringList> AnalyticsTableGrid::drawnCells() const
{
    QList<QStringList> cells;
    for (const QList<QStringList>& row : layoutFor(width()).lines) {
        QStringList texts;
        for (const QStringList& lines : row)
            texts << lines.join(QLatin1Char('\n'));
        cells << texts;
    }
    return cells;
}

// Paints from the layout for the widget's current width, in layers: header tint, then text and row
// lines, then column lines and frame, so that no fill covers text.
void AnalyticsTableGrid::paintEvent(QPaintEvent* event)
{
    const Layout& layout = layoutFor(width());
    QPainter painter(this);
    const QColor line = kobuBorder(this);
    QColor faintLine = line;
    faintLine.setAlphaF(line.alphaF() * 0.45);
    double total = 0;
    for (double w : layout.widths)
        total += w;

    if (m_look.tintedHeader)
        painter.fillRect(QRectF(0, 0, total, layout.heights.value(0)), kobuSurfaceSoft(this));

    // A long table scrolls in a short box: only the rows in view are drawn.
    const QRectF exposed = event->rect();
    double y = 0;
    for (int r = 0; r < layout.lines.size(); ++r) {
        const bool header = r == 0;
        double x = 0;
        // Rows outside the exposed area skip their text, but y still advances for them: the rows
        // below and the column lines need the full height.
        const bool shown = y < exposed.bottom() + 1 && y + layout.heights.at(r) > exposed.top();
        for (int c = 0; shown && c < m_columns.size(); ++c) {
            const AnalyticsTableCellStyle style {header, m_columns.at(c).numeric, !header && m_emphasised.value(c)};
            painter.setFont(cellFont(style));
            painter.setPen(header ? kobuTextMuted(this) : style.emphasised ? kobuTextStrong(this) : kobuText(this));
            const QRectF box(x + kPadX, y + kPadY, layout.widths.at(c) - 2 * kPadX, layout.heights.at(r) - 2 * kPadY);
            const Qt::Alignment align = (style.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
            painter.drawText(box, int(align), layout.lines.at(r).at(c).join(QLatin1Char('\n')));
            x += layout.widths.at(c);
        }
        y += layout.heights.at(r);
        // A line goes under each row but the last, which gets one only when there is a frame.
        if (r + 1 < layout.lines.size() || m_look.frame) {
            painter.setPen(QPen(line, 1));
            painter.drawLine(QPointF(0, y - 0.5), QPointF(total, y - 0.5));
        }
    }
    if (m_look.columnLines || m_look.frame) {
        painter.setPen(QPen(m_look.frame ? line : faintLine, 1));
        double x = 0;
        // Stops before the last column, so the lines lie between columns and not along the right
        // edge. By now y is the bottom of the table.
        for (int c = 0; c + 1 < layout.widths.size(); ++c) {
            x += layout.widths.at(c);
            painter.drawLine(QPointF(x - 0.5, 0), QPointF(x - 0.5, y));
        }
    }
    if (m_look.frame) {
        painter.setPen(QPen(line, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the one-pixel pen inside the table's edge.
        painter.drawRect(QRectF(0.5, 0.5, total - 1, y - 1));
    }
}

AnalyticsDataTable::AnalyticsDataTable(const AnalyticsTableData& table, bool desktop, bool boundedHeight, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_desktop(desktop)
    , m_bounded(desktop && boundedHeight)
{
    if (table.rows.isEmpty()) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AnalyticsEmptyState(table.emptyMessage, this));
        layout->addStretch(1);
        return;
    }
    AnalyticsTableLook look;
    look.proportional = desktop;
    look.tintedHeader = desktop;
    look.columnLines = desktop;
    look.headerMaxLines = desktop ? 2 : 0;
    look.bodyMaxLines = desktop ? 4 : 0;
    look.minWidth = table.minWidth;
    QList<bool> emphasised;
    for (const AnalyticsTableColumnSpec& column : table.columns)
        emphasised << column.numeric;
    // Created without a parent, because the scroll area adopts it in the next step. The numeric
    // columns are the emphasised ones.
    m_grid = new AnalyticsTableGrid(table.columns, table.rows, emphasised, look);
    // No layout: a layout would answer the height for a width in our place.
    m_scroll = analyticsScrollArea(m_grid, Qt::ScrollBarAsNeeded, m_bounded ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff,
                                   this);
    // A vertical scroll bar narrows the viewport without resizing the table.
    m_scroll->viewport()->installEventFilter(this);
    // A bounded table takes whatever height it is given and scrolls inside it. An unbounded one
    // has no vertical scroll bar and has to get the height its width calls for, or rows would be
    // cut off.
    QSizePolicy policy(QSizePolicy::Preferred, m_bounded ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    policy.setHeightForWidth(!m_bounded);
    setSizePolicy(policy);
}

bool AnalyticsDataTable::hasHeightForWidth() const
{
    return m_grid ? !m_bounded : QWidget::hasHeightForWidth();
}

int AnalyticsDataTable::heightForWidth(int width) const
{
    if (!m_grid)
        return QWidget::heightForWidth(width);
    const int tableWidth = m_grid->tableWidthFor(width);
    // A table wider than the room gets a horizontal scroll bar, and its height is added so that it
    // does not cover the last row. At a width of 500 with a minimum of 640, the bar is counted.
    const int bar = tableWidth > width ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    return m_grid->heightForTableWidth(tableWidth) + bar;
}

QSize AnalyticsDataTable::sizeHint() const
{
    if (!m_grid)
        return QWidget::sizeHint();
    if (m_bounded)
        return QSize(320, 160);
    const int width = std::max(this->width(), 320);
    return QSize(width, heightForWidth(width));
}

void AnalyticsDataTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scroll area has to be placed first, since fitGrid may read the width of its viewport.
    if (m_scroll)
        m_scroll->setGeometry(rect());
    fitGrid();
}

// Watches the viewport only to refit the grid, and passes the event on.
bool AnalyticsDataTable::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitGrid();
    return QWidget::eventFilter(watched, event);
}

// Bounded tables measure the viewport, which a vertical scroll bar may have narrowed; the others
// use their own width, as heightForWidth does, so both reach the same table width. Resizing the
// grid can make a scroll bar come or go, which may lead back here through eventFilter.
void AnalyticsDataTable::fitGrid()
{
    if (!m_grid)
        return;
    const int viewportWidth = m_bounded ? m_scroll->viewport()->width() : width();
    const int tableWidth = m_grid->tableWidthFor(viewportWidth);
    m_grid->resize(tableWidth, m_grid->heightForTableWidth(tableWidth));
}

} // namespace kobu
