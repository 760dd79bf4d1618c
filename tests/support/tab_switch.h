#pragma once

#include "app/shared/models/user_access.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/recording_share.h"

#include <QStringList>

#include <functional>

namespace kobu::test {

// One action of a tab, for runTabSwitchCase.
struct TabSwitchCase {
    const char* name;
    // What the action works on, on the fresh tab.
    std::function<void()> prepare;
    std::function<QCoro::Task<>()> act;
    // The entry a stored change of the first restaurant is audited with.
    QString auditAction;
    // Shares one document when nothing interferes.
    bool shares = false;
};

// A tab on the first of two restaurants, as runTabSwitchCase drives it.
struct SwitchingTab {
    BackendFixture* fixture = nullptr;
    QString firstId;
    QString secondId;
    // The second restaurant's rows before any action.
    QString secondRows;
    RecordingShare* share = nullptr;
    // A fresh tab on the first restaurant, its load ended.
    std::function<void()> open;
    // Hands the tab the second restaurant, as the shell does: at once, with
    // no wait of its own (the summary is read beforehand).
    std::function<void()> switchToSecond;
    // Every message the tab showed so far (its own notice, errors too).
    std::function<QStringList()> messages;
    // Until the tab is quiet (no load running).
    std::function<void()> settle;
    // After a switched run: the tab shows the second restaurant and nothing
    // of the first.
    std::function<void()> showsSecondOnly;
    // Anything more to note as the switch happens, and to check after.
    std::function<void()> atSwitch;
    std::function<void(bool switched)> alsoCheck;
};

// Runs the action with the tab switched to the second restaurant during
// each of its waits in turn (the store answering late), and once more left
// alone. Checks that nothing is ever written, audited, shared or named for
// the second restaurant, that nothing is shown after the switch, that a
// change the first restaurant's store took is audited there, and that the
// action does its work when left alone.
void runTabSwitchCase(SwitchingTab& tab, const TabSwitchCase& c);

// Makes a user signed in to one restaurant a member of another with the
// same role, in the store and in the access the shell holds.
void joinRestaurant(BackendFixture& fixture, UserAccess& access, const QString& userId, const QString& restaurantId,
                    const QString& role);

// The restaurant's audit entries of one action.
Rows auditRowsOf(BackendFixture& fixture, const QString& restaurantId, const QString& action);

} // namespace kobu::test
