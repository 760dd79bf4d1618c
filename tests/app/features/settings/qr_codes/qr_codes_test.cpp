/*
 * Checks the QR codes of the restaurant settings, from the typed table names through the link in
 * each code to the PDF poster that is handed out. Pure functions get plain tests, while the panels
 * are driven by clicks and key presses on the fixture's tab. Results are awaited because cards,
 * notices and posters appear while the event loop runs. Posters land in a recording share, then
 * pdftoppm and zbarimg turn them back into text, so the scanning tests need both programs on the
 * path.
 */
#include "app/features/settings/qr_generator_work.h"
#include "app/features/settings/qr_poster.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/qr_generator_panels.h"
#include "app/features/settings/ui/qr_poster_preview.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/constants/kobu_constants.h"
#include "app/shared/constants/kobu_customer_links.h"
#include "app/shared/pdf/pdf_share.h"
#include "tests/support/recording_share.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_support.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace kobu::test {
namespace {

// Each line is trimmed before it is compared, so in "b\na\nb\n a" the last line becomes "a" and is
// dropped along with the second "b", leaving b, a in typed order. Comparison is case-sensitive:
// "Table 1" and "table 1" both stay. A Windows line ending leaves no carriage return on the name.
TEST(SettingsQrTableNames, OneTrimmedNamePerLineFirstOccurrenceKept)
{
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"Table 1\n  Table 1  \n\nTable 2", {"Table 1", "Table 2"}},
        {"   \n\t\n", {}},
        {"", {}},
        {"Table 1\ntable 1", {"Table 1", "table 1"}},
        {"b\na\nb\n a", {"b", "a"}},
        {"VIP Room\r\nFamily Booth 1", {"VIP Room", "Family Booth 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsQrTableNames(QString::fromUtf8(c.text)), c.names) << c.text;
}

// A raw & would end the table parameter and a raw # would start the fragment, so "A&B #2" has to
// travel as A%26B%20%232. Spaces become %20, not a plus sign. An empty name drops the whole
// parameter rather than leaving "?table=" behind.
TEST(SettingsQrItem, TheTableNameTravelsEncodedInTheLink)
{
    const struct {
        const char* table;
        const char* tail;
    } cases[] = {
        {"VIP Room", "/r/spice-garden?table=VIP%20Room"},
        {"Family Booth 1", "/r/spice-garden?table=Family%20Booth%201"},
        {"A&B #2", "/r/spice-garden?table=A%26B%20%232"},
        {"", "/r/spice-garden"},
    };
    for (const auto& c : cases) {
        const SettingsQrItem item = settingsQrItem(QStringLiteral("spice-garden"), QString::fromUtf8(c.table),
                                                   QString::fromUtf8(c.table));
        // Only the tail is compared, since the origin in front of it depends on which ordering
        // site is configured.
        EXPECT_TRUE(item.orderUrl.endsWith(QLatin1String(c.tail))) << item.orderUrl.toStdString();
        // The item keeps the name as typed; the encoding belongs to the link alone.
        EXPECT_EQ(item.tableName, QString::fromUtf8(c.table));
    }
}

// What zbarimg reads from the picture.
QString scannedPngText(const QTemporaryDir&, const QString& png)
{
    // With --raw the output is the bare content without the symbology prefix, and trimming removes
    // the line break after it. If the program cannot start or finds no code, the result is an
    // empty string, which fails a comparison with a link instead of passing it.
    QProcess scan;
    scan.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    scan.waitForFinished(30000);
    return QString::fromUtf8(scan.readAllStandardOutput()).trimmed();
}

// The first page at 144 dpi, as pdftoppm draws it, read by zbarimg.
QString scannedQrText(const QByteArray& pdf)
{
    // The directory lives until this function returns, so the poster and its picture exist while
    // both programs read them.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("poster.pdf")));
    // A short write counts as a failure too. The marker text can equal no link, so the comparing
    // test fails and prints the reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return QStringLiteral("<not written>");
    // Closing flushes the buffered bytes; without it pdftoppm, a separate process, could read a
    // truncated file.
    file.close();
    QProcess raster;
    // -singlefile draws one page and leaves the page number out of the file name, so the result is
    // page.png whatever the page count.
    raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), file.fileName(), dir.filePath(QStringLiteral("page"))});
    raster.waitForFinished(30000);
    return scannedPngText(dir, dir.filePath(QStringLiteral("page.png")));
}

