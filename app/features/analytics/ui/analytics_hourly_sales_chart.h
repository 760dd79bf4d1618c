#pragma once

#include "app/features/analytics/analytics_calculation.h"
#include "app/shared/widgets/themed_widget.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;

namespace kobu {

class KobuCollapsible;

// The chart's own colours, one set per theme brightness.
struct AnalyticsHourlyChartColors {
    QColor axis;
    QColor grid;
    QColor bar;
    QColor label;

    static AnalyticsHourlyChartColors forTheme(bool dark);
};

// The 24 hour bars on their axes, painted from the geometry of
// analyticsHourlyChartGeometry; repaints only for new hours, a new maximum
// or a change of theme brightness.
class AnalyticsHourlyChartPainter : public KobuThemedWidget {
    Q_OBJECT
public:
    AnalyticsHourlyChartPainter(const QList<AnalyticsHourDatum>& hours, double maxSales, QWidget* parent = nullptr);

    void setHours(const QList<AnalyticsHourDatum>& hours, double maxSales);
    bool dark() const { return m_dark; }
    int paintCount() const { return m_paintCount; }

protected:
    void applyTheme() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<AnalyticsHourDatum> m_hours;
    double m_maxSales;
    bool m_dark = false;
    int m_paintCount = 0;
};

// The hourly chart block: a notice when the period has no sales, the
// painted chart, and the hour by hour list under a collapsible header.
class AnalyticsHourlySalesChart : public QWidget {
    Q_OBJECT
public:
    // onToggled hears the list opened or closed, so a page drawn again can
    // show it as the user left it.
    AnalyticsHourlySalesChart(const QList<AnalyticsHourDatum>& hours, bool spreadOpen = false,
                              std::function<void(bool)> onToggled = {}, QWidget* parent = nullptr);

    AnalyticsHourlyChartPainter* painter() const { return m_painter; }
    QPushButton* spreadHeader() const { return m_header; }
    KobuCollapsible* spreadBody() const { return m_body; }

private:
    void fillSpread();

    AnalyticsHourlyChartPainter* m_painter;
    QPushButton* m_header;
    QWidget* m_spread;
    KobuCollapsible* m_body;
    QList<AnalyticsHourDatum> m_hours;
    double m_totalSales = 0;
};

} // namespace kobu
