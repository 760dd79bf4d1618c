#pragma once

#include "app/shared/theme/theme_mode.h"
#include "platform/preferences.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {

// The real store, a manual clock, in-memory preferences and the system
// appearance: what a screen of the workspace sees at start-up.
class AppFixture : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        clock = &useManualClock();
        setPreferences(&prefs);
        koBuThemeModeNotifier().setValue(ThemeMode::System);
    }

    void TearDown() override
    {
        settle();
        setPreferences(nullptr);
        BackendFixture::TearDown();
    }

    // Store calls run in order on the store's one worker thread, so a
    // finished round trip means every earlier call has answered; each round
    // lets one more link of a chain of calls through.
    void settle(int rounds = 12)
    {
        for (int i = 0; i < rounds; ++i) {
            await(service(QStringLiteral("restaurants")).select(QStringLiteral("id")).limit(1).execute());
            drainEvents();
        }
    }

    ManualClock* clock = nullptr;
    MemoryPreferences prefs;
};

} // namespace kobu::test
