/*
 * Checks the help, legal, printer and order-alert pages of Settings in two layers. The plain tests
 * call the text and status functions directly, while the SupportPagesTest ones open the pages in a
 * SettingsTab, click through them and read the widgets back. Page messages arrive in the errors
 * and snacks lists of the fixture. The URL launcher and the order-alert device are shared settings
 * that a test may replace with a local object, so they have to be put back before later code uses
 * them. The last test switches the theme under open pages and measures contrast.
 */
#include "app/features/settings/help_content.h"
#include "app/features/settings/nexa_printer_work.h"
#include "app/features/settings/order_alert_work.h"
#include "app/features/settings/recommended_printers.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/order_alert_page.h"
#include "app/features/settings/ui/printer_pages.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/features/settings/ui/support_parts.h"
#include "app/shared/theme/theme_mode.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>

namespace kobu::test {
namespace {

// Long texts are shown as rich text, so they pass through a QTextDocument to drop the markup:
// "<b>A</b> b" becomes "A b". Line breaks may still differ from the source text, which is why
// callers compare simplified() strings.
QString plain(const QString& richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

TEST(HelpContent, TheFaqAndBothDocumentsAreComplete)
{
    const QList<SettingsFaqEntry>& faq = settingsFaqEntries();
    ASSERT_EQ(faq.size(), 141);
    QSet<QString> questions;
    for (const SettingsFaqEntry& entry : faq) {
        EXPECT_TRUE(entry.question.startsWith(QStringLiteral("Windows FAQ: "))) << entry.question.toStdString();
        EXPECT_FALSE(entry.answer.trimmed().isEmpty()) << entry.question.toStdString();
        // A prefix inside an answer would mean that another question had run into it.
        EXPECT_FALSE(entry.answer.contains(QStringLiteral("Windows FAQ: "))) << entry.question.toStdString();
        questions.insert(entry.question);
    }
    // The set drops duplicates, so a size of 141 shows that no question occurs twice.
    EXPECT_EQ(questions.size(), 141);
    const QList<std::pair<QString, int>> documents {{settingsPrivacyPolicyText(), 21}, {settingsTermsConditionsText(), 27}};
    for (const auto& [text, sections] : documents) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("Effective date: ")));
        // Section 1 is the second line, which has to be empty so that the date stands apart from
        // the text.
        EXPECT_EQ(text.section(QLatin1Char('\n'), 1, 1), QString());
        // The numbered headings, each on a line of its own, in order.
        const QRegularExpression heading(QStringLiteral("^(\\d+)\\. "), QRegularExpression::MultilineOption);
        // With MultilineOption the caret matches at every line start, so "12. Title" yields 12
        // while a number in the middle of a sentence is ignored.
        QList<int> numbers;
        for (auto match = heading.globalMatch(text); match.hasNext();)
            numbers << match.next().captured(1).toInt();
        // Comparing with the full run 1, 2, 3 and so on catches a missing, repeated or misplaced
        // heading, which a plain count could miss.
        QList<int> expected;
        for (int number = 1; number <= sections; ++number)
            expected << number;
        EXPECT_EQ(numbers, expected);
    }
}

TEST(HelpContent, TheDetailIndexFallsBackToTheFirstEntry)
{
    // With 141 entries the valid indexes are 0 to 140. Both ends are tried: 140 is kept, while 141
    // and the negative values become 0.
    const QList<std::pair<int, int>> cases {{-1, 0}, {-7, 0}, {0, 0}, {5, 5}, {140, 140}, {141, 0}, {9999, 0}};
    for (const auto& [selected, shown] : cases)
        EXPECT_EQ(settingsFaqDetailIndex(selected), shown) << selected;
}

// One row of the checklist table: a status and the results expected from it. The notes are listed
// in the order in which the summary has to give them, and a note left out of the list must not
// appear at all.
struct SummaryCase {
    const char* name;
    OrderAlertStatus status;
    int ready;
    int total;
    bool allReady;
    QStringList notes;
};

