#include "app/features/analytics/ui/analytics_page_parts.h"

#include "app/features/analytics/ui/analytics_clamped_label.h"
#include "app/features/analytics/ui/analytics_data_table.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/row_values.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

constexpr int kCardPadding = 16;
constexpr int kGap = 12;

QLabel* label(const QString& text, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* shown = new QLabel(text, parent);
    shown->setWordWrap(true);
    kobuStyleLabel(shown, kobuWindowsFont(weight, size), tone);
    return shown;
}

AnalyticsClampedLabel* clamped(const QString& text, int maxLines, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* shown = new AnalyticsClampedLabel(text, maxLines, parent);
    shown->setFont(kobuWindowsFont(weight, size));
    setTextTone(shown, tone);
    return shown;
}

QVBoxLayout* cardColumn(QWidget* card, int spacing = 0)
{
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(spacing);
    return column;
}

} // namespace

AnalyticsCard::AnalyticsCard(QWidget* parent)
    : KobuCardFrame(parent)
{
    refreshTheme();
}

void AnalyticsCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 20);
}

AnalyticsEmptyState::AnalyticsEmptyState(const QString& message, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_label(label(message, 600, 13, TextTone::Muted, this))
{
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 22, 16, 22);
    layout->addWidget(m_label);
    refreshTheme();
}

QString AnalyticsEmptyState::message() const
{
    return m_label->text();
}

void AnalyticsEmptyState::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kobuBorder(this), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

AnalyticsChartShell::AnalyticsChartShell(const QString& title, const QString& subtitle, QWidget* content, bool desktop,
                                         bool contentScrollsItself, QWidget* parent)
    : AnalyticsCard(parent)
    , m_title(label(title, 900, 15, TextTone::Strong, this))
    , m_content(content)
{
    setObjectName(QStringLiteral("analyticsShell"));
    QVBoxLayout* column = cardColumn(this);
    column->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        column->addSpacing(4);
        column->addWidget(clamped(subtitle, desktop ? 4 : 0, 600, 12.5, TextTone::Muted, this));
    }
    column->addSpacing(12);
    if (!desktop) {
        content->setParent(this);
        column->addWidget(content);
        return;
    }
    if (contentScrollsItself) {
        content->setParent(this);
        column->addWidget(content, 1);
        return;
    }
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(content);
    holderLayout->addStretch(1);
    auto* scroll = analyticsScrollArea(holder, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded, this);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
}

QString AnalyticsChartShell::title() const
{
    return m_title->text();
}

AnalyticsBarTrack::AnalyticsBarTrack(double fraction, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_fraction(fraction)
{
    setFixedHeight(8);
    refreshTheme();
}

void AnalyticsBarTrack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const double radius = track.height() / 2;
    painter.setBrush(kobuSurfaceMuted(this));
    painter.drawRoundedRect(track, radius, radius);
    QRectF filled = track;
    filled.setWidth(std::max(track.height(), track.width() * std::clamp(m_fraction, 0.0, 1.0)));
    painter.setBrush(kobuPrimary(this));
    painter.drawRoundedRect(filled, radius, radius);
}

AnalyticsBarList::AnalyticsBarList(const QList<AnalyticsBarDatum>& bars, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const std::optional<QList<double>> fractions = analyticsBarFractions(bars);
    if (!fractions) {
        column->addWidget(new AnalyticsEmptyState(QStringLiteral("No chart data available for this period."), this));
        return;
    }
    for (int i = 0; i < bars.size(); ++i) {
        const AnalyticsBarDatum& bar = bars.at(i);
        auto* item = new QWidget(this);
        auto* itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(6);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(clamped(bar.label, 1, 800, 13, TextTone::Strong, item));
        if (!bar.caption.isEmpty())
            texts->addWidget(clamped(bar.caption, 2, 600, 11.5, TextTone::Muted, item));
        row->addLayout(texts, 1);
        QLabel* value = label(formatCurrency(bar.value), 900, 13, TextTone::Strong, item);
        value->setWordWrap(false);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(value, 0, Qt::AlignTop);
        itemLayout->addLayout(row);
        auto* track = new AnalyticsBarTrack(fractions->at(i), item);
        m_tracks << track;
        itemLayout->addWidget(track);
        column->addWidget(item);
    }
}

