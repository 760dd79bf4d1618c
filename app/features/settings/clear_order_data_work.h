#pragma once

#include "app/shared/app/settings_tool.h"

namespace kobu {

// Clearing order data: the two days of the range and the admin passcode,
// and the call that deletes the restaurant's orders of those days. The
// store checks the passcode, counts wrong ones and writes the audit entry
// with the deletion.
class SettingsClearOrderDataWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsClearOrderDataWork(SettingsFrame& frame);

    void restaurantChanged() override;

    const QString& startDate() const { return m_startDate; }
    const QString& endDate() const { return m_endDate; }
    const QString& passcode() const { return m_passcode; }
    void setStartDate(const QString& text);
    void setEndDate(const QString& text);
    void setPasscode(const QString& text) { m_passcode = text; }
    // Each opening of the dialog starts without a passcode; the days stay.
    void prepareDialog() { m_passcode.clear(); }

    // True when the data was cleared and the dialog may close; every
    // refusal and failure is a message and keeps the entries.
    QCoro::Task<bool> clearOrderData();

private:
    QString m_startDate;
    QString m_endDate;
    QString m_passcode;
};

SettingsToolDescriptor clearOrderDataToolDescriptor();

} // namespace kobu
