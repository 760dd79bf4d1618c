/*
 * Checks the menu PDF export and the customer link sharing, each first through its plain functions
 * or work object and then through the settings page. The export tests freeze the clock, seed the
 * menu tables, click the card and read the shared PDF back as text, along with the notices and the
 * audit log. The link tests compare the addresses built for mail, SMS and WhatsApp with the
 * expected message, then press the sheet's buttons and look at what the launcher was asked to
 * open. Failed and cancelled exports must leave no audit entry.
 */
#include "app/features/settings/customer_link_work.h"
#include "app/features/settings/menu_pdf_export.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/customer_link_sheet.h"
#include "app/shared/utils/row_values.h"
#include "platform/clock.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/recording_share.h"
#include "tests/support/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QUrlQuery>

#include <stdexcept>

namespace kobu::test {
namespace {

Row category(const char* id, const char* name)
{
    return {{"id", id}, {"name", name}};
}

// The price is a QVariant so that a case can pass a number, digits as text or text that is no
// number, as the variant rows below do with "bad".
Row item(const char* id, const char* categoryId, const char* name, const QVariant& price)
{
    return {{"id", id}, {"category_id", categoryId}, {"name", name}, {"base_price", price}};
}

Row variant(const char* itemId, const char* name, const QVariant& price)
{
    return {{"menu_item_id", itemId}, {"name", name}, {"price", price}};
}

TEST(MenuPdfWorkingSet, KeepsItemsOfTheCategoriesReadMergesSameNamesAndListsVariants)
{
    // The categories cover the awkward cases: c1 and c3 share a name, c4 has no items and c5 has a
    // blank name. Among the items, i2 points to a category that was not read and i6 to none at
    // all.
    const Rows categories {category("c1", "Starters"), category("c2", "Mains"), category("c3", "Starters"),
                           category("c4", "Drinks"), category("c5", " ")};
    const Rows items {item("i1", "c2", "Dosa", 90),       item("i2", "gone", "Secret", 10), item("i3", "c1", "Paneer Tikka", 125000),
                      item("i4", "c3", "Gobi 65", "149.5"), item("i5", "c5", "  ", 20),      item("i6", "", "Loose", 5)};
    const Rows variants {variant("i1", "Plain", 80), variant("i1", "Ghee", 110), variant("i1", "", "bad"),
                         variant("i2", "Large", 20)};
    const MenuPdfWorkingSet set = buildMenuPdfWorkingSet(categories, items, variants);

    // Every category read counts, with or without items; items and variants
    // of a category not read do not.
    EXPECT_EQ(set.categoryCount, 5);
    // The four are i1, i3, i4 and i5. The three variants all belong to i1, as the one of i2 is
    // dropped together with its item.
    EXPECT_EQ(set.itemCount, 4);
    EXPECT_EQ(set.variantCount, 3);
    ASSERT_EQ(set.sections.size(), 3);
    // Sections come in the order in which the items first reach them, not in category order: i1
    // brings Mains first although Starters leads the category list.
    EXPECT_EQ(set.sections[0].title, QStringLiteral("Mains"));
    // An item with variants gets one row for each variant and none for its base price of 90. A
    // variant without a name is written as "Variant", and an unreadable price as zero.
    EXPECT_EQ(set.sections[0].rows,
              (QList<QStringList> {{"Dosa", "Plain", "INR 80.00"}, {"Dosa", "Ghee", "INR 110.00"}, {"Dosa", "Variant", "INR 0.00"}}));
    EXPECT_EQ(set.sections[1].title, QStringLiteral("Starters"));
    EXPECT_EQ(set.sections[1].rows, (QList<QStringList> {{"Paneer Tikka", "Standard", "INR 125,000.00"},
                                                         {"Gobi 65", "Standard", "INR 149.50"}}));
    EXPECT_EQ(set.sections[2].title, QStringLiteral("Uncategorized"));
    EXPECT_EQ(set.sections[2].rows, (QList<QStringList> {{"Unnamed item", "Standard", "INR 20.00"}}));
}

TEST(MenuPdfWorkingSet, PricesAreWrittenAsEveryAmountIsAndNothingUnreadableBecomesAFigure)
{
    // Amounts are grouped in threes and rounded to two places, so 1234567.125 becomes
    // 1,234,567.13. Negative, empty and unreadable values all give INR 0.00, while spaces around a
    // number are ignored.
    const QList<std::pair<QVariant, QString>> cases {
        {125000, "INR 125,000.00"},        {149.5, "INR 149.50"},      {"1234567.125", "INR 1,234,567.13"},
        {"abc", "INR 0.00"},                {-5, "INR 0.00"},              {"-0.5", "INR 0.00"},
        {"NaN", "INR 0.00"},                {QVariant(), "INR 0.00"},      {"", "INR 0.00"},
        {" 42 ", "INR 42.00"},              {0, "INR 0.00"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(menuPdfPriceText(value), expected) << value.toString().toStdString();
}

TEST(MenuPdfWorkingSet, FileNameIsTheSafeLabelAndTheMinute)
{
    // The 59 seconds are cut off, not rounded up, so the name keeps 1405.
    const QDateTime at(QDate(2025, 3, 2), QTime(14, 5, 59));
    EXPECT_EQ(menuPdfFileName(QStringLiteral("Cafe Blue"), at), QStringLiteral("cafe-blue-menu-20250302-1405.pdf"));
    // A run of other characters becomes a single dash, as " & " does here, and the trailing "_"
    // leaves no dash behind.
    EXPECT_EQ(menuPdfFileName(QStringLiteral("Chai & Co_"), at), QStringLiteral("chai-co-menu-20250302-1405.pdf"));
}

// A share service that fails the way a full disk or a closed dialog would not.
class FailingShare : public DocumentShare {
public:
    QCoro::Task<bool> share(QByteArray, QString) override
    {
        // The co_return after the throw is never reached, but it makes this function a coroutine.
        // The exception is therefore kept in the task and comes out where the task is awaited, not
        // at the call itself.
        throw std::runtime_error("Disk is full");
        co_return false;
    }
    QCoro::Task<> print(QByteArray, QString) override { co_return; }
};

class MenuExportTest : public SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        // The time is given as local time and converted, so the 1405 in the file names holds in
        // whatever time zone the tests run.
        useManualClock().setNowUtc(QDateTime(QDate(2025, 3, 2), QTime(14, 5)).toUTC());
        setDocumentShare(&share);
    }
    void TearDown() override
    {
        setDocumentShare(nullptr);
        SettingsPageFixture::TearDown();
    }
    // Seeds the rows that the export must keep, merge or leave out. The inactive category sorts
    // first and has an item with a variant, so a missing filter would show up at once. Two active
    // categories are both called Starters, and Desserts is active but has no items.
    void seedMenu()
    {
        const auto cat = [this](const char* id, const char* name, int order, bool active) {
            return Row {{"id", id}, {"restaurant_id", restaurantId}, {"name", name}, {"sort_order", order}, {"is_active", active}};
        };
        seed(QStringLiteral("menu_categories"), {cat("cat-a", "Starters", 1, true), cat("cat-b", "Mains – Łódź", 2, true),
                                                  cat("cat-c", "Starters", 3, true), cat("cat-d", "Retired", 0, false),
                                                  cat("cat-e", "Desserts", 4, true)});
        const auto dish = [this](const char* id, const char* categoryId, const char* name, double price, int order,
                                 bool available = true) {
            return Row {{"id", id},       {"restaurant_id", restaurantId}, {"category_id", categoryId}, {"name", name},
                        {"base_price", price}, {"sort_order", order},         {"is_available", available}};
        };
        // Masala Dosa is marked as not available and is still expected in the PDF: what counts is
        // the category being active.
        seed(QStringLiteral("menu_items"),
             {dish("item-1", "cat-a", "Paneer Tikka", 125000, 1), dish("item-2", "cat-b", "Masala Dosa", 90, 2, false),
              dish("item-3", "cat-c", "Gobi 65", 149.5, 3), dish("item-4", "cat-d", "Old Soup", 60, 0)});
        const auto size = [this](const char* itemId, const char* name, double price, int order) {
            return Row {{"restaurant_id", restaurantId}, {"menu_item_id", itemId}, {"name", name}, {"price", price},
                        {"sort_order", order}};
        };
        // Ghee Roast is stored before Plain but has the higher sort order, so the output shows
        // whether the variants are sorted.
        seed(QStringLiteral("menu_variants"),
             {size("item-2", "Ghee Roast", 120, 2), size("item-2", "Plain", 90, 1), size("item-4", "Bowl", 70, 1)});
    }
    // Being idle is not enough to wait for, because the work may not have started yet, so a share
    // or an error must have arrived too. Both lists have to be empty beforehand, or the wait could
    // end before the new export does.
    void exportThroughTheCard()
    {
        click(card(tab.get(), QStringLiteral("Export Menu")));
        ASSERT_TRUE(waitUntil([this] { return !tab->state()->isBusy() && (!share.shared.isEmpty() || !errors.isEmpty()); }));
    }
    // Filters by restaurant and action, so other audit entries do not disturb the counts.
    Rows auditRows()
    {
        return await(service(QStringLiteral("audit_logs"))
                         .select()
                         .eq(QStringLiteral("restaurant_id"), restaurantId)
                         .eq(QStringLiteral("action"), QStringLiteral("settings.menu_pdf_generated"))
                         .execute());
    }

    RecordingShare share;
};

TEST_F(MenuExportTest, TheCardSharesTheActiveMenuInCategoryOrderWithEmbeddedFonts)
{
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "  Café Ōsaka  "}});
    seedMenu();
    showTab(QStringLiteral("admin"));
    exportThroughTheCard();
    ASSERT_EQ(share.shared.size(), 1);
    // The accented letters are dropped, not turned into plain ones: "é", the space and "Ō"
    // together become one dash, which gives "caf-saka". The outer spaces of the branding name
    // leave no trace.
    EXPECT_EQ(share.shared[0].second, QStringLiteral("caf-saka-menu-20250302-1405.pdf"));
    const PdfReading pdf = readPdf(share.shared[0].first);
    ASSERT_TRUE(pdf.loaded);
    // A4 upright, 595.28 x 841.89 points, rounded to whole points.
    EXPECT_EQ(pdf.firstPageSize.toSize(), QSize(595, 842));
    // Read as laid out on the page: a row stays on one line.
    const QString text = pdf.layoutText.simplified();
    // Sections follow the items' order; the two "Starters" share one table.
    QStringList order {"Café Ōsaka Menu", "MENU", "Menu Summary", "Categories", "Starters", "Paneer Tikka", "INR 125,000.00",
                       "Gobi 65", "INR 149.5", "Mains – Łódź", "Masala Dosa", "Plain", "INR 90.00", "Ghee Roast", "INR 120.00"};
    // Each search starts just after the beginning of the last match, so the texts must appear in
    // the listed order. Starting from -1 lets the first search begin at 0.
    qsizetype at = -1;
    for (const QString& expected : order) {
        const qsizetype found = text.indexOf(expected, at + 1);
        EXPECT_GT(found, at) << expected.toStdString() << " in " << text.toStdString() << " in " << text.toStdString();
        // The position moves only on a match, so one missing text is reported alone and does not
        // upset the searches after it.
        if (found > at)
            at = found;
    }
    // One heading for the two categories of that name shows that their items went into one table.
    EXPECT_EQ(text.count(QStringLiteral("Starters")), 1);
    for (const char* absent : {"Old Soup", "Bowl", "Retired", "Desserts"})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
    EXPECT_TRUE(text.contains(QStringLiteral("Paneer Tikka Standard INR 125,000.00")));
    // Counted: four active categories, three kept items, two kept variants.
    EXPECT_TRUE(text.contains(QStringLiteral("Categories Items Variants 4 3 2 Active menu categories Active menu items "
                                             "Linked item variants")));
    // Both faces are embedded, so the accents and the dash are drawn, not boxes.
    const QStringList fontLines = pdf.fonts.split(QLatin1Char('\n')).filter(QStringLiteral("NotoSans"));
    ASSERT_EQ(fontLines.size(), 2) << pdf.fonts.toStdString();
    for (const QString& line : fontLines)
        EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();

    EXPECT_EQ(shownNotice(), QStringLiteral("Menu PDF generated."));
    // The notice may be shown before the entry can be read, so the entry is awaited separately.
    ASSERT_TRUE(waitUntil([this] { return auditRows().size() == 1; }));
    const Row audit = auditRows().value(0);
    EXPECT_EQ(audit.value("entity_label").toString(), QStringLiteral("Export Menu"));
    EXPECT_EQ(audit.value("entity_type").toString(), QStringLiteral("report"));
    // The entry must name the very file that was shared.
    EXPECT_EQ(mapValue(audit.value("new_data")).value("filename").toString(), share.shared[0].second);
}

