/*
 * Shows one restaurant as a column of cards: header, action buttons, audit logs, users and the
 * delete button. Nothing about the restaurant is kept in the view; rebuild clears the column and
 * creates it again from the page state, so busy labels, member counts and the expanded flag are as
 * fresh as the last rebuild. Clicks go back to the page state or to its editor, resets, audit and
 * member actions, and the longer-running ones are started detached under a shared log tag. The
 * callbacks carry their own copies of the restaurant and member, since they run long after rebuild
 * has returned.
 */
#include "app/features/super_admin/ui/super_admin_restaurant_detail_view.h"

#include "app/features/super_admin/super_admin_access_resets.h"
#include "app/features/super_admin/super_admin_audit_logs_state.h"
#include "app/features/super_admin/super_admin_member_actions.h"
#include "app/features/super_admin/super_admin_page_state.h"
#include "app/features/super_admin/super_admin_restaurant_editor.h"
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/features/super_admin/ui/super_admin_user_tile.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/spinner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kobu {

namespace {
const QString kLogTag = QStringLiteral("[Kobu Super Admin]");
}

// The locked case is tested before the plain one, so 0 active and 2 locked gives "0 active • 2
// locked". The plural ending matters only in the last form: 1 gives "1 active user", 3 gives "3
// active users".
QString superAdminUsersSummary(int active, int locked)
{
    if (active + locked == 0)
        return QStringLiteral("No users assigned");
    if (locked > 0)
        return QStringLiteral("%1 active • %2 locked").arg(active).arg(locked);
    return QStringLiteral("%1 active user%2").arg(active).arg(active == 1 ? QString() : QStringLiteral("s"));
}

SuperAdminRestaurantDetailView::SuperAdminRestaurantDetailView(SuperAdminPageState& state, QWidget* parent)
    : SuperAdminScrollView(state, parent)
{
    setObjectName(QStringLiteral("superAdminRestaurantDetail"));
    SuperAdminPageState* page = &state;
    // The refresh callback holds the page state and not the view, so the load it starts uses no
    // member of this widget.
    new KobuPullToRefresh(this, [page] { return page->loadRestaurants(); });
    rebuild();
}

// Clears before it looks the restaurant up, so when the selection no longer resolves to a
// restaurant the column is left empty instead of showing old data.
void SuperAdminRestaurantDetailView::rebuild()
{
    using namespace superadmin;
    clearLayout(column());
    const std::optional<SuperAdminRestaurant> found = m_state.selectedRestaurantDetail();
    if (!found)
        return;
    const SuperAdminRestaurant restaurant = *found;
    column()->addWidget(superAdminHeaderCard(restaurant.name, QStringLiteral("/") + restaurant.slug));

    auto* actions = new SuperAdminFormCard;
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    auto* edit = new SuperAdminSmallButton(QStringLiteral("Edit Restaurant"), "edit");
    connect(edit, &QPushButton::clicked, this, [this, restaurant] { m_state.editor().openEdit(restaurant); });
    grid->addWidget(superAdminPressScale(edit), 0, 0);
    auto* copy = new SuperAdminSmallButton(QStringLiteral("Copy Link"), "copy");
    connect(copy, &QPushButton::clicked, this, [this, restaurant] { m_state.copyCustomerLink(restaurant); });
    grid->addWidget(superAdminPressScale(copy), 0, 1);
    auto* customer = new SuperAdminSmallButton(QStringLiteral("Customer Page"), "open_in_new");
    connect(customer, &QPushButton::clicked, this, [this, restaurant] { m_state.openCustomerLink(restaurant); });
    grid->addWidget(superAdminPressScale(customer), 1, 0);
    // Busy keys are the restaurant id plus an action suffix: for id "r1" this matches
    // "r1:reset_all" and nothing else, so a running deletion does not turn this button into
    // "Resetting...". The suffix has to equal the one set by the code that runs the reset.
    const bool resettingAll = m_state.busyKey() == restaurant.id + QStringLiteral(":reset_all");
    auto* resetAll = new SuperAdminSmallButton(resettingAll ? QStringLiteral("Resetting...") : QStringLiteral("Reset All"), "password", resettingAll);
    connect(resetAll, &QPushButton::clicked, this, [this, restaurant] {
        runDetached(m_state.resets().resetAllRestaurantUserPasswords(restaurant), kLogTag);
    });
    grid->addWidget(superAdminPressScale(resetAll, !resettingAll), 1, 1);
    actions->column()->addLayout(grid);
    column()->addWidget(actions);

    auto* audit = new SuperAdminFormCard;
    auto* auditRow = new QHBoxLayout;
    auto* tile = new SuperAdminPanel(hero, Qt::transparent, 14, false);
    tile->setFixedSize(42, 42);
    auto* tileIcon = new QLabel(tile);
    // Rendered at the screen's pixel ratio to stay sharp. The label is placed by hand, with no
    // layout in the tile: 10 + 22 + 10 fills the 42 pixels and centres the icon.
    tileIcon->setPixmap(kobuSvgPixmap(icon("manage_search"), QSizeF(22, 22), white, devicePixelRatioF()));
    tileIcon->setGeometry(10, 10, 22, 22);
    auditRow->addWidget(tile, 0, Qt::AlignTop);
    auto* auditTexts = new QVBoxLayout;
    auditTexts->addWidget(superAdminLabel(QStringLiteral("Audit Logs"), 16, 900, ink));
    QLabel* auditLine = superAdminLabel(QStringLiteral("Review user and Super Admin actions for this restaurant."), 13, 600, grey);
    auditLine->setWordWrap(true);
    auditTexts->addWidget(auditLine);
    auditRow->addLayout(auditTexts, 1);
    audit->column()->addLayout(auditRow);
    auto* openAudit = new SuperAdminSmallButton(QStringLiteral("Open Audit Logs"), "manage_search");
    connect(openAudit, &QPushButton::clicked, this, [this, restaurant] { runDetached(m_state.audit().openView(restaurant), kLogTag); });
    audit->column()->addWidget(superAdminPressScale(openAudit), 0, Qt::AlignLeft);
    column()->addWidget(audit);

    column()->addWidget(usersCard(restaurant));

    // Read once per rebuild. While the deletion runs, the button loses its icon, gets a spinner on
    // its left side and is disabled, so a second click cannot start another deletion.
    const bool deleting = m_state.busyKey() == restaurant.id + QStringLiteral(":delete");
    QPushButton* remove = superAdminFilledButton(QStringLiteral("Delete Restaurant Data"), deleting ? nullptr : "delete_forever");
    remove->setObjectName(QStringLiteral("deleteRestaurantData"));
    // %2 is used twice on purpose: the text stays white in both states, and only the background
    // changes, from %1 to %3 when the button is disabled.
    remove->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 18px; }"
                                         "QPushButton:disabled { background: %3; color: %2; }")
                              .arg(kobuCssColor(dangerDark), kobuCssColor(white), kobuCssColor(danger)));
    remove->setEnabled(!deleting);
    if (deleting) {
        auto* spinner = new KobuSpinner(16, 2, remove);
        spinner->setColor(white);
        spinner->move(16, 15);
    }
    connect(remove, &QPushButton::clicked, this, [this, restaurant] {
        runDetached(m_state.editor().deleteRestaurantData(restaurant), kLogTag);
    });
    column()->addWidget(superAdminPressScale(remove, !deleting));
    column()->addStretch(1);
}

