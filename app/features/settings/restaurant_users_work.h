#pragma once

#include "app/shared/app/settings_tool.h"
#include "app/shared/models/invitation_code.h"
#include "backend/client/types.h"

#include <QHash>

#include <optional>

namespace kobu {

// One listed member of the restaurant.
struct RestaurantUserAssignment {
    QString email;
    QString role;
    bool isActive = true;
    // False while the row waits for its invitation code.
    bool signedUp = true;

    static RestaurantUserAssignment fromRow(const Row& row);
    bool operator==(const RestaurantUserAssignment&) const = default;
};

// The four roles in the order every list shows them.
const QStringList& restaurantUserRoles();

// The users page: who works here in which role, granted by e-mail.
class SettingsRestaurantUsersWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsRestaurantUsersWork(SettingsFrame& frame);

    void restaurantChanged() override;

    const QList<RestaurantUserAssignment>& restaurantUsers() const { return m_users; }
    QList<RestaurantUserAssignment> usersOfRole(const QString& role) const;
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QString emailField(const QString& role) const;
    void setEmailField(const QString& role, const QString& text);

    bool canManageRestaurantUsers() const;
    // The roles this login may assign and remove, in the list order.
    QStringList manageableRestaurantUserRoles() const;
    bool canResetPassword(const QString& role) const;

    QCoro::Task<> openUsersView();
    QCoro::Task<> loadRestaurantUsers();
    QCoro::Task<> saveRestaurantUserEmail(QString role);
    QCoro::Task<> removeRestaurantUserEmail(QString role, QString email);
    // A new invitation code for a member who has not signed up; the old one
    // stops working.
    QCoro::Task<> renewInvitationCode(QString role, QString email);

signals:
    // A code to show once, with what was just done.
    void invitationCodeMade(const InvitationCode& invitation, const QString& headline);

private:
    void setSaving(bool saving);
    // The role, normalised, when this login may change its members now;
    // nothing while a change runs, or after saying the role cannot be
    // refusedVerb ("assigned", "removed") from this login.
    std::optional<QString> changeableRole(const QString& role, const char* refusedVerb);
    // Assigns or removes one address, then reloads, audits and reports.
    QCoro::Task<> changeMember(QString role, QString email, bool assign);

    QList<RestaurantUserAssignment> m_users;
    QHash<QString, QString> m_emailFields;
    bool m_loading = false;
    bool m_saving = false;
    // Only the newest load for the current restaurant is applied.
    quint64 m_loadSequence = 0;
};

SettingsToolDescriptor restaurantUsersToolDescriptor();

} // namespace kobu
