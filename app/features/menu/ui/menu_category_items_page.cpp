/*
 * Shows the open category's items as cards in a grid that outlives redraws. Each rebuild replaces
 * the header, then compares the items with the cards kept by id: matching cards are reused,
 * changed or dropped ones are deleted later, and missing ones are described by a maker function.
 * The filler receives the resulting entries in item order together with a count for the first
 * screen, and calls makers for the rest afterwards. m_cards is therefore incomplete while filling
 * is under way.
 */
#include "app/features/menu/ui/menu_category_items_page.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/features/menu/ui/menu_item_card.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/card_filler.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/scroll_place.h"
#include "app/shared/widgets/state_cards.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

MenuCategoryItemsPage::MenuCategoryItemsPage(AdminMenuTabState* state, QWidget* parent)
    : MenuPage(state, QStringLiteral("menu-category-items-view"), parent)
{
    // The cards live in one grid for the page's life; only the header and
    // the empty card around it are drawn again.
    m_gridHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(m_gridHolder);
    const QMargins padding = kobuPageListPadding(true);
    holderLayout->setContentsMargins(padding.left(), 0, padding.right(), padding.bottom());
    KobuResponsiveGridOptions options;
    options.minItemWidth = 430;
    options.maxColumns = 3;
    options.mobileSpacing = 10;
    m_grid = new KobuResponsiveGrid({}, options, m_gridHolder);
    m_filler = new KobuCardFiller(m_grid);
    holderLayout->addWidget(m_grid);
    addLastingWidget(m_gridHolder);
    rebuild();
}

QList<MenuItemCard*> MenuCategoryItemsPage::cards() const
{
    QList<MenuItemCard*> shown;
    // The cast relies on the grid holding nothing but MenuItemCard widgets, which is what
    // rebuild's entries give the filler.
    for (QWidget* card : m_grid->cards())
        shown << static_cast<MenuItemCard*>(card);
    return shown;
}

void MenuCategoryItemsPage::rebuild()
{
    AdminMenuTabState* state = m_state;
    QPointer<AdminMenuTabState> guard(state);
    const QList<MenuCategoryGroup> groups = state->categoryGroups();
    // Points into the local groups list, so that list has to stay alive while the pointer is used.
    const MenuCategoryGroup* group = findMenuCategoryGroup(groups, state->openCategoryName());
    // Without a matching group the state's name is still shown in the header, with no items.
    m_category = group ? group->name : state->openCategoryName();
    const QList<MenuItemSummary> items = group ? group->items : QList<MenuItemSummary>();

    QVBoxLayout* layout = nullptr;
    QWidget* content = newContent(&layout);
    layout->addWidget(new MenuInternalHeaderCard(state->displayRestaurantName(),
                                                 m_category.isEmpty() ? QStringLiteral("Menu Items") : m_category,
                                                 categoryItemsSubtitle(int(items.size())), content));
    if (items.isEmpty())
        layout->addWidget(new EmptyStateCard(QStringLiteral("No menu items in this category"),
                                             QStringLiteral("Items added to this category will appear here."), content));
    else
        layout->setContentsMargins(withBottom(layout->contentsMargins(), 12));
    replaceContent(content);

    const QMargins padding = kobuPageListPadding(desktop());
    m_gridHolder->layout()->setContentsMargins(padding.left(), 0, padding.right(), padding.bottom());
    QHash<QString, MenuItemCard*> kept;
    QList<KobuCardFiller::Entry> entries;
    entries.reserve(items.size());
    for (const MenuItemSummary& item : items) {
        MenuItemCardInputs inputs;
        inputs.item = item;
        inputs.inHouseCategoryName = state->inHouseCategoryName();
        inputs.canManage = state->canManageExistingMenuItems();
        inputs.hidePrices = state->hideMenuPrices();
        inputs.velorStatus = state->velorStatusFor(item);
        inputs.showStockMarker = state->showStockMarkerForMenuItem(item);
        inputs.busy = state->isSaving();
        // Taking the card out leaves in m_cards just those whose items are gone, which the loop
        // further down deletes. If an id came twice, the second item would find no card and get a
        // new one.
        MenuItemCard* card = m_cards.take(item.id);
        // Compared before the callbacks are filled in. A reused card keeps the callbacks it was
        // made with, including their copy of the item.
        if (card && !card->inputs().sameLook(inputs)) {
            // Hidden at once because deleteLater leaves the old card in place until control is
            // back in the event loop.
            card->hide();
            card->deleteLater();
            card = nullptr;
        }
        if (card) {
            kept.insert(item.id, card);
            entries.append(KobuCardFiller::Entry{card, {}});
            continue;
        }
        inputs.onToggleAvailability = [guard, item] {
            if (guard)
                guard->requestToggleAvailability(item);
        };
        inputs.onEdit = [guard, item] {
            if (guard)
                guard->openEditSheet(item);
        };
        inputs.onDelete = [guard, item] {
            if (guard)
                guard->requestDeleteItem(item);
        };
        // No card yet: the filler calls this when the item's turn comes. It can run just once, as
        // the inputs are moved into the card, and the id is then read from the card because the
        // local inputs are spent.
        entries.append(KobuCardFiller::Entry{nullptr, [this, inputs = std::move(inputs)]() mutable {
                          auto* made = new MenuItemCard(std::move(inputs), m_grid);
                          m_cards.insert(made->inputs().item.id, made);
                          return made;
                      }});
    }
    for (MenuItemCard* left : std::as_const(m_cards)) {
        // Its own button may have led here: deleted once that signal returned.
        left->hide();
        left->deleteLater();
    }
    // Must come before fill: the makers insert into m_cards, and assigning afterwards would lose
    // the cards made for the first screen.
    m_cards = std::move(kept);
    // The cards start below the header; an item card is at least 160 high.
    QScrollArea* scroll = scrollArea();
    // The grid's own width can be out of date before it is laid out, so the viewport width less 32
    // serves as a lower bound. 430 and 3 have to match the grid options set in the constructor.
    const int columns = kobuResponsiveGridColumns(std::max(m_grid->width(), scroll->viewport()->width() - 32), 430, 3).columns;
    // The lower edge of the view measured from the top of the holder: place 0, a viewport 900 high
    // and a holder at 180 give 720.
    const int visibleBottom = place()->place() + scroll->viewport()->height() - m_gridHolder->y();
    m_filler->fill(entries, KobuCardFiller::firstScreenCount(columns, visibleBottom, 160));
    // An empty holder would still take up its bottom padding under the empty card.
    m_gridHolder->setVisible(!entries.isEmpty());
}

bool MenuCategoryItemsPage::isFillingCards() const
{
    return m_filler->isFilling();
}

void MenuCategoryItemsPage::finishCards()
{
    // Makes the waiting cards now, so cards() and cardFor() cover the whole category afterwards.
    m_filler->finish();
}

} // namespace kobu
