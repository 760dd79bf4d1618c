/*
 * Clicks through the Settings tab as a user would and checks which cards, pages and texts appear.
 * showTab builds the tab for a role and, where given, a width: 1280 gives the desktop layout and
 * 800 the compact one. A click reaches the state behind the tab, whose current view decides which
 * page is shown, except that a running load puts the loading page over it. Links and short
 * messages are collected in launcher, snacks and errors.
 */
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/nexa_printer_panel.h"
#include "app/features/settings/ui/order_charges_panel.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/constants/kobu_constants.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>

namespace kobu::test {
namespace {

class SettingsTabViewTest : public SettingsPageFixture {
protected:
    // Goes through tab on each call because showTab can be called more than once in a test.
    // Neither pointer is checked, so a tab has to be shown first.
    SettingsTabState& shownState() const { return *tab->state(); }
};

TEST_F(SettingsTabViewTest, EachRoleSeesItsToolCardsOnTheMainPage)
{
    const QStringList everyCard {"Restaurant Access", "Users", "Opening and Closing Hours", "App Appearance", "Export Menu",
                                 "Branding", "Restaurant QR Generator", "Nexa Printer Connections", "Pre-assigned Charges",
                                 "Multi-table QR Generator", "Generate PDF Report", "Stock Room", "Audit Logs",
                                 "Workforce & Ownership Ledger"};
    // The widths alternate, so the full set is checked in both layouts, and so are the two short
    // ones taken together.
    const struct {
        const char* role;
        int width;
        QStringList cards;
        bool dataManagement;
    } cases[] = {
        {"admin", 1280, everyCard, true},
        {"manager", 800, everyCard, true},
        {"cook", 1280, {"App Appearance", "Nexa Printer Connections", "Stock Room"}, false},
        {"waiter", 800, {"App Appearance", "Stock Room"}, false},
    };
    // An installation with every support contact set.
    prefs.setValue(QLatin1String(kobuSupportEmailPreference), QStringLiteral("help@spicegarden.test"));
    prefs.setValue(QLatin1String(kobuSupportPhonePreference), QStringLiteral("+91 98450 12345"));
    prefs.setValue(QLatin1String(kobuSupportWhatsAppPreference), QStringLiteral("+91 98450 12345"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        showTab(QLatin1String(c.role), c.width);
        EXPECT_EQ(restaurantToolTitles(tab.get()), c.cards);
        const QStringList labels = labelTexts(tab.get());
        EXPECT_EQ(labels.contains(QStringLiteral("Data Management")), c.dataManagement);
        // The Clear Order Data button comes and goes with the Data Management heading.
        EXPECT_EQ(button(tab.get(), QStringLiteral("Clear Order Data")) != nullptr, c.dataManagement);
        // These entries do not depend on the role. WhatsApp, Phone and Email do need the
        // preferences set above.
        for (const char* support : {"FAQ", "Privacy Policy + Terms and Conditions", "WhatsApp", "Phone", "Email",
                                    "Recommended Printers"})
            EXPECT_NE(card(tab.get(), QLatin1String(support)), nullptr) << support;
        // The sentence and the version share one label, and contains() compares whole texts, so
        // the line break is part of the match.
        EXPECT_TRUE(labels.contains(QStringLiteral("Control the main restaurant admin sections from one place.\nVersion 1.0.0")));
        tab.reset();
    }
}

TEST_F(SettingsTabViewTest, AUserWithoutARoleHereSeesNoTools)
{
    showTabWithoutRole();
    const QStringList labels = labelTexts(tab.get());
    EXPECT_TRUE(restaurantToolTitles(tab.get()).isEmpty());
    // Without tools the page explains itself in these three texts instead of leaving the section
    // blank.
    for (const char* text : {"No tools available", "This role has limited Settings access.",
                             "No restaurant tools are available for this assigned role."})
        EXPECT_TRUE(labels.contains(QLatin1String(text))) << text;
    EXPECT_FALSE(labels.contains(QStringLiteral("Data Management")));
}

TEST_F(SettingsTabViewTest, WhileBusyActionCardsIgnoreTapsAndSupportEntriesStillOpen)
{
    showTab(QStringLiteral("admin"));
    shownState().setBusy(true);
    processEvents();
    // Both cards open a page when the tab is idle; here the view has to stay on the main page.
    click(card(tab.get(), QStringLiteral("Users")));
    click(card(tab.get(), QStringLiteral("Recommended Printers")));
    EXPECT_EQ(shownState().currentView(), QStringLiteral("list"));
    EXPECT_FALSE(button(tab.get(), QStringLiteral("Clear Order Data"))->isEnabled());

    click(card(tab.get(), QStringLiteral("FAQ")));
    EXPECT_EQ(shownState().currentView(), QStringLiteral("faqList"));
    // Busy has to end first, since Back is ignored as long as it lasts.
    shownState().setBusy(false);
    shownState().handleShellBackButton();
    processEvents();

    click(card(tab.get(), QStringLiteral("Users")));
    EXPECT_EQ(shownState().currentView(), QStringLiteral("users"));
    // The view key has already changed at this point; the widgets of the page are waited for
    // separately.
    EXPECT_TRUE(waitUntil([&] { return labelTexts(tab->currentPage()).contains(QStringLiteral("Users")); }));
    shownState().handleShellBackButton();
    processEvents();
    EXPECT_EQ(tab->currentPage(), tab->mainPage());
}

TEST_F(SettingsTabViewTest, CompactCardsOpenInPlaceWhereTheDesktopOpensAPage)
{
    showTab(QStringLiteral("manager"), 800);
    // The cast checks the kind of card: in the compact layout it unfolds in place, while the
    // desktop layout uses SettingsActionToolCard under the same title.
    auto* charges = qobject_cast<SettingsCollapsibleToolCard*>(card(tab.get(), QStringLiteral("Pre-assigned Charges")));
    ASSERT_NE(charges, nullptr);
    EXPECT_EQ(charges->actionLabel(), QStringLiteral("Open Charges"));
    click(charges->header());
    EXPECT_TRUE(shownState().isPanelOpen(SettingsTabState::kOrderChargesPanel));
    EXPECT_EQ(charges->actionLabel(), QStringLiteral("Close Charges"));
    // An open panel is not a page, so the main page remains the current view.
    EXPECT_EQ(shownState().currentView(), QStringLiteral("list"));
    // Busy does not keep a card closed.
    shownState().setBusy(true);
    click(charges->header());
    EXPECT_EQ(charges->actionLabel(), QStringLiteral("Open Charges"));
    shownState().setBusy(false);

    auto* printers = qobject_cast<SettingsCollapsibleToolCard*>(card(tab.get(), QStringLiteral("Nexa Printer Connections")));
    ASSERT_NE(printers, nullptr);
    click(printers->header());
    EXPECT_EQ(printers->actionLabel(), QStringLiteral("Close Nexa Printers"));
    // The card's label changes with the click, while its content is waited for.
    EXPECT_TRUE(waitUntil([&] { return !shown<NexaPrinterConnectionContent>(printers).isEmpty(); }));

    // The same tab changes layout when it grows. The cards are of another class from here on, so
    // they are looked up again and the earlier pointers are left alone.
    tab->resize(1280, 900);
    processEvents();
    auto* desktopCharges = qobject_cast<SettingsActionToolCard*>(card(tab.get(), QStringLiteral("Pre-assigned Charges")));
    ASSERT_NE(desktopCharges, nullptr);
    EXPECT_EQ(desktopCharges->actionLabel(), QStringLiteral("Open Charges"));
    click(desktopCharges);
    EXPECT_EQ(shownState().currentView(), QStringLiteral("settingsOrderChargesTool"));
    EXPECT_TRUE(waitUntil([&] { return !shown<SettingsOrderChargesPanel>(tab->currentPage()).isEmpty(); }));
}

TEST_F(SettingsTabViewTest, ContactEntriesAreTheInstallationsOwnAndHandTheirLinksToTheSystem)
{
    ScopedEnvironment environment;
    // Contacts set on the machine that runs the test would otherwise appear in the part that
    // expects none.
    for (const char* name : {kobuSupportEmailVariable, kobuSupportPhoneVariable, kobuSupportWhatsAppVariable})
        environment.unset(name);
    environment.set("KOBU_WHATSAPP_WEB_CHAT", "https://chat.example.test/send");

    // None set: no dead links, and the card says so.
    showTab(QStringLiteral("waiter"));
    for (const char* entry : {"WhatsApp", "Phone", "Email"})
        EXPECT_EQ(card(tab.get(), QLatin1String(entry)), nullptr) << entry;
    EXPECT_TRUE(labelTexts(tab.get()).contains(QStringLiteral("No support contact is configured for this installation.")));

    // From the environment and from the preferences alike.
    environment.set(kobuSupportPhoneVariable, " +91 98450-12345 ");
    environment.set(kobuSupportWhatsAppVariable, "+91 98450 67890");
    prefs.setValue(QLatin1String(kobuSupportEmailPreference), QStringLiteral("help@spicegarden.test"));
    // Shown again, since the contacts changed after the first tab was built.
    showTab(QStringLiteral("waiter"));
    EXPECT_FALSE(labelTexts(tab.get()).contains(QStringLiteral("No support contact is configured for this installation.")));
    // The spaces around the value are dropped, while the grouping inside the number stays as it
    // was typed.
    EXPECT_TRUE(labelTexts(card(tab.get(), QStringLiteral("Phone"))).contains(QStringLiteral("+91 98450-12345")));
    for (const char* entry : {"WhatsApp", "Phone", "Email"})
        click(card(tab.get(), QLatin1String(entry)));
    // One link for each click, in the order of the clicks. An assertion, because the lines below
    // read all three by index.
    ASSERT_EQ(launcher.opened.size(), 3);
    // The chat link takes the digits alone, so +91 98450 67890 becomes 919845067890. The phone
    // link keeps the plus sign and drops the space and the dash.
    EXPECT_EQ(launcher.opened.at(0), QUrl(QStringLiteral("https://chat.example.test/send/919845067890")));
    EXPECT_EQ(launcher.opened.at(1), QUrl(QStringLiteral("tel:+919845012345")));
    // The mail link is compared in parts, so the way the space in the subject is encoded does not
    // matter.
    EXPECT_EQ(launcher.opened.at(2).scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(launcher.opened.at(2).path(), QStringLiteral("help@spicegarden.test"));
    EXPECT_EQ(QUrlQuery(launcher.opened.at(2)).queryItemValue(QStringLiteral("subject")), QStringLiteral("Kobu Support"));
    EXPECT_TRUE(snacks.isEmpty() && errors.isEmpty()) << "nothing is said either way";
}

TEST_F(SettingsTabViewTest, TheLoadingPageCoversAnyPageUntilTheLoadEnds)
{
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Stock Room")));
    ASSERT_EQ(shownState().currentView(), QStringLiteral("stockRoom"));
    // Held in a variable instead of awaited, so the test can look at the tab during the load. No
    // events are processed before the check: the loading page has to be up when the call returns.
    auto loading = shownState().loadSettings();
    EXPECT_EQ(tab->currentPage()->objectName(), QStringLiteral("settings-loading-view"));
    EXPECT_TRUE(labelTexts(tab->currentPage()).contains(QStringLiteral("Loading settings...")));
    await(std::move(loading));
    processEvents();
    EXPECT_NE(tab->currentPage()->objectName(), QStringLiteral("settings-loading-view"));
    // The loading page covers the view without replacing it, so the user is back on the stock page
    // afterwards.
    EXPECT_EQ(shownState().currentView(), QStringLiteral("stockRoom"));
}

TEST_F(SettingsTabViewTest, TheMainPageKeepsItsPlaceAcrossSubPagesAndStartsAtTheTopOnANewEntry)
{
    showTab(QStringLiteral("admin"), 800);
    QScrollBar* scroll = tab->mainPage()->scrollArea()->verticalScrollBar();
    // The page must be clearly taller than the window. If everything fitted, the position would be
    // 0 throughout and the comparison below would show nothing.
    ASSERT_GT(scroll->maximum(), 600);
    QWidget* stockRoom = card(tab.get(), QStringLiteral("Stock Room"));
    ASSERT_NE(stockRoom, nullptr);
    tab->mainPage()->scrollArea()->ensureWidgetVisible(stockRoom);
    processEvents();
    // Read after the events are processed and before the click, so it is the position the user
    // leaves from.
    const int place = scroll->value();
    ASSERT_GT(place, 0);
    click(stockRoom);
    ASSERT_EQ(shownState().currentView(), QStringLiteral("stockRoom"));
    shownState().handleShellBackButton();
    processEvents();
    EXPECT_EQ(tab->mainPage()->scrollArea()->verticalScrollBar()->value(), place);

    // The shell raises the open count when Settings is entered again.
    tab->setInputs(shownState().restaurant(), shownState().access(), shownState().settingsOpenCount() + 1);
    processEvents();
    // Restaurant and access were passed unchanged, so the higher open count alone sends the page
    // to the top.
    EXPECT_EQ(tab->mainPage()->scrollArea()->verticalScrollBar()->value(), 0);
}

TEST_F(SettingsTabViewTest, TheKotSwitchCannotBeToggledWhileBusy)
{
    showTab(QStringLiteral("cook"));
    click(card(tab.get(), QStringLiteral("Nexa Printer Connections")));
    auto panels = shown<NexaPrinterConnectionContent>(tab.get());
    ASSERT_EQ(panels.size(), 1);
    SettingsSwitch* toggle = panels.first()->kotSwitch();
    // The switch starts off, which the click on the idle tab further down relies on to turn it on.
    EXPECT_EQ(panels.first()->kotStatus()->text(), QStringLiteral("Disabled on this computer. Nexa printer KOT printing stays manual."));
    shownState().setBusy(true);
    // Checked without processing events, so the switch has to follow the busy flag at once.
    EXPECT_FALSE(toggle->isEnabled());
    click(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(snacks.isEmpty());
    shownState().setBusy(false);
    click(toggle);
    // The message appears once the change has gone through, so the switch and its status text are
    // read after it.
    ASSERT_TRUE(waitUntil([this] { return !snacks.isEmpty(); }));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(panels.first()->kotStatus()->text(), QStringLiteral("Enabled for Nexa printer routing on this computer."));
}

} // namespace
} // namespace kobu::test
