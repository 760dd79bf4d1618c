/*
 * Draws the category overview from the state's groups and, for narrow layouts, supplies the
 * two-column layout that places its tiles. Each rebuild makes the header and cards anew and swaps
 * them in as one content widget, so the card pointers kept in the page are valid only until the
 * next rebuild. Clicks go back to the state by category name through guarded callbacks.
 */
#include "app/features/menu/ui/menu_categories_page.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/widgets/menu/menu_category_cards.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/state_cards.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kobu {

namespace {

constexpr int kTileGap = 10;
constexpr double kTileAspect = 0.98; // width to height

// Two tiles and one gap fill the width: 320 gives (320 - 10) / 2 = 155. An odd pixel is dropped,
// and widths below the gap give 0 instead of a negative size.
int tileSize(int width)
{
    return std::max(0, (width - kTileGap) / 2);
}

} // namespace

MenuCategoriesPage::MenuCategoriesPage(AdminMenuTabState* state, QWidget* parent)
    : MenuPage(state, QStringLiteral("menu-existing-categories-view"), parent)
{
    rebuild();
}

void MenuCategoriesPage::rebuild()
{
    AdminMenuTabState* state = m_state;
    // The card callbacks run long after this method returns; the guard turns null when the state
    // is destroyed, and the click then does nothing.
    QPointer<AdminMenuTabState> guard(state);
    QVBoxLayout* layout = nullptr;
    QWidget* content = newContent(&layout);
    const bool isDesktop = desktop();
    // Reset first, so the loading and empty branches, which make no cards, leave no pointers to
    // the replaced ones.
    m_cards.clear();
    m_addCard = nullptr;
    layout->addWidget(new MenuInternalHeaderCard(
        state->displayRestaurantName(), QStringLiteral("Menu"),
        QStringLiteral("Open a category to view items, edit the category name, or delete it with all items inside."), content));

    const QList<MenuCategoryGroup> groups = state->categoryGroups();
    const bool canEdit = state->canEditMenu();
    if (state->isLoading()) {
        layout->addWidget(new LoadingCard(QStringLiteral("Loading menu items..."), content));
    } else if (nonEmptyGroupCount(groups) > 0 || canEdit) {
        // Editors get the grid even when no category holds items, since it carries their add card;
        // the empty card is for users who cannot edit.
        auto* grid = new QWidget(content);
        QLayout* cells = nullptr;
        if (isDesktop) {
            KobuResponsiveGridOptions options;
            options.minItemWidth = 360;
            options.maxColumns = 3;
            options.itemHeight = 104;
            cells = new KobuResponsiveGridLayout(options, grid);
        } else {
            cells = new SquareTileLayout(grid);
        }
        if (canEdit) {
            m_addCard = new AddMenuItemCard(isDesktop, !state->isSaving(), canEdit,
                                            [guard] {
                                                if (guard)
                                                    guard->requestAddMenuItem();
                                            },
                                            grid);
            cells->addWidget(m_addCard);
        }
        // The in-house name is normalized before it is compared with group names, which are used
        // as they come from the state.
        const QString inHouse = normalizeCategoryName(state->inHouseCategoryName());
        // During a save the cards can still be opened, but their rename and delete callbacks stay
        // unset.
        const bool canChange = canEdit && !state->isSaving();
        for (const MenuCategoryGroup& group : groups) {
            if (group.items.isEmpty())
                continue;
            // Copied by value into the callbacks, because the group belongs to a list that is gone
            // when rebuild returns.
            const QString name = group.name;
            CategoryCardActions actions;
            actions.onOpen = [guard, name] {
                if (guard)
                    guard->openExistingMenuCategoryItemsView(name);
            };
            if (canChange) {
                actions.onRename = [guard, name] {
                    if (guard)
                        guard->requestRenameCategory(name);
                };
                actions.onDelete = [guard, name] {
                    if (guard)
                        guard->requestDeleteCategory(name);
                };
            }
            const int count = int(group.items.size());
            auto* card = new CategoryHeaderCard(name, count, name == inHouse, actions, !isDesktop, grid);
            // The dot is made with the card as its parent, so it is deleted with the card and
            // needs no pointer here.
            if (showStockMarkerForCategory(group.items, state->inHouseCategoryName()))
                new OutOfStockMarkerDot(card);
            cells->addWidget(card);
            m_cards << card;
        }
        layout->addWidget(grid);
    } else {
        layout->addWidget(new EmptyStateCard(
            QStringLiteral("No menu items yet"),
            QStringLiteral("Add your first item from the main Menu page. The customer menu and POS will use these rows."), content));
    }
    layout->addStretch(1);
    replaceContent(content);
}

SquareTileLayout::SquareTileLayout(QWidget* parent)
    : ItemListLayout(parent)
{
}

QSize SquareTileLayout::sizeHint() const
{
    // A nominal width for the hint: three items at 320 need two rows of int(155 / 0.98) = 158, so
    // the height is 2 * 158 + 10 = 326.
    return QSize(320, heightForWidth(320));
}

QSize SquareTileLayout::minimumSize() const
{
    return QSize(160, 0);
}

int SquareTileLayout::heightForWidth(int width) const
{
    // Rounds up, so an odd last item gets a row of its own: 5 items make 3 rows.
    const int rows = int((m_items.size() + 1) / 2);
    // Without this an empty layout would report -10, the gap count being rows - 1.
    if (rows == 0)
        return 0;
    const int tileHeight = int(tileSize(width) / kTileAspect);
    return rows * tileHeight + (rows - 1) * kTileGap;
}

void SquareTileLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Uses the same sizes and rounding as heightForWidth, so the last row ends at the height
    // reported there. At width 320 the item at index 3 is in column 1, row 1, offset by 165 and
    // 168.
    const int tileWidth = tileSize(rect.width());
    const int tileHeight = int(tileWidth / kTileAspect);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const int column = int(i % 2);
        const int row = int(i / 2);
        m_items.at(i)->setGeometry(QRect(rect.x() + column * (tileWidth + kTileGap), rect.y() + row * (tileHeight + kTileGap),
                                         tileWidth, tileHeight));
    }
}

} // namespace kobu
