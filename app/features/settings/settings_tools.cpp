#include "app/features/settings/settings_tab_state.h"

namespace kobu {

// The pages the frame itself opens and closes: branding (relocked and
// reloaded on the way out), the FAQ, the legal pages and the recommended
// printers. Their page builders belong to their tools.
SettingsToolDescriptor settingsFrameToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("frame");
    const QString list = SettingsTabState::kMainView;
    SettingsView branding = settingsPage(QStringLiteral("branding"), list);
    // The frame closes its own pages, so the frame is the tab's state.
    branding.onClose = [](SettingsFrame& frame) {
        auto& tab = static_cast<SettingsTabState&>(frame);
        tab.setBrandingPasscode(QString());
        tab.setBrandingUnlocked(false);
    };
    // Edits that were not saved give way to the stored values.
    branding.afterClose = [](QPointer<SettingsFrame> frame) -> QCoro::Task<> {
        if (frame)
            co_await frame->loadSettings();
    };
    SettingsView faqList = settingsPage(QStringLiteral("faqList"), list);
    faqList.onClose = [](SettingsFrame& frame) { static_cast<SettingsTabState&>(frame).setSelectedFaqIndex(-1); };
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

} // namespace kobu