TEST(OrderAlertChecklist, ReadyCountTotalAndNotesFollowTheStatuses)
{
    const QString unrestrictedNote = QStringLiteral("Unrestricted Mobile Data cannot be confirmed");
    const QString nearbyNote = QStringLiteral("Nearby Devices permission may need a manual check");
    const QString idleNote = QStringLiteral("Manage app if unused / Pause app activity if unused cannot be reliably read");
    const QString autoStartNote = QStringLiteral("Auto-start / secondary launch is phone-specific");
    // The base for the other rows: each variant copies it and changes one answer, so a different
    // result can be put down to that answer.
    OrderAlertStatus known;
    known.deviceReady = true;
    known.batteryUnrestricted = true;
    known.backgroundData = true;
    known.unrestrictedData = true;
    known.nearbyDevices = true;
    known.idleAppRestrictionsOff = true;
    known.autoStartAllowed = true;
    OrderAlertStatus manualData = known;
    // Reset means the phone gave no answer, which is a different case from the false in dataOff
    // below. Unknown keeps the ready count at 4 and adds a note; false lowers the count to 3 and
    // adds none.
    manualData.unrestrictedData.reset();
    OrderAlertStatus nearbyRefused = known;
    nearbyRefused.nearbyDevices = false;
    OrderAlertStatus autoStartBlocked = known;
    autoStartBlocked.autoStartAllowed = false;
    OrderAlertStatus dataOff = known;
    dataOff.unrestrictedData = false;
    // The total is 4 while the nearby answer is missing and 5 once it is known, even if refused.
    // Refusing it takes ready from 4 to 3, whereas a blocked auto-start leaves ready at 4 and just
    // clears allReady. The unrestricted-data note is expected where background data is on but the
    // unrestricted answer is missing, so the "nothing read" row doesn't list it.
    const QList<SummaryCase> cases {
        {"nothing read", OrderAlertStatus(), 0, 4, false, {nearbyNote, idleNote, autoStartNote}},
        {"all known and ready", known, 4, 5, true, {}},
        {"unrestricted data unknown", manualData, 4, 5, true, {unrestrictedNote}},
        {"nearby refused", nearbyRefused, 3, 5, false, {}},
        {"auto-start blocked", autoStartBlocked, 4, 5, false, {}},
        {"unrestricted data off", dataOff, 3, 5, false, {}},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orderAlertReadyCount(c.status), c.ready);
        EXPECT_EQ(orderAlertCheckTotal(c.status), c.total);
        EXPECT_EQ(orderAlertAllReady(c.status), c.allReady);
        const QString summary = orderAlertSummaryText(c.status);
        if (c.allReady)
            EXPECT_TRUE(summary.startsWith(QStringLiteral("All auto-checkable order alert settings are ready on this device.")));
        else
            EXPECT_TRUE(summary.startsWith(QStringLiteral("%1 of %2 auto-checkable order alert checks are ready.").arg(c.ready).arg(c.total)));
        // Holds the position of the previous note. Each note must be found at or after it, which
        // checks the order, and a missing note gives -1 and fails against the starting 0.
        qsizetype at = 0;
        for (const QString& note : c.notes) {
            const qsizetype found = summary.indexOf(note);
            EXPECT_GE(found, at) << note.toStdString();
            at = found;
        }
        // Checks both directions: listed notes must be present, and the rest of the four must be
        // absent.
        for (const QString& note : {unrestrictedNote, nearbyNote, idleNote, autoStartNote})
            EXPECT_EQ(summary.contains(note), c.notes.contains(note)) << note.toStdString();
    }
    // Tile 4 covers two questions at once. With background data on and the unrestricted answer
    // missing it gives no verdict, so ready is empty rather than false; with unrestricted data off
    // it is false.
    const OrderAlertTile data = orderAlertChecklistTiles(manualData, QStringLiteral("Lotus"))[4];
    EXPECT_EQ(data.statusLabel, QStringLiteral("Background Data: On - Unrestricted Mobile Data: Manual check"));
    EXPECT_FALSE(data.ready.has_value());
    EXPECT_TRUE(data.text.startsWith(QStringLiteral("Background Data is enabled. Android cannot confirm")));
    EXPECT_EQ(orderAlertChecklistTiles(dataOff, QStringLiteral("Lotus"))[4].ready, std::optional<bool>(false));
    EXPECT_EQ(orderAlertChecklistTiles(known, QStringLiteral("Lotus"))[1].text,
              QStringLiteral("This device is ready to receive order alerts for Lotus."));
}

