/*
 * Builds the visible parts of the Analytics page: cards, chart shells, bar lists, KPI cards and
 * their grid, the highlights table and the panel that arranges them. Bar lists and KPI cards paint
 * their own texts in one widget; painting and tooltips read the same cached layout, kept per width
 * for bars and for the last size for a KPI card. Heights mostly follow widths: a layout asks
 * heightForWidth(), and the KPI grid then places its cards in resizeEvent() with the same column
 * and height functions. A desktop flag given at construction sets the line limits and decides
 * whether content scrolls inside its card or lets the card grow.
 */
#include "app/features/analytics/ui/analytics_page_parts.h"

#include "app/features/analytics/ui/analytics_data_table.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/measured_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

// In pixels. The bar values stack one row of the bar list: label, text gap, caption, track gap,
// track, then the bar gap before the next row. Layout and painting both use the text gap, so the
// two agree on where a caption starts.
constexpr int kCardPadding = 16;
constexpr int kGap = 12;
constexpr int kBarGap = 14;
constexpr int kBarValueGap = 10;
constexpr int kBarTextGap = 2;
constexpr int kBarTrackGap = 6;
constexpr int kBarTrackHeight = 8;

QLabel* label(const QString& text, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* shown = new MeasuredLabel(text, parent);
    shown->setWordWrap(true);
    kobuStyleLabel(shown, kobuWindowsFont(weight, size), tone);
    return shown;
}

KobuElidedLabel* clamped(const QString& text, int maxLines, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* shown = new KobuElidedLabel(text, maxLines, parent);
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
    // Called here because a base constructor cannot reach this class's applyTheme() override.
    refreshTheme();
}

void AnalyticsCard::applyTheme()
{
    setFilledCardLook(kobuSurface(this), kobuBorder(this), 20);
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
    // The half pixel inset centres the 1 px line on whole pixels and keeps it inside the widget;
    // on the bare rectangle half of it would be clipped.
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
    // Off the desktop the content takes its own height and the card grows with it. The shell
    // becomes the parent of the content in each of the three branches, directly or through the
    // holder.
    if (!desktop) {
        content->setParent(this);
        column->addWidget(content);
        return;
    }
    // Content with its own scrolling gets the spare height itself; a second scroll area around it
    // would compete for the wheel.
    if (contentScrollsItself) {
        content->setParent(this);
        column->addWidget(content, 1);
        return;
    }
    // The stretch under the content keeps a short chart at the top at its own height instead of
    // pulling it to fill the view.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(content);
    holderLayout->addStretch(1);
    auto* scroll = analyticsScrollArea(holder, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded, this);
    // Makes the holder follow the width of the view. The sideways bar is off, so a wider holder
    // would be cut with no way to reach the rest.
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
}

QString AnalyticsChartShell::title() const
{
    return m_title->text();
}

AnalyticsBarList::AnalyticsBarList(const QList<AnalyticsBarDatum>& bars, QWidget* parent)
    : KobuThemedWidget(parent)
{
    const std::optional<QList<double>> fractions = analyticsBarFractions(bars);
    // Without fractions m_bars stays empty. The other methods take that as the sign that this
    // widget only holds the message in an ordinary layout, and leave sizes, painting and tooltips
    // to the base class and the child.
    if (!fractions) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new AnalyticsEmptyState(QStringLiteral("No chart data available for this period."), this));
        refreshTheme();
        return;
    }
    m_bars = bars;
    m_fractions = *fractions;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // This flag and hasHeightForWidth() both tell layouts that the height depends on the width, as
    // captions wrap to one or two lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refreshTheme();
}

