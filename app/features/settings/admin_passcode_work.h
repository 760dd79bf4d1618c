#pragma once

#include "app/shared/app/settings_tool.h"

namespace kobu {

// The admin passcode: unlocking the branding page and changing the
// passcode. Only the store compares passcodes; this side sends four digits.
class SettingsAdminPasscodeWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsAdminPasscodeWork(SettingsFrame& frame);
    // Passcodes typed for one restaurant are not offered to another.
    void restaurantChanged() override;

    // The change card's three fields, as typed.
    QString currentPasscode() const { return m_current; }
    QString newPasscode() const { return m_new; }
    QString confirmPasscode() const { return m_confirm; }
    void setCurrentPasscode(const QString& text) { m_current = text; }
    void setNewPasscode(const QString& text) { m_new = text; }
    void setConfirmPasscode(const QString& text) { m_confirm = text; }

    struct Verdict {
        bool confirmed = false;
        // The store's refusal after too many wrong tries, or the outage
        // that left the passcode unchecked; it replaces the caller's
        // "incorrect" notice so the user knows to wait, not to retype.
        QString lockedMessage;
    };
    // Asks the branding check, then the restaurant check as a fallback.
    // Never throws.
    QCoro::Task<Verdict> verifyAdminPasscode(QString passcode);
    QCoro::Task<> unlockBranding();
    QCoro::Task<> saveCancelOverridePasscode();

private:
    QString m_current;
    QString m_new;
    QString m_confirm;
};

SettingsToolDescriptor adminPasscodeToolDescriptor();

} // namespace kobu