// A phone that answers the order-alert questions as told.
class ScriptedAlertDevice : public OrderAlertDevice {
public:
    // While this is empty, readStatus() throws, which plays a phone that can't be asked.
    std::optional<OrderAlertStatus> status;
    // Handed back unchanged by openDeviceSettings(), so a test can choose between true, false and
    // no answer.
    std::optional<bool> deviceSettings;
    bool appSettings = true;
    // Goes up before the status is looked at, so failed reads count too.
    int reads = 0;
    // Records the requested pages in call order, with "app settings" standing for the app's own
    // page, so that a fallback from one to the other can be seen.
    QStringList opened;

    // As this is a coroutine, the exception is kept in the task and comes out where the task is
    // awaited, not at the call itself.
    QCoro::Task<OrderAlertStatus> readStatus() override
    {
        ++reads;
        if (!status)
            throw std::runtime_error("Push messaging is not available on this device.");
        co_return *status;
    }
    QCoro::Task<> requestNotificationPermission() override { co_return; }
    QCoro::Task<> requestPermissions(QStringList) override { co_return; }
    QCoro::Task<std::optional<bool>> openDeviceSettings(QString method) override
    {
        opened << method;
        co_return deviceSettings;
    }
    QCoro::Task<bool> openAppSettings() override
    {
        opened << QStringLiteral("app settings");
        co_return appSettings;
    }
};

// Opens pages in the fixture's tab and finds their parts. The helpers ask the tab for its current
// page on every call, so they follow a change of view, whereas a widget pointer kept from before a
// click may belong to the page just left. The lookups return null when nothing shown matches.
class SupportPagesTest : public SettingsPageFixture {
protected:
    // A device set by a test is a local of the test body and is gone by now, so the pointer is
    // cleared before the base class takes down the rest.
    void TearDown() override
    {
        setOrderAlertDevice(nullptr);
        SettingsPageFixture::TearDown();
    }
    void back()
    {
        tab->state()->handleShellBackButton();
        processEvents();
    }
    QString view() const { return tab->state()->currentView(); }
    QWidget* page() const { return tab->currentPage(); }
    // Returns every shown intro, so comparing with a list of one also proves that there is no
    // second intro on the page.
    QStringList introTitles() const
    {
        QStringList titles;
        for (SettingsIntroCard* intro : shown<SettingsIntroCard>(page()))
            titles << intro->title();
        return titles;
    }
    SettingsHelpRow* row(const QString& title) const
    {
        for (SettingsHelpRow* candidate : shown<SettingsHelpRow>(page())) {
            if (candidate->title() == title)
                return candidate;
        }
        return nullptr;
    }
    // The tiles share one object name, so the accessible name tells them apart.
    QWidget* tile(const QString& title) const
    {
        for (QWidget* candidate : shown<QWidget>(page())) {
            if (candidate->objectName() == QLatin1String("orderAlertTile") && candidate->accessibleName() == title)
                return candidate;
        }
        return nullptr;
    }
    // Looks at shown labels, so a wait on it ends when the label is on display.
    QLabel* named(const QString& name) const
    {
        for (QLabel* label : shown<QLabel>(page())) {
            if (label->objectName() == name)
                return label;
        }
        return nullptr;
    }
};

