/*
 * Registers the settings card whose button starts the PDF menu export as a detached task on
 * SettingsMenuExportWork.
 */
#include "app/features/settings/menu_pdf_export.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/features/settings/ui/support_parts.h"
#include "app/shared/utils/detached.h"

#include <QPointer>

namespace kobu {

void registerMenuExportWidgets(SettingsPageTable& table)
{
    // The unnamed flag is ignored, so the card is built the same way whichever value is passed.
    table.addCard(settings_card::exportMenu, [](SettingsFrame& state, bool, QWidget* parent) {
        // A frame without this tool gives a null pointer here. The card is still built, and its
        // button then does nothing, as it does if the tool is destroyed later.
        QPointer<SettingsMenuExportWork> work(state.tool<SettingsMenuExportWork>());
        return settingsActionCard(state, QStringLiteral("Export Menu"),
                                  QStringLiteral("Generate a printable PDF menu with bill logo, name, item names, and prices."),
                                  settings_icon::pdf, QStringLiteral("Export PDF"),
                                  [work] {
                                      if (work)
                                          runDetached(work->exportMenuPdf(), QStringLiteral("[Kobu Menu PDF]"));
                                  },
                                  parent);
    });
}

} // namespace kobu
