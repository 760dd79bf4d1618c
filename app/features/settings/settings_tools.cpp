#include "app/features/settings/admin_passcode_work.h"
#include "app/features/settings/appearance_work.h"
#include "app/features/settings/branding_work.h"
#include "app/features/audit_log/audit_log_work.h"
#include "app/features/settings/clear_order_data_work.h"
#include "app/features/settings/customer_link_work.h"
#include "app/features/settings/menu_pdf_export.h"
#include "app/features/settings/order_alert_work.h"
#include "app/features/settings/nexa_printer_work.h"
#include "app/features/settings/opening_hours_work.h"
#include "app/features/settings/order_charge_work.h"
#include "app/features/ledgers/gst_report/gst_report_work.h"
#include "app/features/ledgers/ownership/ownership_work.h"
#include "app/features/settings/pending_settings_tools.h"
#include "app/features/settings/qr_generator_work.h"
#include "app/features/settings/restaurant_access_work.h"
#include "app/features/settings/restaurant_users_work.h"
#include "app/features/audit_log/sales_report_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/ledgers/workforce/workforce_work.h"

#include <algorithm>

namespace kobu {

namespace {

// The pages the frame itself opens and closes: branding (relocked and
// reloaded on the way out), the FAQ, the legal pages and the recommended
// printers. Their page builders belong to their tools.
SettingsToolDescriptor settingsFrameTool()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("frame");
    const QString list = SettingsTabState::kMainView;
    SettingsView branding = settingsPage(QStringLiteral("branding"), list);
    branding.onClose = [](SettingsTabState& frame) {
        frame.setBrandingPasscode(QString());
        frame.setBrandingUnlocked(false);
    };
    // Edits that were not saved give way to the stored values.
    branding.afterClose = [](QPointer<SettingsTabState> frame) -> QCoro::Task<> {
        if (frame)
            co_await frame->loadSettings();
    };
    SettingsView faqList = settingsPage(QStringLiteral("faqList"), list);
    faqList.onClose = [](SettingsTabState& frame) { frame.setSelectedFaqIndex(-1); };
    tool.views = {
        branding,
        faqList,
        settingsPage(QStringLiteral("faqDetail"), QStringLiteral("faqList")),
        settingsPage(QStringLiteral("policyTerms"), list),
        settingsPage(QStringLiteral("privacyPolicy"), QStringLiteral("policyTerms")),
        settingsPage(QStringLiteral("termsConditions"), QStringLiteral("policyTerms")),
        settingsPage(QStringLiteral("recommendedPrinters"), list),
    };
    return tool;
}

QList<SettingsToolDescriptor> buildDescriptors()
{
    QList<SettingsToolDescriptor> tools {settingsFrameTool()};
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
    tools.append(pendingSettingsTools());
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

const QList<SettingsToolDescriptor>& settingsToolDescriptors()
{
    static const QList<SettingsToolDescriptor> tools = buildDescriptors();
    return tools;
}

const SettingsView* findSettingsView(const QString& key)
{
    for (const SettingsToolDescriptor& tool : settingsToolDescriptors()) {
        for (const SettingsView& view : tool.views) {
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
    std::stable_sort(cardSlots.begin(), cardSlots.end(),
                     [](const SettingsCardSlot& a, const SettingsCardSlot& b) { return a.order < b.order; });
    return cardSlots;
}

} // namespace kobu
