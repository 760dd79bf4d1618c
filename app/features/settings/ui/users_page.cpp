/*
 * Lets a login that manages staff assign e-mail addresses to roles for one restaurant. The data
 * lives in the users work object; the page draws it and passes typed text and button clicks back.
 * Its changed signal leads to rebuildIfChanged, which boils the visible data down to one text and
 * replaces the whole body when that text differs. Saves, removals, new codes and dialogs run
 * detached as coroutines, so they can outlast the cards they were started from, and the handlers
 * reach the work object and the frame through QPointer.
 */
#include "app/features/settings/ui/users_page.h"

#include "app/features/settings/restaurant_users_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/password_reset_dialog.h"
#include "app/features/settings/ui/settings_pages.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/models/user_access.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/secret_clipboard.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/invitation_code_dialog.h"
#include "app/shared/widgets/state_cards.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kUsersTag = QStringLiteral("[Kobu Users]");

QString roleIconAsset(const QString& role)
{
    if (role == QLatin1String("admin"))
        return QStringLiteral(":/icons/settings/admin_panel_settings.svg");
    if (role == QLatin1String("manager"))
        return QStringLiteral(":/icons/settings/manager.svg");
    return QStringLiteral(":/icons/settings/room_service.svg");
}

// The 44 by 44 tile of a role: the cook's hat in black and white, the
// others on the primary colour.
QWidget* roleIconPill(const QString& role, QWidget* parent)
{
    if (role != QLatin1String("cook"))
        return new SettingsToolIcon(roleIconAsset(role), parent);
    const bool dark = kobuIsDark(parent);
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("cookRolePill"));
    tile->setFixedSize(44, 44);
    // The selector names this one frame, so the background does not spread to the hat inside it.
    // The colours are fixed when the tile is built, which is why a theme change has to rebuild the
    // body.
    tile->setStyleSheet(QStringLiteral("QFrame#cookRolePill { background: %1; border-radius: 14px; }")
                            .arg(dark ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000")));
    auto* hat = new ChefHatIcon(dark ? QColor(Qt::black) : QColor(Qt::white), tile);
    // A hat of 23 at offset 10 ends at 33 and leaves 11 of the 44 on the far sides, as near the
    // middle as whole pixels allow.
    hat->setGeometry(10, 10, 23, 23);
    return tile;
}

QPushButton* pageButton(const QString& text, const QString& icon, bool filled, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kobuWindowsFont(800, 13));
    button->setMinimumHeight(40);
    if (filled) {
        button->setProperty("kobuChoice", QStringLiteral("selected"));
        setTextTone(button, TextTone::OnPrimary);
        if (!icon.isEmpty())
            setToneIcon(button, icon, 16, TextTone::OnPrimary);
    } else {
        button->setFlat(true);
        if (!icon.isEmpty())
            setToneIcon(button, icon, 16, TextTone::Strong);
    }
    return button;
}

// A text button on a member's line.
QPushButton* memberButton(const QString& text, const QString& accessibleName, bool enabled, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kobuWindowsFont(800, 12));
    // The visible text repeats from one member's line to the next, so the accessible name carries
    // the address that tells the buttons apart.
    button->setAccessibleName(accessibleName);
    button->setEnabled(enabled);
    return button;
}

} // namespace

