#pragma once

#include "app/shared/app/settings_tool.h"
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

// The Settings tab's frame: which page is shown (a view key; "list" is the
// main page), the fixed way back from every page, the busy flag that holds
// the user on a page while an action runs, the settings load, the one
// message channel, and the operations the shell calls. Each tool keeps its
// own fields and operations in its own object (a SettingsTool) owned here.
//
// Adding a tool (in its own feature folder, or here for a tool of the
// Settings screen itself); a tool includes only app/shared:
//  1. Core: a SettingsTool subclass for its fields and operations, if it has
//     any, seeing the tab only as its SettingsFrame. Fail by throwing;
//     report through frame().showSnack(); hold a SettingsBusyScope around
//     backend writes; after every co_await check a QPointer to the tool.
//  2. A descriptor function returning SettingsToolDescriptor: its view keys
//     with their back targets (`parent`, or `desktopTool` for a page that
//     returns where it was opened from), its card slots (place in Restaurant
//     Tools and who sees them) and `create` for its state. List it in
//     settingsTools() (app/ui/application_parts.cpp); the list order is the
//     load order. If its keys or cards are among the pending tools, drop
//     them from pendingSettingsTools(): a key may belong to one tool.
//  3. Widgets (its ui/): page factories by view key and card factories by
//     card key, in a register function listed in settingsWidgets() (same
//     file). A view key without a page shows "Tool unavailable"; a card key
//     without a factory shows its pending card.
// Open pages with openView(key) (or openDesktopSettingsTool), never by
// setting the key; Back, the footer and a restaurant change do the rest.
class SettingsTabState : public SettingsFrame {
    Q_OBJECT
public:
    SettingsTabState(RestaurantSummary restaurant, UserAccess access, QObject* parent = nullptr);
    ~SettingsTabState() override;

    // The first showing: follows the printer-settings notifier and starts the
    // settings load without waiting for it.
    void start();
    // Inputs from the shell. Another restaurant id sends the tab back to the
    // main page and loads that restaurant; the same id reloads nothing.
    void setInputs(const RestaurantSummary& restaurant, const UserAccess& access, int settingsOpenCount);
    void setViewChangedCallback(std::function<void()> callback) { m_viewChanged = std::move(callback); }

    const RestaurantSummary& restaurant() const override { return m_restaurant; }
    const UserAccess& access() const override { return m_access; }
    int settingsOpenCount() const { return m_settingsOpenCount; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const override { return m_busy; }
    const QString& currentView() const override { return m_currentView; }
    const QString& desktopToolReturnView() const { return m_desktopToolReturnView; }
    int viewOpenCount() const override { return m_viewOpenCount; }
    int viewDirection() const { return m_viewDirection; }
    int selectedFaqIndex() const { return m_selectedFaqIndex; }
    void setSelectedFaqIndex(int index);
    bool isBrandingUnlocked() const { return m_brandingUnlocked; }
    void setBrandingUnlocked(bool unlocked);
    const QString& brandingPasscode() const { return m_brandingPasscode; }
    void setBrandingPasscode(const QString& text) { m_brandingPasscode = text; }

    const SettingsRestaurantValues& values() const override { return m_values; }
    SettingsRestaurantValues& values() override { return m_values; }
    QString displayRestaurantName() const override;

    bool settingsRoleCanSeeOwnerTools() const override;
    bool canSeeRestaurantToolCard(const QString& toolKey) const override;
    // The Restaurant Tools cards this user sees, in order, by card key.
    QStringList restaurantToolCards() const;

    // ---- the shell's side ----
    QCoro::Task<> refreshFromShell();
    void resetToMainPageFromFooter();
    void handleShellBackButton();
    // Whether the window's own back may leave the tab: not on a sub-page.
    bool canLeaveRoute() const;

    // ---- page switching ----
    void openView(const QString& key) override;
    // One level up from the page: to its parent, with its extra steps.
    QCoro::Task<> closeView(QString key);
    void openDesktopSettingsTool(const QString& key, const QString& returnTo = kMainView) override;
    void closeDesktopSettingsTool();
    void openFaqList();
    void openFaqDetail(int index);
    int faqDetailOpenCount() const { return m_faqDetailOpenCount; }
    void openPolicyTermsView();
    void openRecommendedPrintersView();
    // Opens the branding page locked, with an empty passcode field.
    void openBrandingPage();
    // Relocks the branding page, then reloads the stored settings.
    QCoro::Task<> closeBrandingPage();
    // Whether the key is one of the pages Back climbs from.
    static bool isSubPage(const QString& key);

    // The compact layout's tools that open inside their card.
    static inline const QString kTableQrPanel = QStringLiteral("tableQr");
    static inline const QString kRestaurantQrPanel = QStringLiteral("restaurantQr");
    static inline const QString kOrderChargesPanel = QStringLiteral("orderCharges");
    bool isPanelOpen(const QString& panel) const override { return m_openPanels.contains(panel); }
    void togglePanel(const QString& panel) override;

    // ---- shared operations of every tool ----
    void setBusy(bool busy) override;
    void showSnack(const QString& message, bool isError = false) override;
    void notifyInternalViewChanged();
    QCoro::Task<> loadSettings() override;
    // Whether a load started with this token is still the one to apply.
    bool isCurrentLoad(quint64 token) const { return token == m_loadSequence; }


protected:
    const QList<SettingsTool*>& tools() const override { return m_tools; }

private:
    void createTools();
    void applyClose(const SettingsView& view);
    // Back from an outage: the stored settings load again once no page,
    // panel or action holds edits of them, and the tools reload theirs.
    void handleReconnected();
    void reloadIfOwed();

    RestaurantSummary m_restaurant;
    UserAccess m_access;
    int m_settingsOpenCount = 0;
    std::function<void()> m_viewChanged;
    QList<SettingsTool*> m_tools;
    SettingsRestaurantValues m_values;
    QSet<QString> m_openPanels;
    bool m_started = false;
    bool m_loading = true;
    bool m_busy = false;
    QString m_currentView = kMainView;
    QString m_desktopToolReturnView = kMainView;
    int m_viewOpenCount = 0;
    int m_viewDirection = 1;
    int m_selectedFaqIndex = -1;
    int m_faqDetailOpenCount = 0;
    bool m_brandingUnlocked = false;
    QString m_brandingPasscode;
    // Only the newest load for the current restaurant is applied.
    quint64 m_loadSequence = 0;
    bool m_reloadOwed = false;
};

// The Settings screen's own pages and tools run in the tab's state, the only
// frame there is.
inline SettingsTabState& settingsTab(SettingsFrame& frame)
{
    return static_cast<SettingsTabState&>(frame);
}

// The pages the frame itself opens and closes, listed first among the tools.
SettingsToolDescriptor settingsFrameToolDescriptor();

} // namespace kobu