TEST_F(SupportPagesTest, TheFaqListsEveryEntryAndAnAnswerOpensFreshEachTime)
{
    showTab(QStringLiteral("cook"));
    click(card(tab.get(), QStringLiteral("FAQ")));
    ASSERT_EQ(view(), QStringLiteral("faqList"));
    EXPECT_EQ(introTitles(), QStringList {QStringLiteral("FAQ")});
    const QList<SettingsHelpRow*> rows = shown<SettingsHelpRow>(page());
    // Asserted because the lines below index into the list.
    ASSERT_EQ(rows.size(), 141);
    const QStringList texts = labelTexts(page());
    EXPECT_TRUE(texts.contains(QStringLiteral("1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("141")));
    EXPECT_EQ(rows[2]->title(), settingsFaqEntries()[2].question);

    // Row index 2 appears in two forms: the title counts from one and says FAQ 3, while the page
    // name and selectedFaqIndex() count from zero and use 2.
    click(rows[2]);
    ASSERT_EQ(view(), QStringLiteral("faqDetail"));
    EXPECT_EQ(introTitles(), QStringList {QStringLiteral("FAQ 3")});
    // Kept to compare with the name the page gets when the same entry is opened again.
    const QString firstKey = page()->objectName();
    EXPECT_TRUE(firstKey.startsWith(QStringLiteral("settings-faq-detail-view-"))) << firstKey.toStdString();
    EXPECT_TRUE(firstKey.endsWith(QStringLiteral("-2")));
    // Collected in a list so that a second long text on the page would fail the size check.
    QStringList answer;
    for (QLabel* label : shown<QLabel>(page())) {
        if (label->objectName() == QLatin1String("settingsLongText"))
            answer << plain(label->text());
    }
    ASSERT_EQ(answer.size(), 1);
    EXPECT_EQ(answer[0].simplified(), settingsFaqEntries()[2].answer.simplified());

    back();
    EXPECT_EQ(view(), QStringLiteral("faqList"));
    // The choice survives the return to the FAQ list and is dropped to -1 when the list itself is
    // left.
    EXPECT_EQ(tab->state()->selectedFaqIndex(), 2);
    // The rows are fetched again because the list page has been left and reopened since.
    click(shown<SettingsHelpRow>(page())[2]);
    // The same entry gets a new name on its second opening, so the part between the prefix and the
    // final -2 has to differ per visit. This is how the test tells a fresh page from a reused one.
    EXPECT_NE(page()->objectName(), firstKey);
    back();
    back();
    EXPECT_EQ(view(), QStringLiteral("list"));
    EXPECT_EQ(tab->state()->selectedFaqIndex(), -1);

    // A detail page without a chosen entry shows the first one.
    tab->state()->openView(QStringLiteral("faqDetail"));
    processEvents();
    // The chosen index is -1 at this point, which falls back to 0 and so to the title FAQ 1.
    EXPECT_EQ(introTitles(), QStringList {QStringLiteral("FAQ 1")});
}

TEST_F(SupportPagesTest, TheGstAnswersTakeRatesFromMenuItemsNotFromPreAssignedCharges)
{
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("FAQ")));
    ASSERT_EQ(view(), QStringLiteral("faqList"));
    // Pre-assigned Charges holds the bill's GST switch and the CGST/SGST
    // shares; it has no GST percent to enter.
    for (const char* question : {"Windows FAQ: What are Pre-assigned Charges?", "Windows FAQ: How do I turn GST on?"}) {
        SCOPED_TRACE(question);
        // Stays null if no row has this title, and the assert below then stops the test before the
        // click.
        SettingsHelpRow* entry = nullptr;
        for (SettingsHelpRow* row : shown<SettingsHelpRow>(page()))
            entry = row->title() == QLatin1String(question) ? row : entry;
        ASSERT_NE(entry, nullptr);
        click(entry);
        ASSERT_EQ(view(), QStringLiteral("faqDetail"));
        QString answer;
        for (QLabel* label : shown<QLabel>(page())) {
            if (label->objectName() == QLatin1String("settingsLongText"))
                answer = plain(label->text()).simplified();
        }
        EXPECT_TRUE(answer.contains(QStringLiteral("Add GST in Bill"))) << answer.toStdString();
        EXPECT_TRUE(answer.contains(QStringLiteral("GST percent set on each menu item"))) << answer.toStdString();
        // Rejects wording that tells the reader to type a percentage. The optional group covers
        // both "enter the percent" and "enter the GST percent", in any letter case.
        EXPECT_FALSE(answer.contains(QRegularExpression(QStringLiteral("enter the (GST )?percent|the GST percent with"),
                                                        QRegularExpression::CaseInsensitiveOption)))
            << answer.toStdString();
        back();
        // An assert, because the next round searches for its question on this list.
        ASSERT_EQ(view(), QStringLiteral("faqList"));
    }
}

TEST_F(SupportPagesTest, LegalDocumentsOpenFromTheirCardsAndReturnToThem)
{
    showTab(QStringLiteral("waiter"), 800);
    click(card(tab.get(), QStringLiteral("Privacy Policy + Terms and Conditions")));
    ASSERT_EQ(view(), QStringLiteral("policyTerms"));
    ASSERT_NE(row(QStringLiteral("Privacy Policy")), nullptr);
    ASSERT_NE(row(QStringLiteral("Terms & Conditions")), nullptr);

    const QList<std::tuple<QString, QString, QString>> documents {
        {QStringLiteral("Privacy Policy"), QStringLiteral("privacyPolicy"), settingsPrivacyPolicyText()},
        {QStringLiteral("Terms & Conditions"), QStringLiteral("termsConditions"), settingsTermsConditionsText()},
    };
    for (const auto& [title, key, text] : documents) {
        SCOPED_TRACE(key.toStdString());
        // The row is searched afresh in each round, since opening the previous document left the
        // page that held it.
        click(row(title));
        ASSERT_EQ(view(), key);
        // Just the start of the name is compared, which leaves room for whatever follows the
        // title.
        EXPECT_TRUE(page()->objectName().startsWith(QStringLiteral("settings-legal-document-") + title));
        EXPECT_TRUE(labelTexts(page()).contains(
            QStringLiteral("By using Kobu, you automatically agree to this document and the related Kobu policies.")));
        QLabel* body = named(QStringLiteral("settingsLongText"));
        ASSERT_NE(body, nullptr);
        // Compares the whole document, so a text cut short on the page fails.
        EXPECT_EQ(plain(body->text()).simplified(), text.simplified());
        back();
        EXPECT_EQ(view(), QStringLiteral("policyTerms"));
    }
    back();
    EXPECT_EQ(view(), QStringLiteral("list"));
}

TEST_F(SupportPagesTest, RecommendedPrinterButtonsOpenTheirListingsOrSaySoInRed)
{
    showTab(QStringLiteral("waiter"));
    click(card(tab.get(), QStringLiteral("Recommended Printers")));
    ASSERT_EQ(view(), QStringLiteral("recommendedPrinters"));
    const QList<RecommendedPrinterPicture*> pictures = shown<RecommendedPrinterPicture>(page());
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_TRUE(pictures[0]->hasPicture());
    // Checks a 4:3 shape: a picture 400 wide should be 300 high, with 292 to 308 accepted. The
    // cast matters, because 300 / 400 in whole numbers would be 0.
    EXPECT_NEAR(double(pictures[0]->height()) / pictures[0]->width(), 0.75, 0.02);

    click(button(page(), QStringLiteral("Sorell Printer")));
    click(button(page(), QStringLiteral("Nexa Printer")));
    // The launcher records links in click order, so index 0 belongs to the first button and index
    // 1 to the second.
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[0], QUrl(recommendedPrinters()[0].link));
    EXPECT_EQ(launcher.opened[1], QUrl(recommendedPrinters()[1].link));
    EXPECT_TRUE(errors.isEmpty());

    // No browser on the machine: the launcher takes nothing.
    class NoBrowser : public UrlLauncher {
    public:
        bool openUrl(const QUrl&) override { return false; }
    } noBrowser;
    setUrlLauncher(&noBrowser);
    click(button(page(), QStringLiteral("Nexa Printer")));
    // value(0) gives an empty string when nothing was reported, so a missing message fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(errors.value(0), QStringLiteral("Could not open printer link."));
    EXPECT_EQ(view(), QStringLiteral("recommendedPrinters"));
    // Emptied so that value(0) below is the message of the next call and not the one just checked.
    errors.clear();
    // Called directly because the page's own buttons carry fixed links and can't supply a
    // malformed one.
    openRecommendedPrinterLink(*tab->state(), QStringLiteral("http://exa mple.com/%zz"));
    EXPECT_EQ(errors.value(0), QStringLiteral("Could not open printer link."));
    // noBrowser is a local of this test, so the fixture's launcher has to be back in place before
    // the body ends.
    setUrlLauncher(&launcher);

    // Busy has to block both buttons, and clearing it has to bring them back without the page
    // being reopened.
    tab->state()->setBusy(true);
    processEvents();
    EXPECT_FALSE(button(page(), QStringLiteral("Sorell Printer"))->isEnabled());
    EXPECT_FALSE(button(page(), QStringLiteral("Nexa Printer"))->isEnabled());
    tab->state()->setBusy(false);
    processEvents();
    EXPECT_TRUE(button(page(), QStringLiteral("Nexa Printer"))->isEnabled());

    // Built on its own, outside the tab, to try a picture path that the real page doesn't use.
    RecommendedPrinterPicture missing(QStringLiteral("assets/printers/none.jpg"));
    EXPECT_FALSE(missing.hasPicture());
}