SettingsUsersPage::SettingsUsersPage(SettingsFrame& state, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsRestaurantUsersWork>())
    , m_page(new SettingsScrollPage(this))
{
    setObjectName(QStringLiteral("settings-users-view-%1").arg(state.viewOpenCount()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    m_page->column()->addWidget(new SettingsIntroCard(
        state.displayRestaurantName(), QStringLiteral("Users"),
        QStringLiteral("Assign role-based access for this restaurant. Users enter the assigned email on the signup screen and set "
                       "their own password."),
        m_page));
    m_page->column()->addSpacing(12);
    m_page->column()->addStretch(1);
    connect(&m_work, &SettingsTool::changed, this, &SettingsUsersPage::rebuildIfChanged);
    connect(&m_work, &SettingsRestaurantUsersWork::invitationCodeMade, this, &SettingsUsersPage::showInvitationCode);
    // Comes last because applyTheme builds the body into the column, which needs the intro card,
    // the spacing and the stretch in place first.
    refreshTheme();
}

void SettingsUsersPage::applyTheme()
{
    // An empty shape matches none that shape() returns, since those start with three numbers.
    // Clearing it forces a rebuild even with the same users, so that colours picked while building
    // follow the theme.
    m_shape.clear();
    rebuildIfChanged();
}

// Puts into one text what the body is drawn from. An idle desktop page starts with 0|0|1, and with
// 0|1|1 while saving; then comes role:email for each user, with :waiting added for one who has not
// signed up, and the address text of each role. New changing data drawn in a card belongs in here
// too, or the page will not follow it.
QString SettingsUsersPage::shape() const
{
    QStringList parts{QString::number(m_work.isLoading()), QString::number(m_work.isSaving()), QString::number(isDesktop())};
    for (const RestaurantUserAssignment& user : m_work.restaurantUsers())
        parts << user.role + QLatin1Char(':') + user.email + (user.signedUp ? QString() : QStringLiteral(":waiting"));
    for (const QString& role : restaurantUserRoles())
        parts << m_work.emailField(role);
    return parts.join(QLatin1Char('|'));
}

void SettingsUsersPage::rebuildIfChanged()
{
    const QString next = shape();
    if (m_body && next == m_shape)
        return;
    m_shape = next;
    if (m_body) {
        // The old body is only hidden and taken out now. Its deletion waits for the event loop,
        // because the change may come from a click on a button inside it that is still being
        // handled.
        m_body->hide();
        m_page->column()->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = buildBody();
    // Index 2 comes after the intro card and the spacing, and before the stretch. Another item
    // added above the body has to move this index.
    m_page->column()->insertWidget(2, m_body);
}

// While loading, neither permissions nor roles are consulted. After that, a login without the
// permission and one without a role to manage each get a card that says so. The widget is returned
// without a parent; putting it into the page's column gives it one.
QWidget* SettingsUsersPage::buildBody()
{
    if (m_work.isLoading())
        return new LoadingCard(QStringLiteral("Loading users..."));
    if (!m_work.canManageRestaurantUsers())
        return new WarningCard(QStringLiteral("Users unavailable"), QStringLiteral("This assigned role cannot manage restaurant users."));
    const QStringList roles = m_work.manageableRestaurantUserRoles();
    if (roles.isEmpty())
        return new EmptyStateCard(QStringLiteral("No manageable roles"), QStringLiteral("This assigned role cannot manage other user roles."));
    if (isDesktop())
        return desktopGrid(roles, nullptr);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const QString& role : roles)
        column->addWidget(roleCard(role, body));
    return body;
}

QWidget* SettingsUsersPage::desktopGrid(const QStringList& roles, QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* row = new QHBoxLayout(grid);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Each role has a fixed place, so a login that manages only managers and cooks gets one card
    // on each side. A new role has to be listed here to appear on a desktop, while the narrow
    // layout takes its roles straight from the list.
    const QList<QStringList> columns{{QStringLiteral("admin"), QStringLiteral("manager")},
                                     {QStringLiteral("waiter"), QStringLiteral("cook")}};
    for (const QStringList& wanted : columns) {
        auto* holder = new QWidget(grid);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        for (const QString& role : wanted) {
            if (!roles.contains(role))
                continue;
            QWidget* card = roleCard(role, holder);
            card->setMinimumHeight(392);
            column->addWidget(card);
        }
        column->addStretch(1);
        row->addWidget(holder, 1, Qt::AlignTop);
    }
    return grid;
}

QWidget* SettingsUsersPage::roleCard(const QString& role, QWidget* parent)
{
    const QString label = restaurantUserRoleLabel(role);
    const bool saving = m_work.isSaving();
    QFrame* card = settingsSurface(SurfaceTone::Card, parent);
    card->setObjectName(QStringLiteral("roleCard-%1").arg(role));
    card->setAccessibleName(label);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(roleIconPill(role, card), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(settingsLabel(label, 900, 15, TextTone::Strong, card));
    text->addWidget(settingsLabel(restaurantUserRoleDescription(role), 600, 12, TextTone::Muted, card));
    head->addLayout(text, 1);
    column->addLayout(head);

    // The field and button handlers below reach the work object through this guarded pointer and
    // not through the page, so they do nothing once it is gone.
    QPointer<SettingsRestaurantUsersWork> work(&m_work);
    auto* field = new SettingsTextField(label + QStringLiteral(" email"), m_work.emailField(role),
                                        [work, role](const QString& typed) {
                                            if (work)
                                                work->setEmailField(role, typed);
                                        },
                                        card);
    field->lineEdit()->setPlaceholderText(QStringLiteral("name@example.com"));
    field->lineEdit()->setEnabled(!saving);
    column->addWidget(field);

    QPushButton* save = pageButton(saving ? QStringLiteral("Saving...") : QStringLiteral("Add / Save"), settings_icon::save, true, card);
    save->setEnabled(!saving);
    // Only the role is passed on, because the field has already stored the typed address through
    // setEmailField.
    connect(save, &QPushButton::clicked, save, [work, role] {
        if (work)
            runDetached(work->saveRestaurantUserEmail(role), kUsersTag);
    });
    // Enter goes through the button, so it does nothing while the button is disabled during a
    // save.
    connect(field->lineEdit(), &QLineEdit::returnPressed, save, &QPushButton::click);
    column->addWidget(save);

    const QList<RestaurantUserAssignment> members = m_work.usersOfRole(role);
    if (m_work.canResetPassword(role)) {
        QPushButton* reset = pageButton(QStringLiteral("Reset Password"), QStringLiteral(":/icons/settings/password.svg"), false, card);
        reset->setEnabled(!members.isEmpty() && !saving);
        connect(reset, &QPushButton::clicked, this, [this, role] { openPasswordReset(role); });
        column->addWidget(reset);
    }

    if (members.isEmpty()) {
        QFrame* none = settingsSurface(SurfaceTone::Soft, card);
        auto* noneLayout = new QVBoxLayout(none);
        noneLayout->setContentsMargins(12, 10, 12, 10);
        noneLayout->addWidget(settingsLabel(QStringLiteral("No %1 email assigned yet.").arg(label), 600, 12, TextTone::Muted, none));
        column->addWidget(none);
    }
    for (const RestaurantUserAssignment& member : members) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* email = new KobuElidedLabel(member.email, 1, card);
        email->setObjectName(QStringLiteral("memberEmail"));
        kobuStyleLabel(email, kobuWindowsFont(700, 13), TextTone::Body);
        line->addWidget(email, 1);
        // Copied for the handlers below, which run after the loop's member is gone.
        const QString address = member.email;
        if (!member.signedUp) {
            // Waiting for its invitation code: a new one replaces a lost one.
            auto* waiting = new QLabel(QStringLiteral("Not signed up"), card);
            waiting->setObjectName(QStringLiteral("memberWaiting"));
            kobuStyleLabel(waiting, kobuWindowsFont(700, 11), TextTone::Muted);
            line->addWidget(waiting);
            QPushButton* renew = memberButton(QStringLiteral("New Code"), QStringLiteral("New invitation code for ") + address,
                                              !saving, card);
            renew->setToolTip(QStringLiteral("Make a new invitation code for ") + address);
            connect(renew, &QPushButton::clicked, renew, [work, role, address] {
                if (work)
                    runDetached(work->renewInvitationCode(role, address), kUsersTag);
            });
            line->addWidget(renew);
        }
        QPushButton* remove = memberButton(QStringLiteral("Remove"), QStringLiteral("Remove ") + address, !saving, card);
        setTextTone(remove, TextTone::Danger);
        setToneIcon(remove, QStringLiteral(":/icons/settings/close.svg"), 14, TextTone::Danger);
        connect(remove, &QPushButton::clicked, remove, [work, role, address] {
            if (work)
                runDetached(work->removeRestaurantUserEmail(role, address), kUsersTag);
        });
        line->addWidget(remove);
        column->addLayout(line);
    }
    column->addStretch(1);
    return card;
}

void SettingsUsersPage::showInvitationCode(const InvitationCode& invitation, const QString& headline)
{
    QPointer<SettingsFrame> frame(&m_state);
    // The window is the parent, not the page, so leaving the page does not take the dialog down
    // with it.
    auto* dialog = new InvitationCodeDialog(invitation, headline, window());
    // The lambda captures nothing and gets all it needs as parameters. A coroutine copies those
    // into its own frame, whereas captures would be gone with the lambda when this method returns,
    // before the dialog is answered. The code is passed by value for the same reason.
    auto wait = [](QDialog* shown, QPointer<SettingsFrame> tab, QString code) -> QCoro::Task<> {
        const bool copy = co_await openDialog(shown);
        if (copy) {
            copySecretToClipboard(code);
            if (tab)
                tab->showSnack(QStringLiteral("Invitation code copied."));
        }
    };
    runDetached(wait(dialog, frame, invitation.code), kUsersTag);
}

void SettingsUsersPage::openPasswordReset(const QString& role)
{
    // The check runs at the click, against the users known now and not those the card was drawn
    // from. An empty text lets the reset go ahead; otherwise the text is the message shown.
    const QString refusal = RestaurantUserPasswordReset::refusal(m_state.access(), m_state.restaurant(), role, m_work.restaurantUsers());
    if (!refusal.isEmpty()) {
        m_state.showSnack(refusal, true);
        return;
    }
    SettingsFrame* frame = &m_state;
    QPointer<SettingsFrame> guard(frame);
    // The dialog can outlast the page, so its messages go straight to the frame, and only while
    // that exists.
    auto notify = [guard](const QString& message, bool isError) {
        if (guard)
            guard->showSnack(message, isError);
    };
    auto* dialog = new SettingsPasswordResetDialog(m_state.restaurant(), role, m_work.restaurantUsers(), notify, window());
    auto wait = [](QDialog* shown) -> QCoro::Task<> { co_await openDialog(shown); };
    runDetached(wait(dialog), kUsersTag);
}

} // namespace kobu
