/*
 * Shows the stock room in the settings area: a hub, a stock ledger, a searchable ingredients list,
 * a date range card for reports, and the dialogs that item actions open. A page keeps a fixed top
 * part across redraws, while the content below it is thrown away and built again from the shared
 * work object. Change signals from the work, its reports and the frame, a theme change, or a
 * switch between narrow and desktop layout lead to that redraw. Taps and edits go to the work
 * object or open a dialog, and dialogs run as detached coroutines that go on after the starting
 * function has returned.
 */
#include "app/features/stock_room/ui/stock_room_pages.h"

#include "app/shared/app/settings_tool.h"
#include "app/features/stock_room/stock_report_work.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/stock_room/ui/stock_room_cards.h"
#include "app/features/stock_room/ui/stock_room_dialogs.h"
#include "app/features/stock_room/ui/stock_report_pages.h"
#include "app/shared/widgets/settings/settings_date_range.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_scroll_page.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/scroll_place.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/themed_widget.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Goes to runDetached with each coroutine started here, so they share one tag.
const QString kPageTag = QStringLiteral("[Kobu Stock Room]");

QLabel* label(const QString& text, int weight, double size, TextTone tone, QWidget* parent)
{
    return settingsLabel(text, weight, size, tone, parent);
}

// Turns an action key into its icon. The first seven keys are also compared by name in
// startStockItemAction, as is "delete", so a new action needs an entry here and a branch there.
// The map is static and is filled on the first call.
QString actionIcon(const QString& action)
{
    static const QHash<QString, QString> icons{{QStringLiteral("purchase"), stock_icon::add},
                                               {QStringLiteral("reduce"), stock_icon::remove},
                                               {QStringLiteral("wastage"), stock_icon::sweep},
                                               {QStringLiteral("adjustment"), stock_icon::tune},
                                               {QStringLiteral("lowStock"), stock_icon::alert},
                                               {QStringLiteral("edit"), stock_icon::edit},
                                               {QStringLiteral("correct"), stock_icon::undo},
                                               {QStringLiteral("delete"), stock_icon::deleteForever}};
    // A key without an entry gets the lock icon instead of an empty one, so an action added
    // elsewhere still draws a button.
    return icons.value(action, stock_icon::lock);
}

// The icon box of an item: danger colours for a low item.
QWidget* itemIconBox(const InventoryItemSummary& item, int size, QWidget* parent)
{
    // The icon is looked up by the category's display label, not by its stored key, so rewording a
    // label can change which icon is found.
    const QString icon = stockLedgerCategoryIcon(kobuInventoryCategoryLabel(item.category));
    // fromRgba reads the number as alpha, red, green, blue: 0xFFFEE2E2 is an opaque pale red with
    // red 254 and green and blue 226. These colours are fixed and do not follow the theme.
    if (isLowStockItem(item))
        return new SettingsToolIcon(icon, parent, QColor::fromRgba(0xFFFEE2E2), QColor::fromRgba(0xFF991B1B), size);
    return new SettingsToolIcon(icon, parent, std::nullopt, std::nullopt, size);
}

// Builds the card that leads to the form for a new item. The two preview fields hold fixed sample
// text and read nothing from the work; the button is the one live part. StockLedgerPage::build()
// adds the card just for users who may manage the ledger.
QWidget* addItemShell(SettingsStockRoomWork& work, QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* previews = new QHBoxLayout;
    previews->setSpacing(10);
    previews->addWidget(stockRoomFormPreviewField(QStringLiteral("Unit logic"), QStringLiteral("g/kg/lb, ml/L, pcs"), content), 1);
    previews->addWidget(stockRoomFormPreviewField(QStringLiteral("Custom package"), QStringLiteral("1 cylinder = 19 kg"), content), 1);
    column->addLayout(previews);
    // The guard turns null when the work is destroyed, so a late click does nothing. The content
    // widget can be held as a plain pointer because the button lives inside it and goes away with
    // it.
    QPointer<SettingsStockRoomWork> guard(&work);
    QPushButton* add = stockActionButton(stock_icon::add, QStringLiteral("Add Inventory Item"), work.canManageStockLedger(),
                                         [guard, content] {
                                             if (guard)
                                                 openStockItemForm(*guard, content);
                                         },
                                         content);
    add->setObjectName(QStringLiteral("stockAddInventoryItem"));
    column->addWidget(stockRoomPressable(add, work.canManageStockLedger()), 0, Qt::AlignLeft);
    return stockRoomSectionCard(content,
                                QStringLiteral("Create real text-only Stock Ledger items like Chicken, Rice, Oil, LPG, packaging and "
                                               "cleaning supplies."),
                                QStringLiteral("Add inventory item"), parent);
}

} // namespace

