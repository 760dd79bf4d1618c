#pragma once

#include "app/shared/models/super_admin_restaurant.h"
#include "app/shared/models/user_access.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// Who the signed-in user is for the restaurants: a platform administrator
// (the console), a member (the workspace) or nobody (no access).
class RestaurantAccessGateState : public QObject {
    Q_OBJECT
public:
    enum class Page { Splash, Failed, Console, ConsoleRestaurant, NoAccess, Workspace };

    static constexpr QPoint kDefaultBubblePosition{18, 110};

    // Starts the first load at once.
    explicit RestaurantAccessGateState(QObject* parent = nullptr);

    Page page() const;
    QString splashTitle() const;
    QString splashMessage() const;
    QString failureText() const { return m_failure; }
    const UserAccess& access() const { return m_access; }
    bool platformAdminFound() const { return m_platformAdminFound; }
    const std::optional<RestaurantSummary>& openedRestaurant() const { return m_openedRestaurant; }
    QPoint bubblePosition() const { return m_bubblePosition.value_or(kDefaultBubblePosition); }
    bool hasStoredBubblePosition() const { return m_bubblePosition.has_value(); }
    // Raised by every finished load, so views know a new access arrived.
    int accessGeneration() const { return m_generation; }

    // Invitations waiting for the signed-in address, as the last load found
    // them; true once per load when there are some, for the view to ask for
    // the code.
    int waitingInvitations() const { return m_waitingInvitations; }
    bool takeInvitationPrompt();
    // Binds the invitation of this code and loads the access again; the
    // store's refusal otherwise (empty on success).
    QCoro::Task<QString> acceptInvitation(QString code);

    void openSuperAdminRestaurantControl(const SuperAdminRestaurant& restaurant);
    static RestaurantSummary summaryFromSuperAdminRestaurant(const SuperAdminRestaurant& restaurant);
    void returnToSuperAdminPanel();
    void moveBubble(QPoint position);
    void reload();
    QCoro::Task<> signOut();

signals:
    void changed();

private:
    enum class Stage { Loading, Failed, Done };
    friend QCoro::Task<> runAccessLoad(QPointer<RestaurantAccessGateState> gate, int sequence);
    friend QCoro::Task<UserAccess> loadUserAccess(QPointer<RestaurantAccessGateState> gate);
    void startLoad();

    Stage m_stage = Stage::Loading;
    UserAccess m_access;
    QString m_failure;
    bool m_platformAdminFound = false;
    std::optional<RestaurantSummary> m_openedRestaurant;
    std::optional<QPoint> m_bubblePosition;
    int m_sequence = 0;
    int m_generation = 0;
    int m_waitingInvitations = 0;
    bool m_invitationPromptDue = false;
};

// Reads the signed-in user's access; the gate (when still there) learns as
// soon as a platform administrator is found. Members and users without a
// restaurant wait out the minimum splash.
QCoro::Task<UserAccess> loadUserAccess(QPointer<RestaurantAccessGateState> gate);

} // namespace kobu