// An empty menu is no error: a PDF is still shared. With no branding seeded, both the heading and
// the file name fall back to the name of the restaurant itself.
TEST_F(MenuExportTest, WithoutActiveItemsThePdfSaysSoUnderTheRestaurantsOwnName)
{
    showTab(QStringLiteral("admin"));
    exportThroughTheCard();
    ASSERT_EQ(share.shared.size(), 1);
    EXPECT_EQ(share.shared[0].second, QStringLiteral("lotus-kitchen-menu-20250302-1405.pdf"));
    const QString text = readPdf(share.shared[0].first).text.simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Lotus Kitchen Menu")));
    EXPECT_TRUE(text.contains(QStringLiteral("No active menu items found.")));
}

TEST_F(MenuExportTest, AFailedShareIsReportedAndNotAudited)
{
    FailingShare failing;
    setDocumentShare(&failing);
    seedMenu();
    showTab(QStringLiteral("admin"));
    click(card(tab.get(), QStringLiteral("Export Menu")));
    ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty(); }));
    // The text of the exception is appended to the message the user sees.
    EXPECT_EQ(errors.last(), QStringLiteral("Could not export menu PDF: Disk is full"));
    EXPECT_TRUE(waitUntil([this] { return !tab->state()->isBusy(); }));
    // Pending events get their turn first, so that an entry written late would still be found by
    // the check below.
    processEvents();
    EXPECT_TRUE(auditRows().isEmpty());
}

