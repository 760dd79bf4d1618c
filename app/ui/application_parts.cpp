/*
 * Gathers what the features offer and hands it to four installers: the Settings tools, the table
 * of their pages and cards, the shell's tab page builders and the pages that sign-in opens. Each
 * helper in the unnamed namespace builds one of these values and returns it, and
 * installApplicationParts runs them in turn on its first call. The tab pages and the sign-in pages
 * are passed on as callables, so none of those widgets exists until somebody calls its builder.
 * Order matters in three places: the list of tools, the filling of the page table, and the gate
 * pages, where one entry copies another.
 */
#include "app/ui/application_parts.h"

#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/admin_shell/ui/shell_tab_pages.h"
#include "app/features/analytics/ui/analytics_tab_page.h"
#include "app/features/auth/ui/restaurant_access_gate.h"
#include "app/features/menu/ui/menu_tab_page.h"
#include "app/features/orders/ui/orders_tab_page.h"
#include "app/features/pos/ui/pos_tab_page.h"
#include "app/features/audit_log/audit_log_work.h"
#include "app/features/audit_log/sales_report_work.h"
#include "app/features/audit_log/ui/audit_log_pages.h"
#include "app/features/audit_log/ui/sales_report_panel.h"
#include "app/features/ledgers/gst_report/gst_report_work.h"
#include "app/features/ledgers/gst_report/ui/gst_report_page.h"
#include "app/features/ledgers/ownership/ownership_work.h"
#include "app/features/ledgers/ownership/ui/ownership_pages.h"
#include "app/features/ledgers/workforce/ui/workforce_pages.h"
#include "app/features/ledgers/workforce/workforce_work.h"
#include "app/features/settings/admin_passcode_work.h"
#include "app/features/settings/appearance_work.h"
#include "app/features/settings/branding_work.h"
#include "app/features/settings/clear_order_data_work.h"
#include "app/features/settings/customer_link_work.h"
#include "app/features/settings/menu_pdf_export.h"
#include "app/features/settings/nexa_printer_work.h"
#include "app/features/settings/opening_hours_work.h"
#include "app/features/settings/order_alert_work.h"
#include "app/features/settings/order_charge_work.h"
#include "app/features/settings/pending_settings_tools.h"
#include "app/features/settings/qr_generator_work.h"
#include "app/features/settings/restaurant_access_work.h"
#include "app/features/settings/restaurant_users_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/access_branding_users_widgets.h"
#include "app/features/settings/ui/clear_order_data_dialog.h"
#include "app/features/settings/ui/nexa_printer_panel.h"
#include "app/features/settings/ui/order_charges_panel.h"
#include "app/features/settings/ui/pending_settings_cards.h"
#include "app/features/settings/ui/qr_generator_panels.h"
#include "app/features/settings/ui/schedule_appearance_widgets.h"
#include "app/features/settings/ui/settings_tab_page.h"
#include "app/features/settings/ui/support_parts.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/stock_room/ui/stock_room_pages.h"
#include "app/features/super_admin/ui/super_admin_page.h"
#include "app/features/super_admin/ui/super_admin_restaurant_control_scope.h"
#include "app/shared/app/settings_tool.h"
#include "app/shared/app/shell_tabs.h"
#include "app/shared/widgets/settings/settings_page_table.h"

