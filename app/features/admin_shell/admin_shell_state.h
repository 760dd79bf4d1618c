#pragma once

#include "app/shared/app/shell_tab_host.h"
#include "app/shared/app/shell_tabs.h"
#include "app/shared/notifications/live_alerts.h"
#include "backend/client/backend.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <array>
#include <functional>
#include <optional>

namespace kobu {

class OneShotTimer;

// The signed-in restaurant workspace without its widgets: the selected
// restaurant, the tabs the role allows, the current and visited tabs, the
// restaurant's live summary, and the shell's side of the tab protocol.
class AdminShellState : public ShellTabHost {
    Q_OBJECT
public:
    using SignOut = std::function<QCoro::Task<>()>;

    AdminShellState(UserAccess access, SignOut signOut, QObject* parent = nullptr);
    ~AdminShellState() override;

    // Subscribes the summary channel, refreshes the summary and applies the
    // restaurant's appearance; call once.
    void start();
    // After the first frame: the alerts now and again 4 seconds later.
    void attachAlertsAfterFirstFrame();
    void resume();

    const UserAccess& inputAccess() const { return m_access; }
    UserAccess effectiveAccess() const;
    const std::optional<RestaurantSummary>& selectedRestaurant() const { return m_selected; }
    const QList<RestaurantSummary>& restaurants() const { return m_restaurants; }

    int currentTab() const { return m_currentTab; }
    int previousTab() const { return m_previousTab; }
    int slideDirection() const { return m_slideDirection; }
    int slideCounter() const { return m_slideCounter; }
    bool isSlideAnimating() const { return m_slideAnimating; }
    const QSet<int>& visitedTabs() const { return m_visited; }
    int settingsOpenCount() const { return m_settingsOpenCount; }
    bool isRefreshing() const { return m_refreshing; }
    int refreshSpinCount() const { return m_refreshSpinCount; }
    bool hasSummaryChannel() const { return m_summaryChannel != nullptr; }

    bool canAccessTab(int tabIndex) const;
    // A tab was refused the selected restaurant's rows: the user is no
    // member there any more. Every tab's place then shows the message
    // instead of the restaurant's figures, until a check finds the
    // membership again.
    bool membershipLost() const;
    void noteMembershipLost(const QString& restaurantId);
    QList<int> visibleFooterIndexes() const;
    QString profileLabel() const;
    bool hasInternalBackTarget() const;

    // Tabs announce their states when they are built.
    void registerTab(int tabIndex, ShellTabHooks hooks) override;
    bool hasTabState(int tabIndex) const { return m_tabs[tabIndex].has_value(); }
    ShellTabInputs tabInputs(int tabIndex) const override;
    // Hands every built tab its inputs; a tab reloads when the restaurant id changed.
    void deliverTabInputs();

    void selectFooterPage(int tabIndex, bool desktopLayout);
    void finishSlide();
    void setAccess(UserAccess access);
    void handleShellBackPressed();
    void notifyInternalViewChanged() override;
    QCoro::Task<> refreshCurrentPage();
    QCoro::Task<> selectRestaurant(RestaurantSummary restaurant);
    QCoro::Task<> refreshSelectedRestaurantSummary(bool refreshSettingsAppearance);
    static bool restaurantSummaryChanged(const RestaurantSummary& before, const RestaurantSummary& after);
    void replaceRestaurantInShell(const RestaurantSummary& restaurant);
    void syncRestaurantSummaryRealtimeSubscription();
    QCoro::Task<> signOut();

    // The live alert card: dismissal after 9 seconds, closing and tapping.
    void handleWindowsInAppAlertChanged();
    void dismissWindowsInAppAlert();
    void handleWindowsInAppAlertTap(const KobuWindowsInAppAlert& alert);
    QCoro::Task<> openOrderFromNotification(KobuPendingOrderNavigation navigation);
    void handlePendingOrderNotificationNavigation();

signals:
    void changed();
    // A short message for the top notice.
    void notice(const QString& message);

private:
    friend QCoro::Task<> runSummaryRefresh(QPointer<AdminShellState> shell, bool refreshSettingsAppearance);
    friend QCoro::Task<> runRestaurantSwitch(QPointer<AdminShellState> shell, RestaurantSummary restaurant);
    friend QCoro::Task<> runRefreshCurrentPage(QPointer<AdminShellState> shell);
    friend QCoro::Task<bool> runMembershipCheck(QPointer<AdminShellState> shell);
    friend QCoro::Task<> runOpenOrderFromNotification(QPointer<AdminShellState> shell,
                                                      KobuPendingOrderNavigation navigation);
    void attachAlerts();
    void startSettingsAppearanceRefresh();
    void applyAndCacheAppearance(const QString& appearance);

    UserAccess m_access;
    SignOut m_signOut;
    std::array<std::optional<ShellTabHooks>, kShellTabCount> m_tabs;
    std::optional<RestaurantSummary> m_selected;
    QList<RestaurantSummary> m_restaurants;
    QPointer<RealtimeChannel> m_summaryChannel;
    // The backend the channel lives on, which may be replaced (tests).
    QPointer<Backend> m_channelBackend;
    void removeSummaryChannel();
    bool m_summaryRefreshing = false;
    OneShotTimer* m_secondAttach;
    OneShotTimer* m_alertDismiss;
    int m_currentTab = 0;
    int m_previousTab = 0;
    int m_slideDirection = 1;
    int m_slideCounter = 0;
    bool m_slideAnimating = false;
    QSet<int> m_visited{0};
    int m_settingsOpenCount = 0;
    bool m_refreshing = false;
    int m_refreshSpinCount = 0;
    // Restaurants whose rows the store refused this user since signing in.
    QSet<QString> m_membershipLost;
};

} // namespace kobu