// The user cancels the Save As: no entry, no word; saved the next time,
// that one alone is on record.
TEST_F(MenuExportTest, ACancelledSaveIsNeitherAuditedNorAnnounced)
{
    seedMenu();
    showTab(QStringLiteral("admin"));
    share.cancels = true;
    click(card(tab.get(), QStringLiteral("Export Menu")));
    // A cancelled save leaves neither a share nor an error to wait for, so the wait uses the count
    // of cancelled saves.
    ASSERT_TRUE(waitUntil([this] { return share.cancelled == 1 && !tab->state()->isBusy(); }));
    processEvents();
    EXPECT_EQ(shownNotice(), QString());
    // Joining the two lists checks in one step that both are empty.
    EXPECT_EQ(snacks + errors, QStringList());
    EXPECT_TRUE(auditRows().isEmpty());

    // The cancelled run left both the shares and the errors empty, which the helper's wait relies
    // on.
    share.cancels = false;
    exportThroughTheCard();
    ASSERT_EQ(share.shared.size(), 1);
    EXPECT_EQ(shownNotice(), QStringLiteral("Menu PDF generated."));
    ASSERT_TRUE(waitUntil([this] { return !auditRows().isEmpty(); }));
    processEvents();
    EXPECT_EQ(auditRows().size(), 1);
}

