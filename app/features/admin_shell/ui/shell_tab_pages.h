#pragma once

#include "app/shared/app/shell_tab_host.h"

#include <QHash>
#include <QWidget>

namespace kobu {

class AdminShellState;

// The tabs' page builders, by tab index; a tab without one shows its
// placeholder.
void installShellTabPageBuilders(QHash<int, ShellTabPageBuilder> builders);

// Builds the view of one tab, registers its state's hooks with the shell
// and gives it its first inputs.
QWidget* buildShellTabPage(int tabIndex, AdminShellState& shell, QWidget* parent);

// Shown in a tab's place while the role does not allow it.
QWidget* buildRoleBlockedCard(int tabIndex, QWidget* parent);
// Shown in every tab's place once the user is no member of the restaurant,
// until the shell's refresh finds the membership again.
QWidget* buildMembershipLostCard(QWidget* parent);

} // namespace kobu