// The work is taken from the frame by dereferencing the tool pointer, so the tool must exist in
// the frame before a page is made. This constructor does not call rebuild(): the derived part does
// not exist yet, so build() could not reach it. A derived constructor fills the fixed column and
// then makes the first call itself.
StockRoomPage::StockRoomPage(SettingsFrame& state, const QString& objectName, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsStockRoomWork>())
    , m_page(new SettingsScrollPage(this))
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    m_fixed = new QVBoxLayout;
    m_fixed->setSpacing(12);
    // The fixed part goes in first and the stretch last. rebuild() counts on this order when it
    // inserts the first content at index 1, between the two. The stretch takes up spare height so
    // that short content stays at the top.
    m_page->column()->addLayout(m_fixed);
    m_page->column()->addStretch(1);
    connect(&m_work, &SettingsTool::changed, this, &StockRoomPage::rebuild);
    // The report panels show the exports' progress.
    connect(&m_work.reports(), &StockRoomReportsWork::changed, this, &StockRoomPage::rebuild);
    // The cards take no taps while the tab is busy.
    connect(&m_state, &SettingsFrame::changed, this, &StockRoomPage::rebuild);
    // Icons and some label colours are worked out while the widgets are built, so a theme change
    // needs a new build to show.
    redrawOnThemeChange(this, [this] { rebuild(); });
}

// Redraws just when the width crosses the border between the two layouts. Resizing within one
// layout leaves the widgets alone, and before the first rebuild() there is no content to replace.
void StockRoomPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content && kobuIsDesktopLayout(this) != m_builtDesktop)
        rebuild();
}

// Builds the new content completely, then swaps it for the old one in the same place of the
// column. The layout in use is noted before build() runs, so resizeEvent() compares against what
// was really drawn.
void StockRoomPage::rebuild()
{
    auto* content = new QWidget(m_page->column()->parentWidget());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);
    m_builtDesktop = kobuIsDesktopLayout(this);
    build(content, column, m_builtDesktop);
    if (m_content) {
        m_page->column()->replaceWidget(m_content, content);
        // The old content is hidden at once but deleted later, because rebuild() can be running
        // inside a tap on one of its own tiles, as with setExpanded(). Deleting it directly would
        // destroy the widget whose handler is still on the stack.
        m_content->hide();
        m_content->deleteLater();
    } else {
        m_page->column()->insertWidget(1, content);
    }
    m_content = content;
    // followFilters() may set this flag during build(). It is used after the swap, when the new
    // content is in place, and then cleared so that the next redraw for another reason does not
    // reset the scroll place again.
    if (m_scrollToTop)
        m_page->place()->reset();
    m_scrollToTop = false;
}

// Adds a warning card when the work has a notice to give, and leaves the column untouched when the
// text is empty.
void StockRoomPage::addMovementCapNotice(QVBoxLayout* column, QWidget* content) const
{
    const QString notice = m_work.movementCapNotice();
    if (notice.isEmpty())
        return;
    // The cap is written in United States style whatever the system locale is, to match the
    // English text around it: a cap of 5000 would read 5,000.
    auto* card = new WarningCard(QStringLiteral("Latest %1 movements only").arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(
                                     SettingsStockRoomWork::kMovementCap)),
                                 notice, content);
    card->setObjectName(QStringLiteral("stockMovementCapNotice"));
    column->addWidget(card);
}

// The intro card goes into the fixed column before the first rebuild(), so redraws leave it
// standing and replace just what is below it.
StockRoomHubPage::StockRoomHubPage(SettingsFrame& state, QWidget* parent)
    : StockRoomPage(state, QStringLiteral("settings-stock-room-view"), parent)
{
    fixedColumn()->addWidget(new SettingsIntroCard(state.displayRestaurantName(), QStringLiteral("Stock Room"),
                                                   QStringLiteral("Inventory, usage, costing and future profit/loss reports."), this));
    rebuild();
}

