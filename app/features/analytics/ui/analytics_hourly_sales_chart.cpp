/*
 * Paints an hourly sales chart and puts a list of the same hours under it, opened by a header
 * button. The block's constructor adds up orders and sales, finds the maximum and hands hours and
 * maximum to the painter widget. That widget works out its geometry from its current size at each
 * paint and takes its colours from the theme brightness. The list is built from the hours and
 * total the block keeps, at once when it starts open, else on the first click. Painter and block
 * hold separate copies of the hours, so setHours() changes the chart alone.
 */
#include "app/features/analytics/ui/analytics_hourly_sales_chart.h"

#include "app/features/analytics/analytics_hourly_chart.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/collapsible.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kobu {

namespace {

QString ordersText(int orders)
{
    return QString::number(orders) + (orders == 1 ? QStringLiteral(" order") : QStringLiteral(" orders"));
}

QString twoDigits(int value)
{
    // Pads with a zero on the left: 7 gives 07, while 24 stays as it is.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QLabel* textLabel(const QString& text, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), tone);
    return label;
}

// One line of the list: what, a muted line under it, and the amount.
QWidget* spreadRow(const QString& title, const QString& detail, double amount, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 4, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(textLabel(title, 800, 12.5, TextTone::Strong, row));
    // Without a detail no second label is made, so the total's row is one line high.
    if (!detail.isEmpty())
        texts->addWidget(textLabel(detail, 600, 11.5, TextTone::Muted, row));
    layout->addLayout(texts, 1);
    layout->addWidget(textLabel(formatCurrency(amount), 800, 12.5, TextTone::Strong, row), 0, Qt::AlignRight);
    return row;
}

// A text drawn within a width: a smaller size when it would not fit.
QFont fittedFont(const QString& text, double pixelSize, double maxWidth)
{
    QFont font = kobuWindowsFont(600, pixelSize);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    // Scales by allowed over measured width: a 10 px text 50 wide with 40 allowed becomes 8 px.
    // The cut to int rounds down, on the side of fitting. At the floor of 6 px a very long text
    // can still be too wide.
    if (width > maxWidth && width > 0)
        font.setPixelSize(std::max(6, int(pixelSize * maxWidth / width)));
    return font;
}

} // namespace

AnalyticsHourlyChartColors AnalyticsHourlyChartColors::forTheme(bool dark)
{
    // The values follow the order of the struct's fields: axis, grid, bar, label. Axis and label
    // share one grey in both sets.
    if (dark)
        return {QColor(0x9C, 0xA3, 0xAF), QColor(0x37, 0x41, 0x51), QColor(0xF3, 0xF4, 0xF6), QColor(0x9C, 0xA3, 0xAF)};
    return {QColor(0x6B, 0x72, 0x80), QColor(0xE5, 0xE7, 0xEB), QColor(0x11, 0x18, 0x27), QColor(0x6B, 0x72, 0x80)};
}

AnalyticsHourlyChartPainter::AnalyticsHourlyChartPainter(const QList<AnalyticsHourDatum>& hours, double maxSales,
                                                         QWidget* parent)
    : KobuThemedWidget(parent)
    , m_hours(hours)
    , m_maxSales(maxSales)
{
    setFixedHeight(238);
    setMinimumWidth(1);
    refreshTheme();
}

void AnalyticsHourlyChartPainter::setHours(const QList<AnalyticsHourDatum>& hours, double maxSales)
{
    if (hours == m_hours && maxSales == m_maxSales)
        return;
    m_hours = hours;
    m_maxSales = maxSales;
    update();
}

void AnalyticsHourlyChartPainter::applyTheme()
{
    const bool dark = kobuIsDark(this);
    // The colours depend on m_dark alone, so a theme change that keeps the brightness leaves the
    // picture as it is.
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

void AnalyticsHourlyChartPainter::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    using G = AnalyticsHourlyChartGeometry;
    // Worked out anew from size() at each paint, so a resize needs no handling of its own.
    const AnalyticsHourlyChartGeometry geometry = analyticsHourlyChartGeometry(size(), m_hours, m_maxSales);
    const AnalyticsHourlyChartColors colors = AnalyticsHourlyChartColors::forTheme(m_dark);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Drawn from back to front: grid, axes, bars, ticks, then texts. Bars therefore cover the axes
    // where they meet, and ticks stay visible over the bars.
    painter.setPen(QPen(colors.grid, 1));
    for (const AnalyticsChartGridLine& grid : geometry.gridLines)
        painter.drawLine(grid.line);
    painter.setPen(QPen(colors.axis, 1));
    painter.drawLine(geometry.baseline);
    painter.drawLine(geometry.verticalAxis);

    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.bar);
    for (const QRectF& bar : geometry.bars) {
        // A bar without height is left out; ticks and labels come from lists of their own and are
        // drawn regardless.
        if (bar.height() > 0)
            painter.drawRoundedRect(bar, G::kBarRadius, G::kBarRadius);
    }

    painter.setPen(QPen(colors.axis, 1));
    for (const QLineF& tick : geometry.ticks)
        painter.drawLine(tick);

    painter.setPen(colors.label);
    for (const AnalyticsChartGridLine& grid : geometry.gridLines) {
        // The anchor is the label's top right corner, and the box reaches left from it by the
        // greatest width allowed. Each label is fitted alone, so a long amount may be smaller than
        // its neighbours.
        painter.setFont(fittedFont(grid.label.text, grid.label.pixelSize, G::kGridLabelMaxWidth));
        const QRectF box(grid.label.anchor.x() - G::kGridLabelMaxWidth, grid.label.anchor.y(), G::kGridLabelMaxWidth, 14);
        painter.drawText(box, int(Qt::AlignRight | Qt::AlignTop), grid.label.text);
    }
    // Here the anchor is the top centre. The 2 spare pixels keep the text from being clipped at
    // its exact measure: a text 30 wide gets a box of 32 that starts 16 left of the anchor.
    const auto centred = [&painter](const AnalyticsChartText& text) {
        painter.setFont(kobuWindowsFont(600, text.pixelSize));
        const double width = QFontMetricsF(painter.font()).horizontalAdvance(text.text) + 2;
        painter.drawText(QRectF(text.anchor.x() - width / 2, text.anchor.y(), width, text.pixelSize * 2),
                         int(Qt::AlignHCenter | Qt::AlignTop), text.text);
    };
    for (const AnalyticsChartText& label : geometry.tickLabels)
        centred(label);
    centred(geometry.caption);
}

