#pragma once

#include "app/shared/app/settings_tool.h"

namespace kobu {

// The Restaurant Access switch: takes the customer menu online or offline
// by the restaurant's is_active column. The switch moves at once and moves
// back when the write fails.
class SettingsRestaurantAccessWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsRestaurantAccessWork(SettingsFrame& frame);

    bool restaurantActive() const;
    // Success and failure are reported as messages; never throws.
    QCoro::Task<> toggleRestaurantAccess();
};

SettingsToolDescriptor restaurantAccessToolDescriptor();

} // namespace kobu
