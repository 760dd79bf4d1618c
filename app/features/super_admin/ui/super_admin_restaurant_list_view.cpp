/*
 * Lists the restaurants as expandable cards under a hero card and a search row. The constructor
 * creates the search row once; rebuild replaces everything around it from the page state, so
 * typing is not interrupted. Search text goes to the state, and the list comes back from there
 * already filtered. Each card offers the workspace and passcode buttons at once, and holds
 * details, link copying and member locks in a collapsible part. Slow actions run detached, and the
 * state's busy key tells the next rebuild which button to show as working.
 */
#include "app/features/super_admin/ui/super_admin_restaurant_list_view.h"

#include "app/features/super_admin/super_admin_access_resets.h"
#include "app/features/super_admin/super_admin_member_actions.h"
#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/super_admin_restaurant_editor.h"
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/features/super_admin/ui/super_admin_member_lock_button.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kLogTag = QStringLiteral("[Kobu Super Admin]");

// The round dark button that opens a restaurant's workspace.
class AppInterfaceButton : public QPushButton {
public:
    explicit AppInterfaceButton(QWidget* parent)
        : QPushButton(parent)
        , m_icon(QStringLiteral(":/icons/kobu_app_icon.png"))
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Open Kobu App Interface"));
        // Reads the tooltip back, so it has to follow setToolTip. The button has no text, and this
        // gives screen readers a name for it.
        setAccessibleName(toolTip());
    }

protected:
    // Replaces the whole push button painting, so style sheets and the native pressed or focus
    // look have no effect on it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(superadmin::ink);
        painter.drawEllipse(rect());
        // A margin of 7 on each side leaves a 30-pixel square for the icon inside the 44-pixel
        // disc.
        const QRect inner = rect().adjusted(7, 7, -7, -7);
        if (!m_icon.isNull()) {
            painter.drawPixmap(inner, m_icon);
            return;
        }
        // Drawn when the application icon could not be loaded. The symbol is centred by its
        // offset: 11 + 22 + 11 = 44.
        painter.drawPixmap(QPoint(11, 11), kobuSvgPixmap(superadmin::icon("restaurant"), QSizeF(22, 22), superadmin::white, devicePixelRatioF()));
    }

private:
    QPixmap m_icon;
};

} // namespace

SuperAdminRestaurantListView::SuperAdminRestaurantListView(SuperAdminPageState& state, QWidget* parent)
    : SuperAdminScrollView(state, parent)
    , m_search(new QLineEdit)
{
    setObjectName(QStringLiteral("superAdminRestaurantList"));
    auto* searchRow = new QWidget;
    auto* row = new QHBoxLayout(searchRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_search->setObjectName(QStringLiteral("restaurantSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search restaurants by name, slug or owner"));
    m_search->setAccessibleName(QStringLiteral("Search restaurants"));
    m_search->setMinimumHeight(54);
    m_search->addAction(QIcon(kobuSvgPixmap(superadmin::icon("search"), QSizeF(20, 20), superadmin::grey, 2.0)), QLineEdit::LeadingPosition);
    // Restores the search kept in the page state, so a newly created list shows the text its
    // results are filtered by. setText does not fire textEdited, so nothing is sent back.
    m_search->setText(state.searchText());
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setSearchText(text); });
    row->addWidget(m_search, 1);
    QPushButton* add = superAdminFilledButton(QString(), "add");
    add->setObjectName(QStringLiteral("addRestaurantButton"));
    add->setToolTip(QStringLiteral("Create Restaurant"));
    add->setAccessibleName(add->toolTip());
    add->setFixedSize(54, 54);
    add->setIconSize(QSize(24, 24));
    add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 18px; padding: 0; }"));
    connect(add, &QPushButton::clicked, this, [this] { m_state.editor().openCreate(); });
    row->addWidget(superAdminPressScale(add));
    // Added before the first rebuild, which expects the search row to be in the column already and
    // puts the hero card above it.
    column()->addWidget(searchRow);
    SuperAdminPageState* page = &state;
    new KobuPullToRefresh(this, [page] { return page->loadRestaurants(); });
    rebuild();
}

