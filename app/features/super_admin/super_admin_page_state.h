#pragma once

#include "app/features/super_admin/super_admin_member.h"
#include "app/features/super_admin/super_admin_prompts.h"
#include "app/shared/models/super_admin_restaurant.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// app/features/super_admin: the platform console, with its views in ui/. Its
// restaurant record sits in app/shared/models because sign-in reads it too;
// the shell it opens a restaurant in is handed in by app/ui.

namespace kobu {

class SuperAdminAccessResets;
class SuperAdminAuditLogsState;
class SuperAdminMemberActions;
class SuperAdminRestaurantEditor;

// The console: its second access check, the restaurants with their members
// and bill contacts, which of its views is shown, and the busy key of the
// restaurant operation in flight. The form, the member operations, the
// resets and the audit view are the parts below, each its own object.
class SuperAdminPageState : public QObject {
    Q_OBJECT
public:
    using OpenRestaurant = std::function<void(const SuperAdminRestaurant&)>;
    enum class View { List, Detail, AuditLogs, Form };

    explicit SuperAdminPageState(OpenRestaurant openRestaurant, QObject* parent = nullptr);
    ~SuperAdminPageState() override;

    // The dialogs and notices (not owned); none shows nothing and answers
    // every question with no.
    void setPrompts(SuperAdminPrompts* prompts) { m_prompts = prompts; }
    SuperAdminPrompts& prompts();
    // Starts the access check and first load without waiting.
    void start();
    QCoro::Task<> checkAccessAndLoad();

    bool accessChecked() const { return m_accessChecked; }
    bool loadingRestaurants() const { return m_loadingRestaurants > 0; }
    bool signingOut() const { return m_signingOut; }
    QString errorText() const { return m_errorText; }
    QString currentUserEmail() const { return m_currentUserEmail; }
    const QList<SuperAdminRestaurant>& restaurants() const { return m_restaurants; }
    const QList<SuperAdminRestaurantMember>& members() const { return m_members; }
    std::optional<SuperAdminRestaurant> restaurantById(const QString& id) const;

    // Views.
    View currentView() const;
    QString viewKey() const;
    int viewDirection() const { return m_viewDirection; }
    void setViewDirection(int direction) { m_viewDirection = direction; }
    bool showsBackButton() const;
    bool refreshEnabled() const;
    std::optional<SuperAdminRestaurant> selectedRestaurantDetail() const;
    QString detailRestaurantId() const { return m_detailRestaurantId; }
    void setDetailRestaurantId(const QString& id) { m_detailRestaurantId = id; }
    void openRestaurantDetail(const SuperAdminRestaurant& restaurant);
    void closeRestaurantDetail();
    // The app bar's Back: out of the form, else the audit view, else the
    // detail.
    void goBack();
    // The same, and on the list the application is left.
    void handleSystemBack();
    QCoro::Task<> handleHeaderRefresh();
    void openRestaurantAppInterface(const SuperAdminRestaurant& restaurant);
    QCoro::Task<> signOut();

    // Restaurants, members and bill contacts; never fails outward.
    QCoro::Task<> loadRestaurants();
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QList<SuperAdminRestaurant> filteredRestaurants() const;
    QString expandedRestaurantId() const { return m_expandedRestaurantId; }
    void toggleRestaurantCard(const SuperAdminRestaurant& restaurant);
    QString restaurantBillingPhone(const SuperAdminRestaurant& restaurant) const;
    QString restaurantBillingAddress(const SuperAdminRestaurant& restaurant) const;
    bool hasBillingPhone(const SuperAdminRestaurant& restaurant) const;
    bool hasBillingAddress(const SuperAdminRestaurant& restaurant) const;
    void copyCustomerLink(const SuperAdminRestaurant& restaurant);
    void openCustomerLink(const SuperAdminRestaurant& restaurant);

    // Members with an e-mail, per restaurant, oldest first.
    QHash<QString, QList<SuperAdminRestaurantMember>> membersByRestaurant() const;
    QList<SuperAdminRestaurantMember> membersOf(const QString& restaurantId) const;
    int activeMemberCountForRole(const QString& restaurantId, const QString& role, const QString& leaveOutMemberId) const;
    std::optional<SuperAdminRestaurantMember> primaryMember(const QString& restaurantId) const;
    bool isUsersCardExpanded(const QString& restaurantId) const { return m_expandedUsersCardIds.contains(restaurantId); }
    void toggleUsersCard(const QString& restaurantId);

    // The operation in flight on one restaurant (or member): "<id>:<op>".
    QString busyKey() const { return m_busyKey; }
    void setBusyKey(const QString& key);
    void clearErrorText() { m_errorText.clear(); }

    SuperAdminRestaurantEditor& editor() const { return *m_editor; }
    SuperAdminMemberActions& memberActions() const { return *m_memberActions; }
    SuperAdminAccessResets& resets() const { return *m_resets; }
    SuperAdminAuditLogsState& audit() const { return *m_audit; }

    void notifyChanged() { emit changed(); }

signals:
    void changed();

private:
    friend QCoro::Task<> runSuperAdminLoad(QPointer<SuperAdminPageState> state, int sequence);

    OpenRestaurant m_openRestaurant;
    SuperAdminPrompts* m_prompts = nullptr;
    bool m_accessChecked = false;
    int m_loadingRestaurants = 0;
    int m_loadSequence = 0;
    bool m_signingOut = false;
    QString m_errorText;
    QString m_searchText;
    QString m_busyKey;
    QString m_currentUserEmail;
    QList<SuperAdminRestaurant> m_restaurants;
    QList<SuperAdminRestaurantMember> m_members;
    QHash<QString, SuperAdminRestaurantBrandingContact> m_brandingContacts;
    QString m_expandedRestaurantId;
    QString m_detailRestaurantId;
    int m_viewDirection = 1;
    QSet<QString> m_expandedUsersCardIds;

    SuperAdminRestaurantEditor* m_editor;
    SuperAdminMemberActions* m_memberActions;
    SuperAdminAccessResets* m_resets;
    SuperAdminAuditLogsState* m_audit;
};

// True when the platform_admins row makes its user an active platform
// administrator: is_active not false, role "super_admin" or "admin".
bool superAdminIsPlatformAdmin(const std::optional<Row>& row);
// The signed-in user's platform_admins row, by user id.
QCoro::Task<std::optional<Row>> fetchSuperAdminPlatformAdmin(QString userId);

} // namespace kobu
