#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kobu {

class SettingsFrame;

// Cards of Restaurant Tools that follow the tab's state by themselves.

// The card as one tap target; no taps while the tab is busy.
QWidget* settingsActionCard(SettingsFrame& state, const QString& title, const QString& description, const QString& icon,
                            const QString& actionLabel, std::function<void()> onTap, QWidget* parent);

// A tool that opens in place on the compact layout: the header flips it
// (also while busy) and the action names what a tap does.
struct SettingsInPlaceTool {
    std::function<bool()> isOpen;
    std::function<void()> toggle;
    QString openLabel;
    QString closeLabel;
};
QWidget* settingsCollapsibleCard(SettingsFrame& state, const QString& title, const QString& description, const QString& icon,
                                 QWidget* panel, SettingsInPlaceTool inPlace, QWidget* parent);

// A tool with a desktop page of its own and an in-place panel on the
// compact layout.
struct SettingsDesktopToolCard {
    QString title;
    QString description;
    QString icon;
    QString desktopAction;
    QString toolView;
    SettingsInPlaceTool inPlace;
    std::function<QWidget*(QWidget* parent)> panel;
};
QWidget* settingsDesktopToolCard(SettingsFrame& state, bool desktop, const SettingsDesktopToolCard& card, QWidget* parent);

// The body of a tool whose widgets are not built yet.
QWidget* settingsToolUnavailableCard(QWidget* parent);

} // namespace kobu