// One case of branding name and slug with the texts expected from them. The %1 in the message is
// where the order address goes.
struct LinkCase {
    const char* brandName;
    const char* slug;
    const char* message;
    const char* subject;
};

TEST(CustomerLink, MessageSubjectAndLinksFollowTheBrandingNameAndSlug)
{
    const QList<LinkCase> cases {
        {"", "lotus", "Order from Restaurant: %1", " Menu Link"},
        {"  Spice Hub ", "spice-hub", "Order from Spice Hub: %1", "  Spice Hub  Menu Link"},
        {"Café Ōsaka", "chai corner ü", "Order from Café Ōsaka: %1", "Café Ōsaka Menu Link"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.slug);
        RestaurantSummary restaurant;
        restaurant.id = QStringLiteral("r1");
        restaurant.name = QStringLiteral("Lotus Kitchen");
        restaurant.slug = QString::fromUtf8(c.slug);
        // The state works without a settings tab, so the branding name can be set directly and no
        // rows are needed.
        SettingsTabState state(restaurant, UserAccess());
        state.values().branding.restaurantName = QString::fromUtf8(c.brandName);
        SettingsCustomerLinkWork* work = state.tool<SettingsCustomerLinkWork>();
        ASSERT_NE(work, nullptr);
        const QString url = work->customerOrderUrl();
        // The slug is escaped as UTF-8: "chai corner ü" ends the address as
        // chai%20corner%20%C3%BC.
        EXPECT_TRUE(url.endsWith(QStringLiteral("/r/") + QUrl::toPercentEncoding(QString::fromUtf8(c.slug))));
        // A single arg() call fills the template, so the percent escapes inside the address are
        // not mistaken for further markers.
        const QString message = QString::fromUtf8(c.message).arg(url);
        EXPECT_EQ(work->shareMessage(), message);

        const QUrlQuery whatsApp(work->whatsAppUrl());
        EXPECT_EQ(work->whatsAppUrl().scheme(), QStringLiteral("https"));
        EXPECT_EQ(whatsApp.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), message);
        const QUrl mail = work->emailUrl();
        EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
        // An empty path means that no recipient is filled in.
        EXPECT_TRUE(mail.path().isEmpty());
        EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QString::fromUtf8(c.subject));
        EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), message);
        // Spaces travel as %20: mail and message apps show a "+" as a plus.
        EXPECT_FALSE(mail.toEncoded().contains('+'));
        EXPECT_EQ(work->smsUrl().scheme(), QStringLiteral("sms"));
        EXPECT_EQ(QUrlQuery(work->smsUrl()).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), message);
    }
}