void SuperAdminRestaurantListView::rebuild()
{
    // The search row (index 1 once the hero is in) keeps its field and focus.
    if (m_hero) {
        // Taking a widget out of a layout neither hides nor deletes it. deleteLater waits for the
        // event loop, so the old card is hidden at once to keep it from showing together with the
        // new one.
        column()->removeWidget(m_hero);
        m_hero->hide();
        m_hero->deleteLater();
    }
    // Counts all loaded restaurants, not just those that match the search.
    m_hero = new SuperAdminHeroCard(m_state.currentUserEmail(), int(m_state.restaurants().size()));
    column()->insertWidget(0, m_hero);
    // Keeps index 0 (hero) and 1 (search row) and drops the rest, including the old stretch. It
    // has to follow the insertion: with the hero taken out, the search row is at 0 and the first
    // old card at 1, so clearing from 2 at that point would leave that card behind.
    clearLayout(column(), 2);

    if (!m_state.errorText().isEmpty())
        column()->addWidget(new SuperAdminNoticeCard(m_state.errorText(), true));
    const QList<SuperAdminRestaurant> shown = m_state.filteredRestaurants();
    // Loading is tested before the empty case, so a first load shows the spinner and not "No
    // restaurants found.". A reload also puts the spinner in place of the cards, while an error
    // notice stays above either.
    if (m_state.loadingRestaurants()) {
        auto* spinner = new KobuSpinner(28, 2.5);
        spinner->setColor(superadmin::ink);
        column()->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (shown.isEmpty()) {
        column()->addWidget(new SuperAdminNoticeCard(QStringLiteral("No restaurants found."), false));
    } else {
        for (int i = 0; i < shown.size(); ++i)
            column()->addWidget(entry(QStringLiteral("cards"), i, restaurantCard(shown.at(i))));
    }
    column()->addStretch(1);
}

// Builds one card from the current state. The handlers capture the restaurant by value, because
// the reference points into a list that is gone once rebuild returns.
QWidget* SuperAdminRestaurantListView::restaurantCard(const SuperAdminRestaurant& restaurant)
{
    using namespace superadmin;
    // The state holds a single expanded id, so opening one card closes the one that was open
    // before.
    const bool expanded = m_state.expandedRestaurantId() == restaurant.id;
    auto* card = new SuperAdminPanel(white, expanded ? borderStrong : border, 28, true);
    card->setObjectName(QStringLiteral("restaurantCard:") + restaurant.slug);
    // This local hides the view's own column() for the rest of the method; the parts below are
    // added to the card and not to the page.
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);

    auto* header = new SuperAdminTapArea;
    header->setObjectName(QStringLiteral("restaurantCardHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* name = new KobuElidedLabel(restaurant.name, 2, header);
    superAdminStyleLabel(name, kobuWindowsFont(900, 20), ink);
    titles->addWidget(name);
    auto* slug = new KobuElidedLabel(QStringLiteral("/") + restaurant.slug, 1, header);
    superAdminStyleLabel(slug, kobuWindowsFont(700, 12), grey);
    titles->addWidget(slug);
    headerRow->addLayout(titles, 1);
    headerRow->addWidget(expandArrow(QStringLiteral("card:") + restaurant.id, expanded, header), 0, Qt::AlignTop);
    connect(header, &SuperAdminTapArea::tapped, this, [this, restaurant] { m_state.toggleRestaurantCard(restaurant); });
    column->addWidget(superAdminPressScale(header));

    // These two buttons are added to the card itself and not to the collapsible part, so they can
    // be used while the card is closed.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto* open = new AppInterfaceButton(card);
    connect(open, &QPushButton::clicked, this, [this, restaurant] { m_state.openRestaurantAppInterface(restaurant); });
    actions->addWidget(superAdminPressScale(open));
    // For id "r1" the key is "r1:admin_passcode". One busy key is compared here, so work on
    // another restaurant leaves this button in its normal state.
    const bool resetting = m_state.busyKey() == restaurant.id + QStringLiteral(":admin_passcode");
    auto* passcode = new SuperAdminSmallButton(resetting ? QStringLiteral("Resetting...") : QStringLiteral("Reset Passcode"), "pin", resetting);
    connect(passcode, &QPushButton::clicked, this, [this, restaurant] {
        runDetached(m_state.resets().resetRestaurantAdminPasscode(restaurant), kLogTag);
    });
    actions->addWidget(superAdminPressScale(passcode, !resetting));
    actions->addStretch(1);
    column->addLayout(actions);

    // The hidden part is built for closed cards too, members included, and collapsible receives
    // the expanded flag to decide how it appears.
    auto* more = new QWidget;
    auto* moreColumn = new QVBoxLayout(more);
    moreColumn->setContentsMargins(0, 4, 0, 0);
    moreColumn->setSpacing(10);
    auto* divider = new QFrame(more);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(border.name()));
    moreColumn->addWidget(divider);
    auto* buttons = new QHBoxLayout;
    auto* details = new SuperAdminSmallButton(QStringLiteral("Details"), "open_in_full");
    connect(details, &QPushButton::clicked, this, [this, restaurant] { m_state.openRestaurantDetail(restaurant); });
    buttons->addWidget(superAdminPressScale(details), 1);
    auto* copy = new SuperAdminSmallButton(QStringLiteral("Copy Link"), "copy");
    connect(copy, &QPushButton::clicked, this, [this, restaurant] { m_state.copyCustomerLink(restaurant); });
    buttons->addWidget(superAdminPressScale(copy), 1);
    moreColumn->addLayout(buttons);
    const QList<SuperAdminRestaurantMember> members = m_state.membersOf(restaurant.id);
    if (!members.isEmpty()) {
        moreColumn->addWidget(superAdminLabel(QStringLiteral("Assigned Users"), 13, 900, ink, more));
        for (int i = 0; i < members.size(); ++i) {
            // A reference is enough within the loop, and the click handler below still captures a
            // full copy, so it does not depend on this local list.
            const SuperAdminRestaurantMember& member = members.at(i);
            auto* line = new QWidget;
            auto* lineRow = new QHBoxLayout(line);
            lineRow->setContentsMargins(0, 2, 0, 2);
            lineRow->addLayout(superAdminMemberTexts(member, 13, line), 1);
            // Names both the restaurant and the member, such as "r1:member-active:m7", so just
            // that member's lock shows as busy. Passing both ids in one arg call also keeps a
            // percent sign in the first from being taken as a placeholder.
            const bool busy = m_state.busyKey() == QStringLiteral("%1:member-active:%2").arg(restaurant.id, member.id);
            auto* lock = new SuperAdminMemberLockButton(member, busy, line);
            // Asks for the opposite of the state this row was drawn with: a member shown as active
            // is locked, a locked one is made active again.
            connect(lock, &QPushButton::clicked, this, [this, restaurant, member] {
                runDetached(m_state.memberActions().setRestaurantMemberActive(restaurant, member, !member.is_active), kLogTag);
            });
            lineRow->addWidget(lock);
            moreColumn->addWidget(entry(QStringLiteral("members:") + restaurant.id, i, line));
        }
    }
    // Uses the same "card:" key as the arrow in the header, so the two have to be changed
    // together; the member rows have their own "members:" prefix.
    column->addWidget(collapsible(QStringLiteral("card:") + restaurant.id, expanded, more));
    return card;
}

} // namespace kobu
