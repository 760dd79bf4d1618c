#pragma once

#include "app/features/analytics/analytics_calculation.h"
#include "app/features/analytics/analytics_tables.h"
#include "app/shared/widgets/card_frame.h"
#include "app/shared/theme/text_tone.h"
#include "app/shared/widgets/themed_widget.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kobu {

class KobuElidedLabel;

// The cards of the Analytics page.
class AnalyticsCard : public KobuCardFrame {
    Q_OBJECT
public:
    explicit AnalyticsCard(QWidget* parent = nullptr);

protected:
    void applyTheme() override;
};

// A message centred in muted text in an outlined box.
class AnalyticsEmptyState : public KobuThemedWidget {
    Q_OBJECT
public:
    explicit AnalyticsEmptyState(const QString& message, QWidget* parent = nullptr);
    QString message() const;

protected:
    void applyTheme() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
};

// A titled card around a chart, a list or a table. On the desktop layout
// the content fills the rest of the card and scrolls when taller (a table
// scrolls itself); on mobile it takes its natural height.
class AnalyticsChartShell : public AnalyticsCard {
    Q_OBJECT
public:
    AnalyticsChartShell(const QString& title, const QString& subtitle, QWidget* content, bool desktop,
                        bool contentScrollsItself = false, QWidget* parent = nullptr);

    QString title() const;
    QWidget* content() const { return m_content; }

private:
    QLabel* m_title;
    QWidget* m_content;
};

// Bars with their label, caption and value as money, drawn in one widget,
// or the empty state when there is nothing to draw.
class AnalyticsBarList : public KobuThemedWidget {
    Q_OBJECT
public:
    explicit AnalyticsBarList(const QList<AnalyticsBarDatum>& bars, QWidget* parent = nullptr);
    // Empty when the list shows its empty state.
    const QList<AnalyticsBarDatum>& bars() const { return m_bars; }
    // Each bar's label and caption lines as drawn at the list's width.
    QList<QStringList> drawnTexts() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void applyTheme() override { update(); }
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Placed {
        QRectF texts;
        QString label;
        QStringList caption;
        QRectF value;
        QRectF track;
    };
    struct Layout {
        int width = -1;
        QList<Placed> bars;
        int height = 0;
    };
    const Layout& layoutFor(int width) const;

    QList<AnalyticsBarDatum> m_bars;
    QList<double> m_fractions;
    // Layouts asks at several widths in turn (a size hint, then the width
    // given): each is kept; the values' sizes hold at every width.
    mutable QHash<int, Layout> m_layouts;
    mutable QList<QSize> m_valueSizes;
};

// One KPI card: its title, value and caption drawn in the card itself,
// each wrapped and cut to its lines as a clamped label cuts them (the title
// at the top, the value under it, the caption at the bottom); each shows
// in full under the pointer. Screen readers get the texts as the card's
// name and description.
class AnalyticsKpiCardView : public AnalyticsCard {
    Q_OBJECT
public:
    AnalyticsKpiCardView(const AnalyticsKpiCard& kpi, bool desktop, QWidget* parent = nullptr);

    const AnalyticsKpiCard& kpi() const { return m_kpi; }
    // Title, value and caption: the lines drawn at the card's size, and
    // where.
    struct Drawn {
        QStringList lines;
        QRectF box;
    };
    QList<Drawn> drawnTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Text {
        QString full;
        QFont font;
        TextTone tone;
        int maxLines;
    };
    const QList<Drawn>& layout() const;

    AnalyticsKpiCard m_kpi;
    QList<Text> m_texts;
    mutable QSize m_laidOutFor;
    mutable QList<Drawn> m_drawn;
};

// The KPI cards: on desktop as many 260-wide columns as fit (at most
// maxColumns) with cards cardHeight high; on mobile two columns of cards
// 1.05 times as wide as high.
class AnalyticsKpiGrid : public QWidget {
    Q_OBJECT
public:
    AnalyticsKpiGrid(const QList<AnalyticsKpiCard>& cards, bool desktop, int maxColumns, double cardHeight,
                     QWidget* parent = nullptr);

    int columnsFor(int width) const;
    QList<QWidget*> cards() const { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int cardHeightFor(int width) const;

    QList<QWidget*> m_cards;
    bool m_desktop;
    int m_maxColumns;
    double m_cardHeight;
};

// "Summary Highlights": metric and result in a framed two-column table.
class AnalyticsSummaryHighlightsTable : public AnalyticsCard {
    Q_OBJECT
public:
    AnalyticsSummaryHighlightsTable(const QList<AnalyticsSummaryHighlight>& highlights, bool compact, bool desktop,
                                    QWidget* parent = nullptr);
};

// The KPI cards beside the highlights and the channel chart on a wide
// desktop, one under the other otherwise; no channel chart on mobile.
class AnalyticsOverviewPanel : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement { wide, narrow, mobile };
    AnalyticsOverviewPanel(const QList<AnalyticsKpiCard>& cards, const QList<AnalyticsSummaryHighlight>& highlights,
                           QWidget* channelChart, Arrangement arrangement, QWidget* parent = nullptr);
};

} // namespace kobu