class CustomerLinkSheetTest : public SettingsPageFixture {
protected:
    // Returns null when no dialog of that title appears or when it is of another type, so callers
    // check the result before using it.
    CustomerLinkSheet* openSheet()
    {
        click(button(tab.get(), QStringLiteral("Share")));
        return qobject_cast<CustomerLinkSheet*>(awaitDialog(QStringLiteral("Share customer menu")));
    }
};

TEST_F(CustomerLinkSheetTest, SendingClosesTheSheetFirstWhileCopyAndOpenKeepIt)
{
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus"}});
    showTab(QStringLiteral("waiter"));
    const QString url = tab->state()->tool<SettingsCustomerLinkWork>()->customerOrderUrl();

    CustomerLinkSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(labelTexts(sheet).contains(url));
    // Closing may delete the sheet, so it is watched through a QPointer, which turns null in that
    // case. Gone and hidden both count as closed.
    QPointer<CustomerLinkSheet> alive(sheet);
    click(sheet->button(QStringLiteral("Email")));
    ASSERT_TRUE(waitUntil([&] { return !alive || !alive->isVisible(); }));
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(QUrlQuery(launcher.opened[0]).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Lotus Menu Link"));

    // The first sheet closed when the mail was sent, so a new one is needed for the other buttons.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->button(QStringLiteral("Copy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
    EXPECT_EQ(snacks.last(), QStringLiteral("Customer menu link copied."));
    click(sheet->button(QStringLiteral("Open")));
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[1], QUrl(url));
    // Copy and Open have both been pressed by now, and the sheet must still be there for the next
    // button.
    EXPECT_TRUE(sheet->isVisible());
    click(sheet->button(QStringLiteral("WhatsApp")));
    ASSERT_EQ(launcher.opened.size(), 3);
    EXPECT_EQ(QUrlQuery(launcher.opened[2]).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              QStringLiteral("Order from Lotus: ") + url);
    // Looks for the dialog by its title and not through the pointer, which may no longer be valid
    // once the sheet has closed.
    EXPECT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Share customer menu")) == nullptr; }));
}

} // namespace
} // namespace kobu::test