// Adds a recording share and the steps the QR panels need to the settings page fixture. The
// helpers act on the fixture's current tab, so a tab has to be shown before work(), slug() or a
// panel is used.
class QrCodesTest : public SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        setDocumentShare(&share);
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture, so it is withdrawn before the
        // fixture goes away.
        setDocumentShare(nullptr);
        SettingsPageFixture::TearDown();
    }
    // Stores the branding row of the fixture's restaurant. The tests call it before they show the
    // tab, so that the row is there when the settings load.
    void brand(const QString& name, const QString& logo = {})
    {
        seedOne(QStringLiteral("restaurant_branding"),
                {{"restaurant_id", restaurantId}, {"restaurant_name", name}, {"logo_image", logo}});
    }
    // Looks the object up in the tab state at each call and dereferences it unchecked, so it also
    // follows a change of tab.
    SettingsQrGeneratorWork& work() const { return *tab->state()->tool<SettingsQrGeneratorWork>(); }
    QString slug() const { return tab->state()->restaurant().slug; }
    // Opens the table generator from its card and returns its panel, or null if none appears in
    // time. Pass show as false to go on with the tab already on screen; width then has no effect.
    SettingsTableQrPanel* openTablePanel(int width = 1280, bool show = true)
    {
        if (show)
            showTab(QStringLiteral("manager"), width);
        QWidget* tool = card(tab.get(), QStringLiteral("Multi-table QR Generator"));
        // A card that unfolds in place is clicked on its header, the part that toggles it; other
        // cards take the click themselves.
        if (auto* inPlace = qobject_cast<SettingsCollapsibleToolCard*>(tool))
            tool = inPlace->header();
        click(tool);
        SettingsTableQrPanel* panel = nullptr;
        // The condition also assigns panel. value(0) yields null on an empty list, so the wait
        // goes on until a visible panel exists.
        waitUntil([&] { return (panel = shown<SettingsTableQrPanel>(tab.get()).value(0)) != nullptr; });
        return panel;
    }
    // Replaces the field's content through key events, so that the panel reacts as it does to a
    // user. Each "\n" becomes a press of Return between two lines; "a\nb" gives a, Return, b.
    void typeNames(SettingsTableQrPanel* panel, const QString& text)
    {
        panel->namesField()->setFocus();
        // Selecting everything first makes Delete clear what an earlier call typed; otherwise the
        // new names would be added to the old ones.
        panel->namesField()->selectAll();
        QTest::keyClick(panel->namesField(), Qt::Key_Delete);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(panel->namesField(), Qt::Key_Return);
            QTest::keyClicks(panel->namesField(), lines[i]);
        }
        // Lets the panel handle the edits before the caller reads its labels.
        processEvents();
    }
    // Gives one string per visible table card, its labels joined by "|". A test can then look for
    // "|Table 1", which matches a label that starts with this text and follows another one.
    QStringList cardTexts(QWidget* within)
    {
        QStringList texts;
        for (QWidget* card : shown<QWidget>(within)) {
            if (card->objectName() == QLatin1String("qrTableCard"))
                texts << labelTexts(card).join(QLatin1Char('|'));
        }
        return texts;
    }

    // Receives the posters in place of a Save As. Each entry of shared pairs the PDF bytes with
    // the file name; with cancels set, the request is counted in cancelled instead.
    RecordingShare share;
};

// Covers the typed count, the generated cards and the refusal of an empty list, all on one panel,
// since the last part needs the codes made before it.
TEST_F(QrCodesTest, TablesAreCountedWhileTypingAndGeneratedThroughTheButton)
{
    SettingsTableQrPanel* panel = openTablePanel(800);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("No QR codes generated yet")));
    typeNames(panel, QStringLiteral("Table 1\n  Table 1  \n\nVIP Room"));
    // Four lines were typed, but one is blank and one repeats Table 1 once trimmed, so the count
    // is 2 before anything is generated.
    EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("2")));

    click(button(panel, QStringLiteral("Generate QR Codes")));
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("QR codes generated."); })) << shownNotice().toStdString();
    const QStringList cards = cardTexts(panel);
    // Stops the test on a wrong count, because the next lines index both cards.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards[0].contains(QStringLiteral("|Table 1"))) << cards[0].toStdString();
    EXPECT_TRUE(cards[1].contains(QStringLiteral("|VIP Room"))) << cards[1].toStdString();
    EXPECT_TRUE(work().items()[1].orderUrl.endsWith(QStringLiteral("?table=VIP%20Room")));

    // Blank lines only: refused, and the codes made before stay.
    typeNames(panel, QStringLiteral("  \n \n"));
    click(button(panel, QStringLiteral("Generate QR Codes")));
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("Enter at least one table name."); })) << shownNotice().toStdString();
    EXPECT_TRUE(shownNoticeIsError());
    // The two cards from the first run are still shown.
    EXPECT_EQ(cardTexts(panel).size(), 2);
}

