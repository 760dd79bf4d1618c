#pragma once

#include "app/shared/app/settings_tool.h"

#include <QTime>

#include <optional>

namespace kobu {

// Minutes after midnight of a time text, read as the settings read times.
int settingsTimeToMinutes(const QString& time);
// Whether hours from opening to closing include the moment: the opening
// minute is open, the closing minute closed, equal times mean all day, and
// a closing time before the opening runs past midnight.
bool settingsShouldBeOnlineAt(const QString& opening, const QString& closing, const QTime& now);
bool settingsShouldBeOnlineNow(const QString& opening, const QString& closing);

// The Opening and Closing Hours tool: the auto access switch and the two
// times, edited in place (the times in the frame's fields) and stored
// together on the restaurant's row by saveOpeningHours.
class SettingsOpeningHoursWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsOpeningHoursWork(SettingsFrame& frame);

    QCoro::Task<> load() override;

    bool autoAccessEnabled() const { return m_autoAccessEnabled; }
    void setAutoAccessEnabled(bool enabled);
    QString openingTime() const;
    QString closingTime() const;
    // The time the restaurant's row holds; none while nothing was saved.
    std::optional<QString> savedOpeningTime() const;
    std::optional<QString> savedClosingTime() const;
    // The chosen time as "HH:mm"; the page redraws.
    void setOpeningTime(const QString& time);
    void setClosingTime(const QString& time);
    // "Current schedule: 9:00 AM to 9:00 PM. ..." with the verdict of now.
    QString scheduleSentence() const;

    // Success and failure are reported as messages; never throws.
    QCoro::Task<> saveOpeningHours();

private:
    bool m_autoAccessEnabled = false;
};

SettingsToolDescriptor openingHoursToolDescriptor();

} // namespace kobu
