/*
 * Gives gallery scenes one way to open a stock room page and have its data ready before a picture.
 */
#pragma once

#include "app/features/settings/settings_tab_state.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/settings/ui/settings_tab.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/test_support.h"

namespace kobu {

// The Settings tab with a stock room page opened and its data loaded.
class StockScenesFixture : public test::SettingsPageFixture {
protected:
    // Needs a tab already shown. Waiting for the load and processing events lets the page redraw;
    // the snack is hidden last, so one raised by loading goes too.
    void openPage(const QString& key)
    {
        auto* work = tab->state()->tool<SettingsStockRoomWork>();
        if (key == QLatin1String("stockRoom"))
            work->openStockRoom();
        else
            work->openPage(key);
        test::await(work->loadStockRoomData());
        test::processEvents();
        hideKobuTopActivitySnack();
    }
};

} // namespace kobu
