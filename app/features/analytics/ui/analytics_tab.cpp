/*
 * Hosts the Analytics page and redraws it whole instead of updating its widgets. The constructor
 * wires an AnalyticsTabState to the tab and starts it; a change of state, theme or arrangement
 * then leads to rebuild, which retires the old content and inserts what buildContent makes from
 * the state. What must survive a redraw is kept outside the content, in the state, the scroll area
 * and m_hourlySpreadOpen. The shell passes new inputs through setInputs, which hands them to the
 * state.
 */
#include "app/features/analytics/ui/analytics_tab.h"

#include "app/shared/widgets/page_scroll.h"
#include "app/shared/widgets/admin_header_card.h"
#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/analytics/ui/analytics_data_table.h"
#include "app/features/analytics/ui/analytics_date_dialog.h"
#include "app/features/analytics/ui/analytics_hourly_sales_chart.h"
#include "app/features/analytics/ui/analytics_report_card.h"
#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/page_content.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/scroll_place.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/top_activity_snack.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kAnalyticsTag = QStringLiteral("[Kobu Analytics]");
// Compared with the tab's width less 32, so the wide overview starts at a tab width of 1052.
constexpr int kOverviewWideFrom = 1020;

KobuResponsiveGrid* shellGrid(const QList<QWidget*>& shells, double minItemWidth, double itemHeight, QWidget* parent)
{
    KobuResponsiveGridOptions options;
    options.minItemWidth = minItemWidth;
    options.maxColumns = 2;
    options.itemHeight = itemHeight;
    return new KobuResponsiveGrid(shells, options, parent);
}

// A coroutine's reference parameters can dangle once it suspends, so everything is taken by value.
// If the tab is already gone the answer is nullopt and no dialog is made.
QCoro::Task<std::optional<QDate>> askAnalyticsDate(QPointer<QWidget> parent, QString title, QDate initial, QDate first,
                                                   QDate last)
{
    if (!parent)
        co_return std::nullopt;
    auto ask = askDialog(new AnalyticsDateDialog(title, initial, first, last, parent));
    co_return co_await std::move(ask);
}

} // namespace

// The cases meet without a jump: a window of 462 gives 430 and one of 463 gives 431, growing with
// the window up to 980 at 1012.
std::optional<int> analyticsPageMaxWidth(int windowWidth, bool desktop)
{
    if (desktop)
        return std::nullopt;
    if (windowWidth <= 462)
        return 430;
    return std::min(windowWidth - 32, 980);
}

AnalyticsTab::AnalyticsTab(RestaurantSummary restaurant, UserAccess access, SelectRestaurant selectRestaurant,
                           QWidget* parent, bool visible)
    : QWidget(parent)
    , m_selectRestaurant(std::move(selectRestaurant))
    , m_state(new AnalyticsTabState(std::move(restaurant), std::move(access), this))
    , m_scroll(new QScrollArea(this))
    , m_page(new QWidget)
    , m_pageLayout(new QVBoxLayout(m_page))
{
    setObjectName(QStringLiteral("analytics-tab"));
    fillWithScrolledColumn(this, m_scroll, m_pageLayout);
    m_place = new KobuScrollPlace(m_scroll);
    AnalyticsTabState* state = m_state;
    new KobuPullToRefresh(m_scroll, [state] { return state->loadAnalyticsReport(); });

    QPointer<QWidget> self(this);
    // The state asks for dates through this callback, so it needs no widget of its own. The
    // callback holds a guarded pointer and can be called even after the tab has gone.
    m_state->setDatePrompt([self](QString title, QDate initial, QDate first, QDate last) {
        return askAnalyticsDate(self, std::move(title), initial, first, last);
    });
    connect(m_state, &AnalyticsTabState::changed, this, &AnalyticsTab::rebuild);
    connect(m_state, &AnalyticsTabState::snackRequested, this, &AnalyticsTab::showSnack);
    redrawOnThemeChange(this, [this] { rebuild(); });
    m_arrangement = arrangementNow();
    rebuild();
    // Visibility is set before the start because a hidden tab must not load until it is first
    // shown. The signals are connected by now, so changes that follow are drawn.
    m_state->setVisible(visible);
    m_state->start();
}

