#pragma once

#include "app/features/stock_room/stock_room_work.h"
#include "tests/support/settings_page_fixture.h"

#include <QString>
#include <QWidget>

namespace kobu::test {

// The Settings tab with the stock room's pages, found by object name.
class StockRoomPageFixture : public SettingsPageFixture {
protected:
    SettingsStockRoomWork& work() { return *tab->state()->tool<SettingsStockRoomWork>(); }
    QWidget* page() { return tab->currentPage(); }
    template <typename T = QWidget>
    T* named(const QString& name)
    {
        for (T* widget : shown<T>(page())) {
            if (widget->objectName() == name)
                return widget;
        }
        return nullptr;
    }
};

} // namespace kobu::test