// Makes the same four cards for both layouts and decides at the end how to place them. Desktop
// uses a two-column grid with two halves below it; the narrow layout puts them in one column, with
// the role card last.
void StockRoomHubPage::build(QWidget* content, QVBoxLayout* column, bool desktop)
{
    addMovementCapNotice(column, content);
    SettingsStockRoomWork* work = &m_work;
    // Read once per build. A change of the busy state reaches the cards through the frame's
    // changed signal, which builds them again with the new value.
    const bool tappable = !m_state.isBusy();
    const QString items = QString::number(m_work.items().size());
    StockRoomCard* ledger = stockRoomOptionDashboardCard(
        QStringLiteral("Open Stock Ledger"),
        QStringLiteral("Track real stock counts, purchases, reductions, wastage, adjustments, low stock and value reports."),
        stock_icon::inventory, [work] { work->openPage(SettingsStockRoomWork::kStockLedgerView); }, tappable,
        {{QStringLiteral("Items"), items, stock_icon::inventory},
         {QStringLiteral("Low stock"), QString::number(m_work.lowCount()), stock_icon::alert},
         {QStringLiteral("Value"), formatCurrency(m_work.inventoryValue()), stock_icon::report},
         {QStringLiteral("Updated"), m_work.lastUpdateText(), stock_icon::calendar}},
        QStringLiteral("Manual actual stock"), QStringLiteral("Stock Ledger"), content);
    ledger->setObjectName(QStringLiteral("stockLedgerOptionCard"));
    // "Mapped" and "Lines" come from two different sources, a count kept by the work and the size
    // of the recipe list, so they can differ. "Auto" is fixed text and not a state that is read.
    StockRoomCard* velor = stockRoomOptionDashboardCard(
        QStringLiteral("Open Velor"),
        QStringLiteral("Map menu items or variants to inventory items. Kobu deducts only when Order Complete is pressed."),
        settings_icon::restaurantMenu, [work] { work->openPage(QStringLiteral("velor")); }, tappable,
        {{QStringLiteral("Mapped"), QString::number(m_work.velorMappedCount()), settings_icon::restaurantMenu},
         {QStringLiteral("Lines"), QString::number(m_work.velorRecipes().size()), stock_icon::tune},
         {QStringLiteral("Items"), items, stock_icon::inventory},
         {QStringLiteral("Auto"), QStringLiteral("Complete"), stock_icon::undo}},
        QStringLiteral("Automated usage from completed orders"), QStringLiteral("Velor"), content);
    velor->setObjectName(QStringLiteral("velorOptionCard"));
    // Desktop gets an entry card, which takes the tappable flag like the cards above; the narrow
    // layout gets the comparison panel itself, right in the page.
    QWidget* comparison = desktop ? stockRoomComparisonReportEntryCard(m_work, tappable, content) : stockRoomComparisonPanel(m_work, content);
    auto* roles = new QWidget(content);
    auto* roleColumn = new QVBoxLayout(roles);
    roleColumn->setContentsMargins(0, 0, 0, 0);
    roleColumn->setSpacing(8);
    roleColumn->addWidget(stockRoomRoleRow(QStringLiteral("Admin / Manager"),
                                           QStringLiteral("Create/edit items, add purchases, reduce, waste, adjust, delete ingredients, "
                                                          "configure Velor and generate reports."),
                                           roles));
    roleColumn->addWidget(stockRoomRoleRow(QStringLiteral("Cook"),
                                           QStringLiteral("View stock, reduce stock, record wastage, update count and report low stock. "
                                                          "No setup or recipe edits."),
                                           roles));
    roleColumn->addWidget(stockRoomRoleRow(QStringLiteral("Waiter"), QStringLiteral("View stock counts and report low stock only."), roles));
    StockRoomCard* roleCard = stockRoomSectionCard(roles, QStringLiteral("Admin, Manager, Cook and Waiter access inside Stock Room."),
                                                   QStringLiteral("Role access"), content);
    if (desktop) {
        KobuResponsiveGridOptions options;
        // Two columns of at least 430 need 860 plus the gap between them. The limit of two columns
        // keeps the two cards from being spread thinner on a very wide window.
        options.minItemWidth = 430;
        options.maxColumns = 2;
        options.leastItemHeight = 322;
        column->addWidget(new KobuResponsiveGrid({stockRoomPressable(ledger, tappable), stockRoomPressable(velor, tappable)}, options, content));
        column->addWidget(stockRoomHalves(stockRoomStack({comparison}, 0, content), roleCard, content));
    } else {
        for (QWidget* card : QList<QWidget*>{stockRoomPressable(ledger, tappable), stockRoomPressable(velor, tappable), comparison, roleCard})
            column->addWidget(card);
    }
}

StockLedgerPage::StockLedgerPage(SettingsFrame& state, QWidget* parent)
    : StockRoomPage(state, QStringLiteral("settings-stock-ledger-view"), parent)
{
    fixedColumn()->addWidget(stockRoomHeaderCard(
        stock_icon::inventory,
        QStringLiteral("Actual manual inventory. Add ingredients, open the ingredients list, and manage stock counts according to each role."),
        QStringLiteral("Stock Ledger"), this));
    rebuild();
}

// Shows the totals first, then the add card, the way to the ingredients and the report. The left
// list holds the same widgets for both layouts; desktop sets it beside the report, and the narrow
// layout puts the report below it.
void StockLedgerPage::build(QWidget* content, QVBoxLayout* column, bool desktop)
{
    addMovementCapNotice(column, content);
    SettingsStockRoomWork* work = &m_work;
    // The corrections are handed over along with the movements, so the wastage figure is worked
    // out from both lists. A result of zero or less is shown as "No value" further down instead of
    // as an amount.
    const double wastage = stockRoomWastageValue(m_work.movements(), m_work.corrections());
    column->addWidget(new StockRoomSummaryGrid(
        {{QStringLiteral("Stock value"), formatCurrency(m_work.inventoryValue()), stock_icon::report},
         {QStringLiteral("Low stock"), QStringLiteral("%1 items").arg(m_work.lowCount()), stock_icon::alert},
         {QStringLiteral("Ingredients"), QStringLiteral("%1 active").arg(m_work.items().size()), stock_icon::inventory},
         {QStringLiteral("Wastage"), wastage > 0 ? formatCurrency(wastage) : QStringLiteral("No value"), stock_icon::sweep}},
        content));
    // Twelve items with three low ones read "12 active • 3 low stock" followed by the value. The
    // formatted amount is filled in last, so its text is not searched for another place marker.
    const QString line = QStringLiteral("%1 active \u2022 %2 low stock \u2022 %3 value")
                             .arg(m_work.items().size())
                             .arg(m_work.lowCount())
                             .arg(formatCurrency(m_work.inventoryValue()));
    StockRoomCard* ingredients = stockRoomShortcutEntryCard(
        stock_icon::inventory, [work] { work->openPage(SettingsStockRoomWork::kStockIngredientsView); }, !m_state.isBusy(), line,
        QStringLiteral("Ingredients"), content);
    ingredients->setObjectName(QStringLiteral("stockIngredientsEntryCard"));
    QWidget* report = desktop ? stockLedgerReportEntryCard(m_work, !m_state.isBusy(), content) : stockLedgerReportPanel(m_work, content);
    QList<QWidget*> left;
    // Without the right to manage the ledger the add card is left out altogether, and the
    // ingredients card stands alone on the left.
    if (m_work.canManageStockLedger())
        left << addItemShell(m_work, content);
    left << stockRoomShortcutMotion(ingredients);
    if (desktop) {
        column->addWidget(stockRoomHalves(stockRoomStack(left, 12, content), stockRoomStack({report}, 0, content), content));
    } else {
        for (QWidget* widget : left)
            column->addWidget(widget);
        column->addWidget(report);
    }
}

