#pragma once

#include "app/shared/widgets/themed_widget.h"

class QVBoxLayout;

namespace kobu {

class SettingsRestaurantUsersWork;
struct InvitationCode;
class SettingsScrollPage;
class SettingsFrame;

// The users page: one card per role this login manages, with the e-mail
// field, the members of the role and, for the owner, the password reset.
class SettingsUsersPage : public KobuThemedWidget {
    Q_OBJECT
public:
    SettingsUsersPage(SettingsFrame& state, QWidget* parent = nullptr);

protected:
    void applyTheme() override;

private:
    void rebuildIfChanged();
    QString shape() const;
    QWidget* buildBody();
    QWidget* roleCard(const QString& role, QWidget* parent);
    QWidget* desktopGrid(const QStringList& roles, QWidget* parent);
    void openPasswordReset(const QString& role);
    void showInvitationCode(const InvitationCode& invitation, const QString& headline);

    SettingsFrame& m_state;
    SettingsRestaurantUsersWork& m_work;
    SettingsScrollPage* m_page;
    QWidget* m_body = nullptr;
    QString m_shape;
};

} // namespace kobu