TEST_F(SupportPagesTest, ThePrintersPageOpensTheConnectionsToolAndIsWhereItReturns)
{
    showTab(QStringLiteral("admin"));
    tab->state()->openView(QStringLiteral("printers"));
    processEvents();
    ASSERT_EQ(view(), QStringLiteral("printers"));
    EXPECT_EQ(introTitles(), QStringList {QStringLiteral("Printers")});
    click(card(page(), QStringLiteral("Nexa Printer Connections")));
    ASSERT_EQ(view(), QStringLiteral("settingsNexaPrintersTool"));
    // The tool returns to the page it was opened from, here the printers page, and a second back
    // is needed to reach the list.
    back();
    EXPECT_EQ(view(), QStringLiteral("printers"));
    back();
    EXPECT_EQ(view(), QStringLiteral("list"));
}

TEST_F(SupportPagesTest, OnTheCompactLayoutThePrintersPageOpensTheConnectionsInPlace)
{
    showTab(QStringLiteral("admin"), 800);
    tab->state()->openView(QStringLiteral("printers"));
    processEvents();
    // At width 800 the card has to be the collapsible kind. The cast gives null for another kind
    // of card, and the assert stops there.
    auto* inPlace = qobject_cast<SettingsCollapsibleToolCard*>(card(page(), QStringLiteral("Nexa Printer Connections")));
    ASSERT_NE(inPlace, nullptr);
    EXPECT_EQ(inPlace->actionLabel(), QStringLiteral("Open Nexa Printers"));
    click(inPlace->header());
    // The tool's state is open right after the click, but the view name stays "printers" because
    // no page change takes place. The button label follows later, hence the wait below.
    EXPECT_TRUE(tab->state()->tool<SettingsNexaPrinterWork>()->isPanelOpen());
    EXPECT_EQ(view(), QStringLiteral("printers"));
    EXPECT_TRUE(waitUntil([&] { return inPlace->actionLabel() == QStringLiteral("Close Nexa Printers"); }));
}