// Records whether a tile is open and redraws. The set of open keys belongs to the page and not to
// the work, so no changed signal comes from it and rebuild() has to be called here. Several tiles
// can be open at once, and they stay open when the list is redrawn for another reason.
void StockTilesPage::setExpanded(const QString& key, bool expanded)
{
    if (expanded)
        m_expanded.insert(key);
    else
        m_expanded.remove(key);
    rebuild();
}

// Makes the field, keeps it in m_search and returns the same pointer; the page is its parent and
// owns it. Meant for one call from a derived constructor, since a second call would point m_search
// at a new field while the old one stays a child of the page. The caller puts it into a layout.
QLineEdit* StockTilesPage::makeSearchField(const QString& objectName, const QString& text)
{
    m_search = new QLineEdit(this);
    m_search->setObjectName(objectName);
    m_search->setText(text);
    m_search->setMinimumHeight(36);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(toneIcon(stock_icon::search, 16, TextTone::Muted, devicePixelRatioF()), QLineEdit::LeadingPosition);
    return m_search;
}

// Compares the filters about to be drawn with those drawn last. Going from the search "ri" to
// "ric" asks for a jump to the top, while a redraw with equal text does not. On the first call
// m_shownFilters is still null, so a page just opened is not reset. It must run inside build(),
// because rebuild() reads the flag right after.
void StockTilesPage::followFilters(const QString& filters)
{
    m_scrollToTop = !m_shownFilters.isNull() && filters != m_shownFilters;
    m_shownFilters = filters;
}

// Takes the list after filtering and makes one tile per item, or a single card when nothing is
// left. The tile function is called here and not stored, so it may refer to the caller's objects.
void StockTilesPage::addTiles(QVBoxLayout* column, const QList<InventoryItemSummary>& items, bool desktop, QWidget* content,
                              const EmptyText& none, const EmptyText& unmatched,
                              const std::function<QWidget*(const InventoryItemSummary&, QWidget*)>& tile)
{
    if (items.isEmpty()) {
        // The unfiltered list tells the two empty cases apart: 0 of 0 items shows the text for an
        // empty ledger, and 0 of 12 shows the text that suggests clearing the filters.
        const EmptyText& empty = m_work.items().isEmpty() ? none : unmatched;
        column->addWidget(new EmptyStateCard(empty.first, empty.second, content));
        return;
    }
    QList<QWidget*> tiles;
    for (const InventoryItemSummary& item : items)
        tiles << tile(item, content);
    addStockItemTiles(column, tiles, desktop, content);
}

// The open count becomes part of the object name, so the third opening ends in "view-3" and
// differs from the one before. The search field starts with the text kept in the work, so an
// earlier search is visible when the page opens again.
StockIngredientsPage::StockIngredientsPage(SettingsFrame& state, QWidget* parent)
    : StockTilesPage(state, QStringLiteral("settings-stock-ingredients-view-%1").arg(state.viewOpenCount()), parent)
{
    const bool codes = m_work.canUseComplianceCodes();
    fixedColumn()->addWidget(stockRoomHeaderCard(
        stock_icon::inventory,
        codes ? QStringLiteral("Active Stock Ledger ingredients, sorted alphabetically. Search checks ingredient names and HSN codes.")
              : QStringLiteral("Active Stock Ledger ingredients, sorted alphabetically."),
        QStringLiteral("Ingredients"), this));
    // The search field lives across redraws so typing keeps its place.
    makeSearchField(QStringLiteral("stockIngredientsSearch"), m_work.ingredientsSearch());
    // Must be set before the caption below is made, because that label copies its text from the
    // accessible name. Set later, the caption would be empty.
    m_search->setAccessibleName(codes ? QStringLiteral("Search ingredient name or HSN code") : QStringLiteral("Search ingredient name"));
    m_search->setPlaceholderText(codes ? QStringLiteral("Chicken, Rice, LPG, 1006...") : QStringLiteral("Chicken, Rice, LPG..."));
    QPointer<SettingsStockRoomWork> guard(&m_work);
    // textEdited fires for changes made by the user and not for setText(), so filling in the
    // stored search does not write it back to the work.
    connect(m_search, &QLineEdit::textEdited, this, [guard](const QString& text) {
        if (guard)
            guard->setIngredientsSearch(text);
    });
    auto* searchBox = new QWidget(this);
    auto* searchColumn = new QVBoxLayout(searchBox);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(4);
    searchColumn->addWidget(label(m_search->accessibleName(), 700, 12, TextTone::Muted, searchBox));
    searchColumn->addWidget(m_search);
    StockRoomCard* toolbar = stockRoomSectionCard(searchBox, QStringLiteral("Search by ingredient name, then filter active stock counts if needed."),
                                                  QStringLiteral("Inventory list"), this);
    toolbar->setObjectName(QStringLiteral("stockLedgerToolbar"));
    fixedColumn()->addWidget(toolbar);
    rebuild();
}