// The state is also a child of the tab. Deleting it here removes it from the child list, so the
// base destructor does not delete it again, and it turns every guarded pointer to it null before
// the page's widgets go.
AnalyticsTab::~AnalyticsTab()
{
    // The state goes first so nothing it finishes reaches a half-gone page.
    delete m_state;
}

// Access and visibility are passed on at every call, the restaurant only when it differs from the
// one the state holds.
void AnalyticsTab::setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visible)
{
    m_state->setAccess(access);
    // The restaurant first: a hidden tab owes its load, which being shown
    // then makes, once.
    if (!(restaurant == m_state->restaurant()))
        m_state->setRestaurant(restaurant);
    m_state->setVisible(visible);
}

// Gathers the values that decide the page's shape, so that comparing two results tells whether a
// redraw is needed. The largest width follows the window, while the choice between wide and narrow
// follows the tab itself, which may be narrower.
AnalyticsTab::Arrangement AnalyticsTab::arrangementNow() const
{
    Arrangement arrangement;
    arrangement.desktop = kobuIsDesktopLayout(this);
    const int windowWidth = window() ? window()->width() : width();
    arrangement.maxWidth = analyticsPageMaxWidth(windowWidth, arrangement.desktop);
    if (!arrangement.desktop)
        arrangement.overview = AnalyticsOverviewPanel::Arrangement::mobile;
    else if (width() - 32 >= kOverviewWideFrom)
        arrangement.overview = AnalyticsOverviewPanel::Arrangement::wide;
    else
        arrangement.overview = AnalyticsOverviewPanel::Arrangement::narrow;
    return arrangement;
}

// On the desktop layout a redraw comes only when the tab crosses the wide threshold or the layout
// itself switches. On mobile the largest width is part of the comparison, so between 462 and 1012
// each change of window width redraws the page.
void AnalyticsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (arrangementNow() != m_arrangement)
        rebuild();
}

// Pointers taken earlier from content(), reportCard() or pdfButton() belong to the retired page
// after this call, so callers should fetch them again. The arrangement is refreshed first because
// buildContent reads m_arrangement.
void AnalyticsTab::rebuild()
{
    m_arrangement = arrangementNow();
    // The old page may hold the control whose signal led here.
    retirePageContent(m_pageLayout, m_content);
    m_content = buildContent();
    m_pageLayout->insertWidget(0, m_content);
}