namespace kobu {

namespace {

// The Settings tools in load order; the frame's own pages first.
QList<SettingsToolDescriptor> settingsTools()
{
    QList<SettingsToolDescriptor> tools {settingsFrameToolDescriptor()};
    tools.append(openingHoursToolDescriptor());
    tools.append(appearanceToolDescriptor());
    // Load order: the order charges load before the printers.
    tools.append(orderChargeToolDescriptor());
    tools.append(nexaPrinterToolDescriptor());
    tools.append(qrGeneratorToolDescriptor());
    tools.append(clearOrderDataToolDescriptor());
    tools.append(stockRoomToolDescriptor());
    tools.append(restaurantAccessToolDescriptor());
    tools.append(restaurantUsersToolDescriptor());
    tools.append(brandingToolDescriptor());
    tools.append(adminPasscodeToolDescriptor());
    tools.append(auditLogToolDescriptor());
    tools.append(workforceToolDescriptor());
    tools.append(salesReportToolDescriptor());
    tools.append(ownershipToolDescriptor());
    tools.append(gstReportToolDescriptor());
    tools.append(menuExportToolDescriptor());
    tools.append(customerLinkToolDescriptor());
    tools.append(orderAlertToolDescriptor());
    // These go at the end, so they load after every tool named above.
    tools.append(pendingSettingsTools());
    return tools;
}

// The tools' pages and cards, by view key and card key.
SettingsPageTable settingsWidgets()
{
    // One table passes by reference through all the calls below, each adding to what the earlier
    // ones left in it. A new feature's registration belongs above the pending cards, because those
    // take only the keys that are still free when their turn comes.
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

// A feature's page builder as the shell takes it.
template <typename Page>
ShellTabPageBuilder shellPage(Page* (*build)(ShellTabHost&, std::function<void(const RestaurantSummary&)>, QWidget*))
{
    // The lambda holds the function pointer by value, so it stays valid after shellPage has
    // returned. Its stated return type turns Page* into QWidget*, which lets builders of different
    // page classes share one ShellTabPageBuilder type. That conversion needs the full definition
    // of each page class, hence the page headers included above.
    return [build](ShellTabHost& shell, std::function<void(const RestaurantSummary&)> select, QWidget* parent) -> QWidget* {
        return build(shell, std::move(select), parent);
    };
}

// The shell's tabs, each built by its own feature.
QHash<int, ShellTabPageBuilder> shellTabPages()
{
    // Page is deduced from each builder's return type, so a builder must take exactly the
    // parameters that shellPage spells out. The key is the tab's number; if a tab were listed
    // twice, the later entry would replace the earlier one.
    return {
        {kOrdersTab, shellPage(buildOrdersTabPage)},
        {kMenuTab, shellPage(buildMenuTabPage)},
        {kSettingsTab, shellPage(buildSettingsTabPage)},
        {kAnalyticsTab, shellPage(buildAnalyticsTabPage)},
        {kPosTab, shellPage(buildPosTabPage)},
    };
}

// What sign-in opens: the shell, the console, and a restaurant opened from
// the console with the same shell inside.
AccessGatePages accessGatePages()
{
    // The workspace entry has to be filled before consoleRestaurant, which copies it.
    AccessGatePages pages;
    // Runs once for each workspace opened and makes a new AdminShell every time, with the access
    // and sign-out action of that call.
    pages.workspace = [](const UserAccess& access, SignOutAction signOut, QWidget* parent) -> QWidget* {
        return new AdminShell(access, std::move(signOut), parent);
    };
    pages.console = [](std::function<void(const SuperAdminRestaurant&)> openRestaurant, QWidget* parent) -> QWidget* {
        return new SuperAdminPage(std::move(openRestaurant), parent);
    };
    // Captures a copy of the workspace builder, because the local pages object is gone by the time
    // this runs. Were this assigned before pages.workspace, the copy would be an empty function.
    pages.consoleRestaurant = [workspace = pages.workspace](const RestaurantSummary& restaurant,
                                                            ConsoleRestaurantHooks hooks, QWidget* parent) -> QWidget* {
        // The hooks belong to this call and are moved on, while workspace is passed without a
        // move: the lambda keeps its copy for the next restaurant opened.
        return new SuperAdminRestaurantControlScope(restaurant, std::move(hooks), workspace, parent);
    };
    return pages;
}

} // namespace

void installApplicationParts()
{
    // Lives as long as the process and is not reset anywhere, so the parts are installed once even
    // if several callers ask.
    static bool installed = false;
    if (installed)
        return;
    // Set before the installers run, so a call that came back here from within one of them would
    // return at once instead of installing twice.
    installed = true;
    installSettingsTools(settingsTools());
    installSettingsPageTable(settingsWidgets());
    installShellTabPageBuilders(shellTabPages());
    installAccessGatePages(accessGatePages());
}

} // namespace kobu
