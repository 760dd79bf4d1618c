#pragma once

#include "app/shared/utils/restaurant_action.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

class SettingsTabState;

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
    std::function<void(SettingsTabState&)> onClose;
    // Work after the shell was told, awaited by the closer (a reload).
    std::function<QCoro::Task<>(QPointer<SettingsTabState>)> afterClose;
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
    std::function<bool(const SettingsTabState&)> shown;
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

// A tool's own working state, created with the tab's state and owned by it.
class SettingsTool : public QObject {
    Q_OBJECT
public:
    explicit SettingsTool(SettingsTabState& frame);

    // Its share of the settings load, in the order the tools are listed.
    // Throwing stops the load with "Could not load settings: ...".
    virtual QCoro::Task<> load();
    // The tab was handed another restaurant; the load follows.
    virtual void restaurantChanged() { }
    // What an action of this tool acts on, taken as it starts; a flow that
    // waits on a dialog takes it before opening the dialog.
    RestaurantAction startAction() const;

signals:
    // The tool's fields changed; the tab redraws what shows them.
    void changed();

protected:
    SettingsTabState& frame() const { return m_frame; }

private:
    SettingsTabState& m_frame;
};

// Everything the Settings tab knows of one tool: its pages with their back
// targets, its cards on the main page, and how to make its state.
struct SettingsToolDescriptor {
    QString name;
    QList<SettingsView> views;
    QList<SettingsCardSlot> cards;
    // Empty for a tool without a state of its own.
    std::function<SettingsTool*(SettingsTabState&)> create;
};

// The tools in load order. See settings_tab_state.h for adding one.
const QList<SettingsToolDescriptor>& settingsToolDescriptors();
// The view of a key, from every tool; null for a key no tool has.
const SettingsView* findSettingsView(const QString& key);
QStringList settingsViewKeys();
// Every card slot of every tool, by order.
QList<SettingsCardSlot> settingsCardSlots();

} // namespace kobu