TEST_F(SupportPagesTest, OnThisComputerTheAlertChecklistNeedsAttentionAndEveryTileSaysWhy)
{
    showTab(QStringLiteral("admin"));
    tab->state()->openView(QStringLiteral("orderAlerts"));
    processEvents();
    ASSERT_EQ(view(), QStringLiteral("orderAlerts"));
    // The headline is waited for because the checklist may not be on display straight after the
    // view opens.
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("orderAlertHeadline")) != nullptr; }));
    EXPECT_EQ(named(QStringLiteral("orderAlertHeadline"))->text(), QStringLiteral("Setup needs attention"));
    const QString summary = named(QStringLiteral("orderAlertSummary"))->text();
    // The total is 4 and not 5 because this computer gives no nearby-devices answer, as in the
    // "nothing read" row of the checklist table.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("0 of 4 auto-checkable")));
    // The auto-start note comes last, in line with the note order checked in the checklist table.
    EXPECT_TRUE(summary.endsWith(QStringLiteral("Auto-start / secondary launch is phone-specific and cannot be read by Android.")));
    EXPECT_TRUE(labelTexts(tile(QStringLiteral("Notification Permission"))).contains(QStringLiteral("Not decided")));
    EXPECT_TRUE(labelTexts(tile(QStringLiteral("Order Alert Device"))).contains(QStringLiteral("Needs refresh")));

    click(button(tile(QStringLiteral("Notification Permission")), QStringLiteral("Open Settings")));
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    // Here the reason from the device is added after the colon, while the data settings failure
    // below has a fixed text without one.
    EXPECT_EQ(errors.last(), QStringLiteral("Could not open notification settings: Push messaging is not available on this device."));
    click(button(tile(QStringLiteral("Background Data / Unrestricted Mobile Data")), QStringLiteral("Open Data Settings")));
    // The errors aren't cleared between clicks, so the list size tells when the next message has
    // arrived and last() then belongs to the latest click.
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(errors.last(), QStringLiteral("Could not open Android data settings."));
    click(button(page(), QStringLiteral("Refresh Checks")));
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 3; }));
    EXPECT_EQ(errors.last(), QStringLiteral("Could not refresh order alert checks: Push messaging is not available on this device."));

    tab->state()->setBusy(true);
    processEvents();
    EXPECT_FALSE(button(tile(QStringLiteral("Manage App If Unused")), QStringLiteral("Open App Settings"))->isEnabled());
    // Busy disables the tile buttons but leaves Refresh Checks usable.
    EXPECT_TRUE(button(page(), QStringLiteral("Refresh Checks"))->isEnabled());
    tab->state()->setBusy(false);
}

