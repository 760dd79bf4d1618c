/*
 * Builds the report, recipe and deduction pages of the stock room as trees of Qt widgets, with
 * figures read from a shared SettingsStockRoomWork and its reports() object. Free functions put
 * together panels and entry cards, while each page class adds a header to its fixed column and
 * fills its body in build(). Taps and typing go to setters, openPage() or detached PDF and CSV
 * jobs, and what is shown changes when a body is built again from the new state. View keys tie the
 * two ends together: cards open a page by key, and the registration at the end maps each key to a
 * factory.
 */
#include "app/features/stock_room/ui/stock_report_pages.h"

#include "app/shared/app/settings_tool.h"
#include "app/features/stock_room/stock_report_rules.h"
#include "app/features/stock_room/stock_report_work.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/stock_room/ui/stock_room_cards.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Handed to runDetached with each PDF or CSV job started from these widgets.
const QString kReportTag = QStringLiteral("[Kobu Stock Reports]");
// These keys are used both to register a page and to open it, so a card and the page table have to
// share the same constant. The ledger, comparison and velorReport keys also choose what
// StockReportPage shows.
const QString kLedgerReportView = QStringLiteral("stockLedgerReport");
const QString kComparisonView = QStringLiteral("stockRoomComparisonReport");
const QString kVelorView = QStringLiteral("velor");
const QString kVelorReportView = QStringLiteral("velorReport");
const QString kVelorIngredientsView = QStringLiteral("velorIngredients");
const QString kVelorDeductionsView = QStringLiteral("velorDeductions");

// Stacks the widgets top to bottom in list order, inside a new box without margins. The widgets
// may arrive with another parent; from here on the box owns them and deletes them with itself.
QWidget* column(const QList<QWidget*>& widgets, int gap, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    for (QWidget* widget : widgets) {
        // Moving the widget under the box ends the ownership of the parent it was created with,
        // which was only a holder until its place in the tree was known.
        widget->setParent(box);
        layout->addWidget(widget);
    }
    return box;
}