TEST_F(QrCodesTest, CopyLinkPutsTheTablesLinkOnTheClipboard)
{
    SettingsTableQrPanel* panel = openTablePanel(800);
    typeNames(panel, QStringLiteral("Window Side"));
    click(button(panel, QStringLiteral("Generate QR Codes")));
    ASSERT_TRUE(waitUntil([&] { return cardTexts(panel).size() == 1; })) << shownNotice().toStdString();
    // Emptied first, so that a link left there earlier cannot satisfy the check below.
    QGuiApplication::clipboard()->clear();
    click(button(panel, QStringLiteral("Copy Link")));
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("QR link copied."); })) << shownNotice().toStdString();
    // The expected link is built by the same function the customer links use, so this checks which
    // table was copied; the encoding has its own test above.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), buildKobuCustomerOrderUrl(slug(), QStringLiteral("Window Side")));
}

// Typed names belong to the user's work and survive a change of restaurant, whereas generated
// codes carry the old restaurant's slug and must go.
TEST_F(QrCodesTest, AnotherRestaurantEmptiesTheCodesButKeepsTheNames)
{
    SettingsTableQrPanel* panel = openTablePanel(800);
    typeNames(panel, QStringLiteral("Table 1"));
    click(button(panel, QStringLiteral("Generate QR Codes")));
    ASSERT_TRUE(waitUntil([&] { return cardTexts(panel).size() == 1; })) << shownNotice().toStdString();

    const QString other = createRestaurant(QStringLiteral("Harbour Cafe"), QStringLiteral("harbour-cafe"));
    const UserAccess access = signInAs(QStringLiteral("manager"), other);
    // Switches the existing tab to the other restaurant. The wait that follows matters, since the
    // panel is to be read only after the new settings have loaded.
    tab->setInputs(restaurantSummary(other), access, 1);
    ASSERT_TRUE(waitUntil([&] { return !tab->state()->isLoading(); }));
    // The tab is not shown anew, because the test is about what its state keeps across the switch.
    SettingsTableQrPanel* again = openTablePanel(800, false);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(labelTexts(again).contains(QStringLiteral("No QR codes generated yet")));
    EXPECT_EQ(again->namesField()->toPlainText(), QStringLiteral("Table 1"));
    click(button(again, QStringLiteral("Generate QR Codes")));
    ASSERT_TRUE(waitUntil([&] { return cardTexts(again).size() == 1; }));
    // The same name now gives a link with the new slug.
    EXPECT_EQ(work().items()[0].orderUrl, buildKobuCustomerOrderUrl(QStringLiteral("harbour-cafe"), QStringLiteral("Table 1")));
}

TEST_F(QrCodesTest, TheRestaurantPanelCopiesAndDownloadsTheRestaurantsLink)
{
    // With an origin set, Download goes straight to the share; without one it would stop at a
    // question first.
    prefs.setValue(QLatin1String(kobuOrderingSiteOriginPreference), QStringLiteral("https://order.spicegarden.test"));
    // The padding checks that the panel shows the trimmed name.
    brand(QStringLiteral("  Spice Garden "));
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Restaurant QR Generator")));
    SettingsRestaurantQrPanel* panel = nullptr;
    waitUntil([&] { return (panel = shown<SettingsRestaurantQrPanel>(tab.get()).value(0)) != nullptr; });
    ASSERT_NE(panel, nullptr);
    const QString link = buildKobuCustomerOrderUrl(slug());
    // The restaurant's own link has no table argument, so the code leads to the menu without
    // naming a table.
    EXPECT_TRUE(labelTexts(panel).contains(link));
    EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("Spice Garden")));
    EXPECT_NE(panel->findChild<QrPosterA5Preview*>(), nullptr);

    QGuiApplication::clipboard()->clear();
    click(button(panel, QStringLiteral("Copy Link")));
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("QR link copied."); })) << shownNotice().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);

    // A Save As the user cancels says nothing of a poster.
    share.cancels = true;
    click(button(panel, QStringLiteral("Download QR")));
    ASSERT_TRUE(waitUntil([&] { return share.cancelled == 1; }));
    // Gives a wrong notice the chance to appear; checking at once could pass before it is shown.
    processEvents(5);
    EXPECT_EQ(shownNotice(), QStringLiteral("QR link copied."));
    share.cancels = false;
    click(button(panel, QStringLiteral("Download QR")));
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("Restaurant QR poster generated."); })) << shownNotice().toStdString();
    // The cancelled attempt left no entry, so the poster just made is the first.
    ASSERT_EQ(share.shared.size(), 1);
    EXPECT_EQ(share.shared[0].second, QStringLiteral("spice-garden-restaurant-qr.pdf"));
    // Reads the code from the drawn page, which proves that the printed picture scans and not
    // merely that the link was passed along.
    EXPECT_EQ(scannedQrText(share.shared[0].first), link);
}