AnalyticsKpiGrid::AnalyticsKpiGrid(const QList<AnalyticsKpiCard>& cards, bool desktop, int maxColumns, double cardHeight,
                                   QWidget* parent)
    : QWidget(parent)
    , m_desktop(desktop)
    , m_maxColumns(std::max(1, maxColumns))
    , m_cardHeight(cardHeight)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const AnalyticsKpiCard& kpi : cards) {
        auto* card = new AnalyticsCard(this);
        card->setObjectName(QStringLiteral("analyticsKpiCard"));
        QVBoxLayout* column = cardColumn(card, 6);
        column->addWidget(clamped(kpi.title, 1, 700, 12.5, TextTone::Muted, card));
        column->addWidget(clamped(kpi.value, desktop ? 2 : 4, 900, desktop ? 22 : 18, TextTone::Strong, card));
        column->addStretch(1);
        column->addWidget(clamped(kpi.caption, desktop ? 2 : 6, 600, 11.5, TextTone::Muted, card));
        m_cards << card;
    }
}

int AnalyticsKpiGrid::columnsFor(int width) const
{
    if (!m_desktop)
        return 2;
    return std::clamp(width / 260, 1, m_maxColumns);
}

int AnalyticsKpiGrid::cardHeightFor(int width) const
{
    if (m_desktop)
        return int(std::lround(m_cardHeight));
    const int columns = columnsFor(width);
    const double cardWidth = (width - (columns - 1) * kGap) / double(columns);
    return int(std::lround(cardWidth / 1.05));
}

int AnalyticsKpiGrid::heightForWidth(int width) const
{
    if (m_cards.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    const int rows = int((m_cards.size() + columns - 1) / columns);
    return rows * cardHeightFor(width) + (rows - 1) * kGap;
}

QSize AnalyticsKpiGrid::sizeHint() const
{
    const int width = std::max(this->width(), 520);
    return QSize(width, heightForWidth(width));
}

void AnalyticsKpiGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    const int columns = columnsFor(width);
    const double cardWidth = (width - (columns - 1) * kGap) / double(columns);
    const int height = cardHeightFor(width);
    for (int i = 0; i < m_cards.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        m_cards.at(i)->setGeometry(int(std::lround(column * (cardWidth + kGap))), row * (height + kGap),
                                   int(std::lround(cardWidth)), height);
    }
}

AnalyticsSummaryHighlightsTable::AnalyticsSummaryHighlightsTable(const QList<AnalyticsSummaryHighlight>& highlights,
                                                                 bool compact, bool desktop, QWidget* parent)
    : AnalyticsCard(parent)
{
    setObjectName(QStringLiteral("analyticsHighlights"));
    QVBoxLayout* column = cardColumn(this);
    column->addWidget(label(QStringLiteral("Summary Highlights"), 900, 15, TextTone::Strong, this));
    column->addSpacing(compact ? 8 : 12);
    QList<QStringList> rows;
    for (const AnalyticsSummaryHighlight& highlight : highlights)
        rows << QStringList {highlight.metric, highlight.result};
    AnalyticsTableLook look;
    look.proportional = true;
    look.tintedHeader = true;
    look.frame = true;
    look.headerMaxLines = 0;
    look.bodyMaxLines = 0;
    auto* grid = new AnalyticsTableGrid({{QStringLiteral("Metric"), false, 42}, {QStringLiteral("Result"), false, 58}}, rows,
                                        {false, true}, look);
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(grid);
    holderLayout->addStretch(1);
    if (desktop) {
        auto* scroll = analyticsScrollArea(holder, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded, this);
        scroll->setWidgetResizable(true);
        column->addWidget(scroll, 1);
    } else {
        holder->setParent(this);
        column->addWidget(holder);
    }
}

AnalyticsOverviewPanel::AnalyticsOverviewPanel(const QList<AnalyticsKpiCard>& cards,
                                               const QList<AnalyticsSummaryHighlight>& highlights, QWidget* channelChart,
                                               Arrangement arrangement, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("analyticsOverview"));
    const bool desktop = arrangement != Arrangement::mobile;
    auto* kpis = new AnalyticsKpiGrid(cards, desktop, desktop ? 2 : 2, 168, this);
    auto* table = new AnalyticsSummaryHighlightsTable(highlights, desktop, desktop, this);
    if (arrangement == Arrangement::mobile) {
        delete channelChart;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kGap);
        column->addWidget(kpis);
        column->addWidget(table);
        return;
    }
    table->setFixedHeight(348);
    channelChart->setParent(this);
    channelChart->setFixedHeight(348);
    if (arrangement == Arrangement::narrow) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kGap);
        column->addWidget(kpis);
        column->addWidget(table);
        column->addWidget(channelChart);
        return;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    row->addWidget(kpis, 6, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    side->setSpacing(kGap);
    side->addWidget(table);
    side->addWidget(channelChart);
    side->addStretch(1);
    row->addLayout(side, 4);
}

} // namespace kobu