TEST_F(SupportPagesTest, APhoneThatAnswersFillsTheTilesAndClosingChecksAgain)
{
    ScriptedAlertDevice phone;
    setOrderAlertDevice(&phone);
    showTab(QStringLiteral("manager"));
    tab->state()->openView(QStringLiteral("orderAlerts"));
    processEvents();
    OrderAlertStatus status;
    status.deviceReady = true;
    status.batteryUnrestricted = true;
    status.backgroundData = true;
    status.nearbyDevices = false;
    status.nearbyStatusLabel = QStringLiteral("Denied");
    // Until this line a read of the phone throws, because its status is empty. The figures checked
    // below therefore need a read made after it, which the Refresh click asks for.
    phone.status = status;
    click(button(page(), QStringLiteral("Refresh Checks")));
    // The null test comes first because the summary label may not be shown yet while the wait is
    // polling. Device, battery and background data make 3 ready; the refused nearby permission
    // counts in the total of 5 but not among the ready.
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("orderAlertSummary")) &&
                                       named(QStringLiteral("orderAlertSummary"))->text().startsWith(QStringLiteral("3 of 5")); }));
    EXPECT_TRUE(labelTexts(tile(QStringLiteral("Nearby Devices Permission"))).contains(QStringLiteral("Denied")));
    const auto icons = shown<OrderAlertStatusIcon>(tile(QStringLiteral("Nearby Devices Permission")));
    ASSERT_EQ(icons.size(), 1);
    // False and not empty: the phone refused, which the icon has to show differently from an
    // unknown answer.
    EXPECT_EQ(icons[0]->ready(), std::optional<bool>(false));

    // The phone's own page answers false: the app's settings page opens instead.
    phone.deviceSettings = false;
    click(button(tile(QStringLiteral("Auto-start / Secondary Launch")), QStringLiteral("Open Auto-start")));
    ASSERT_TRUE(waitUntil([&] { return !snacks.isEmpty(); }));
    // The order matters: the phone's own page is tried first, and the app settings open after it
    // has answered false.
    EXPECT_EQ(phone.opened, (QStringList {QStringLiteral("openOrderAlertAutoStartSettings"), QStringLiteral("app settings")}));
    EXPECT_TRUE(snacks.last().startsWith(QStringLiteral("If your phone does not show Auto-start directly")));

    // Taken just before closing, so the wait below looks for one further read caused by leaving
    // the page.
    const int reads = phone.reads;
    back();
    EXPECT_EQ(view(), QStringLiteral("list"));
    EXPECT_TRUE(waitUntil([&] { return phone.reads == reads + 1; }));
}

TEST_F(SupportPagesTest, EveryPageStaysReadableAfterAThemeSwitch)
{
    // The widths cover both layouts, with 800 as the compact one.
    const struct {
        const char* view;
        int width;
    } pages[] = {{"faqDetail", 1280}, {"policyTerms", 800}, {"recommendedPrinters", 1280}, {"printers", 800},
                 {"orderAlerts", 800}};
    // Both directions are tried, since a colour left over from the old theme may be readable on
    // one background and not on the other. With five pages this makes ten rounds.
    for (const auto& [from, to] : {std::pair {ThemeMode::Light, ThemeMode::Dark}, std::pair {ThemeMode::Dark, ThemeMode::Light}}) {
        for (const auto& shownPage : pages) {
            SCOPED_TRACE(std::string(shownPage.view) + (from == ThemeMode::Light ? " light to dark" : " dark to light"));
            // Set before the tab is shown, so the page is built in the old theme and has to change
            // its colours while open.
            koBuThemeModeNotifier().setValue(from);
            showTab(QStringLiteral("admin"), shownPage.width);
            // The extra height leaves room for content that would otherwise need scrolling.
            tab->resize(shownPage.width, 3600);
            tab->state()->openView(QLatin1String(shownPage.view));
            processEvents();
            koBuThemeModeNotifier().setValue(to);
            processEvents();
            // Gathers the texts whose contrast falls below 3.0, so an empty list is a pass and a
            // failure names every offender in one go.
            QStringList low = belowContrast(drawnLabels(tab.get()), 3.0);
            for (QPushButton* shownButton : shown<QPushButton>(tab.get())) {
                // Buttons without text have no lettering to measure.
                if (!shownButton->text().isEmpty())
                    low << belowContrast({drawnBox(tab.get(), shownButton, shownButton->text())}, 3.0);
            }
            // The tab goes before the next round sets its starting theme. The list holds plain
            // strings, so it can still be reported afterwards.
            tab.reset();
            EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace
} // namespace kobu::test