// Puts two widgets on one line. Both are taken over by the new row, so the parent they were
// created with no longer matters.
QWidget* textRow(QWidget* left, QWidget* right, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    left->setParent(row);
    right->setParent(row);
    // Only the left side has a stretch factor, so it takes the spare width and pushes the right
    // side, a value or a badge, to the right edge.
    layout->addWidget(left, 1);
    layout->addWidget(right, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

// Runs a report job of the stock room, which may outlive the button.
void startReportJob(SettingsStockRoomWork& work, QCoro::Task<> (StockRoomReportsWork::*job)(StockReportKind), StockReportKind kind)
{
    // The job is a pointer to a member function, so sharing and printing use the same call. The
    // task it returns goes to runDetached and is not stored in a widget, since the buttons may be
    // rebuilt while the job is still running.
    runDetached((work.reports().*job)(kind), kReportTag);
}

// "Share / Download PDF" and "Print PDF", the note for other roles and the
// line telling what is being made.
QWidget* reportActionButtons(SettingsStockRoomWork& work, StockReportKind kind, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* buttons = new QWidget(box);
    auto* wrap = new KobuWrapLayout(8, 8, buttons);
    wrap->setContentsMargins(0, 0, 0, 0);
    // Read once while building. It sets the state of both buttons and decides whether the role
    // note appears, so a change of role shows only after the panel is built again.
    const bool enabled = work.canManageStockLedger();
    // The callbacks live as long as the buttons and may be called long after this function has
    // returned. The QPointer turns null when the work object is destroyed, and the tap then does
    // nothing.
    QPointer<SettingsStockRoomWork> guard(&work);
    QPushButton* share = stockActionButton(stock_icon::share, QStringLiteral("Share / Download PDF"), enabled,
                                           [guard, kind] {
                                               if (guard)
                                                   startReportJob(*guard, &StockRoomReportsWork::shareReport, kind);
                                           },
                                           buttons);
    share->setObjectName(QStringLiteral("stockReportShare"));
    QPushButton* print = stockActionButton(stock_icon::print, QStringLiteral("Print PDF"), enabled,
                                           [guard, kind] {
                                               if (guard)
                                                   startReportJob(*guard, &StockRoomReportsWork::printReport, kind);
                                           },
                                           buttons);
    print->setObjectName(QStringLiteral("stockReportPrint"));
    wrap->addWidget(stockRoomPressable(share, enabled));
    wrap->addWidget(stockRoomPressable(print, enabled));
    layout->addWidget(buttons);
    // The note appears exactly when the buttons are disabled, so a user who can't press them sees
    // the reason.
    if (!enabled)
        layout->addWidget(settingsLabel(QStringLiteral("Only Admin and Manager can generate Stock Room reports."), 600, 12, TextTone::Muted, box));
    // The progress text is a snapshot taken at build time. An empty text adds no line at all, so
    // no gap is left below the buttons when nothing is being made.
    if (const QString progress = work.reports().progressText(); !progress.isEmpty()) {
        QLabel* line = settingsLabel(progress, 700, 12, TextTone::Muted, box);
        line->setObjectName(QStringLiteral("stockReportProgress"));
        layout->addWidget(line);
    }
    return box;
}

// One line of the ledger report. It uses only the actual quantity and value of the row; the
// expected side of the same struct is shown by stockRoomComparisonRowCard.
QWidget* usageRowCard(const StockRoomUsageComparisonRow& row, QWidget* parent)
{
    auto* card = new StockRoomCard(parent, 16);
    card->setObjectName(QStringLiteral("stockUsageRowCard"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(stockRoomToolTile(stock_icon::report, 36, card), 0, Qt::AlignVCenter);
    layout->addWidget(stockRoomTitleBlock(row.name, QStringLiteral("Actual usage \u2022 ") + kobuCompactQuantity(row.actualQty) + QLatin1Char(' ') + row.unit,
                                          14, card),
                      1);
    layout->addWidget(settingsLabel(formatCurrency(row.actualValue), 900, 14, TextTone::Strong, card), 0, Qt::AlignVCenter);
    return card;
}

// Card with the CSV and PDF downloads of the ledger. The permission comes in as a parameter, while
// the busy state is read from the reports object, because the two lead to different texts: busy
// changes the button labels, a missing permission adds a note.
QWidget* fullStockLedgerExportCard(SettingsStockRoomWork& work, bool mayExport, QWidget* parent)
{
    auto* card = new StockRoomCard(parent, 20);
    card->setObjectName(QStringLiteral("stockFullExportCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(stockRoomToolTile(stock_icon::search, 40, card), 0, Qt::AlignTop);
    head->addWidget(stockRoomTitleBlock(QStringLiteral("Export Full Stock Ledger"),
                                        QStringLiteral("Download Stock Ledger CSV or PDF for the selected report date range. The on-screen "
                                                       "ledger loads up to the latest 1000 rows from that range for speed."),
                                        15, card),
                    1);
    layout->addLayout(head);
    StockRoomReportsWork& reports = work.reports();
    // One busy flag covers both downloads. While it is set, both buttons read "Preparing..." and
    // are disabled, whichever of them was pressed, so a second export can't be started from this
    // card.
    const bool busy = reports.isExportBusy();
    const bool enabled = mayExport && !busy;
    // Guards the reports object itself, not the work that hands it out, because the two callbacks
    // need nothing else.
    QPointer<StockRoomReportsWork> guard(&reports);
    auto* buttons = new QWidget(card);
    auto* wrap = new KobuWrapLayout(8, 8, buttons);
    wrap->setContentsMargins(0, 0, 0, 0);
    QPushButton* csv = stockActionButton(stock_icon::report, busy ? QStringLiteral("Preparing...") : QStringLiteral("Download Stock Ledger CSV"),
                                         enabled,
                                         [guard] {
                                             if (guard)
                                                 runDetached(guard->downloadFullStockLedgerCsv(), kReportTag);
                                         },
                                         buttons);
    csv->setObjectName(QStringLiteral("stockExportCsv"));
    QPushButton* pdf = stockActionButton(stock_icon::pdf, busy ? QStringLiteral("Preparing...") : QStringLiteral("Download Stock Ledger PDF"),
                                         enabled,
                                         [guard] {
                                             if (guard)
                                                 runDetached(guard->downloadFullStockLedgerPdf(), kReportTag);
                                         },
                                         buttons);
    pdf->setObjectName(QStringLiteral("stockExportPdf"));
    wrap->addWidget(stockRoomPressable(csv, enabled));
    wrap->addWidget(stockRoomPressable(pdf, enabled));
    layout->addWidget(buttons);
    // Tests mayExport and not enabled. With permission and a running export the buttons are
    // disabled too, but the note about roles would then be wrong.
    if (!mayExport)
        layout->addWidget(settingsLabel(QStringLiteral("Only Admin and Manager can export Stock Ledger movement history."), 600, 12,
                                        TextTone::Muted, card));
    return card;
}

// A label and quantity above a bar. The bar length comes from the fraction alone and is not worked
// out from the quantity here, so the caller has to pass two values that belong together.
QWidget* usageBarBlock(const QString& label, const QString& unit, double quantity, double fraction, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(textRow(settingsLabel(label, 700, 12, TextTone::Body, box),
                              settingsLabel(kobuCompactQuantity(quantity) + QLatin1Char(' ') + unit, 800, 12, TextTone::Strong, box), box));
    auto* bar = new StockUsageBar(fraction, box);
    // The bar paints no text, so the label is also given to assistive tools as its name.
    bar->setAccessibleName(label);
    layout->addWidget(bar);
    return box;
}

// Wraps a list of widgets into one titled section with a gap of 12. The subtitle comes before the
// title, as in stockRoomSectionCard; both are strings, so swapping them would still compile.
QWidget* sectionOf(const QList<QWidget*>& widgets, const QString& subtitle, const QString& title, QWidget* parent)
{
    return stockRoomSectionCard(column(widgets, 12, parent), subtitle, title, parent);
}

// Appends exactly one widget in either case: an empty-state card, or one column holding the rows.
// The caller's list is laid out in order, so the place of this call decides where the block stands
// in the panel.
void addEmptyOrRows(QList<QWidget*>& widgets, QList<QWidget*> rows, const QString& emptyTitle, const QString& emptyText, QWidget* parent)
{
    if (rows.isEmpty())
        widgets << new EmptyStateCard(emptyTitle, emptyText, parent);
    else
        widgets << column(rows, 8, parent);
}

} // namespace

// The fraction is clamped before it is stored, so painting can rely on 0 to 1: 1.4 becomes a full
// bar and -0.2 an empty one. The height is fixed at 7 and the width follows the layout.
StockUsageBar::StockUsageBar(double fraction, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_fraction(std::clamp(fraction, 0.0, 1.0))
{
    setFixedHeight(7);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Paints the muted track over the full width first and the filled part on top of it. The order
// matters, because the track would otherwise cover the fill. Colours are looked up on each paint
// and not kept.
void StockUsageBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    // Half the height gives fully rounded ends: a track 7 high gets a radius of 3.5.
    const double radius = track.height() / 2;
    painter.setBrush(kobuSurfaceMuted(this));
    painter.drawRoundedRect(track, radius, radius);
    // Zero is tested apart because the minimum width below would otherwise draw a dot for no
    // usage.
    if (m_fraction > 0) {
        painter.setBrush(kobuPrimary(this));
        // The fill is never narrower than the track is high, so the rounded ends keep their shape.
        // On a track 200 wide and 7 high, 0.5 gives 100, while 0.01 would give 2 and is raised to
        // 7.
        painter.drawRoundedRect(QRectF(0, 0, std::max(track.height(), track.width() * m_fraction), track.height()), radius, radius);
    }
}

// Sets actual and expected usage of one item against each other: name and difference badge on top,
// two bars in the middle, the two money values below. Both bars show the unit of the row, so the
// quantities must already be in that unit.
QWidget* stockRoomComparisonRowCard(const StockRoomUsageComparisonRow& row, QWidget* parent)
{
    auto* card = new StockRoomCard(parent, 16);
    card->setObjectName(QStringLiteral("stockComparisonRowCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addWidget(textRow(settingsLabel(row.name, 800, 14, TextTone::Strong, card),
                              stockRoomTinyBadge(stockRoomComparisonDifferenceText(row), stockRoomComparisonDiffers(row), card), card));
    // Both fractions come from one call on the whole row, so the two bars belong together. Working
    // out one of them separately could break the comparison between them.
    const StockUsageBarFractions fractions = stockRoomUsageBarFractions(row);
    auto* bars = new QVBoxLayout;
    bars->setSpacing(7);
    bars->addWidget(usageBarBlock(QStringLiteral("Stock Ledger actual"), row.unit, row.actualQty, fractions.actual, card));
    bars->addWidget(usageBarBlock(QStringLiteral("Velor expected"), row.unit, row.expectedQty, fractions.expected, card));
    layout->addLayout(bars);
    layout->addWidget(textRow(settingsLabel(QStringLiteral("Actual ") + formatCurrency(row.actualValue), 700, 12, TextTone::Muted, card),
                              settingsLabel(QStringLiteral("Expected ") + formatCurrency(row.expectedValue), 700, 12, TextTone::Muted, card), card));
    return card;
}

// Collects the blocks in a list from top to bottom: date range, totals, usage rows, PDF buttons
// and full export. They are created under the given parent and move into the section card at the
// end, so a new block needs only a place in the list.
QWidget* stockLedgerReportPanel(SettingsStockRoomWork& work, QWidget* parent)
{
    const QList<InventoryMovementSummary>& movements = work.movements();
    QList<QWidget*> widgets{new StockRoomReportRangeCard(work, parent)};
    // The four movement totals come from the same sum with a different type string, and each gets
    // the corrections as well. The current value is asked from the work object and is not derived
    // from these movements.
    widgets << new StockRoomSummaryGrid(
        {{QStringLiteral("Current value"), formatCurrency(work.inventoryValue()), stock_icon::report},
         {QStringLiteral("Purchased"), formatCurrency(stockLedgerManualValueSum(movements, QStringLiteral("purchase"), work.corrections())), stock_icon::add},
         {QStringLiteral("Reduced"), formatCurrency(stockLedgerManualValueSum(movements, QStringLiteral("reduce"), work.corrections())), stock_icon::remove},
         {QStringLiteral("Wastage"), formatCurrency(stockLedgerManualValueSum(movements, QStringLiteral("wastage"), work.corrections())), stock_icon::sweep},
         {QStringLiteral("Adjustments"), formatCurrency(stockLedgerManualValueSum(movements, QStringLiteral("adjustment"), work.corrections())), stock_icon::tune}},
        parent);
    QList<QWidget*> rows;
    // Only the first eight rows become cards: 11 rows give 8 cards, 3 rows give 3. mid() returns a
    // list of its own, which the loop keeps alive after the full list is gone.
    for (const StockRoomUsageComparisonRow& row : stockLedgerActualUsageRowsFor(movements, work.items(), work.corrections()).mid(0, 8))
        rows << usageRowCard(row, parent);
    addEmptyOrRows(widgets, rows, QStringLiteral("No Stock Ledger usage yet"),
                   QStringLiteral("Record reductions, wastage or downward stock adjustments to generate actual usage rows."), parent);
    widgets << reportActionButtons(work, StockReportKind::StockLedger, parent);
    // Uses the same permission as the report buttons above, so both groups are open or closed to
    // the same roles.
    widgets << fullStockLedgerExportCard(work, work.canManageStockLedger(), parent);
    QWidget* panel = sectionOf(widgets, QStringLiteral("Manual actual stock report from purchases, reductions, wastage and stock count adjustments."),
                               QStringLiteral("Stock Ledger Report"), parent);
    panel->setObjectName(QStringLiteral("stockLedgerReportPanel"));
    return panel;
}

// Fetches the rows once and uses that list for the totals, the count and the cards, so the figures
// of one build agree with each other.
QWidget* stockRoomComparisonPanel(SettingsStockRoomWork& work, QWidget* parent)
{
    const QList<StockRoomUsageComparisonRow> rows = work.reports().comparisonRows();
    // Summed over all rows, not only the eight that get a card, so adding up the visible cards can
    // give less than the totals.
    const StockUsageTotals totals = stockUsageTotals(rows);
    QList<QWidget*> widgets{new StockRoomReportRangeCard(work, parent)};
    widgets << new StockRoomSummaryGrid({{QStringLiteral("Actual usage"), formatCurrency(totals.actual), stock_icon::remove},
                                         {QStringLiteral("Expected usage"), formatCurrency(totals.expected), stock_icon::recipes},
                                         {QStringLiteral("Difference"), formatCurrency(std::abs(totals.variance())), stock_icon::tune},
                                         {QStringLiteral("Rows"), QString::number(rows.size()), stock_icon::report}},
                                        parent);
    QList<QWidget*> cards;
    for (const StockRoomUsageComparisonRow& row : rows.mid(0, 8))
        cards << stockRoomComparisonRowCard(row, parent);
    addEmptyOrRows(widgets, cards, QStringLiteral("No comparison data yet"),
                   QStringLiteral("Complete orders with Velor recipes and record manual reductions or wastage to compare actual stock usage "
                                  "against expected usage."),
                   parent);
    widgets << reportActionButtons(work, StockReportKind::Comparison, parent);
    QWidget* panel = sectionOf(widgets, QStringLiteral("Stock Ledger actual usage vs Velor expected usage."),
                               QStringLiteral("Stockroom Comparison Report"), parent);
    panel->setObjectName(QStringLiteral("stockComparisonPanel"));
    return panel;
}

// Summary of the expected usage. Unlike the other two panels it lists no rows: it shows totals and
// then either an empty-state card or a pointer to the deduction history. VelorHomePage also places
// this panel directly in its narrow layout.
QWidget* velorReportPanel(SettingsStockRoomWork& work, QWidget* parent)
{
    const QList<StockRoomUsageComparisonRow> rows = work.reports().velorExpectedUsageRows();
    const double expected = work.reports().velorExpectedUsageValue();
    QList<QWidget*> widgets{new StockRoomReportRangeCard(work, parent)};
    widgets << new StockRoomSummaryGrid({{QStringLiteral("Expected usage"), formatCurrency(expected), stock_icon::recipes},
                                         {QStringLiteral("Mapped recipes"), QString::number(velorMappedRecipeCount(work.velorRecipes())), stock_icon::recipes},
                                         {QStringLiteral("Recipe lines"), QString::number(work.velorRecipes().size()), stock_icon::tune},
                                         {QStringLiteral("Usage rows"), QString::number(rows.size()), stock_icon::report}},
                                        parent);
    // The rows are needed here only for their count and for this choice; their content is not
    // shown.
    if (rows.isEmpty())
        widgets << new EmptyStateCard(QStringLiteral("No Velor deductions yet"),
                                      QStringLiteral("Complete orders after mapping menu items or variants to ingredients. Velor report totals "
                                                     "will appear here."),
                                      parent);
    else
        widgets << settingsLabel(QStringLiteral("Detailed completed-order deduction rows are inside Velor \u2192 Deduction History. This report "
                                                "keeps only summary totals and PDF actions here."),
                                 600, 12, TextTone::Muted, parent);
    widgets << reportActionButtons(work, StockReportKind::Velor, parent);
    QWidget* panel = sectionOf(widgets, QStringLiteral("Expected automated stock usage from completed orders and mapped recipes."),
                               QStringLiteral("Velor Report"), parent);
    panel->setObjectName(QStringLiteral("velorReportPanel"));
    return panel;
}

// Dashboard card that leads to the ledger report and previews some of its figures. They are
// computed the same way as in stockLedgerReportPanel, so a change to one sum has to be made in
// both places.
QWidget* stockLedgerReportEntryCard(SettingsStockRoomWork& work, bool tapEnabled, QWidget* parent)
{
    // The tap callback keeps this plain pointer, so the work object has to outlive the card.
    SettingsStockRoomWork* stock = &work;
    const QList<InventoryMovementSummary>& movements = work.movements();
    StockRoomCard* card = stockRoomOptionDashboardCard(
        QStringLiteral("Open Report"),
        QStringLiteral("Open purchases, reductions, wastage, adjustments, PDF actions and full ledger export in a dedicated report view."),
        stock_icon::report, [stock] { stock->openPage(kLedgerReportView); }, tapEnabled,
        {{QStringLiteral("Value"), formatCurrency(work.inventoryValue()), stock_icon::report},
         {QStringLiteral("Purchased"), formatCurrency(stockLedgerManualValueSum(movements, QStringLiteral("purchase"), work.corrections())), stock_icon::add},
         {QStringLiteral("Reduced"), formatCurrency(stockLedgerManualValueSum(movements, QStringLiteral("reduce"), work.corrections())), stock_icon::remove},
         {QStringLiteral("Rows"), QString::number(stockLedgerActualUsageRowsFor(movements, work.items(), work.corrections()).size()), stock_icon::tune}},
        QStringLiteral("Manual usage and value report"), QStringLiteral("Stock Ledger Report"), parent);
    card->setObjectName(QStringLiteral("stockLedgerReportEntryCard"));
    // The card and its press wrapper get the same flag, so they agree on whether the card reacts.
    // The object name is set on the card, and the caller receives what the wrapper function
    // returns.
    return stockRoomPressable(card, tapEnabled);
}

// Entry card for the comparison report. It takes rows and totals from the same calls as
// stockRoomComparisonPanel, so the preview matches the opened report as long as the data has not
// changed in between.
QWidget* stockRoomComparisonReportEntryCard(SettingsStockRoomWork& work, bool tapEnabled, QWidget* parent)
{
    SettingsStockRoomWork* stock = &work;
    const QList<StockRoomUsageComparisonRow> rows = work.reports().comparisonRows();
    const StockUsageTotals totals = stockUsageTotals(rows);
    StockRoomCard* card = stockRoomOptionDashboardCard(
        QStringLiteral("Open Report"),
        QStringLiteral("Open Stock Ledger actual usage, Velor expected usage, variance rows, PDF actions and comparison summary in a "
                       "dedicated report view."),
        stock_icon::tune, [stock] { stock->openPage(kComparisonView); }, tapEnabled,
        {{QStringLiteral("Actual"), formatCurrency(totals.actual), stock_icon::remove},
         {QStringLiteral("Expected"), formatCurrency(totals.expected), stock_icon::recipes},
         {QStringLiteral("Difference"), formatCurrency(std::abs(totals.variance())), stock_icon::tune},
         {QStringLiteral("Rows"), QString::number(rows.size()), stock_icon::report}},
        QStringLiteral("Actual vs expected usage"), QStringLiteral("Stockroom Comparison Report"), parent);
    card->setObjectName(QStringLiteral("stockComparisonEntryCard"));
    return stockRoomPressable(card, tapEnabled);
}

// One class serves three report views. The base class is constructed before m_view, so the page
// name has to be chosen from the viewKey parameter. A key that is neither ledger nor comparison
// falls through to the Velor report, here as well as in the header and in build().
StockReportPage::StockReportPage(SettingsFrame& state, const QString& viewKey, QWidget* parent)
    : StockRoomPage(state,
                    viewKey == kLedgerReportView   ? QStringLiteral("settings-stock-ledger-report-view")
                    : viewKey == kComparisonView   ? QStringLiteral("settings-stockroom-comparison-report-view")
                                                   : QStringLiteral("settings-velor-report-view"),
                    parent)
    , m_view(viewKey)
{
    if (m_view == kLedgerReportView)
        fixedColumn()->addWidget(stockRoomHeaderCard(
            stock_icon::report, QStringLiteral("Manual actual stock report from purchases, reductions, wastage and stock count adjustments."),
            QStringLiteral("Stock Ledger Report"), this));
    else if (m_view == kComparisonView)
        fixedColumn()->addWidget(stockRoomHeaderCard(
            stock_icon::tune, QStringLiteral("Compare Stock Ledger actual usage against Velor expected usage from completed orders."),
            QStringLiteral("Stockroom Comparison Report"), this));
    else
        fixedColumn()->addWidget(stockRoomHeaderCard(stock_icon::stats,
                                                     QStringLiteral("Expected automated stock usage from completed orders and mapped recipes."),
                                                     QStringLiteral("Velor Report"), this));
    // Comes last because build() reads m_view to pick its panel, and the member is set by now.
    rebuild();
}

// Fills the body with the panel that belongs to the view key. The order of tests matches the one
// in the constructor, so header and body stay on the same report. The layout flag has no name
// because these panels are the same on wide and narrow screens.
void StockReportPage::build(QWidget* content, QVBoxLayout* column, bool)
{
    addMovementCapNotice(column, content);
    if (m_view == kLedgerReportView)
        column->addWidget(stockLedgerReportPanel(m_work, content));
    else if (m_view == kComparisonView)
        column->addWidget(stockRoomComparisonPanel(m_work, content));
    else
        column->addWidget(velorReportPanel(m_work, content));
}

// Start page of the recipe part. Only the header is made here; everything that depends on data is
// left to build(), so it can be redrawn while the header stays.
VelorHomePage::VelorHomePage(SettingsFrame& state, QWidget* parent)
    : StockRoomPage(state, QStringLiteral("settings-velor-view"), parent)
{
    fixedColumn()->addWidget(stockRoomHeaderCard(
        stock_icon::undo,
        QStringLiteral("Recipe mapping and automatic deductions. When Order Complete is pressed, Velor deducts mapped ingredients from Stock Ledger."),
        QStringLiteral("Velor"), this));
    rebuild();
}

// Shows totals and the deduction rule in both layouts, then splits. The wide one places two
// shortcuts beside a card that opens the report; the narrow one stacks everything and ends with
// the report panel itself.
void VelorHomePage::build(QWidget* content, QVBoxLayout* column, bool desktop)
{
    addMovementCapNotice(column, content);
    // A local pointer lets the tap callbacks capture the work object alone and not the page.
    SettingsStockRoomWork* work = &m_work;
    // Taken at build time: cards built while the frame is busy can't be tapped until the page is
    // built again.
    const bool tappable = !m_state.isBusy();
    const QList<MenuInventoryRecipeSummary>& recipes = m_work.velorRecipes();
    column->addWidget(new StockRoomSummaryGrid({{QStringLiteral("Mapped"), QStringLiteral("%1 recipes").arg(velorMappedRecipeCount(recipes)), stock_icon::recipes},
                                                {QStringLiteral("Lines"), QString::number(recipes.size()), stock_icon::tune},
                                                {QStringLiteral("Stock items"), QString::number(m_work.items().size()), stock_icon::inventory},
                                                {QStringLiteral("Trigger"), QStringLiteral("Order Complete"), stock_icon::undo}},
                                               content));
    // The rule card holds fixed text only. Nothing on this page starts a deduction, so a change to
    // the real rule means that these sentences have to be changed by hand.
    auto* ruleBody = new QWidget(content);
    auto* ruleColumn = new QVBoxLayout(ruleBody);
    ruleColumn->setContentsMargins(0, 0, 0, 0);
    ruleColumn->setSpacing(8);
    ruleColumn->addWidget(stockRoomInfoLine(QStringLiteral("Trigger"), QStringLiteral("Order Complete"), ruleBody));
    ruleColumn->addWidget(stockRoomInfoLine(QStringLiteral("Ledger impact"), QStringLiteral("Deducts mapped ingredients"), ruleBody));
    ruleColumn->addWidget(settingsLabel(QStringLiteral("Flow: final order items \u2192 mapped menu/variant recipes \u2192 Velor movement \u2192 Stock "
                                                       "Ledger quantity goes down once. Parent items with variants stay unmapped to avoid double "
                                                       "deduction."),
                                        600, 12, TextTone::Muted, ruleBody));
    QWidget* rule = stockRoomSectionCard(ruleBody, QStringLiteral("Velor is the recipe engine. It reduces Stock Ledger only after an order is completed."),
                                         QStringLiteral("Auto Deduction Rule"), content);
    // With 42 stock items, 17 of them in recipes, the text reads "42 mirrored from Stock Ledger",
    // then "17 used in recipes". The first arg() fills %1 and the second %2, so their order has to
    // follow the text.
    StockRoomCard* ingredients = stockRoomShortcutEntryCard(
        stock_icon::inventory, [work] { work->openPage(kVelorIngredientsView); }, tappable,
        QStringLiteral("%1 mirrored from Stock Ledger \u2022 %2 used in recipes \u2022 read-only here")
            .arg(m_work.items().size())
            .arg(velorRecipeIngredientCount(recipes)),
        QStringLiteral("Ingredients Reference"), content);
    ingredients->setObjectName(QStringLiteral("velorIngredientsEntryCard"));
    // Counts single movements of the current local day. The history page counts order items
    // instead, so an order item with three deducted ingredients is three rows here and one entry
    // there.
    const qsizetype today = velorTodayDeductionMovements(m_work.movements(), m_work.nowLocal()).size();
    StockRoomCard* deductions = stockRoomShortcutEntryCard(
        stock_icon::history, [work] { work->openPage(kVelorDeductionsView); }, tappable,
        QStringLiteral("%1 mapped lines \u2022 %2 auto rows today \u2022 max 50 shown").arg(velorActiveRecipeLineCount(recipes)).arg(today),
        QStringLiteral("Deduction History"), content);
    deductions->setObjectName(QStringLiteral("velorDeductionsEntryCard"));
    if (desktop) {
        KobuResponsiveGridOptions options;
        options.minItemWidth = 250;
        options.maxColumns = 2;
        auto* entries = new KobuResponsiveGrid({stockRoomShortcutMotion(ingredients), stockRoomShortcutMotion(deductions)}, options, content);
        // Fetched only in this branch, because the narrow layout uses velorReportPanel, which
        // fetches its own figures.
        const QList<StockRoomUsageComparisonRow> rows = m_work.reports().velorExpectedUsageRows();
        const double expected = m_work.reports().velorExpectedUsageValue();
        StockRoomCard* report = stockRoomOptionDashboardCard(
            QStringLiteral("Open Report"),
            QStringLiteral("Open Velor expected usage, mapped recipe totals, usage rows, PDF actions and deduction summary in a dedicated report view."),
            stock_icon::stats, [work] { work->openPage(kVelorReportView); }, tappable,
            {{QStringLiteral("Expected"), formatCurrency(expected), stock_icon::recipes},
             {QStringLiteral("Mapped"), QString::number(velorMappedRecipeCount(recipes)), stock_icon::recipes},
             {QStringLiteral("Lines"), QString::number(recipes.size()), stock_icon::tune},
             {QStringLiteral("Rows"), QString::number(rows.size()), stock_icon::report}},
            QStringLiteral("Expected automated usage"), QStringLiteral("Velor Report"), content);
        report->setObjectName(QStringLiteral("velorReportEntryCard"));
        // A lower limit only; the card can still grow with its content.
        report->setMinimumHeight(356);
        // The left half stacks the rule above the two shortcuts and the right half holds the
        // report card.
        column->addWidget(stockRoomHalves(stockRoomStack({rule, entries}, 12, content), stockRoomPressable(report, tappable), content));
    } else {
        // The list order is the order on screen. The full report panel stands at the end, so the
        // date range and the PDF buttons are reachable without opening the separate report page.
        for (QWidget* widget : QList<QWidget*>{rule, stockRoomShortcutMotion(ingredients), stockRoomShortcutMotion(deductions), velorReportPanel(m_work, content)})
            column->addWidget(widget);
    }
}

// The page name carries the open count, so an opening with count 3 gets a name ending in "-3" and
// the next count a different one. The other pages here have fixed names.
VelorIngredientsPage::VelorIngredientsPage(SettingsFrame& state, QWidget* parent)
    : StockTilesPage(state, QStringLiteral("settings-velor-ingredients-view-%1").arg(state.viewOpenCount()), parent)
{
    fixedColumn()->addWidget(stockRoomHeaderCard(
        stock_icon::inventory,
        QStringLiteral("Read-only reference from Stock Ledger. Velor does not keep a separate stock count; it uses these ingredients only for "
                       "recipe mapping and auto deduction."),
        QStringLiteral("Velor Ingredients"), this));
    // Read once for the placeholder, since the field is made only here. The tiles ask for the same
    // permission again on each build.
    const bool codes = m_work.canUseComplianceCodes();
    // The search field lives across redraws so typing keeps its place.
    makeSearchField(QStringLiteral("velor-ingredient-search"), m_work.reports().velorIngredientsSearch());
    // Needs the field that makeSearchField has just created. The accessible name copies the
    // placeholder, so both mention the HSN code only for users who may see it.
    m_search->setPlaceholderText(codes ? QStringLiteral("Search ingredient name or HSN code") : QStringLiteral("Search ingredient name"));
    m_search->setAccessibleName(m_search->placeholderText());
    QPointer<SettingsStockRoomWork> guard(&m_work);
    // Connected after the field was made with the stored text, so only later edits reach the
    // setter. The search text is kept in the reports object and not in this page, which is why it
    // can be put back when the page is opened again.
    connect(m_search, &QLineEdit::textChanged, this, [guard](const QString& text) {
        if (guard)
            guard->reports().setVelorIngredientsSearch(text);
    });
    fixedColumn()->addWidget(m_search);
    rebuild();
}

// Redraws everything below the search field. The stored search and the "Used only" flag shape the
// list of tiles, while the summary figures stay on the whole stock.
void VelorIngredientsPage::build(QWidget* content, QVBoxLayout* column, bool desktop)
{
    addMovementCapNotice(column, content);
    StockRoomReportsWork& reports = m_work.reports();
    // Joins both filters into one string, so a change in either gives a different value: searching
    // "rice" gives "rice|0" with all items and "rice|1" with used ones only.
    followFilters(reports.velorIngredientsSearch() + QLatin1Char('|') + QString::number(reports.velorIngredientsUsedOnly()));
    QPointer<StockRoomReportsWork> guard(&reports);
    const bool usedOnly = reports.velorIngredientsUsedOnly();
    // The callback sets the opposite of the state the chip was drawn with and does not flip the
    // current one. Two quick taps on the same chip therefore set the same value twice and don't
    // cancel each other.
    QPushButton* chip = stockRoomFilterChip(QStringLiteral("Used only"), usedOnly,
                                            [guard, usedOnly] {
                                                if (guard)
                                                    guard->setVelorIngredientsUsedOnly(!usedOnly);
                                            },
                                            content);
    chip->setObjectName(QStringLiteral("velorUsedOnlyChip"));
    column->addWidget(textRow(settingsLabel(QStringLiteral("Read-only mirror. Add/edit stock in Stock Ledger only."), 600, 12, TextTone::Muted, content),
                              stockRoomPressable(chip, true), content));
    const QList<MenuInventoryRecipeSummary>& recipes = m_work.velorRecipes();
    const double expected = m_work.reports().velorExpectedUsageValue();
    // None of these figures depends on the filters. "Mirrored" counts all stock items even if the
    // search leaves only a few tiles below.
    column->addWidget(new StockRoomSummaryGrid(
        {{QStringLiteral("Mirrored"), QStringLiteral("%1 items").arg(m_work.items().size()), stock_icon::inventory},
         {QStringLiteral("Mapped"), QString::number(velorRecipeIngredientCount(recipes)), stock_icon::recipes},
         {QStringLiteral("Auto rows"), QString::number(m_work.reports().velorExpectedUsageRows().size()), stock_icon::tune},
         {QStringLiteral("Expected"), formatCurrency(expected), stock_icon::report}},
        content));
    // Only the list passed here is filtered. Two empty texts are given because an empty result has
    // two causes that need different advice: no ingredients in the ledger at all, or none that
    // match the filter.
    addTiles(column, reports.velorMirrorItems(), desktop, content,
             {QStringLiteral("No ingredients from Stock Ledger yet"),
              QStringLiteral("Add ingredients in Stock Ledger first. Velor will mirror them here as read-only recipe ingredients.")},
             {QStringLiteral("No Velor ingredient matches the filter"),
              QStringLiteral("Clear search or usage filter to see more mirrored Stock Ledger ingredients.")},
             [this](const InventoryItemSummary& item, QWidget* parent) { return tile(item, parent); });
}

// Builds one ingredient tile, folded or open. The open state is looked up by item id and not by
// position, so it stays with the ingredient when a search changes the list.
QWidget* VelorIngredientsPage::tile(const InventoryItemSummary& item, QWidget* parent)
{
    const bool expanded = isExpanded(item.id);
    // Passes an empty movement list because only the recipe lines are counted here. The deducted
    // quantities need the real movements and are worked out in mirrorCard, for open tiles only.
    const qsizetype lines = velorItemUsage(item, m_work.velorRecipes(), {}).recipeLines.size();
    // The callback runs after this function has returned, so it keeps a copy of the id and not the
    // reference to the item.
    const QString id = item.id;
    // Three recipe lines give the text "3 mapped"; an ingredient without any gets an empty string.
    StockRoomCard* card = stockItemTile(item, m_work.canUseComplianceCodes(), lines > 0 ? QStringLiteral("%1 mapped").arg(lines) : QString(),
                                        expanded, [this, id, expanded] { setExpanded(id, !expanded); }, parent);
    card->setObjectName(QStringLiteral("velor-ingredient-expansion-") + item.id);
    // Details are built only for an open tile, which spares a long list the work of scanning
    // movements and making widgets nobody sees.
    if (expanded)
        card->layout()->addWidget(mirrorCard(item, card));
    return card;
}

// Read-only details of one ingredient: its stock figures, what was deducted automatically and
// where it is used. There is no control for editing, because counts and costs are changed in the
// ledger.
QWidget* VelorIngredientsPage::mirrorCard(const InventoryItemSummary& item, QWidget* parent)
{
    const VelorItemUsage usage = velorItemUsage(item, m_work.velorRecipes(), m_work.movements());
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("velorIngredientMirrorCard"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const double cost = stockItemUnitCost(item);
    // The card list grows step by step and its order is the order in the grid. A cost of zero or
    // less counts as unknown and reads "Cost pending", so it can't be mistaken for a free
    // ingredient.
    QList<StockRoomSummaryCardData> cards{
        {QStringLiteral("Current stock"), kobuCompactQuantity(item.current_quantity) + QLatin1Char(' ') + item.base_unit, stock_icon::inventory},
        {QStringLiteral("Avg cost"), cost > 0 ? formatCurrency(cost) + QLatin1Char('/') + item.base_unit : QStringLiteral("Cost pending"), stock_icon::report}};
    // The two code cards are added before the deduction card, so that one stays last whether or
    // not they are shown.
    if (m_work.canUseComplianceCodes())
        cards << StockRoomSummaryCardData{QStringLiteral("HSN code"), kobuHsnDisplayText(item.hsn_code), stock_icon::search}
              << StockRoomSummaryCardData{QStringLiteral("GST"), kobuPercentDisplayText(item.gst_percent), stock_icon::tune};
    cards << StockRoomSummaryCardData{QStringLiteral("Auto deducted"),
                                      usage.autoQuantity > 0 ? kobuCompactQuantity(usage.autoQuantity) + QLatin1Char(' ') + item.base_unit
                                                             : QStringLiteral("No usage"),
                                      stock_icon::undo};
    layout->addWidget(new StockRoomSummaryGrid(cards, box));
    layout->addWidget(settingsLabel(QStringLiteral("Velor does not edit this ingredient. Update count, cost, purchases, wastage and deletion from "
                                                   "Stock Ledger only."),
                                    600, 12, TextTone::Muted, box));
    // Tested apart from the quantity above: without a positive value the line is left out and no
    // zero amount is shown.
    if (usage.autoValue > 0)
        layout->addWidget(stockRoomInfoLine(QStringLiteral("Expected auto usage value"), formatCurrency(usage.autoValue), box));
    // An ingredient without recipes ends here with its hint, so the heading and list below can
    // count on at least one line.
    if (usage.recipeLines.isEmpty()) {
        layout->addWidget(new EmptyStateCard(QStringLiteral("Not used in recipes yet"),
                                             QStringLiteral("Map this ingredient from Add/Edit Menu Item or Variant. This read-only list only mirrors "
                                                            "Stock Ledger items."),
                                             box));
        return box;
    }
    layout->addWidget(settingsLabel(QStringLiteral("Used in recipes"), 800, 13, TextTone::Strong, box));
    // At most six recipes are listed, which keeps an open tile short when an ingredient is used in
    // many dishes.
    for (const MenuInventoryRecipeSummary& recipe : usage.recipeLines.mid(0, 6)) {
        QFrame* line = settingsSurface(SurfaceTone::Soft, box);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(10, 8, 10, 8);
        row->addWidget(stockRoomTitleBlock(velorRecipeReferenceTitle(recipe, m_work.velorMenuItemNames(), m_work.velorVariantNames()),
                                           velorRecipeReferenceSubtitle(recipe), 13, line),
                       1);
        row->addWidget(settingsLabel(recipe.displayQuantity() + QStringLiteral(" \u2022 ") + kobuVelorUsageTypeLabel(recipe.usage_type), 800, 12,
                                     TextTone::Body, line),
                       0, Qt::AlignVCenter);
        layout->addWidget(line);
    }
    // States how many lines were left out: 9 recipes show six lines and "+3 more recipe line(s)",
    // while exactly 6 add nothing. The limit here has to match the one in the loop.
    if (usage.recipeLines.size() > 6)
        layout->addWidget(settingsLabel(QStringLiteral("+%1 more recipe line(s)").arg(usage.recipeLines.size() - 6), 600, 12, TextTone::Muted, box));
    return box;
}

VelorDeductionsPage::VelorDeductionsPage(SettingsFrame& state, QWidget* parent)
    : StockTilesPage(state, QStringLiteral("settings-velor-deduction-history-view"), parent)
{
    fixedColumn()->addWidget(stockRoomHeaderCard(
        stock_icon::history,
        QStringLiteral("Completed order items with the Velor ingredients deducted from Stock Ledger. List is capped at 50."),
        QStringLiteral("Deduction History"), this));
    rebuild();
}

// Shows today's deductions, one card per order item, with totals above. An expanded card survives
// a normal redraw, but not a reload.
void VelorDeductionsPage::build(QWidget* content, QVBoxLayout* column, bool desktop)
{
    // A reload on this page folds every card and starts at the top.
    if (m_shownReload != m_work.velorDeductionsReloadCount()) {
        // A negative m_shownReload means that this page has not shown any load yet. The first
        // build therefore doesn't ask for a jump to the top, while each later reload does.
        m_scrollToTop = m_shownReload >= 0;
        // Has to come before the cards are made, because groupCard reads the open state while
        // building.
        collapseAll();
        // Remembers the count just handled. Without it, each redraw would fold the cards again,
        // including the redraw that follows a tap to open one.
        m_shownReload = m_work.velorDeductionsReloadCount();
    }
    // Movements are first narrowed to the local day and then grouped. The order and order item
    // lookups are passed along to tie the movements to what was ordered.
    const QList<VelorDeductionOrderGroup> groups = velorDeductionGroups(velorTodayDeductionMovements(m_work.movements(), m_work.nowLocal()),
                                                                        m_work.velorOrdersById(), m_work.velorOrderItemsById());
    const StockItemsById items = m_work.itemsById();
    // A set, so an ingredient deducted in three orders is counted once.
    QSet<QString> ingredients;
    double value = 0;
    for (const VelorDeductionOrderGroup& group : groups) {
        for (const InventoryMovementSummary& movement : group.movements) {
            // A movement without an item id would add an empty entry to the set and raise the
            // count by one. Its value still goes into the total below.
            if (!movement.inventory_item_id.isEmpty())
                ingredients.insert(movement.inventory_item_id);
            value += velorMovementValue(movement, items);
        }
    }
    // "50 max" is fixed text: this method doesn't cut the list, so the text has to be kept in line
    // with the limit used where the groups are made.
    column->addWidget(new StockRoomSummaryGrid({{QStringLiteral("Order items"), QStringLiteral("%1 today").arg(groups.size()), stock_icon::receipt},
                                                {QStringLiteral("Ingredients"), QStringLiteral("%1 affected").arg(ingredients.size()), stock_icon::inventory},
                                                {QStringLiteral("Expected value"), formatCurrency(value), stock_icon::report},
                                                {QStringLiteral("Limit"), QStringLiteral("50 max"), stock_icon::tune}},
                                               content));
    // The totals stay visible with zeros on a day without deductions; only the list is replaced by
    // the hint.
    if (groups.isEmpty()) {
        column->addWidget(new EmptyStateCard(QStringLiteral("No completed order item deductions today"),
                                             QStringLiteral("When Order Complete is pressed for mapped menu items or variants, the order items and "
                                                            "their deducted ingredients will appear here."),
                                             content));
        return;
    }
    QList<QWidget*> cards;
    for (const VelorDeductionOrderGroup& group : groups)
        cards << groupCard(group, content);
    // Wide screens get up to two columns with items at least 430 wide, narrow ones a single stack.
    // The cards are the same in both.
    if (desktop) {
        KobuResponsiveGridOptions options;
        options.minItemWidth = 430;
        options.maxColumns = 2;
        options.runSpacing = 10;
        column->addWidget(new KobuResponsiveGrid(cards, options, content));
    } else {
        column->addWidget(stockRoomStack(cards, 10, content));
    }
}

// One order item with its total value in the head and, when open, a box for each deducted
// ingredient. The open state belongs to the group key, so it follows the group when the order of
// the list changes.
QWidget* VelorDeductionsPage::groupCard(const VelorDeductionOrderGroup& group, QWidget* parent)
{
    const StockItemsById items = m_work.itemsById();
    const bool expanded = isExpanded(group.key);
    // Summed for folded cards too, because the badge in the head always shows it: ingredients
    // worth 12 and 8 give 20.
    double value = 0;
    for (const InventoryMovementSummary& movement : group.movements)
        value += velorMovementValue(movement, items);
    auto* card = new StockRoomCard(parent, 18);
    // Holds the group key and the reload count, so the same group gets a new object name after
    // each reload.
    card->setObjectName(QStringLiteral("velor-deduction-order-item-%1-%2").arg(group.key).arg(m_work.velorDeductionsReloadCount()));
    const QString key = group.key;
    // The callback owns a copy of the key and the state that was drawn, because the group
    // reference is not valid for that long. It sets the opposite state and doesn't toggle.
    card->setOnTap([this, key, expanded] { setExpanded(key, !expanded); }, true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new SettingsToolIcon(stock_icon::receipt, card, std::nullopt, std::nullopt, 46), 0, Qt::AlignTop);
    QWidget* titles = stockRoomTitleBlock(velorDeductionGroupTitle(group, m_work.velorMenuItemNames(), m_work.velorVariantNames()),
                                          velorDeductionGroupSubtitle(group), 14, card, 2);
    head->addWidget(titles, 1);
    head->addWidget(stockRoomTinyBadge(formatCurrency(value), false, card), 0, Qt::AlignTop);
    // An open card shows a downward arrow, a folded one the usual chevron.
    head->addWidget(stockRoomIconLabel(expanded ? QStringLiteral(":/icons/keyboard_arrow_down_rounded.svg") : stock_icon::chevron, 18, TextTone::Muted,
                                       card),
                    0, Qt::AlignTop);
    layout->addLayout(head);
    if (!expanded)
        return card;
    for (const InventoryMovementSummary& movement : group.movements) {
        // The ingredient may be missing from the current stock list, so the pointer can be null
        // and is tested before each field access below. It points into the local items map, which
        // must not be changed while the loop runs.
        const auto found = items.constFind(movement.inventory_item_id);
        const InventoryItemSummary* item = found == items.constEnd() ? nullptr : &*found;
        const double usage = stockRoomMovementUsageQuantity(movement);
        // The name stored with the movement comes first, then the current name of the item, then
        // the plain word "Ingredient". History thus keeps its recorded name after a rename and
        // still shows something when the item is gone. Blanks alone count as empty.
        QString name = movement.inventory_item_name_snapshot.trimmed();
        if (name.isEmpty())
            name = item ? item->name : QStringLiteral("Ingredient");
        // Same order for the unit, except that the last resort is the unit entered with the
        // movement. The deducted quantity and both stock levels below are labelled with this one
        // unit.
        QString unit = movement.inventory_item_unit_snapshot.trimmed();
        if (unit.isEmpty())
            unit = item ? item->base_unit : movement.entered_unit;
        QFrame* box = settingsSurface(SurfaceTone::Soft, card);
        box->setObjectName(QStringLiteral("velorDeductionIngredientRow"));
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(10, 8, 10, 8);
        rows->setSpacing(4);
        // The minus sign is part of the text and not of the number, so usage is expected to be a
        // positive amount.
        rows->addWidget(textRow(settingsLabel(name, 800, 13, TextTone::Strong, box),
                                stockRoomTinyBadge(QStringLiteral("-") + kobuCompactQuantity(usage) + QLatin1Char(' ') + unit, false, box), box));
        rows->addWidget(stockRoomInfoLine(QStringLiteral("Stock changed"),
                                          kobuCompactQuantity(movement.previous_quantity) + QLatin1Char(' ') + unit + QStringLiteral(" \u2192 ")
                                              + kobuCompactQuantity(movement.new_quantity) + QLatin1Char(' ') + unit,
                                          box));
        // Priced by stockRoomMovementValue, while the total in the head uses velorMovementValue. A
        // change to how movements are valued has to consider both, or the rows may no longer add
        // up to the badge.
        rows->addWidget(stockRoomInfoLine(QStringLiteral("Estimated value"), formatCurrency(stockRoomMovementValue(movement, item, usage)), box));
        // Trimmed first, so a reason made of blanks also falls back to the default text.
        const QString reason = movement.reason.trimmed();
        rows->addWidget(stockRoomInfoLine(QStringLiteral("Reason"), reason.isEmpty() ? QStringLiteral("Velor deduction") : reason, box));
        layout->addWidget(box);
    }
    return card;
}

// Registers a factory for each view key of these pages. Nothing is built here: a page is created
// when its factory is called with the frame state and a parent, and openPage() finds only keys
// that were added.
void registerStockReportWidgets(SettingsPageTable& table)
{
    // Three keys share one page class. The key is captured by value because the list in this loop
    // is gone by the time a factory runs, and the page needs it to choose its report.
    for (const QString& key : {kLedgerReportView, kComparisonView, kVelorReportView}) {
        table.addPage(key, [key](SettingsFrame& state, QWidget* parent) -> QWidget* { return new StockReportPage(state, key, parent); });
    }
    table.addPage(kVelorView, [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new VelorHomePage(state, parent); });
    table.addPage(kVelorIngredientsView, [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new VelorIngredientsPage(state, parent); });
    table.addPage(kVelorDeductionsView, [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new VelorDeductionsPage(state, parent); });
}

} // namespace kobu