TEST_F(QrCodesTest, WhileTheOrderingSiteIsThePlaceholderBothPagesSaySo)
{
    ScopedEnvironment environment;
    // A value set on the machine running the test would count as a configured site and hide the
    // notice.
    environment.unset(kobuOrderingSiteOriginVariable);
    const QString notice =
        QStringLiteral("These QR codes point to no ordering site until its address is set (KOBU_ORDERING_SITE_ORIGIN).");
    // Opens the restaurant panel as an admin and returns null if it does not appear, which the
    // caller asserts on.
    const auto restaurantPanel = [this] {
        showTab(QStringLiteral("admin"));
        click(card(tab.get(), QStringLiteral("Restaurant QR Generator")));
        SettingsRestaurantQrPanel* panel = nullptr;
        waitUntil([&] { return (panel = shown<SettingsRestaurantQrPanel>(tab.get()).value(0)) != nullptr; });
        return panel;
    };
    // The placeholder pass has to come first, because the preference written in the second pass
    // stays set. Both panels are reopened in each pass, so their labels are read under the current
    // setting.
    for (const bool placeholder : {true, false}) {
        SCOPED_TRACE(placeholder ? "placeholder" : "set");
        if (!placeholder)
            prefs.setValue(QLatin1String(kobuOrderingSiteOriginPreference), QStringLiteral("https://order.spicegarden.test"));
        SettingsTableQrPanel* tables = openTablePanel(800);
        ASSERT_NE(tables, nullptr);
        // Comparing with the flag checks both directions: the notice is present in the first pass
        // and absent in the second.
        EXPECT_EQ(labelTexts(tables).contains(notice), placeholder);
        SettingsRestaurantQrPanel* restaurant = restaurantPanel();
        ASSERT_NE(restaurant, nullptr);
        EXPECT_EQ(labelTexts(restaurant).contains(notice), placeholder);
    }
}

TEST_F(QrCodesTest, ATablePosterIsOneA5PageWhoseCodeScansToTheTablesLink)
{
    prefs.setValue(QLatin1String(kobuOrderingSiteOriginPreference), QStringLiteral("https://order.spicegarden.test"));
    brand(QStringLiteral("Spice Garden"));
    SettingsTableQrPanel* panel = openTablePanel(800);
    typeNames(panel, QStringLiteral("Table 1"));
    click(button(panel, QStringLiteral("Generate QR Codes")));
    ASSERT_TRUE(waitUntil([&] { return cardTexts(panel).size() == 1; })) << shownNotice().toStdString();
    click(button(panel, QStringLiteral("Download QR")));
    ASSERT_TRUE(waitUntil([&] { return shownNotice() == QStringLiteral("Table QR poster generated."); })) << shownNotice().toStdString();
    ASSERT_EQ(share.shared.size(), 1);
    EXPECT_EQ(share.shared[0].second, QStringLiteral("spice-garden-table-1-qr.pdf"));

    const QByteArray pdf = share.shared[0].first;
    const PdfReading reading = readPdf(pdf);
    ASSERT_EQ(reading.pageSizes.size(), 1);
    // A5 is 148 by 210 mm, and a PDF point is 1/72 inch: 148 / 25.4 x 72 = 419.53 and 210 / 25.4 x
    // 72 = 595.28.
    EXPECT_NEAR(reading.pageSizes[0].width(), 419.53, 0.05);
    EXPECT_NEAR(reading.pageSizes[0].height(), 595.28, 0.05);
    for (const char* text : {"Spice Garden", "SCAN TO ORDER", "Table 1", "If scanning does not work, type this link:",
                             "Powered by Kobu"})
        EXPECT_TRUE(reading.text.contains(QLatin1String(text))) << text;
    // With a site configured, the warning printed on placeholder posters must not appear.
    EXPECT_FALSE(reading.text.contains(QStringLiteral("no ordering site")));
    EXPECT_EQ(scannedQrText(pdf), buildKobuCustomerOrderUrl(slug(), QStringLiteral("Table 1")));
}

