#pragma once

#include <QWidget>

namespace kobu {

class KobuElidedLabel;
class SettingsRestaurantAccessWork;
class SettingsSwitch;
class SettingsFrame;

// The pill badge of the settings pages: one line, 29 high, fixed colours.
KobuElidedLabel* settingsSmallBadge(const QString& text, const QColor& fill, const QColor& textColor, QWidget* parent);

// The Restaurant Access card: the status pill and the switch that takes the
// customer menu online or offline. It follows the state in place.
class SettingsRestaurantAccessCard : public QWidget {
    Q_OBJECT
public:
    SettingsRestaurantAccessCard(SettingsFrame& state, QWidget* parent = nullptr);
    SettingsSwitch* accessSwitch() const { return m_switch; }
    KobuElidedLabel* statusPill() const { return m_status; }

private:
    void follow();

    SettingsFrame& m_state;
    SettingsRestaurantAccessWork& m_work;
    KobuElidedLabel* m_status;
    SettingsSwitch* m_switch;
};

} // namespace kobu