const AnalyticsBarList::Layout& AnalyticsBarList::layoutFor(int width) const
{
    // The reference returned points into the cache. A later call for another width may empty it,
    // so use the result before asking for a different width.
    const auto found = m_layouts.constFind(width);
    if (found != m_layouts.constEnd())
        return *found;
    // The amounts are never wrapped, so their sizes hold for any width and are measured once.
    if (m_valueSizes.isEmpty()) {
        const QFontMetrics valueMetrics(kobuWindowsFont(900, 13));
        for (const AnalyticsBarDatum& bar : m_bars)
            m_valueSizes << valueMetrics
                                .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignRight | Qt::AlignTop, formatCurrency(bar.value))
                                .size();
    }
    // Each bar: its label (one line) over its caption (two at most) beside
    // the value, then the track under them.
    const QFont labelFont = kobuWindowsFont(800, 13);
    const QFont captionFont = kobuWindowsFont(600, 11.5);
    // paintEvent() and event() work out this height again from the same font to find where the
    // caption begins. Change the three together, or captions and tooltips drift from the space
    // reserved here.
    const double labelHeight = std::ceil(QFontMetricsF(labelFont).lineSpacing());
    const double captionSpacing = QFontMetricsF(captionFont).lineSpacing();
    Layout layout;
    layout.width = width;
    double y = 0;
    for (int i = 0; i < m_bars.size(); ++i) {
        const AnalyticsBarDatum& bar = m_bars.at(i);
        const QSize valueSize = m_valueSizes.at(i);
        // The value keeps its full width and the texts get the rest: 300 wide with a value of 60
        // leaves 230. A very narrow widget leaves 0, never a negative width.
        const double textWidth = std::max(0, width - kBarValueGap - valueSize.width());
        Placed placed;
        // value(0) gives an empty label when wrapping returns no line.
        placed.label = kobuWrappedLines(bar.label, labelFont, textWidth, 1).value(0);
        double textHeight = labelHeight;
        if (!bar.caption.isEmpty()) {
            placed.caption = kobuWrappedLines(bar.caption, captionFont, textWidth, 2);
            // Room for one line is kept even when the wrapping returns none.
            textHeight += kBarTextGap + std::ceil(std::max<qsizetype>(1, placed.caption.size()) * captionSpacing);
        }
        // The taller side sets the row. With a label of 17 and two caption lines of 15, the texts
        // take 17 + 2 + 30 = 49; from y = 0 the track then runs from 55 to 63 and the next bar
        // starts at 77. The last bar adds no gap below it.
        const double rowHeight = std::max<double>(textHeight, valueSize.height());
        placed.texts = QRectF(0, y, textWidth, rowHeight);
        placed.value = QRectF(width - valueSize.width(), y, valueSize.width(), valueSize.height());
        placed.track = QRectF(0, y + rowHeight + kBarTrackGap, width, kBarTrackHeight);
        layout.bars << placed;
        y = placed.track.bottom() + (i + 1 < m_bars.size() ? kBarGap : 0);
    }
    layout.height = int(std::ceil(y));
    // A window dragged wider asks for many widths; keep the last few.
    if (m_layouts.size() >= 8)
        m_layouts.clear();
    return *m_layouts.insert(width, layout);
}

QList<QStringList> AnalyticsBarList::drawnTexts() const
{
    // One list per bar: the label line, then the caption lines, as cut for the current width.
    QList<QStringList> texts;
    for (const Placed& bar : layoutFor(width()).bars)
        texts << (QStringList {bar.label} + bar.caption);
    return texts;
}

bool AnalyticsBarList::hasHeightForWidth() const
{
    return m_bars.isEmpty() ? KobuThemedWidget::hasHeightForWidth() : true;
}

int AnalyticsBarList::heightForWidth(int width) const
{
    return m_bars.isEmpty() ? KobuThemedWidget::heightForWidth(width) : layoutFor(width).height;
}

QSize AnalyticsBarList::sizeHint() const
{
    if (m_bars.isEmpty())
        return KobuThemedWidget::sizeHint();
    // Before it is placed the widget's own width says little, so the hint assumes at least 320.
    const int width = std::max(this->width(), 320);
    return QSize(width, heightForWidth(width));
}

void AnalyticsBarList::paintEvent(QPaintEvent*)
{
    if (m_bars.isEmpty())
        return;
    const Layout& layout = layoutFor(width());
    QPainter painter(this);
    const QColor strong = kobuTextStrong(this);
    const QColor muted = kobuTextMuted(this);
    const QFont labelFont = kobuWindowsFont(800, 13);
    const QFont captionFont = kobuWindowsFont(600, 11.5);
    const QFont valueFont = kobuWindowsFont(900, 13);
    const double labelHeight = std::ceil(QFontMetricsF(labelFont).lineSpacing());
    for (int i = 0; i < layout.bars.size(); ++i) {
        const Placed& bar = layout.bars.at(i);
        painter.setPen(strong);
        painter.setFont(labelFont);
        painter.drawText(QRectF(bar.texts.left(), bar.texts.top(), bar.texts.width(), labelHeight),
                         int(Qt::AlignLeft | Qt::AlignTop), bar.label);
        if (!bar.caption.isEmpty()) {
            painter.setPen(muted);
            painter.setFont(captionFont);
            // The lines were broken by layoutFor(), so they are joined with line breaks and drawn
            // without word wrap; wrapping again here could break them elsewhere.
            painter.drawText(bar.texts.adjusted(0, labelHeight + kBarTextGap, 0, 0), int(Qt::AlignLeft | Qt::AlignTop),
                             bar.caption.join(QLatin1Char('\n')));
        }
        painter.setPen(strong);
        painter.setFont(valueFont);
        painter.drawText(bar.value, int(Qt::AlignRight | Qt::AlignTop), formatCurrency(m_bars.at(i).value));

        // Saved and restored so that the missing pen and the smoothing stay with the track and do
        // not reach the next bar's texts.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double radius = bar.track.height() / 2;
        painter.setBrush(kobuSurfaceMuted(this));
        painter.drawRoundedRect(bar.track, radius, radius);
        QRectF filled = bar.track;
        // The fill is at least as wide as it is high, so its rounded ends keep their shape: on a
        // track of 200, a fraction of 0.25 gives 50, while 0.01 gives 2 and is raised to 8. A zero
        // value therefore still shows a dot.
        filled.setWidth(std::max(bar.track.height(), bar.track.width() * std::clamp(m_fractions.at(i), 0.0, 1.0)));
        painter.setBrush(kobuPrimary(this));
        painter.drawRoundedRect(filled, radius, radius);
        painter.restore();
    }
}

