/*
 * Stores the factories that build Settings widgets, and the named actions of the main page, in one
 * process-wide table. Installing a table replaces the whole contents, so registrations are
 * gathered in a SettingsPageTable and then moved in. Each kind of entry has its own hash, so a
 * page and a card may share a key.
 */
#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_page_table.h"

#include <QDebug>

namespace kobu {

namespace {

template <typename Factory>
void addOnce(QHash<QString, Factory>& table, const QString& key, Factory factory)
{
    // One tool per key: a second registration is a merge mistake.
    if (table.contains(key)) {
        qWarning().noquote() << "[Kobu Settings] Settings widgets registered twice for" << key;
        return;
    }
    table.insert(key, std::move(factory));
}

SettingsPageTable& installedTable()
{
    static SettingsPageTable table;
    return table;
}

} // namespace

void SettingsPageTable::addPage(const QString& viewKey, PageFactory factory)
{
    addOnce(m_pages, viewKey, std::move(factory));
}

void SettingsPageTable::addToolPanel(const QString& viewKey, PanelFactory factory)
{
    addOnce(m_panels, viewKey, std::move(factory));
}

void SettingsPageTable::addCard(const QString& cardKey, CardFactory factory)
{
    addOnce(m_cards, cardKey, std::move(factory));
}

void SettingsPageTable::addAction(const QString& name, Action action)
{
    addOnce(m_actions, name, std::move(action));
}

void SettingsPageTable::run(const QString& name, SettingsFrame& state, QWidget* context) const
{
    // An unknown name gives an empty std::function, which tests false and leads to the snack.
    const Action action = m_actions.value(name);
    if (action)
        action(state, context);
    else
        state.showSnack(QStringLiteral("This Settings tool could not be opened."), true);
}

const SettingsPageTable& settingsPageTable()
{
    return installedTable();
}

void installSettingsPageTable(SettingsPageTable table)
{
    // References handed out earlier stay valid but see the new entries.
    installedTable() = std::move(table);
}

} // namespace kobu
