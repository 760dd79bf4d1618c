#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

// app/shared/widgets/settings: what a Settings tool's pages are made of and
// registered in; the Settings tab draws them by view key and card key.

namespace kobu {

class SettingsFrame;

// The widgets of the Settings tab's tools, by view key and card key.
class SettingsPageTable {
public:
    // A whole page for a sub-page key.
    using PageFactory = std::function<QWidget*(SettingsFrame&, QWidget* parent)>;
    // The body of a desktop tool page; the tab heads it with the view's
    // title and subtitle.
    using PanelFactory = std::function<QWidget*(SettingsFrame&, QWidget* parent)>;
    // A card of Restaurant Tools for the desktop or the compact layout.
    using CardFactory = std::function<QWidget*(SettingsFrame&, bool desktop, QWidget* parent)>;

    // What a control of the main page runs ("share" on the header card,
    // "clearOrderData" on the Data Management card); the widget is where a
    // dialog or sheet opens from.
    using Action = std::function<void(SettingsFrame&, QWidget* context)>;

    void addPage(const QString& viewKey, PageFactory factory);
    void addToolPanel(const QString& viewKey, PanelFactory factory);
    void addCard(const QString& cardKey, CardFactory factory);
    void addAction(const QString& name, Action action);

    PageFactory page(const QString& viewKey) const { return m_pages.value(viewKey); }
    PanelFactory toolPanel(const QString& viewKey) const { return m_panels.value(viewKey); }
    CardFactory card(const QString& cardKey) const { return m_cards.value(cardKey); }
    // Runs the action, or says the tool could not be opened when no tool
    // registered it yet.
    void run(const QString& name, SettingsFrame& state, QWidget* context) const;

private:
    QHash<QString, PageFactory> m_pages;
    QHash<QString, PanelFactory> m_panels;
    QHash<QString, CardFactory> m_cards;
    QHash<QString, Action> m_actions;
};

// Every tool's widgets, as the application registered them at start
// (installSettingsPageTable, from app/ui/).
const SettingsPageTable& settingsPageTable();
void installSettingsPageTable(SettingsPageTable table);

} // namespace kobu