bool AnalyticsBarList::event(QEvent* event)
{
    // A label or caption cut short shows in full under the pointer.
    if (event->type() == QEvent::ToolTip && !m_bars.isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Layout& layout = layoutFor(width());
        const double labelHeight = std::ceil(QFontMetricsF(kobuWindowsFont(800, 13)).lineSpacing());
        for (int i = 0; i < layout.bars.size(); ++i) {
            const QRectF texts = layout.bars.at(i).texts;
            // Only the text area answers; over the value, the track or a gap the loop finds
            // nothing and the tip is hidden.
            if (!texts.contains(help->pos()))
                continue;
            const bool onLabel = help->pos().y() < texts.top() + labelHeight;
            // The full texts come from m_bars, not from the cut lines. A bar without a caption
            // passes an empty text, for which Qt hides the tip.
            QToolTip::showText(help->globalPos(), onLabel ? m_bars.at(i).label : m_bars.at(i).caption, this);
            return true;
        }
        QToolTip::hideText();
        // An ignored tooltip event goes on to the parent widget, which may have a tip for this
        // spot.
        event->ignore();
        return true;
    }
    return KobuThemedWidget::event(event);
}

AnalyticsKpiCardView::AnalyticsKpiCardView(const AnalyticsKpiCard& kpi, bool desktop, QWidget* parent)
    : AnalyticsCard(parent)
    , m_kpi(kpi)
    , m_texts {{kpi.title, kobuWindowsFont(700, 12.5), TextTone::Muted, 1},
               {kpi.value, kobuWindowsFont(900, desktop ? 22 : 18), TextTone::Strong, desktop ? 2 : 4},
               {kpi.caption, kobuWindowsFont(600, 11.5), TextTone::Muted, desktop ? 2 : 6}}
{
    setObjectName(QStringLiteral("analyticsKpiCard"));
    // The texts are painted, not held in labels, so screen readers get them from here.
    setAccessibleName(kpi.title + QStringLiteral(": ") + kpi.value);
    setAccessibleDescription(kpi.caption);
}

// Hides QWidget::layout(), so inside this class layout() means the placed texts. Their order is
// that of m_texts, and painting and tooltips match the two lists by index.
const QList<AnalyticsKpiCardView::Drawn>& AnalyticsKpiCardView::layout() const
{
    // One size is kept. The check for an empty list covers the first call, when the stored size
    // could happen to match.
    if (m_laidOutFor == size() && !m_drawn.isEmpty())
        return m_drawn;
    // As a column of three labels with 6 between them, the caption held at
    // the bottom by a stretch.
    const QRectF inner = QRectF(rect()).adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    QList<Drawn> drawn;
    for (const Text& text : m_texts) {
        Drawn placed;
        placed.lines = kobuWrappedLines(text.full, text.font, inner.width(), text.maxLines);
        // A text without lines still takes the height of one, so the texts below it keep their
        // place.
        const double height =
            std::ceil(std::max<qsizetype>(1, placed.lines.size()) * QFontMetricsF(text.font).lineSpacing());
        placed.box = QRectF(inner.left(), 0, inner.width(), height);
        drawn << placed;
    }
    drawn[0].box.moveTop(inner.top());
    drawn[1].box.moveTop(drawn[0].box.bottom() + 6);
    // The caption sits at the bottom unless the value reaches too far down. In a card 168 high the
    // inner area ends at 152, so a caption of 30 starts at 122; if the value ends at 120, it
    // starts at 126 instead and runs past the padding.
    drawn[2].box.moveTop(std::max(drawn[1].box.bottom() + 6, inner.bottom() - drawn[2].box.height()));
    m_laidOutFor = size();
    m_drawn = drawn;
    return m_drawn;
}

