/*
 * Builds cards that keep themselves in step with a SettingsFrame. A lambda reads the current
 * state, is connected to the frame's changed signal and is run once by hand, so that a new card
 * starts out right. The desktop variant only chooses between the tap card and the collapsible one.
 */
#include "app/shared/widgets/settings/settings_tool_cards.h"

#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/state_cards.h"

namespace kobu {

QWidget* settingsActionCard(SettingsFrame& state, const QString& title, const QString& description, const QString& icon,
                            const QString& actionLabel, std::function<void()> onTap, QWidget* parent)
{
    auto* card = new SettingsActionToolCard(title, description, icon, actionLabel, std::move(onTap), parent);
    // The frame is held by reference; Qt drops the connection when either the frame or the card is
    // destroyed, so the lambda does not run after that.
    const auto follow = [card, &state] { card->setTapEnabled(!state.isBusy()); };
    QObject::connect(&state, &SettingsFrame::changed, card, follow);
    follow();
    return card->pressable();
}

QWidget* settingsCollapsibleCard(SettingsFrame& state, const QString& title, const QString& description, const QString& icon,
                                 QWidget* panel, SettingsInPlaceTool inPlace, QWidget* parent)
{
    const bool open = inPlace.isOpen();
    auto* card = new SettingsCollapsibleToolCard(title, description, icon, panel, open, inPlace.toggle, parent);
    // Takes a copy of inPlace, since the callbacks are needed long after this call returns.
    const auto follow = [card, inPlace] {
        const bool nowOpen = inPlace.isOpen();
        card->setOpen(nowOpen, nowOpen ? inPlace.closeLabel : inPlace.openLabel);
    };
    QObject::connect(&state, &SettingsFrame::changed, card, follow);
    follow();
    return card;
}

QWidget* settingsDesktopToolCard(SettingsFrame& state, bool desktop, const SettingsDesktopToolCard& card, QWidget* parent)
{
    if (desktop) {
        // The tap handler outlives the card description, so it keeps the frame's address and its
        // own copy of the view name.
        SettingsFrame* frame = &state;
        const QString view = card.toolView;
        return settingsActionCard(state, card.title, card.description, card.icon, card.desktopAction,
                                  [frame, view] { frame->openDesktopSettingsTool(view); }, parent);
    }
    // The panel is built only on this branch; on the desktop the factory does not run.
    return settingsCollapsibleCard(state, card.title, card.description, card.icon, card.panel(nullptr), card.inPlace, parent);
}

QWidget* settingsToolUnavailableCard(QWidget* parent)
{
    return new EmptyStateCard(QStringLiteral("Tool unavailable"), QStringLiteral("This Settings tool could not be opened."),
                              parent);
}

} // namespace kobu