QWidget* AnalyticsTab::buildContent()
{
    AnalyticsTabState* state = m_state;
    const bool desktop = m_arrangement.desktop;
    // One calculation feeds the cards, charts and tables, so their figures all come from the same
    // data.
    const AnalyticsCalculation calculation = state->analytics();

    auto* outer = new QWidget(m_page);
    auto* centring = new QHBoxLayout(outer);
    const QMargins padding = kobuPageListPadding(desktop);
    centring->setContentsMargins(padding);
    auto* content = new QWidget(outer);
    if (m_arrangement.maxWidth) {
        // Centred at its largest width.
        content->setMaximumWidth(*m_arrangement.maxWidth);
        centring->addStretch(1);
        // With 1000 against 1 on either side, the content gets nearly the whole row until it
        // reaches its largest width; the two stretches then share the rest evenly.
        centring->addWidget(content, 1000);
        centring->addStretch(1);
    } else {
        centring->addWidget(content);
    }
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QPointer<AnalyticsTabState> guard(state);
    m_pdfButton = new QPushButton;
    m_pdfButton->setObjectName(QStringLiteral("analyticsPdfButton"));
    const QString pdfText = state->isGeneratingPdf() ? QStringLiteral("Preparing...") : QStringLiteral("Download PDF Report");
    const QSize pdfSize(desktop ? 184 : 132, 29);
    m_pdfButton->setFixedSize(pdfSize);
    m_pdfButton->setStyleSheet(QStringLiteral("QPushButton { border-radius: 14px; min-height: 29px; padding: 0 12px; }"));
    // The 24 is the style's 12 pixels of padding on each side, which leaves 160 for the text on
    // desktop and 108 on mobile. The accessible name keeps the full text when this one is cut.
    m_pdfButton->setText(QFontMetrics(m_pdfButton->font()).elidedText(pdfText, Qt::ElideRight, pdfSize.width() - 24));
    m_pdfButton->setAccessibleName(pdfText);
    m_pdfButton->setEnabled(state->canDownloadPdf());
    connect(m_pdfButton, &QPushButton::clicked, state, [guard] {
        if (guard)
            runDetached(guard->downloadPdfReport(), kAnalyticsTag);
    });
    auto* pdfPress = new OrdersPressable(m_pdfButton, state->canDownloadPdf());
    column->addWidget(new AdminHeaderCard(
        state->access(), state->restaurant(), m_selectRestaurant, QStringLiteral("Analytics"), state->displayRestaurantName(),
        QStringLiteral("Daily, weekly, and monthly reports for sales, items, payments, charges, deductions, categories, "
                       "average ticket size, and channel performance."),
        {pdfPress}, content));

    // The loading card is added above the sections and does not replace them, so the report
    // controls are there during the first load.
    if (!state->initialLoadDone())
        column->addWidget(new LoadingCard(QStringLiteral("Loading analytics..."), content));

    m_reportCard = new AnalyticsReportCard(state, content);
    column->addWidget(m_reportCard);

    auto* channels = new AnalyticsChartShell(
        QStringLiteral("Channel Profitability"),
        QStringLiteral("Net-sales proxy by Dine In, Delivery, and Pickup. True profit needs ingredient/item costs later."),
        new AnalyticsBarList(analyticsChannelBars(calculation)), desktop);
    column->addWidget(new AnalyticsOverviewPanel(analyticsKpiCards(calculation), analyticsSummaryHighlights(calculation),
                                                 channels, m_arrangement.overview, content));

    // The chart starts from m_hourlySpreadOpen and reports each toggle back to it, so the chart
    // made by the next redraw opens the same way.
    column->addWidget(shellGrid(
        {new AnalyticsChartShell(QStringLiteral("Hourly Sales Performance"),
                                 QStringLiteral("Shows which hour generated the highest net sales for the selected report period."),
                                 new AnalyticsHourlySalesChart(calculation.hourlyData, m_hourlySpreadOpen,
                                                               [this](bool open) { m_hourlySpreadOpen = open; }),
                                 desktop),
         new AnalyticsChartShell(QStringLiteral("Payment Reconciliation"),
                                 QStringLiteral("Collected, split, and unpaid amounts from payment fields."),
                                 new AnalyticsBarList(analyticsPaymentBars(calculation)), desktop)},
        520, 430, content));
    column->addWidget(shellGrid(
        {new AnalyticsChartShell(QStringLiteral("Top 10 Items"), QStringLiteral("Highest revenue items in the selected period."),
                                 new AnalyticsBarList(analyticsTopItemBars(calculation)), desktop),
         new AnalyticsChartShell(QStringLiteral("Charges and Deductions"),
                                 QStringLiteral("Charges and deductions applied during the selected report period."),
                                 new AnalyticsBarList(analyticsChargeBars(calculation)), desktop),
         new AnalyticsChartShell(QStringLiteral("Top Categories"), QStringLiteral("Category revenue based on sold menu items."),
                                 new AnalyticsBarList(analyticsCategoryBars(calculation)), desktop)},
        520, 320, content));
    QList<QWidget*> tables;
    // The final true marks the content as scrolling itself, so the shell leaves scrolling to the
    // table.
    for (const AnalyticsTableSection& section : analyticsTableSections(calculation))
        tables << new AnalyticsChartShell(section.title, section.subtitle,
                                          new AnalyticsDataTable(section.table, desktop, true), desktop, true);
    column->addWidget(shellGrid(tables, 560, 280, content));
    return outer;
}

void AnalyticsTab::showSnack(const QString& message, bool isError)
{
    showTabSnack(this, message, isError);
}

} // namespace kobu
