#pragma once

#include "tests/support/settings_test_support.h"
#include "tests/support/recording_share.h"
#include "tests/support/tab_switch.h"

namespace kobu::test {

// Two restaurants, "Lotus Kitchen" and "Second Kitchen", each with its own
// branding and hours, and an admin of both; the Settings tab runs its
// actions on the first while it is switched to the second (see
// runTabSwitchCase).
class SettingsSwitchFixture : public SettingsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    using Case = TabSwitchCase;
    void runCase(const Case& c) { runTabSwitchCase(switching, c); }
    // After seeding more rows of the second restaurant.
    void noteSecondRows();

    QString secondId;
    UserAccess access;
    RecordingShare share;
    SwitchingTab switching;
};

} // namespace kobu::test
