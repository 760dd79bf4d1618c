/*
 * Checks one tab action against a switch to another restaurant at each of its waits.
 * runTabSwitchCase wraps the case in a SwitchingAction: start opens a tab and notes rows, audit
 * entries and shares, switchTab notes messages and shares and hands over the second restaurant,
 * and check compares with those notes. The three share the function's locals by reference, and
 * runSwitchingAtEachWait ends before these go out of scope.
 */
#include "tests/support/tab_switch.h"

#include "tests/support/member_access.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/slowed_store.h"
#include "tests/support/test_support.h"

namespace kobu::test {

void joinRestaurant(BackendFixture& fixture, UserAccess& access, const QString& userId, const QString& restaurantId,
                    const QString& role)
{
    fixture.addMember(restaurantId, userId, role);
    access.restaurants << storedRestaurantSummary(fixture, restaurantId);
    access.rolesByRestaurantId.insert(restaurantId, role);
}

Rows auditRowsOf(BackendFixture& fixture, const QString& restaurantId, const QString& action)
{
    return await(fixture.service(QStringLiteral("audit_logs"))
                     .eq(QStringLiteral("restaurant_id"), restaurantId)
                     .eq(QStringLiteral("action"), action)
                     .execute());
}

void runTabSwitchCase(SwitchingTab& tab, const TabSwitchCase& c)
{
    SCOPED_TRACE(c.name);
    EmbeddedBackend& store = tab.fixture->store();
    // Left out of the first restaurant's snapshot: audit entries may arrive late and are counted
    // apart, so a difference in it means that other rows changed.
    const QStringList audits{QStringLiteral("audit_logs")};
    const qsizetype noShares = 0;
    const auto shares = [&] { return tab.share ? tab.share->shared.size() : noShares; };
    QString firstRowsBefore;
    qsizetype auditsBefore = 0;
    qsizetype sharesBefore = 0;
    qsizetype sharesAtSwitch = 0;
    qsizetype messagesAtSwitch = 0;
    SwitchingAction action;
    action.start = [&] {
        tab.open();
        c.prepare();
        // Taken after prepare, so the rows it seeds do not pass for a change by the action.
        firstRowsBefore = restaurantRows(store, tab.firstId, audits);
        auditsBefore = c.auditAction.isEmpty() ? 0 : auditRowsOf(*tab.fixture, tab.firstId, c.auditAction).size();
        sharesBefore = shares();
        messagesAtSwitch = tab.messages().size();
    };
    action.act = c.act;
    action.switchTab = [&] {
        // Noted before the tab is handed over, so a message the switch itself causes counts as
        // shown after it.
        messagesAtSwitch = tab.messages().size();
        sharesAtSwitch = shares();
        if (tab.atSwitch)
            tab.atSwitch();
        tab.switchToSecond();
    };
    action.check = [&](bool switched) {
        tab.settle();
        EXPECT_EQ(restaurantRows(store, tab.secondId), tab.secondRows) << "written or audited for the second restaurant";
        // No document is ever named or headed for the second restaurant.
        if (tab.share) {
            for (const auto& [bytes, fileName] : std::as_const(tab.share->shared)) {
                EXPECT_FALSE(fileName.contains(QLatin1String("second"), Qt::CaseInsensitive)) << fileName.toStdString();
                if (fileName.endsWith(QLatin1String(".pdf"))) {
                    EXPECT_FALSE(readPdf(bytes).text.contains(QLatin1String("Second Kitchen"))) << fileName.toStdString();
                }
            }
        }
        // Compares counts because start may find older entries: with 2 before, a third is needed.
        // Entries can come after the action ends, so this is polled with waitUntil.
        const auto audited = [&] { return auditRowsOf(*tab.fixture, tab.firstId, c.auditAction).size() > auditsBefore; };
        if (tab.alsoCheck)
            tab.alsoCheck(switched);
        if (!switched) {
            // Left alone, the action does its work.
            if (c.shares) {
                EXPECT_EQ(shares(), sharesBefore + 1) << "not shared";
            }
            if (!c.auditAction.isEmpty()) {
                EXPECT_TRUE(waitUntil(audited)) << "no audit entry";
            }
            return;
        }
        EXPECT_EQ(tab.messages().mid(messagesAtSwitch), QStringList()) << "shown after the switch";
        EXPECT_EQ(shares(), sharesAtSwitch) << "shared after the switch";
        tab.showsSecondOnly();
        // A change the store already took stays, audited under its own
        // restaurant.
        if (!c.auditAction.isEmpty() && restaurantRows(store, tab.firstId, audits) != firstRowsBefore) {
            // Where the switch stopped the action before its write, the rows equal the snapshot
            // and no entry is asked for.
            EXPECT_TRUE(waitUntil(audited)) << "a stored change is not audited under its own restaurant";
        }
    };
    // A result of 0 would mean that only the undisturbed run took place and no switch was tested.
    EXPECT_GT(runSwitchingAtEachWait(store, action), 0) << "the action never waited on the store";
}

} // namespace kobu::test