QList<AnalyticsKpiCardView::Drawn> AnalyticsKpiCardView::drawnTexts() const
{
    return layout();
}

void AnalyticsKpiCardView::paintEvent(QPaintEvent* event)
{
    // The card's background comes first, since the texts are painted over it.
    AnalyticsCard::paintEvent(event);
    QPainter painter(this);
    const QList<Drawn>& drawn = layout();
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        painter.setFont(m_texts.at(i).font);
        painter.setPen(currentToneColor(m_texts.at(i).tone));
        painter.drawText(drawn.at(i).box, int(Qt::AlignLeft | Qt::AlignVCenter), drawn.at(i).lines.join(QLatin1Char('\n')));
    }
}

bool AnalyticsKpiCardView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QList<Drawn>& drawn = layout();
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            if (drawn.at(i).box.contains(help->pos())) {
                // Shows the full text whether or not it was cut; the box spans the card's inner
                // width, so the pointer need not be on the letters.
                QToolTip::showText(help->globalPos(), m_texts.at(i).full, this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return AnalyticsCard::event(event);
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
    for (const AnalyticsKpiCard& kpi : cards)
        m_cards << new AnalyticsKpiCardView(kpi, desktop, this);
}

int AnalyticsKpiGrid::columnsFor(int width) const
{
    // The column limit applies to the desktop alone.
    if (!m_desktop)
        return 2;
    // One column per 260 px: 700 gives 2, and 200 gives 0, raised to 1. The constructor keeps
    // m_maxColumns at 1 or more, because std::clamp needs an upper bound not below the lower one.
    return std::clamp(width / 260, 1, m_maxColumns);
}

int AnalyticsKpiGrid::cardHeightFor(int width) const
{
    if (m_desktop)
        return int(std::lround(m_cardHeight));
    const int columns = columnsFor(width);
    // Off the desktop the height follows the card's width: 332 wide leaves (332 - 12) / 2 = 160
    // per card, and 160 / 1.05 rounds to 152.
    const double cardWidth = (width - (columns - 1) * kGap) / double(columns);
    return int(std::lround(cardWidth / 1.05));
}

int AnalyticsKpiGrid::heightForWidth(int width) const
{
    // Without this an empty grid would count 0 rows and -1 gaps, a height of -12.
    if (m_cards.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up, so a part-filled last row counts: 5 cards in 2 columns make 3 rows, which at 168
    // each take 3 * 168 + 2 * 12 = 528.
    const int rows = int((m_cards.size() + columns - 1) / columns);
    return rows * cardHeightFor(width) + (rows - 1) * kGap;
}

QSize AnalyticsKpiGrid::sizeHint() const
{
    // At least 520, the width at which the desktop has room for two columns.
    const int width = std::max(this->width(), 520);
    return QSize(width, heightForWidth(width));
}

void AnalyticsKpiGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    // Uses the same functions as heightForWidth(), so the last row ends exactly at the height
    // reported to the layout.
    const int columns = columnsFor(width);
    const double cardWidth = (width - (columns - 1) * kGap) / double(columns);
    const int height = cardHeightFor(width);
    for (int i = 0; i < m_cards.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        // Each position is rounded from the exact card width, so rounding errors do not add up:
        // three columns in 800 are 258.67 wide and start at 0, 271 and 541.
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
    // With no line limits, long results wrap in full and the table grows down.
    look.headerMaxLines = 0;
    look.bodyMaxLines = 0;
    // Metric and Result share the width 42 to 58, and the Result column is the one drawn strong.
    auto* grid = new AnalyticsTableGrid({{QStringLiteral("Metric"), false, 42}, {QStringLiteral("Result"), false, 58}}, rows,
                                        {false, true}, look);
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(grid);
    holderLayout->addStretch(1);
    // On the desktop the panel fixes this card's height, so rows beyond it scroll; otherwise the
    // card grows with its rows.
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
        // The panel takes ownership of the chart in each arrangement. The mobile one does not show
        // it, so it is deleted here, and the caller must not use the pointer afterwards.
        delete channelChart;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kGap);
        column->addWidget(kpis);
        column->addWidget(table);
        return;
    }
    // 348 is two KPI cards of 168 and the gap of 12, so the table and the chart each line up with
    // two rows of cards.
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
    // The top alignment keeps the grid at its own height when the side column is taller. Cards and
    // side column share the width 6 to 4.
    row->addWidget(kpis, 6, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    side->setSpacing(kGap);
    side->addWidget(table);
    side->addWidget(channelChart);
    // Takes up spare height, so the two fixed cards stay together at the top when the KPI grid is
    // the taller side.
    side->addStretch(1);
    row->addLayout(side, 4);
}

} // namespace kobu
