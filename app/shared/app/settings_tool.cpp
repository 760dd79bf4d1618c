/*
 * Keeps the process-wide list of settings tools and answers lookups over it. installSettingsTools
 * fills the list, and the page keys, views and card slots are then gathered from it on each call,
 * so they are empty until then. The rest ties a tool to its frame: ownership, change signals and
 * the busy flag.
 */
#include "app/shared/app/settings_tool.h"

#include <algorithm>

namespace kobu {

namespace {

QList<SettingsToolDescriptor>& installedTools()
{
    // Created on first use, which avoids depending on the initialization order of other statics.
    static QList<SettingsToolDescriptor> tools;
    return tools;
}

} // namespace

SettingsView settingsPage(const QString& key, const QString& parent)
{
    SettingsView view;
    view.key = key;
    view.parent = parent;
    return view;
}

SettingsView settingsDesktopToolPage(const QString& key, const QString& title, const QString& subtitle)
{
    SettingsView view;
    view.key = key;
    view.desktopTool = true;
    view.title = title;
    view.subtitle = subtitle;
    return view;
}

QColor SettingsFrame::settingsSwitchActiveThumbColor(bool dark)
{
    return dark ? QColor(Qt::black) : QColor(Qt::white);
}

QColor SettingsFrame::settingsSwitchActiveTrackColor(bool dark)
{
    return dark ? QColor(Qt::white) : QColor(0xFF141417);
}

SettingsTool::SettingsTool(SettingsFrame& frame)
    : QObject(&frame)
    , m_frame(frame)
{
    // The frame is the tool's QObject parent and deletes it; a change in a tool is passed on as a
    // change of the frame.
    connect(this, &SettingsTool::changed, &frame, &SettingsFrame::changed);
}

QCoro::Task<> SettingsTool::load()
{
    // Tools with nothing to fetch can keep this version, which finishes at once.
    co_return;
}

RestaurantAction SettingsTool::startAction() const
{
    return RestaurantAction(m_frame, this);
}

// Marks the frame busy for the lifetime of the scope, so early returns and exceptions clear it
// too.
SettingsBusyScope::SettingsBusyScope(SettingsFrame& frame)
    : m_frame(&frame)
    , m_restaurantId(frame.restaurant().id)
{
    frame.setBusy(true);
}

SettingsBusyScope::~SettingsBusyScope()
{
    // If the frame moved from restaurant A to B meanwhile, the flag now belongs to B and is left
    // alone.
    if (m_frame && m_frame->restaurant().id == m_restaurantId)
        m_frame->setBusy(false);
}

const QList<SettingsToolDescriptor>& settingsToolDescriptors()
{
    return installedTools();
}

void installSettingsTools(QList<SettingsToolDescriptor> tools)
{
    // Replaces the whole list, so pointers obtained earlier from findSettingsView must not be used
    // afterwards.
    installedTools() = std::move(tools);
}

const SettingsView* findSettingsView(const QString& key)
{
    for (const SettingsToolDescriptor& tool : settingsToolDescriptors()) {
        for (const SettingsView& view : tool.views) {
            // With duplicate keys, the tool installed first wins. The result points into the
            // installed list and isn't owned by the caller.
            if (view.key == key)
                return &view;
        }
    }
    return nullptr;
}

QStringList settingsViewKeys()
{
    QStringList keys;
    for (const SettingsToolDescriptor& tool : settingsToolDescriptors()) {
        for (const SettingsView& view : tool.views)
            keys.append(view.key);
    }
    return keys;
}

QList<SettingsCardSlot> settingsCardSlots()
{
    QList<SettingsCardSlot> cardSlots;
    for (const SettingsToolDescriptor& tool : settingsToolDescriptors())
        cardSlots.append(tool.cards);
    // Stable, so cards with equal order keep the order in which their tools were installed.
    std::stable_sort(cardSlots.begin(), cardSlots.end(),
                     [](const SettingsCardSlot& a, const SettingsCardSlot& b) { return a.order < b.order; });
    return cardSlots;
}

} // namespace kobu
