/*
 * Shows the state of a RestaurantUserPasswordReset and passes the user's choices on to it. The
 * constructor makes that object as a child of the dialog, builds the widgets and connects them.
 * Picking a user, copying and generating go to the reset object, and its changed signal comes back
 * through follow(), which writes the state into the widgets. The selection and the password are
 * held by the reset object, and the widgets only mirror them.
 */
#include "app/features/settings/ui/password_reset_dialog.h"

#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dialog_answer.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

SettingsPasswordResetDialog::SettingsPasswordResetDialog(const RestaurantSummary& restaurant, const QString& role,
                                                         const QList<RestaurantUserAssignment>& members,
                                                         RestaurantUserPasswordReset::Notify notify, QWidget* parent)
    : QDialog(parent)
    , m_reset(new RestaurantUserPasswordReset(restaurant, role, members, std::move(notify), this))
    , m_users(new QComboBox(this))
    , m_password(new QLineEdit(this))
    , m_copy(new QPushButton(QStringLiteral("Copy"), this))
    , m_close(new QPushButton(QStringLiteral("Close"), this))
    , m_generate(new QPushButton(QStringLiteral("Generate Password"), this))
{
    // The role is read back from the reset object, so the title names the role the reset really
    // works with.
    const QString title = QStringLiteral("Reset %1 Password").arg(restaurantUserRoleLabel(m_reset->role()));
    setWindowTitle(title);
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    addDialogTitle(this, column, title);

    column->addWidget(settingsLabel(QStringLiteral("Assigned user"), 700, 12, TextTone::Muted, this));
    column->addSpacing(4);
    m_users->setAccessibleName(QStringLiteral("Assigned user"));
    // Each entry shows the email as given but carries the trimmed, lower-case form as its data.
    // That data is what select() receives and what follow() searches for, so both sides have to
    // use the same form.
    for (const RestaurantUserAssignment& member : m_reset->candidates())
        m_users->addItem(member.email, member.email.trimmed().toLower());
    column->addWidget(m_users);
    column->addSpacing(12);

    column->addWidget(settingsLabel(QStringLiteral("Generated temporary password"), 700, 12, TextTone::Muted, this));
    column->addSpacing(4);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(8);
    m_password->setReadOnly(true);
    m_password->setAccessibleName(QStringLiteral("Generated temporary password"));
    m_password->setPlaceholderText(QStringLiteral("Tap Generate Password"));
    // Hidden until asked, so it is not read off the screen by accident.
    m_password->setEchoMode(QLineEdit::Password);
    m_reveal = m_password->addAction(toneIcon(QStringLiteral(":/icons/settings/visibility.svg"), 16, TextTone::Muted, devicePixelRatioF()),
                                     QLineEdit::TrailingPosition);
    m_reveal->setCheckable(true);
    m_reveal->setToolTip(QStringLiteral("Show password"));
    connect(m_reveal, &QAction::toggled, this, [this](bool shown) {
        m_password->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    passwordRow->addWidget(m_password, 1);
    m_copy->setFlat(true);
    m_copy->setCursor(Qt::PointingHandCursor);
    passwordRow->addWidget(m_copy);
    column->addLayout(passwordRow);
    column->addSpacing(10);
    column->addWidget(settingsLabel(
        QStringLiteral("Share this password privately. The user can later use Change password on the login screen."), 600, 12,
        TextTone::Muted, this));
    column->addSpacing(16);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_close->setFlat(true);
    // An auto-default button becomes the default while it has focus. Turning that off keeps Enter
    // on Generate Password even when Close is focused.
    m_close->setAutoDefault(false);
    m_generate->setDefault(true);
    setToneIcon(m_generate, QStringLiteral(":/icons/settings/password.svg"), 16, TextTone::OnPrimary);
    actions->addWidget(m_close);
    actions->addWidget(m_generate);
    column->addLayout(actions);

    // The handlers below live as long as the dialog's connections, so they hold a guarded pointer
    // and do nothing once the reset object is gone.
    QPointer<RestaurantUserPasswordReset> reset(m_reset);
    // The activated signal comes from the user's own choice only. The setCurrentIndex() call in
    // follow() does not raise it, so an update from the reset object is not sent back as a new
    // selection.
    connect(m_users, &QComboBox::activated, this, [this, reset](int index) {
        if (reset)
            reset->select(m_users->itemData(index).toString());
    });
    connect(m_copy, &QPushButton::clicked, m_reset, &RestaurantUserPasswordReset::copyPassword);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_generate, &QPushButton::clicked, this, [reset] {
        if (reset)
            runDetached(reset->generatePassword(), QStringLiteral("[Kobu Users]"));
    });
    connect(m_reset, &RestaurantUserPasswordReset::changed, this, &SettingsPasswordResetDialog::follow);
    // No changed signal has arrived yet, so the first state is copied in by hand.
    follow();
}

void SettingsPasswordResetDialog::follow()
{
    const bool generating = m_reset->isGenerating();
    // findData() gives -1 when no entry matches, and the box then keeps the entry it has.
    const int index = m_users->findData(m_reset->selectedEmail());
    if (index >= 0 && m_users->currentIndex() != index)
        m_users->setCurrentIndex(index);
    m_users->setEnabled(!generating);
    // setText() drops the selection and moves the cursor, so the field is written only when the
    // password differs.
    if (m_password->text() != m_reset->password())
        m_password->setText(m_reset->password());
    m_copy->setEnabled(!generating);
    m_close->setEnabled(!generating);
    m_generate->setEnabled(!generating);
    m_generate->setText(generating ? QStringLiteral("Generating...") : QStringLiteral("Generate Password"));
}

} // namespace kobu
