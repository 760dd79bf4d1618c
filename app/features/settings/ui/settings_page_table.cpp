/*
 * Collects the widget factories of the settings features in one table, so that a page can build a
 * tool or run an action knowing only its key. The first call of settingsPageTable() runs the
 * register functions in a fixed order, and callers then get a read-only reference to the result.
 * The order matters because the first registration of a key wins.
 */
#include "app/features/settings/ui/settings_page_table.h"

#include "app/features/settings/ui/access_branding_users_widgets.h"
#include "app/features/audit_log/ui/audit_log_pages.h"
#include "app/features/settings/ui/clear_order_data_dialog.h"
#include "app/features/settings/ui/nexa_printer_panel.h"
#include "app/features/settings/ui/order_charges_panel.h"
#include "app/features/settings/ui/pending_settings_cards.h"
#include "app/features/settings/ui/qr_generator_panels.h"
#include "app/features/audit_log/ui/sales_report_panel.h"
#include "app/features/settings/ui/schedule_appearance_widgets.h"
#include "app/features/ledgers/gst_report/ui/gst_report_page.h"
#include "app/features/ledgers/ownership/ui/ownership_pages.h"
#include "app/features/settings/ui/support_parts.h"
#include "app/features/ledgers/workforce/ui/workforce_pages.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/stock_room/ui/stock_room_pages.h"

#include <QDebug>

namespace kobu {

namespace {

// A repeated key is logged and dropped, and the factory already stored stays in use. Pages,
// panels, cards and actions each have their own hash, so the same key may appear once in each of
// them.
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

SettingsPageTable buildTable()
{
    SettingsPageTable table;
    registerNexaPrinterWidgets(table);
    registerScheduleAndAppearanceWidgets(table);
    registerOrderChargesWidgets(table);
    registerClearOrderDataWidgets(table);
    registerQrGeneratorWidgets(table);
    registerStockRoomWidgets(table);
    registerAccessBrandingUsersWidgets(table);
    registerAuditLogWidgets(table);
    registerWorkforceWidgets(table);
    registerSalesReportWidgets(table);
    registerOwnershipWidgets(table);
    registerGstReportWidgets(table);
    registerSupportPageWidgets(table);
    // Last: cards of tools not built yet, for the keys still free.
    registerPendingSettingsCards(table);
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

// For an unknown name value() returns an empty action, so the user sees the message and nothing is
// called.
void SettingsPageTable::run(const QString& name, SettingsTabState& state, QWidget* context) const
{
    const Action action = m_actions.value(name);
    if (action)
        action(state, context);
    else
        state.showSnack(QStringLiteral("This Settings tool could not be opened."), true);
}

const SettingsPageTable& settingsPageTable()
{
    // A function-local static is initialized once, on first use, even if several threads arrive
    // together. The register functions must not call settingsPageTable() themselves, because
    // entering this initialization again is undefined behaviour.
    static const SettingsPageTable table = buildTable();
    return table;
}

} // namespace kobu