AnalyticsHourlySalesChart::AnalyticsHourlySalesChart(const QList<AnalyticsHourDatum>& hours, bool spreadOpen,
                                                     std::function<void(bool)> onToggled, QWidget* parent)
    : QWidget(parent)
{
    const double maxSales = analyticsHourlyMaxSales(hours);
    int totalOrders = 0;
    double totalSales = 0;
    for (const AnalyticsHourDatum& hour : hours) {
        totalOrders += hour.orders;
        totalSales += hour.sales;
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Written as a negation so that a maximum that is not a number shows the notice too. The chart
    // follows in either case.
    if (!(maxSales > 0)) {
        auto* notice = textLabel(QStringLiteral("No hourly sales recorded for this period. All hourly slots are shown below "
                                                "for completeness."),
                                 600, 12.5, TextTone::Muted, this);
        notice->setWordWrap(true);
        column->addWidget(notice);
    }
    m_painter = new AnalyticsHourlyChartPainter(hours, maxSales, this);
    column->addWidget(m_painter);

    m_header = new QPushButton(this);
    m_header->setObjectName(QStringLiteral("analyticsHourlySpreadHeader"));
    m_header->setFlat(true);
    m_header->setMinimumHeight(44);
    // The button has no text of its own, only labels laid out on it, so its name for screen
    // readers is given here.
    m_header->setAccessibleName(QStringLiteral("Hourly order spread"));
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(14, 0, 14, 0);
    headerRow->addWidget(textLabel(QStringLiteral("Hourly order spread"), 800, 13, TextTone::Strong, m_header), 1);
    headerRow->addWidget(textLabel(ordersText(totalOrders), 700, 12.5, TextTone::Muted, m_header));
    column->addWidget(m_header);

    // The hour by hour rows are made when the list first opens: a page
    // drawn again and again mostly shows it closed.
    m_spread = new QWidget;
    // The layout is made even while the list stays empty: fillSpread() fetches it from m_spread
    // and looks at its item count.
    auto* listLayout = new QVBoxLayout(m_spread);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // Both must be set before fillSpread() runs, here or on a later click, since it reads nothing
    // else.
    m_hours = hours;
    m_totalSales = totalSales;
    if (spreadOpen)
        fillSpread();
    m_body = new KobuCollapsible(spreadOpen, m_spread, 220, this);
    column->addWidget(m_body);
    // On opening, the rows are filled in before the body expands, so it opens on its full content.
    // onToggled comes last and hears the state after the change.
    connect(m_header, &QPushButton::clicked, this, [this, onToggled = std::move(onToggled)] {
        if (!m_body->isExpanded())
            fillSpread();
        m_body->setExpanded(!m_body->isExpanded());
        if (onToggled)
            onToggled(m_body->isExpanded());
    });
}

void AnalyticsHourlySalesChart::fillSpread()
{
    auto* listLayout = static_cast<QVBoxLayout*>(m_spread->layout());
    // Any item means the rows are already there, so reopening adds no duplicates. The total's row
    // is added even for an empty hour list, so that case counts as filled too.
    if (listLayout->count() > 0)
        return;
    listLayout->addWidget(spreadRow(QStringLiteral("Total hourly sales"), QString(), m_totalSales, m_spread));
    // Each row spans one hour: 9 reads 09:00 - 10:00, and 23 reads 23:00 - 24:00.
    for (const AnalyticsHourDatum& hour : std::as_const(m_hours))
        listLayout->addWidget(spreadRow(twoDigits(hour.hour) + QStringLiteral(":00 - ") + twoDigits(hour.hour + 1) +
                                            QStringLiteral(":00"),
                                        ordersText(hour.orders), hour.sales, m_spread));
}

} // namespace kobu