// Builds the card's tappable header and its collapsible body. The body is created even when the
// card is closed, so its cost grows with the number of members on each rebuild.
QWidget* SuperAdminRestaurantDetailView::usersCard(const SuperAdminRestaurant& restaurant)
{
    using namespace superadmin;
    const QList<SuperAdminRestaurantMember> members = m_state.membersOf(restaurant.id);
    // Whoever is not active counts as locked: 5 members with 3 active give the summary "3 active •
    // 2 locked".
    int active = 0;
    for (const SuperAdminRestaurantMember& member : members)
        active += member.is_active ? 1 : 0;
    const bool expanded = m_state.isUsersCardExpanded(restaurant.id);

    auto* card = new SuperAdminFormCard;
    card->setObjectName(QStringLiteral("usersCard"));
    auto* header = new SuperAdminTapArea;
    header->setObjectName(QStringLiteral("usersCardHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->addWidget(superAdminLabel(QStringLiteral("Users"), 16, 900, ink, header));
    auto* summary = new KobuElidedLabel(superAdminUsersSummary(active, int(members.size()) - active), 2, header);
    summary->setObjectName(QStringLiteral("usersSummary"));
    superAdminStyleLabel(summary, kobuWindowsFont(700, 13), grey);
    texts->addWidget(summary);
    headerRow->addLayout(texts, 1);
    // The arrow, the member rows and the collapsible body all use the key "users:" plus the
    // restaurant id. Change the three together, so that they go on naming the same card.
    headerRow->addWidget(expandArrow(QStringLiteral("users:") + restaurant.id, expanded, header));
    // The tap changes the flag in the page state and no widget here. Because the flag lives there,
    // the card's open or closed state survives the clearing of the column.
    connect(header, &SuperAdminTapArea::tapped, this, [this, restaurant] { m_state.toggleUsersCard(restaurant.id); });
    card->column()->addWidget(superAdminPressScale(header));

    auto* more = new QWidget;
    auto* list = new QVBoxLayout(more);
    list->setContentsMargins(0, 6, 0, 0);
    list->setSpacing(10);
    QPushButton* add = superAdminFilledButton(QStringLiteral("Add User"), "person_add");
    add->setObjectName(QStringLiteral("addUserButton"));
    connect(add, &QPushButton::clicked, this, [this, restaurant] {
        runDetached(m_state.memberActions().openAddRestaurantUserDialog(restaurant), kLogTag);
    });
    list->addWidget(superAdminPressScale(add), 0, Qt::AlignRight);
    if (members.isEmpty())
        list->addWidget(new SuperAdminNoticeCard(QStringLiteral("No users assigned to this restaurant."), false));
    for (int i = 0; i < members.size(); ++i) {
        const SuperAdminRestaurantMember member = members.at(i);
        // The four callbacks are matched by position: toggle active, reset password, remove, renew
        // invitation. Two of them swapped would still compile, as they have the same shape. The
        // toggle negates is_active in the copy taken at this rebuild, so it asks for the opposite
        // of what the tile shows.
        SuperAdminUserTile::Actions actions{
            [this, restaurant, member] {
                runDetached(m_state.memberActions().setRestaurantMemberActive(restaurant, member, !member.is_active), kLogTag);
            },
            [this, restaurant, member] { runDetached(m_state.resets().openResetSingleUserPassword(restaurant, member), kLogTag); },
            [this, restaurant, member] { runDetached(m_state.memberActions().removeRestaurantMember(restaurant, member), kLogTag); },
            [this, restaurant, member] { runDetached(m_state.memberActions().renewInvitationCode(restaurant, member), kLogTag); },
        };
        list->addWidget(entry(QStringLiteral("users:") + restaurant.id, i, new SuperAdminUserTile(member, m_state.busyKey(), actions)));
    }
    card->column()->addWidget(collapsible(QStringLiteral("users:") + restaurant.id, expanded, more));
    return card;
}

} // namespace kobu