// Draws the filter chips and the tiles that pass the filters. The filters live in the work; a chip
// calls a setter there and changes nothing on the page itself.
void StockIngredientsPage::build(QWidget* content, QVBoxLayout* column, bool desktop)
{
    SettingsStockRoomWork* work = &m_work;
    // Another search or filter shows its list from the top.
    followFilters(QStringLiteral("%1|%2|%3").arg(m_work.ingredientsSearch(), m_work.ingredientsCategory()).arg(m_work.ingredientsLowOnly()));
    // The filter chips redraw with the list; the search field above stays.
    auto* chips = new QWidget(content);
    chips->setObjectName(QStringLiteral("stockIngredientChips"));
    auto* wrap = new KobuWrapLayout(8, 8, chips);
    wrap->setContentsMargins(0, 0, 0, 0);
    const auto addChip = [wrap](QPushButton* chip) { wrap->addWidget(stockRoomPressable(chip, true)); };
    // "all" is the category value that stands for no category filter, so this chip is the one
    // marked when no single category is chosen.
    addChip(stockRoomFilterChip(QStringLiteral("All categories"), m_work.ingredientsCategory() == QLatin1String("all"),
                                [work] { work->setIngredientsCategory(QStringLiteral("all")); }, chips));
    // The low stock filter is a switch of its own and leaves the category as it is, so both can be
    // active together.
    addChip(stockRoomFilterChip(QStringLiteral("Low stock"), m_work.ingredientsLowOnly(), [work] { work->toggleIngredientsLowOnly(); }, chips));
    for (const QString& category : m_work.ingredientCategories()) {
        // The category is captured as a copy because the loop variable is gone long before a chip
        // is tapped.
        addChip(stockRoomFilterChip(kobuInventoryCategoryLabel(category), m_work.ingredientsCategory() == category,
                                    [work, category] { work->setIngredientsCategory(category); }, chips));
    }
    column->addWidget(chips);

    addTiles(column, m_work.filteredIngredients(), desktop, content,
             {QStringLiteral("No ingredients yet"),
              QStringLiteral("Admin or Manager can add Chicken, Rice, Oil, LPG, packaging and other text-only ingredients from Stock Ledger.")},
             {QStringLiteral("No ingredient matches the filter"), QStringLiteral("Clear search/category/low-stock filters to see more ingredients.")},
             [this](const InventoryItemSummary& item, QWidget* parent) { return tile(item, parent); });
}

// In the narrow layout the tiles go straight into the column and the parent is not used. On
// desktop one grid holds them with up to four columns; four of at least 250 need 1000 plus the
// gaps.
void addStockItemTiles(QVBoxLayout* column, const QList<QWidget*>& tiles, bool desktop, QWidget* parent)
{
    if (!desktop) {
        for (QWidget* shown : tiles)
            column->addWidget(shown);
        return;
    }
    KobuResponsiveGridOptions options;
    options.minItemWidth = 250;
    options.maxColumns = 4;
    options.runSpacing = 10;
    column->addWidget(new KobuResponsiveGrid(tiles, options, parent));
}

