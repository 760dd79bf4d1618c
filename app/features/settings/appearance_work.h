#pragma once

#include "app/shared/app/settings_tool.h"

namespace kobu {

// The App Appearance card: the restaurant's choice of system, light or dark,
// applied to the whole application at once, cached for this session, stored
// on the restaurant's row and audited. The shown value lives in the frame's
// values (restaurant.appAppearance) with the save flag and the hold that
// keeps it against an older value read back meanwhile.
class SettingsAppearanceWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsAppearanceWork(SettingsFrame& frame);

    static constexpr int kHoldSeconds = 8;

    QString appearance() const;
    bool isSaving() const;
    // A failure shows "Could not save appearance: ..." and puts the previous
    // choice back; never throws. The shown choice and a busy tab do nothing.
    QCoro::Task<> saveAppAppearance(QString value);
    // The stored value, unless the hold keeps the local one. Quiet on failure.
    QCoro::Task<> refreshAppearanceFromShell();

    void holdLocalAppearanceRefreshBriefly();
    void clearLocalAppearanceRefreshHold();
};

SettingsToolDescriptor appearanceToolDescriptor();

} // namespace kobu
