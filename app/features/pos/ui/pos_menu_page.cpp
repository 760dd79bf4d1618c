/*
 * Shows the POS menu as searchable, filterable item cards with a cart bar laid over the page.
 * buildContent reads the state and makes the header, status, search field, category chips and
 * cards, and each card gets callbacks that change the cart through the state. The cards know
 * nothing of the state: they show the values they were given and call back on a click. The cart
 * bar belongs to the page and not to the rebuilt content, so afterRebuild refreshes its figures
 * and resizeEvent keeps it in place.
 */
#include "app/features/pos/ui/pos_menu_page.h"

#include "app/shared/widgets/admin_header_card.h"
#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/widgets/menu/menu_category_cards.h"
#include "app/features/pos/pos_tab_state.h"
#include "app/features/pos/ui/pos_parts.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/image_smart.h"
#include "app/shared/widgets/page_scroll.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/themed_widget.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Goes along with the tasks that the add buttons start through runDetached.
const QString kPosTag = QStringLiteral("[Kobu POS]");

// Gives the item's image, or a box of the same size with an icon when there is no address for one,
// so the text beside it starts at the same place either way.
QWidget* itemPicture(const MenuItemSummary& item, bool desktop, QWidget* parent)
{
    const int width = desktop ? 168 : 96;
    // Multiplied before dividing, as 9 / 16 alone is 0 in whole numbers. A width of 168 gives 94
    // and a width of 96 gives 54.
    const int height = width * 9 / 16;
    const QString url = item.image_url.trimmed();
    // The address was trimmed first, so one made of spaces counts as missing too.
    if (!url.isEmpty()) {
        auto* image = new ImageSmart(url, KobuImageFit::Cover, parent);
        image->setFixedSize(width, height);
        image->setClipRadius(16);
        return image;
    }
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("pos-item-no-picture"));
    box->setFixedSize(width, height);
    // The colour is taken through the parent and fixed in the style sheet at this moment, unlike
    // the icon below, which is given a tone.
    box->setStyleSheet(QStringLiteral("QFrame#pos-item-no-picture { background: %1; border-radius: 16px; }")
                           .arg(kobuSurfaceMuted(parent).name()));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new KobuSharpSvgIcon(kPosIconRestaurant, std::nullopt, 26, 26, box);
    icon->setColorTone(TextTone::Faint);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    return box;
}

} // namespace