// Builds the folded form of a tile: icon, name, subtitle, badges and arrow. It knows the open
// state just for the arrow; a caller that wants details adds them to the card's layout, which is
// the column made here. An empty badge text adds no badge, and a low item can carry the LOW badge
// and the given one side by side.
StockRoomCard* stockItemTile(const InventoryItemSummary& item, bool withComplianceCodes, const QString& badge, bool expanded,
                             std::function<void()> onTap, QWidget* parent)
{
    const bool low = isLowStockItem(item);
    auto* card = new StockRoomCard(parent, 18);
    card->setDanger(low);
    card->setOnTap(std::move(onTap), true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(itemIconBox(item, 44, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(item.name, 800, 14, TextTone::Strong, card));
    QLabel* subtitle = label(stockRoomItemSubtitle(item, false, withComplianceCodes), 600, 12, TextTone::Muted, card);
    // The label is made in the muted tone first and then styled again with the same size and
    // weight in red, so the override has to come after it is created.
    if (low)
        kobuStyleLabel(subtitle, kobuWindowsFont(600, 12), QColor::fromRgba(0xFFB91C1C));
    texts->addWidget(subtitle);
    head->addLayout(texts, 1);
    if (low)
        head->addWidget(stockRoomTinyBadge(QStringLiteral("LOW"), true, card), 0, Qt::AlignTop);
    if (!badge.isEmpty())
        head->addWidget(stockRoomTinyBadge(badge, false, card), 0, Qt::AlignTop);
    head->addWidget(stockRoomIconLabel(expanded ? QStringLiteral(":/icons/keyboard_arrow_down_rounded.svg") : stock_icon::chevron, 18,
                                       TextTone::Muted, card),
                    0, Qt::AlignTop);
    column->addLayout(head);
    return card;
}

// Adds the details to the shared tile when it is open, so closed tiles cost no detail widgets. The
// tap handler holds copies of the id and of the state as drawn and asks for the opposite; the
// redraw that follows gives the new tile a handler for the way back.
QWidget* StockIngredientsPage::tile(const InventoryItemSummary& item, QWidget* parent)
{
    const bool expanded = isExpanded(item.id);
    const QString id = item.id;
    StockRoomCard* card = stockItemTile(item, m_work.canUseComplianceCodes(), {}, expanded, [this, id, expanded] { setExpanded(id, !expanded); },
                                        parent);
    card->setObjectName(QStringLiteral("stock-ingredient-expansion-") + item.id);
    if (expanded)
        card->layout()->addWidget(itemCard(item, card));
    return card;
}

// Builds the details of an open tile: name and subtitle, stock figures, and one button per action
// of the user's role.
QWidget* StockIngredientsPage::itemCard(const InventoryItemSummary& item, QWidget* parent)
{
    const bool low = isLowStockItem(item);
    auto* card = new StockRoomCard(parent, 16);
    card->setObjectName(QStringLiteral("stockLedgerItemCard"));
    card->setDanger(low);
    // Taps inside the details do not fold the tile.
    card->setOnTap([] { }, true);
    // The card has a tap handler that does nothing, so the plain arrow shows that there is nothing
    // to press here.
    card->setCursor(Qt::ArrowCursor);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(itemIconBox(item, 48, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(label(item.name, 800, 15, TextTone::Strong, card), 1);
    if (low)
        nameRow->addWidget(stockRoomTinyBadge(QStringLiteral("LOW"), true, card));
    texts->addLayout(nameRow);
    texts->addWidget(label(stockRoomItemSubtitle(item, true, m_work.canUseComplianceCodes()), 600, 12, TextTone::Muted, card));
    head->addLayout(texts, 1);
    column->addLayout(head);

    auto* figures = new QHBoxLayout;
    auto* stock = new QVBoxLayout;
    stock->setSpacing(2);
    stock->addWidget(label(QStringLiteral("Current stock"), 700, 11, TextTone::Muted, card));
    // The label is rich text, so quantity and unit are escaped: a unit with "<" in it would
    // otherwise be read as markup. Both values go in with one arg() call, which fills the markers
    // in a single pass.
    QLabel* quantity = label(QStringLiteral("%1 <span style=\"font-size:13px\">%2</span>")
                                 .arg(kobuCompactQuantity(item.current_quantity).toHtmlEscaped(), item.base_unit.toHtmlEscaped()),
                             900, 24, TextTone::Strong, card);
    quantity->setObjectName(QStringLiteral("stockCurrentQuantity"));
    quantity->setTextFormat(Qt::RichText);
    if (low)
        kobuStyleLabel(quantity, kobuWindowsFont(900, 24), QColor::fromRgba(0xFFB91C1C));
    stock->addWidget(quantity);
    figures->addLayout(stock, 1);
    const double unitCost = stockItemUnitCost(item);
    auto* values = new QVBoxLayout;
    values->setSpacing(2);
    // Three lines: alert level, value of the stock, and cost per unit. With 12.5 kg at 80 per kg
    // the value is 1000 and the last line ends in "/kg". With a unit cost of 0 the value is worked
    // out as 0 and the last line says "No cost yet".
    for (const QString& text : {QStringLiteral("Alert ") + item.lowStockLabel(), formatCurrency(item.current_quantity * unitCost),
                                unitCost > 0 ? formatCurrency(unitCost) + QLatin1Char('/') + item.base_unit : QStringLiteral("No cost yet")}) {
        QLabel* line = label(text, 700, 12, TextTone::Body, card);
        line->setAlignment(Qt::AlignRight);
        values->addWidget(line);
    }
    figures->addLayout(values, 1);
    column->addLayout(figures);

    auto* actions = new QWidget(card);
    actions->setObjectName(QStringLiteral("stockLedgerActions"));
    auto* wrap = new KobuWrapLayout(8, 8, actions);
    wrap->setContentsMargins(0, 0, 0, 0);
    QPointer<SettingsStockRoomWork> guard(&m_work);
    // The action list decides what is shown, and its enabled flag whether it can be pressed, so an
    // action listed as not enabled still appears as a button.
    for (const StockLedgerAction& action : stockLedgerActionsForRole(m_work.role(), m_work.canManageStockLedger(),
                                                                     m_work.canOperateStockLedger(), m_work.canReportLowStock())) {
        const QString key = action.action;
        // The handler carries its own copy of the item as it was when the card was built, since
        // the reference passed in does not last until the click. The actions widget goes along to
        // tell the dialog which window it belongs to.
        QPushButton* button = stockActionButton(actionIcon(key), action.label, action.enabled,
                                                [guard, key, item, actions] {
                                                    if (guard)
                                                        startStockItemAction(*guard, key, item, actions);
                                                },
                                                actions);
        wrap->addWidget(stockRoomPressable(button, action.enabled));
    }
    column->addWidget(actions);
    return card;
}

// Creates its parts once and afterwards updates them in place through follow(), unlike the pages,
// which build their content again.
StockRoomReportRangeCard::StockRoomReportRangeCard(SettingsStockRoomWork& work, QWidget* parent)
    : QWidget(parent)
    , m_work(work)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    fields->addWidget(dateField(QStringLiteral("Starting Date"), true, &m_start), 1);
    fields->addWidget(dateField(QStringLiteral("Ending Date"), false, &m_end), 1);
    column->addLayout(fields);
    m_selected = label({}, 600, 12, TextTone::Muted, this);
    m_selected->setObjectName(QStringLiteral("stockReportRangeLine"));
    column->addWidget(m_selected);
    auto* progress = new QProgressBar(this);
    // A range from 0 to 0 puts a QProgressBar into its busy state, moving without a percentage,
    // which suits a reload of unknown length.
    progress->setRange(0, 0);
    progress->setFixedHeight(3);
    progress->setTextVisible(false);
    m_progress = progress;
    column->addWidget(m_progress);
    connect(&m_work, &SettingsTool::changed, this, &StockRoomReportRangeCard::follow);
    // Has to come last: follow() uses both date buttons, the line of text and the progress bar,
    // which exist just from here on.
    follow();
}

// Returns the box with caption and button, and hands the button itself back through the pointer so
// that follow() and pick() can reach it. The start flag is stored in the click handler and tells
// pick() which end of the range is meant.
QWidget* StockRoomReportRangeCard::dateField(const QString& title, bool start, QPushButton** button)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(label(title, 700, 12, TextTone::Muted, box));
    // A button, not a field: the day comes from the calendar only.
    *button = settingsDateButton(title, box);
    connect(*button, &QPushButton::clicked, this, [this, start] { pick(start); });
    column->addWidget(*button);
    return box;
}

// Asks for one end of the range and passes the chosen day to the work; the button text is not
// changed here but by follow(). It does nothing while follow() has the buttons disabled for a
// reload.
void StockRoomReportRangeCard::pick(bool start)
{
    QPushButton* field = start ? m_start : m_end;
    if (!field->isEnabled())
        return;
    const QDate today = m_work.today();
    const QString initial =
        safeStockRoomReportInitialDate(settingsDateButtonDay(field), today).toString(QStringLiteral("yyyy-MM-dd"));
    // The picker's parent is the window and not this card, so the open dialog does not depend on
    // the card staying alive through a redraw.
    auto* picker = new SettingsDatePickerDialog(start ? QStringLiteral("Starting Date") : QStringLiteral("Ending Date"), initial, today,
                                                window());
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine and last through the wait, while captures would sit in the lambda object,
    // which is gone once pick() returns.
    const auto ask = [](QPointer<SettingsStockRoomWork> work, SettingsDatePickerDialog* picker, bool start) -> QCoro::Task<> {
        // Taken before the dialog is awaited and tested afterwards, so an answer that arrives when
        // the action is no longer current is dropped. A picker closed without an answer leaves the
        // range as it was.
        const RestaurantAction action = work->startAction();
        auto answer = askDialog(picker);
        const std::optional<QString> chosen = co_await std::move(answer);
        if (!action.current() || !chosen)
            co_return;
        // The day travels as text in the form yyyy-MM-dd, the same form used for the initial day
        // above, so the two patterns must be changed together.
        auto apply = work->pickReportDate(start, QDate::fromString(*chosen, QStringLiteral("yyyy-MM-dd")));
        co_await std::move(apply);
    };
    runDetached(ask(QPointer<SettingsStockRoomWork>(&m_work), picker, start), kPageTag);
}

// Brings the card in line with the work: dates, lock, summary and progress bar. A reload locks
// both buttons and shows the bar.
void StockRoomReportRangeCard::follow()
{
    setSettingsDateButtonDay(m_start, m_work.startFieldText());
    setSettingsDateButtonDay(m_end, m_work.endFieldText());
    m_start->setEnabled(!m_work.isReportReloading());
    m_end->setEnabled(!m_work.isReportReloading());
    const int days = m_work.selectedDays();
    // The cast holds because the constructor stores a label in m_selected. The plural is added by
    // hand, giving "1 day" and "7 days". The 90 is part of the text and is not read from the work,
    // so it does not follow a changed cap.
    static_cast<QLabel*>(m_selected)
        ->setText(QStringLiteral("Selected: %1 \u2022 %2 day%3. Future dates are locked and each stock report is capped at 90 days.")
                      .arg(m_work.rangeLabel())
                      .arg(days)
                      .arg(days == 1 ? QString() : QStringLiteral("s")));
    m_progress->setVisible(m_work.isReportReloading());
}

// Opens the form without an item, which makes it the form for a new one. The right is asked again
// here, because the button shows the state at the last redraw. A null context gives a dialog
// without a parent.
void openStockItemForm(SettingsStockRoomWork& work, QWidget* context)
{
    if (!work.mayManageItems())
        return;
    auto* dialog = new StockItemFormDialog(work, nullptr, context ? context->window() : nullptr);
    // The dialog goes in as a parameter because this unnamed lambda is destroyed at the end of the
    // statement, while the coroutine still waits for the dialog.
    runDetached([](StockItemFormDialog* dialog) -> QCoro::Task<> { co_await openDialog(dialog); }(dialog), kPageTag);
}

// Picks the dialog for an action key after asking the work whether it is permitted. A refused
// action or an unknown key leaves the pointer null, and nothing opens. The dialogs opened at the
// end run their own write; deleting differs, as its dialog just answers a reason and the write is
// done here.
void startStockItemAction(SettingsStockRoomWork& work, const QString& action, const InventoryItemSummary& item, QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    QDialog* dialog = nullptr;
    // The four movement kinds share one dialog, and the key is passed on as the movement type, so
    // these strings are more than names for buttons.
    if (action == QLatin1String("purchase") || action == QLatin1String("reduce") || action == QLatin1String("wastage")
        || action == QLatin1String("adjustment")) {
        if (work.mayRecordMovement(action))
            dialog = new StockMovementDialog(work, item, action, window);
    } else if (action == QLatin1String("lowStock")) {
        if (work.mayReportLowStock())
            dialog = new StockLowStockDialog(work, item, window);
    } else if (action == QLatin1String("edit")) {
        // The address of the item tells the form to edit instead of add; the form keeps its item
        // in an optional value of its own.
        if (work.mayManageItems())
            dialog = new StockItemFormDialog(work, &item, window);
    } else if (action == QLatin1String("correct")) {
        // This check takes the item too, so the answer can depend on the item and not just on the
        // role.
        if (work.mayCorrect(item))
            dialog = new StockCorrectionDialog(work, item, window);
    } else if (action == QLatin1String("delete") && work.canManageStockLedger()) {
        // The item is a parameter by value, so the coroutine has its own copy to delete after the
        // dialog closes, even if the list it came from has been redrawn by then.
        const auto ask = [](QPointer<SettingsStockRoomWork> work, StockDeleteItemDialog* dialog, InventoryItemSummary item) -> QCoro::Task<> {
            // The item is one of the restaurant shown as the dialog opened.
            const RestaurantAction action = work->startAction();
            auto answer = askDialog(dialog);
            const std::optional<QString> reason = co_await std::move(answer);
            // Nothing is deleted when the dialog closes without an answer, or when the action has
            // stopped being current while it was open.
            if (!action.current() || !reason)
                co_return;
            auto remove = work->deleteItem(item, *reason);
            co_await std::move(remove);
        };
        runDetached(ask(QPointer<SettingsStockRoomWork>(&work), new StockDeleteItemDialog(work, item, window), item), kPageTag);
        return;
    }
    if (dialog)
        runDetached([](QDialog* dialog) -> QCoro::Task<> { co_await openDialog(dialog); }(dialog), kPageTag);
}

// Enters the factories for the three pages and the settings card into the table. The report
// widgets are registered from here as well, so one call covers both. No page is created yet; that
// happens when a factory is called with a frame and a parent.
void registerStockRoomWidgets(SettingsPageTable& table)
{
    registerStockReportWidgets(table);
    table.addPage(SettingsStockRoomWork::kStockRoomView,
                  [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new StockRoomHubPage(state, parent); });
    table.addPage(SettingsStockRoomWork::kStockLedgerView,
                  [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new StockLedgerPage(state, parent); });
    table.addPage(SettingsStockRoomWork::kStockIngredientsView,
                  [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new StockIngredientsPage(state, parent); });
    table.addCard(settings_card::stockRoom, [](SettingsFrame& state, bool, QWidget* parent) {
        // The click handler runs after this factory has returned, so it holds a pointer to the
        // frame, which must outlive the card.
        SettingsFrame* frame = &state;
        return settingsActionCard(state, QStringLiteral("Stock Room"),
                                  QStringLiteral("Track actual stock in Stock Ledger and let Velor auto-deduct mapped ingredients when "
                                                 "orders are completed."),
                                  settings_icon::inventory, QStringLiteral("Open Stock Room"),
                                  [frame] {
                                      // The work is looked up at the moment of the click, and a
                                      // frame without it makes the click do nothing. The pages
                                      // themselves have no such test and need the tool to be
                                      // there.
                                      if (auto* work = frame->tool<SettingsStockRoomWork>())
                                          work->openStockRoom();
                                  },
                                  parent);
    });
}

} // namespace kobu
