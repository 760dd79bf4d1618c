#pragma once

#include "app/shared/app/settings_restaurant_values.h"
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"
#include "app/shared/utils/restaurant_action.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

// The Settings tool interface: what a tool of any feature sees of the
// Settings tab (its frame), how it names its pages and cards, and the tool
// list the application hands the tab at start (app/ui/).

class SettingsFrame;
class SettingsTool;

// One page of the Settings tab, named by its view key.
struct SettingsView {
    QString key;
    // Where Back leads. A desktop tool page has none: it returns to the
    // view it was opened from.
    QString parent;
    bool desktopTool = false;
    // Desktop tool pages: the hero card's title and subtitle.
    QString title;
    QString subtitle;
    // Further changes made in the same step as the close (relocking a page).
    std::function<void(SettingsFrame&)> onClose;
    // Work after the shell was told, awaited by the closer (a reload).
    std::function<QCoro::Task<>(QPointer<SettingsFrame>)> afterClose;
};

// A page Back leaves for `parent`.
SettingsView settingsPage(const QString& key, const QString& parent);
// A desktop tool page; without a title it shows as "Tool unavailable".
SettingsView settingsDesktopToolPage(const QString& key, const QString& title = {}, const QString& subtitle = {});

// One card of the main page's Restaurant Tools section. The view draws the
// card registered under `card`; `order` is its place in the section.
struct SettingsCardSlot {
    int order = 0;
    QString card;
    std::function<bool(const SettingsFrame&)> shown;
};

// The main page's card keys.
namespace settings_card {
inline const QString restaurantAccess = QStringLiteral("restaurant_access");
inline const QString users = QStringLiteral("users");
inline const QString openingHours = QStringLiteral("opening_hours");
inline const QString appearance = QStringLiteral("appearance");
inline const QString exportMenu = QStringLiteral("export_menu");
inline const QString branding = QStringLiteral("branding");
inline const QString restaurantQr = QStringLiteral("restaurant_qr");
inline const QString printers = QStringLiteral("printers");
inline const QString charges = QStringLiteral("charges");
inline const QString tableQr = QStringLiteral("table_qr");
inline const QString report = QStringLiteral("report");
inline const QString stockRoom = QStringLiteral("stock_room");
inline const QString auditLogs = QStringLiteral("audit_logs");
inline const QString workforce = QStringLiteral("workforce");
} // namespace settings_card

// What a tool may ask of the Settings tab: the restaurant and the user,
// the stored settings, the busy flag, the message channel, page switching
// and the other tools' states. The tab's state is the one implementation.
class SettingsFrame : public QObject {
    Q_OBJECT
public:
    static inline const QString kMainView = QStringLiteral("list");

    using QObject::QObject;

    virtual const RestaurantSummary& restaurant() const = 0;
    virtual const UserAccess& access() const = 0;
    // The restaurant's stored settings, filled by the load, edited by tools.
    virtual const SettingsRestaurantValues& values() const = 0;
    virtual SettingsRestaurantValues& values() = 0;
    virtual QString displayRestaurantName() const = 0;
    virtual bool settingsRoleCanSeeOwnerTools() const = 0;
    // The users card also shows for owner tools; others ask the access.
    virtual bool canSeeRestaurantToolCard(const QString& toolKey) const = 0;

    // While set, Back, the footer reset and action cards do nothing.
    virtual bool isBusy() const = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void showSnack(const QString& message, bool isError = false) = 0;
    // A redraw with no change of the frame's fields.
    void refreshSettingsState() { emit changed(); }
    virtual QCoro::Task<> loadSettings() = 0;

    virtual const QString& currentView() const = 0;
    virtual int viewOpenCount() const = 0;
    // One level down to a known page; unknown keys are refused.
    virtual void openView(const QString& key) = 0;
    virtual void openDesktopSettingsTool(const QString& key, const QString& returnTo = kMainView) = 0;
    // The compact layout's tools that open inside their card.
    virtual bool isPanelOpen(const QString& panel) const = 0;
    virtual void togglePanel(const QString& panel) = 0;

    // A tool's state object, by its type; null when not created.
    template <typename T>
    T* tool() const
    {
        for (SettingsTool* candidate : tools()) {
            if (auto* found = qobject_cast<T*>(candidate))
                return found;
        }
        return nullptr;
    }

    // The local midnight of the value's day.
    static QDateTime dateOnly(const QDateTime& dateTime);
    // The switched-on colours of the settings switches, by the theme's
    // brightness; off they look as any switch.
    static QColor settingsSwitchActiveThumbColor(bool dark);
    static QColor settingsSwitchActiveTrackColor(bool dark);

signals:
    void changed();
    void snackRequested(const QString& message, bool isError);

protected:
    virtual const QList<SettingsTool*>& tools() const = 0;
};

// A tool's own working state, created with the tab's state and owned by it.
class SettingsTool : public QObject {
    Q_OBJECT
public:
    explicit SettingsTool(SettingsFrame& frame);

    // Its share of the settings load, in the order the tools are listed.
    // Throwing stops the load with "Could not load settings: ...".
    virtual QCoro::Task<> load();
    // The tab was handed another restaurant; the load follows.
    virtual void restaurantChanged() { }
    // The server was out of reach and is back: what the tool's page shows
    // may be stale (a load that failed meanwhile, changes made elsewhere).
    virtual void reconnected() { }
    // What an action of this tool acts on, taken as it starts; a flow that
    // waits on a dialog takes it before opening the dialog.
    RestaurantAction startAction() const;

signals:
    // The tool's fields changed; the tab redraws what shows them.
    void changed();

protected:
    SettingsFrame& frame() const { return m_frame; }

private:
    SettingsFrame& m_frame;
};

// Holds the tab's busy flag for one action, however it ends; a restaurant
// change drops it at once.
class SettingsBusyScope {
public:
    explicit SettingsBusyScope(SettingsFrame& frame);
    ~SettingsBusyScope();
    SettingsBusyScope(const SettingsBusyScope&) = delete;
    SettingsBusyScope& operator=(const SettingsBusyScope&) = delete;

private:
    QPointer<SettingsFrame> m_frame;
    QString m_restaurantId;
};

// Everything the Settings tab knows of one tool: its pages with their back
// targets, its cards on the main page, and how to make its state.
struct SettingsToolDescriptor {
    QString name;
    QList<SettingsView> views;
    QList<SettingsCardSlot> cards;
    // Empty for a tool without a state of its own.
    std::function<SettingsTool*(SettingsFrame&)> create;
};

// The tools in load order, as the application listed them at start
// (installSettingsTools, from app/ui/).
const QList<SettingsToolDescriptor>& settingsToolDescriptors();
void installSettingsTools(QList<SettingsToolDescriptor> tools);
// The view of a key, from every tool; null for a key no tool has.
const SettingsView* findSettingsView(const QString& key);
QStringList settingsViewKeys();
// Every card slot of every tool, by order.
QList<SettingsCardSlot> settingsCardSlots();

} // namespace kobu