// Lays out picture, text and actions from left to right. onAdd must be callable, as the add button
// calls it without a check, while onRemoveOne may be empty and then leaves out the remove button.
PosMenuItemCard::PosMenuItemCard(const MenuItemSummary& item, bool inHouse, bool blocked, qint64 cartQuantity, bool desktop,
                                 std::function<void()> onAdd, std::function<void()> onRemoveOne, QWidget* parent)
    : KobuCardFrame(parent)
    , m_item(item)
    , m_inCart(cartQuantity > 0)
{
    setObjectName(QStringLiteral("pos-menu-item-card-") + item.id);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(itemPicture(item, desktop, this), 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    // Desktop cards have a fixed height, so the name gets a lower limit there than on mobile,
    // where a card can grow.
    auto* name = new KobuElidedLabel(item.name, desktop ? 2 : 4, this);
    name->setObjectName(QStringLiteral("pos-item-name"));
    kobuStyleLabel(name, kobuWindowsFont(800, 16), blocked ? TextTone::Faint : TextTone::Strong);
    text->addWidget(name);
    // Left out on desktop, where the fixed card height has no room for it. A description made of
    // spaces is skipped as well.
    if (!desktop && !item.description.trimmed().isEmpty()) {
        auto* description = new QLabel(item.description.trimmed(), this);
        description->setWordWrap(true);
        kobuStyleLabel(description, kobuWindowsFont(500, 13), TextTone::Muted);
        // Caps the label at two lines plus 2 pixels, so a line spacing of 16 gives 34. Longer text
        // is cut off at that height.
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
        text->addWidget(description);
    }
    auto* price = new QLabel(formatMenuPrice(item), this);
    price->setObjectName(QStringLiteral("pos-item-price"));
    kobuStyleLabel(price, kobuWindowsFont(700, 14), TextTone::Strong);
    // Collected first and placed later, because the price may have to go before them in the row.
    // They show in the order they are added: variants, stock, blocked.
    QList<QWidget*> pills;
    if (!item.variants.isEmpty())
        pills << new StatusPill(QString::number(item.variants.size()) + QStringLiteral(" variant(s)"), kobuSurfaceMuted(this),
                                kobuTextMuted(this), this);
    const QColor redBackground = kobuArgb(0xFFFEE2E2);
    const QColor redText = kobuArgb(0xFF991B1B);
    // In-house items show no stock pill. For the others a count below 1 turns it red, so 0 is red
    // and 1 is muted.
    if (!inHouse) {
        const bool empty = item.stock_count < 1;
        pills << new StatusPill(QStringLiteral("Stock ") + QString::number(item.stock_count),
                                empty ? redBackground : kobuSurfaceMuted(this), empty ? redText : kobuTextMuted(this), this);
    }
    // Whether the item is blocked comes from the caller and is not worked out from the stock here,
    // so this pill can stand beside the stock pill.
    if (blocked)
        pills << new StatusPill(QStringLiteral("Blocked"), redBackground, redText, this);
    // One row of short pills; a wrapping row lost its second line inside
    // the card's nested layouts.
    auto* pillRow = new QHBoxLayout;
    pillRow->setSpacing(6);
    // On desktop the price has a line of its own above the pills. On mobile it is the first entry
    // in the pill row, which saves height.
    if (desktop)
        text->addWidget(price);
    else
        pillRow->addWidget(price);
    for (QWidget* pill : pills)
        pillRow->addWidget(pill);
    // Takes up the spare width, so the pills keep their own size and stay on the left.
    pillRow->addStretch(1);
    text->addLayout(pillRow);
    text->addStretch(1);
    row->addLayout(text, 1);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    // For an item with variants the icon and the tip announce a choice, yet the click runs the
    // same onAdd. What follows is up to the callback.
    QToolButton* add = posFilledIconButton(item.variants.isEmpty() ? kPosIconAdd : kPosIconTune, 38,
                                           item.variants.isEmpty() ? QStringLiteral("Add") : QStringLiteral("Choose variant"), this);
    add->setObjectName(QStringLiteral("pos-item-add"));
    // Blocking stops adding only. The remove button below stays usable, so a blocked item can
    // still be taken out of the cart.
    add->setEnabled(!blocked);
    connect(add, &QToolButton::clicked, this, [onAdd] { onAdd(); });
    actions->addWidget(add, 0, Qt::AlignHCenter);
    // The count and the remove button have different conditions. A card may show "x3" with no way
    // to remove one, which is the case for items with variants.
    if (cartQuantity > 0) {
        auto* quantity = new QLabel(QStringLiteral("x") + QString::number(cartQuantity), this);
        quantity->setObjectName(QStringLiteral("pos-item-quantity"));
        quantity->setAlignment(Qt::AlignCenter);
        kobuStyleLabel(quantity, kobuWindowsFont(800, 14), TextTone::Strong);
        actions->addWidget(quantity, 0, Qt::AlignHCenter);
        if (onRemoveOne) {
            QToolButton* remove = posFilledIconButton(kPosIconRemove, 34, QStringLiteral("Remove one"), this);
            remove->setObjectName(QStringLiteral("pos-item-remove"));
            connect(remove, &QToolButton::clicked, this, [onRemoveOne] { onRemoveOne(); });
            actions->addWidget(remove, 0, Qt::AlignHCenter);
        }
    }
    actions->addStretch(1);
    row->addLayout(actions);
    refreshTheme();
}

// Chooses the border colour from m_inCart, which is why that member is set in the initialiser
// list, before the constructor body asks for the theme.
void PosMenuItemCard::applyTheme()
{
    setCardLook(kobuSurface(this), m_inCart ? kobuPrimary(this) : kobuBorder(this), 24);
}

void PosMenuItemCard::paintEvent(QPaintEvent* event)
{
    // The base draws first, as the outline below has to lie on top of the card's surface.
    KobuCardFrame::paintEvent(event);
    if (!m_inCart)
        return;
    // An item in the cart carries a heavier primary border.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half of the 1.4 falls on each side. Insetting the rectangle
    // by 0.7 keeps the whole stroke inside the widget, where it is not clipped. The radius of 24
    // is the one given to setCardLook.
    painter.setPen(QPen(kobuPrimary(this), 1.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 24, 24);
}

// The cart bar is made with the page as its parent and before rebuildNow, since afterRebuild uses
// it at once. As it is not part of the built content, it is created once and then updated.
PosMenuPage::PosMenuPage(POSTabState* state, SelectRestaurant selectRestaurant, QWidget* parent)
    : PosPage(state, QStringLiteral("pos-menu-view"), parent)
    , m_selectRestaurant(std::move(selectRestaurant))
    , m_cartBar(new PosCartBar(PosCartBarMotion{}, this))
{
    QPointer<POSTabState> guard(state);
    // The bar calls this at some later time, so it holds a QPointer that turns null if the state
    // is gone.
    m_cartBar->setOnNext([guard] {
        if (guard)
            guard->goToCheckout();
    });
    rebuildNow();
}

// Brings the bar in line with the cart that the new content was built from. The figures are set
// before the bar is placed, so that placing works with its current contents.
void PosMenuPage::afterRebuild()
{
    const bool hasCart = !m_state->cartItems().isEmpty();
    m_cartBar->setCart(hasCart, m_state->cartBarItemCount(), m_state->cartBarSubtotal());
    m_cartBar->place(kobuIsDesktopLayout(this) ? 760 : 430);
}

// The base handles the new size first, then the bar is placed with the same rule as in
// afterRebuild. Both calls need the same numbers, or the bar would change between a resize and a
// rebuild.
void PosMenuPage::resizeEvent(QResizeEvent* event)
{
    PosPage::resizeEvent(event);
    m_cartBar->place(kobuIsDesktopLayout(this) ? 760 : 430);
}

// Builds the page from the state and returns it without a parent for the caller to take over. The
// desktop flag is read once, so the padding, the cards and the grid follow the same layout.
QWidget* PosMenuPage::buildContent()
{
    POSTabState* state = m_state;
    QPointer<POSTabState> guard(state);
    const bool desktop = kobuIsDesktopLayout(this);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The bottom margin grows by 100 while the cart has items, so a margin of 16 becomes 116. With
    // an empty cart it stays at 16.
    QMargins padding = kobuPageListPadding(desktop);
    // Room below the last card for the cart bar.
    padding.setBottom(padding.bottom() + (state->cartItems().isEmpty() ? 0 : 100));
    layout->setContentsMargins(padding);
    layout->setSpacing(12);

    const QColor pillBackground = kobuSurfaceMuted(this);
    const QColor pillText = kobuTextStrong(this);
    // The first pill counts the full menu, not the filtered list. The second counts cart lines and
    // not pieces: three of one item and two of another make 2.
    QList<QWidget*> pills{new KobuHeaderPill(QString::number(state->menuItems().size()) + QStringLiteral(" item(s)"), pillBackground, pillText),
                          new KobuHeaderPill(QString::number(state->cartItems().size()) + QStringLiteral(" cart line(s)"), pillBackground,
                                             pillText)};
    layout->addWidget(new AdminHeaderCard(
        state->access(), state->restaurant(), m_selectRestaurant, QStringLiteral("POS"), state->displayRestaurantName(),
        QStringLiteral("Create counter orders, select variants, apply discounts, and send KOT or receipt prints quickly."), pills,
        content));

    if (!state->statusMessage().isEmpty()) {
        auto* status = new QFrame(content);
        status->setObjectName(QStringLiteral("pos-status"));
        // The wording of the message decides its look. "Order placed successfully" gets the green
        // box in any letter case, and a message without that word gets the neutral one, so
        // rewording a message can change its colour.
        const bool success = state->statusMessage().toLower().contains(QLatin1String("successfully"));
        if (success)
            status->setStyleSheet(QStringLiteral("QFrame#pos-status { background: %1; border-radius: 16px; }")
                                      .arg(kobuIsDark(this) ? QStringLiteral("#12372A") : QStringLiteral("#DCFCE7")));
        else
            setSurfaceTone(status, SurfaceTone::Soft);
        auto* statusLayout = new QVBoxLayout(status);
        statusLayout->setContentsMargins(14, 10, 14, 10);
        auto* label = new QLabel(state->statusMessage(), status);
        label->setObjectName(QStringLiteral("pos-status-text"));
        label->setWordWrap(true);
        kobuStyleLabel(label, kobuWindowsFont(700, 14), success ? TextTone::Success : TextTone::Body);
        statusLayout->addWidget(label);
        layout->addWidget(status);
    }

    // The member points at the field of the newest build, so it is set again on each run. The text
    // comes from the state and thus survives the rebuild.
    m_search = new QLineEdit(state->searchText(), content);
    m_search->setObjectName(QStringLiteral("pos-search"));
    m_search->setPlaceholderText(QStringLiteral("Search menu"));
    m_search->setAccessibleName(QStringLiteral("Search menu"));
    m_search->setMinimumHeight(44);
    m_search->addAction(toneIcon(kPosIconSearch, 18, TextTone::Muted, devicePixelRatioF()), QLineEdit::LeadingPosition);
    // A search of spaces alone gets no clear button, in line with the empty-list message below,
    // which treats it as no search.
    if (!state->searchText().trimmed().isEmpty()) {
        QAction* clear = m_search->addAction(toneIcon(QStringLiteral(":/icons/menu/close_rounded.svg"), 18, TextTone::Muted,
                                                      devicePixelRatioF()),
                                             QLineEdit::TrailingPosition);
        clear->setObjectName(QStringLiteral("pos-search-clear"));
        clear->setToolTip(QStringLiteral("Clear"));
        connect(clear, &QAction::triggered, state, [guard] {
            if (guard)
                guard->setSearchText(QString());
        });
    }
    // Reacts to typing only, so filling the field from the state above does not start another
    // search.
    connect(m_search, &QLineEdit::textEdited, state, [guard](const QString& text) {
        if (guard)
            guard->setSearchText(text);
    });
    layout->addWidget(m_search);

    // The chips scroll sideways when they do not fit, so a long list of categories does not widen
    // the page.
    auto* chips = new QScrollArea(content);
    chips->setObjectName(QStringLiteral("pos-category-chips"));
    chips->setFrameShape(QFrame::NoFrame);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips->setWidgetResizable(true);
    chips->viewport()->setAutoFillBackground(false);
    auto* chipRow = new QWidget;
    chipRow->setAutoFillBackground(false);
    auto* chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    for (const QString& name : state->categoryNames()) {
        // The name is copied into the callback, as the loop variable does not last until the
        // click.
        chipLayout->addWidget(new CategoryChip(name, name == state->selectedCategory(), [guard, name] {
            if (guard)
                guard->selectCategory(name);
        }));
    }
    // The row is stretched to the width of the scroll area, and this spacer takes the excess so
    // that the chips keep their size.
    chipLayout->addStretch(1);
    chips->setWidget(chipRow);
    // Measured after the chips are in the row, since before that the hint would not include their
    // height. A hint of 36 gives a fixed height of 40.
    chips->setFixedHeight(chipRow->sizeHint().height() + 4);
    layout->addWidget(chips);

    const QList<MenuItemSummary> items = state->filteredItems();
    // Loading is tested before emptiness, so a menu that has not arrived yet is not reported as
    // having no items.
    if (state->isLoading()) {
        layout->addWidget(new LoadingCard(QStringLiteral("Loading POS menu..."), content));
    } else if (items.isEmpty()) {
        layout->addWidget(new EmptyStateCard(state->searchText().trimmed().isEmpty() ? QStringLiteral("No POS items found")
                                                                                     : QStringLiteral("No matching items"),
                                             QStringLiteral("Check availability, category, stock, or search text."), content));
    } else {
        QList<QWidget*> cards;
        for (const MenuItemSummary& item : items) {
            const qint64 quantity = state->cartQuantityForMenuItem(item.id);
            // Holds its own copy of the item, because the filtered list is gone once this build
            // returns.
            const auto onAdd = [guard, item] {
                if (guard)
                    runDetached(guard->addMenuItemToCart(item), kPosTag);
            };
            // Stays empty unless it is set below, and an empty function tells the card to leave
            // out the remove button.
            std::function<void()> onRemoveOne;
            if (item.variants.isEmpty() && quantity >= 1) {
                // The key is made from the item id alone and carries no variant, so it is used
                // just for items without variants. For those, one click takes one piece off that
                // cart line.
                const QString key = posCartKey(item.id);
                onRemoveOne = [guard, key] {
                    if (guard)
                        guard->decreaseCartItem(key);
                };
            }
            auto* card = new PosMenuItemCard(item, state->isInHouseItem(item), state->isItemBlocked(item), quantity, desktop, onAdd,
                                             onRemoveOne);
            // The same 136 as the grid's itemHeight below. The two have to change together, or
            // cards and grid cells no longer match.
            if (desktop)
                card->setFixedHeight(136);
            cards << card;
        }
        if (desktop) {
            KobuResponsiveGridOptions options;
            options.minItemWidth = 400;
            options.maxColumns = 4;
            options.itemHeight = 136;
            layout->addWidget(new KobuResponsiveGrid(cards, options, content));
        } else {
            // On mobile the cards stand in one column with their natural height. Adding a card to
            // this layout also gives it its parent, as it was created without one.
            auto* column = new QWidget(content);
            auto* columnLayout = new QVBoxLayout(column);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            columnLayout->setSpacing(10);
            for (QWidget* card : cards)
                columnLayout->addWidget(card);
            layout->addWidget(column);
        }
    }
    // Takes the spare height, so a short list stays at the top of the page.
    layout->addStretch(1);
    return content;
}

} // namespace kobu