// Until an ordering site is set, a poster is made only when asked for
// again, and the paper itself says its code leads nowhere.
TEST_F(QrCodesTest, WithNoOrderingSiteTheDownloadAsksFirstAndEachPosterSaysSo)
{
    ScopedEnvironment environment;
    environment.unset(kobuOrderingSiteOriginVariable);
    // Without this state the question below would never open, so the test stops here instead of
    // waiting for it.
    ASSERT_TRUE(kobuOrderingSiteIsPlaceholder());
    brand(QStringLiteral("Spice Garden"));
    // Presses Download, answers the question with the named button and waits for the notice in
    // done. An empty done means that no notice is expected, as after Cancel. A failed ASSERT
    // leaves only this lambda, not the test that called it.
    const auto download = [&](QWidget* panel, const QString& choice, const QString& done) {
        click(button(panel, QStringLiteral("Download QR")));
        QDialog* dialog = awaitDialog(QStringLiteral("No Ordering Site Set"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(labelTexts(dialog).join(' ').contains(QStringLiteral("point to no ordering site")));
        // The dialog and the button's text are captured by value, so the click does not lean on
        // this call's references.
        fromInsideTheLoop([dialog, choice] { SettingsPageFixture::button(dialog, choice)->click(); });
        // The dialog must be gone before the next download looks for one with the same title.
        ASSERT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("No Ordering Site Set")) == nullptr; }));
        if (!done.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return shownNotice() == done; })) << shownNotice().toStdString();
        }
    };
    // Collapsing white space lets a sentence match even where the page wraps it over several
    // lines.
    const auto expectWarned = [&](const QByteArray& pdf, const QString& link) {
        const QString text = readPdf(pdf).text.simplified();
        EXPECT_TRUE(text.contains(QStringLiteral("This QR code points to no ordering site yet. Do not print it until the ordering "
                                                 "site's address is set.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("This link leads to no ordering site yet:")));
        // The usual hint to type the link gives way to the warning; the two must not stand
        // together.
        EXPECT_FALSE(text.contains(QStringLiteral("If scanning does not work")));
        // The warned poster still carries a readable code with the full link.
        EXPECT_EQ(scannedQrText(pdf), link);
    };

    SettingsTableQrPanel* tables = openTablePanel(800);
    typeNames(tables, QStringLiteral("Table 1"));
    click(button(tables, QStringLiteral("Generate QR Codes")));
    ASSERT_TRUE(waitUntil([&] { return cardTexts(tables).size() == 1; })) << shownNotice().toStdString();
    download(tables, QStringLiteral("Cancel"), QString());
    // A cancelled download gives no signal to wait for, so a fixed pause lets a poster made by
    // mistake show up.
    QTest::qWait(200);
    EXPECT_TRUE(share.shared.isEmpty());
    EXPECT_NE(shownNotice(), QStringLiteral("Table QR poster generated."));
    download(tables, QStringLiteral("Download Anyway"), QStringLiteral("Table QR poster generated."));
    ASSERT_EQ(share.shared.size(), 1);
    expectWarned(share.shared[0].first, buildKobuCustomerOrderUrl(slug(), QStringLiteral("Table 1")));

    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Restaurant QR Generator")));
    SettingsRestaurantQrPanel* restaurant = nullptr;
    waitUntil([&] { return (restaurant = shown<SettingsRestaurantQrPanel>(tab.get()).value(0)) != nullptr; });
    ASSERT_NE(restaurant, nullptr);
    download(restaurant, QStringLiteral("Download Anyway"), QStringLiteral("Restaurant QR poster generated."));
    // The share still holds the table poster, so the restaurant's is the second entry.
    ASSERT_EQ(share.shared.size(), 2);
    expectWarned(share.shared[1].first, buildKobuCustomerOrderUrl(slug()));
}

// The name is built from the branding name, the table and a fixed ending. A table of signs only,
// "#!*", leaves nothing usable and becomes "kobu-document", while a blank one becomes "table".
TEST_F(QrCodesTest, PosterFileNames)
{
    const struct {
        const char* branding;
        const char* table;
        const char* tableFile;
    } cases[] = {
        {"Spice Garden", "Table 1", "spice-garden-table-1-qr.pdf"},
        {"Spice Garden", "#!*", "spice-garden-kobu-document-qr.pdf"},
        {"Spice Garden", "   ", "spice-garden-table-qr.pdf"},
        // A blank branding name gives way to the restaurant's own name.
        {"   ", "Table 1", "<restaurant>-table-1-qr.pdf"},
    };
    // Only fills the row; each case overwrites the loaded name in the state.
    brand(QStringLiteral("x"));
    showTab(QStringLiteral("manager"));
    for (const auto& c : cases) {
        tab->state()->values().branding.restaurantName = QString::fromUtf8(c.branding);
        SettingsQrItem item;
        item.tableName = QString::fromUtf8(c.table);
        // The fixture's restaurant name is not written out in the table, so its file-name form is
        // put in for the mark here.
        const QString expected = QString::fromUtf8(c.tableFile)
                                     .replace(QStringLiteral("<restaurant>"), pdfSafeFileName(tab->state()->restaurant().name));
        EXPECT_EQ(tableQrPosterFileName(*tab->state(), item), expected) << c.table;
    }
}

// Pointer equality shows that a rendering is reused: the same item, names and logo must return the
// very same object.
TEST_F(QrCodesTest, ThePreviewCacheRendersEachKeyOnce)
{
    const SettingsQrItem item = settingsQrItem(QStringLiteral("cache-test"), QStringLiteral("Table 9"), QStringLiteral("Table 9"));
    QrPosterPreviewRender* first = buildQrPosterPreviewPng(item, QStringLiteral("Cache Cafe"), QStringLiteral("Table 9"), {});
    // Names are trimmed before they form the key, so stray spaces start no second rendering.
    EXPECT_EQ(buildQrPosterPreviewPng(item, QStringLiteral(" Cache Cafe "), QStringLiteral("Table 9 "), {}), first);
    // The logo is part of the key. Only the pointers are compared, so it does not matter whether
    // this image can be fetched.
    QrPosterPreviewRender* otherLogo =
        buildQrPosterPreviewPng(item, QStringLiteral("Cache Cafe"), QStringLiteral("Table 9"), QStringLiteral("http://127.0.0.1:9/logo.png"));
    EXPECT_NE(otherLogo, first);
    // Waits for any end, not just Done, so that a failed rendering is reported by the next check
    // at once instead of by a timeout.
    ASSERT_TRUE(waitUntil([&] { return first->status() != QrPosterPreviewRender::Status::Pending; }));
    ASSERT_EQ(first->status(), QrPosterPreviewRender::Status::Done);
    const QImage page = QImage::fromData(first->png(), "PNG");
    // A5 at 144 dpi.
    EXPECT_NEAR(page.width(), 839, 2);
    // 144 dpi is two pixels per point, so 595.28 points make about 1191 pixels; the tolerance
    // absorbs rounding.
    EXPECT_NEAR(page.height(), 1191, 2);
    // Back to the first logo: the finished rendering, not a new one.
    EXPECT_EQ(buildQrPosterPreviewPng(item, QStringLiteral("Cache Cafe"), QStringLiteral("Table 9"), {}), first);
    QTemporaryDir dir;
    page.save(dir.filePath(QStringLiteral("preview.png")));
    // The preview must scan as well, since it shows the real code and not a sketch of it.
    EXPECT_EQ(scannedPngText(dir, dir.filePath(QStringLiteral("preview.png"))), item.orderUrl);
}

TEST_F(QrCodesTest, DesktopTableCardsShowTheRenderedPoster)
{
    // Wide enough for the desktop layout, whose cards hold a rendered picture of the poster.
    SettingsTableQrPanel* panel = openTablePanel(1280);
    typeNames(panel, QStringLiteral("Patio"));
    click(button(panel, QStringLiteral("Generate QR Codes")));
    ASSERT_TRUE(waitUntil([&] { return panel->findChild<QrPosterImagePreview*>() != nullptr; }));
    QrPosterImagePreview* preview = panel->findChild<QrPosterImagePreview*>();
    // Reaching Done is all that is checked here; the cache test looks at the picture itself.
    ASSERT_TRUE(waitUntil([&] { return preview->render()->status() == QrPosterPreviewRender::Status::Done; }));
}

} // namespace
} // namespace kobu::test
