// The Menu Manager card's CSV tools on the real store: the Smart CSV import
// in both modes with its pictures, and the export read back by Python's csv
// module, through the tab's own buttons and dialog where a user meets them.
#include "app/shared/menu/menu_shown_items.h"
#include "app/features/menu/smart_csv_importer.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/features/menu/ui/menu_main_page.h"
#include "app/features/menu/ui/smart_csv_import_dialog.h"
#include "app/shared/utils/row_values.h"
#include "platform/file_picker.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/support/loopback_http.h"
#include "tests/support/saving_folder.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace kobu::test {
namespace {

// A real picture encoded in memory, so the importer gets bytes that truly decode as PNG.
QByteArray pngBytes()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Python's csv module reads the file. With edited, it also changes the
// samosa's price, adds a row and saves the result as a spreadsheet would.
QJsonArray pythonCsvRows(const QString& path, bool exported = true, const QString& edited = {})
{
    // After -c, sys.argv[1] is the file, [2] says which checks apply and [3], if given, is where
    // the edited copy goes. The check for no byte order mark and no final newline is only for
    // Kobu's own exports: Python's writer ends its last row with a line break, so an edited copy
    // must be read as "plain". The printed rows already contain the edits.
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("import csv, json, sys\n"
                                         "raw = open(sys.argv[1], 'rb').read()\n"
                                         "if sys.argv[2] == 'exported':\n"
                                         "    assert not raw.startswith(b'\\xef\\xbb\\xbf') and not raw.endswith(b'\\n')\n"
                                         "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                                         "if len(sys.argv) > 3:\n"
                                         "    head = rows[0]\n"
                                         "    for row in rows[1:]:\n"
                                         "        if row[head.index('item_name')] == 'Samosa':\n"
                                         "            row[head.index('base_price')] = '35.50'\n"
                                         "    rows.append(['Drinks', 'Lassi', 'Sweet, cold', '60.00', '12', 'true', 'veg', '996331', '5', "
                                         "'', '', '', '', ''])\n"
                                         "    with open(sys.argv[3], 'w', newline='', encoding='utf-8') as out:\n"
                                         "        csv.writer(out).writerows(rows)\n"
                                         "print(json.dumps(rows))"),
                          path, exported ? QStringLiteral("exported") : QStringLiteral("plain")};
    if (!edited.isEmpty())
        arguments << edited;
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    EXPECT_TRUE(python.waitForFinished(20000));
    // A failed assert in the script ends Python with a non-zero code, and its error text is then
    // shown here.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Makes each row one line and sorts them, so two files compare equal whatever order their rows are
// in. The edited file has its added row last, and the comparison must not depend on where a later
// export puts that item.
QStringList sortedRows(const QJsonArray& rows)
{
    QStringList lines;
    for (const QJsonValue& row : rows) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        lines << cells.join(QLatin1Char('|'));
    }
    lines.sort();
    return lines;
}

// Each test starts with one in-house facility, Wifi, which imports must keep and exports must
// leave out, and one regular item, Dosa in Mains, which the CSV rows can clash with. The picker
// and saver stand in for the system's file dialogs.
class MenuCsvToolsTest : public MenuPageFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the seeding below works on what it sets up.
        MenuPageFixture::SetUp();
        setFilePicker(&picker);
        setFileSaver(&saver);
        house = seedInHouseCategory();
        mains = seedCategory(QStringLiteral("Mains"), 1);
        wifi = seedItem(QStringLiteral("Wifi"), house, 0, 999, {{"stock_enabled", false}});
        dosa = seedItem(QStringLiteral("Dosa"), mains, 80, 5, {{"description", "Crisp"}});
    }
    void TearDown() override
    {
        MenuPageFixture::TearDown();
        // The picker and saver are members of this fixture, so the pointers handed out in SetUp
        // are withdrawn before they die with it.
        setFilePicker(nullptr);
        setFileSaver(nullptr);
    }
    // The Menu Manager card's status line, as shown.
    bool heroCardSays(const QString& text) const
    {
        auto* page = qobject_cast<MenuMainPage*>(shownPage());
        if (!page)
            return false;
        for (const QLabel* label : page->heroCard()->findChildren<QLabel*>()) {
            // A hidden label with the right text does not count, since the user would not see it.
            if (label->text() == text && label->isVisible())
                return true;
        }
        return false;
    }
    // Writes the text to a new numbered file and points the picker at it, so the next import opens
    // it. The bytes are flushed when the QFile goes out of scope, before any import can read them.
    QString csvFile(const QByteArray& text)
    {
        const QString path = files.filePath(QStringLiteral("menu-%1.csv").arg(++fileCount));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        picker.path = path;
        return path;
    }
    // Starts the import from the state and waits for it to end.
    void importWith(std::optional<SmartMenuCsvImportMode> mode)
    {
        // Queues the answer to the import question: a mode is the user's choice, nullopt a cancel.
        // It has to be queued before the import starts, because the import asks while it runs.
        prompts.importModes.push_back(mode);
        active->setPrompts(&prompts);
        active->startSmartCsvImport();
        EXPECT_TRUE(waitUntil([this] { return !active->isImportingCsv() && !active->isSaving(); }));
        settle();
    }
    // Reads the table directly rather than the tab's loaded menu, so retired rows are included.
    Rows restaurantRows(const QString& table)
    {
        return await(service(table).eq(QStringLiteral("restaurant_id"), restaurantId).execute());
    }
    // Finds active items only, because a replaced item that was ordered stays stored, retired,
    // under the same name as its successor. With no match it returns an empty row, which the tests
    // use to show that an item does not exist.
    Row itemNamed(const QString& name)
    {
        for (const Row& row : restaurantRows(QStringLiteral("menu_items"))) {
            if (row.value("name").toString() == name && row.value("is_active").toBool())
                return row;
        }
        return {};
    }
    // Gives each shown item as category/name=price followed by its variant names, such as
    // "Drinks/Lassi=From INR 50.00 Small Large". Items are sorted so that tests need not know the
    // display order, but variants keep theirs.
    QStringList shownMenu() const
    {
        QStringList shown;
        for (const MenuItemSummary& item : active->menuItems()) {
            QString text = item.category + QLatin1Char('/') + item.name + QLatin1Char('=') + formatMenuPrice(item);
            for (const MenuVariantSummary& variant : item.variants)
                text += QLatin1Char(' ') + variant.name;
            shown << text;
        }
        shown.sort();
        return shown;
    }
    // An entry may be stored after the import itself has ended, so this keeps asking until one
    // appears. If the wait runs out it returns an empty list, so check the size before taking the
    // first entry.
    Rows auditEntries(const QString& action)
    {
        Rows entries;
        waitUntil([&] {
            drainEvents();
            entries = await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute());
            return !entries.isEmpty();
        });
        return entries;
    }
    // Qt writes a visible ampersand as "&&", because a single one marks a shortcut key. The text
    // is compared as the user sees it, so "Erase & Replace" is found. Returns null when no button
    // matches.
    static QPushButton* dialogButton(QDialog* dialog, const QString& text)
    {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == text)
                return button;
        }
        return nullptr;
    }

    PathPicker picker;
    SavingFolder saver;
    QTemporaryDir files;
    int fileCount = 0;
    QString house, mains, wifi, dosa;
};

TEST_F(MenuCsvToolsTest, KeepingAddsOnlyTheNewItemsAndLeavesTheMenuAsItWas)
{
    showTab(QStringLiteral("manager"));
    // Dosa is already in the menu, Lassi's two rows make one item with two variants, and Tea has
    // no category and goes to Uncategorised. That leaves three new items.
    csvFile("category,item_name,price,stock,variant,variant_price\n"
            "Mains,Dosa,999,50,,\n"
            "Mains,Idli,40,10,,\n"
            "Drinks,Lassi,,6,Small,50\n"
            "Drinks,Lassi,,6,Large,70\n"
            ",Tea,15,3,,\n");
    importWith(SmartMenuCsvImportMode::keepCurrentMenu);
    EXPECT_EQ(picker.titles, (QStringList{"Select menu CSV:csv"}));
    ASSERT_EQ(prompts.importResults.size(), 1);
    // Each result pairs what keeping the menu would import with what replacing it would. Dosa
    // makes the difference: 3 items without it, 4 with it.
    EXPECT_EQ(prompts.importResults.first().first.items.size(), 3);
    EXPECT_EQ(prompts.importResults.first().second.items.size(), 4);
    EXPECT_EQ(prompts.importResults.first().first.existingItems, 1);
    EXPECT_EQ(snacks.value(snacks.size() - 1), QStringLiteral("CSV import complete. Items: 3, variants: 2."));

    const Row stored = storedItem(dosa);
    // The file says 999 and 50 for the dosa, but when keeping, an existing item is not updated.
    EXPECT_EQ(stored.value("base_price").toDouble(), 80);
    EXPECT_EQ(stored.value("stock_count").toLongLong(), 5);
    const Row idli = itemNamed(QStringLiteral("Idli"));
    // Idli joins the stored Mains category instead of creating a second one of that name.
    EXPECT_EQ(idli.value("category_id").toString(), mains);
    EXPECT_EQ(idli.value("sac_code").toString(), QStringLiteral("996331"));
    const Row lassi = itemNamed(QStringLiteral("Lassi"));
    // Lassi's rows leave the price blank, so its base price comes from its cheaper variant, Small
    // at 50.
    EXPECT_EQ(lassi.value("base_price").toDouble(), 50);
    // Two items were loaded; the drafts follow in category, then name order.
    EXPECT_EQ(lassi.value("sort_order").toLongLong(), 3);
    EXPECT_EQ(idli.value("sort_order").toLongLong(), 4);
    EXPECT_EQ(itemNamed(QStringLiteral("Tea")).value("sort_order").toLongLong(), 5);
    EXPECT_EQ(shownMenu(), (QStringList{"Drinks/Lassi=From INR 50.00 Small Large", "In house facilities/Wifi=INR 0.00",
                                        "Mains/Dosa=INR 80.00", "Mains/Idli=INR 40.00", "Uncategorised/Tea=INR 15.00"}));
    EXPECT_EQ(active->statusText(), QStringLiteral("Menu loaded."));

    const Rows imported = auditEntries(QStringLiteral("menu.csv_imported"));
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(imported.first().value("summary").toString(), QStringLiteral("Menu imported from CSV."));
    EXPECT_EQ(imported.first().value("entity_label").toString(), QStringLiteral("Smart CSV Importer"));
    const QVariantMap data = mapValue(imported.first().value("new_data"));
    EXPECT_EQ(data.value("items").toLongLong(), 3);
    EXPECT_EQ(data.value("variants").toLongLong(), 2);
    // The file has no SAC column, so the three codes counted here are the default given to each
    // new item.
    EXPECT_EQ(data.value("sac_codes_imported").toLongLong(), 3);
    EXPECT_FALSE(data.value("replace_current_menu").toBool());
    EXPECT_EQ(auditEntries(QStringLiteral("menu.category.created")).size(), 2); // Drinks, Uncategorised
}

TEST_F(MenuCsvToolsTest, ReplacingKeepsTheInHouseFacilitiesAndRemovesEveryRegularCategory)
{
    // Starters has no items and no orders point into it, so replacing deletes its row, whereas
    // Mains is only retired.
    const QString starters = seedCategory(QStringLiteral("Starters"), 2);
    // The order line refers to the dosa, and that is why replacing must retire the item instead of
    // deleting it.
    const Row order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"order_number", 1}, {"order_type", "dine_in"}});
    seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", order.value("id")}, {"menu_item_id", dosa},
                                            {"item_name", "Dosa"}, {"unit_price", 80.0}, {"quantity", 1}});
    showTab(QStringLiteral("admin"));
    // A ";" file: "90,50" has a decimal comma, "1,250" and "1,200" group thousands.
    csvFile("category;item_name;price;stock\nSouth;Dosa;90,50;7\nSouth;Vada;30;0\nSouth;Thali;1,250;1,200\n");
    importWith(SmartMenuCsvImportMode::replaceCurrentMenu);
    EXPECT_EQ(snacks.value(snacks.size() - 1), QStringLiteral("CSV import complete. Items: 3, variants: 0."));
    EXPECT_EQ(shownMenu(), (QStringList{"In house facilities/Wifi=INR 0.00", "South/Dosa=INR 90.50", "South/Thali=INR 1,250.00",
                                        "South/Vada=INR 30.00"}));
    // "1,200" is read as twelve hundred. Read as a decimal comma it would be a stock of about one.
    EXPECT_EQ(itemNamed(QStringLiteral("Thali")).value("stock_count").toLongLong(), 1200);
    EXPECT_TRUE(itemNamed(QStringLiteral("Thali")).value("is_available").toBool());
    QStringList categories;
    for (const Row& row : storedCategories()) {
        // Retired categories are still stored, so only the active ones are compared with what the
        // menu should have.
        if (row.value("is_active").toBool())
            categories << row.value("name").toString();
    }
    EXPECT_EQ(categories, (QStringList{"In house facilities", "South"}));
    EXPECT_TRUE(await(service(QStringLiteral("menu_categories")).eq(QStringLiteral("id"), starters).execute()).isEmpty());
    // The ordered dosa stays for its order, retired in its own category,
    // which stays for it, retired too; never in the in-house one.
    EXPECT_FALSE(storedItem(dosa).value("is_active").toBool());
    EXPECT_EQ(storedItem(dosa).value("category_id").toString(), mains);
    const Row retired = await(service(QStringLiteral("menu_categories")).eq(QStringLiteral("id"), mains).single());
    EXPECT_EQ(retired.value("name").toString(), QStringLiteral("Mains"));
    EXPECT_FALSE(retired.value("is_active").toBool());
    EXPECT_TRUE(storedItem(wifi).value("is_active").toBool());
    // Vada comes with a stock of 0 and is still imported, but as unavailable.
    EXPECT_FALSE(itemNamed(QStringLiteral("Vada")).value("is_available").toBool());
    const Rows replaced = auditEntries(QStringLiteral("menu.csv_imported"));
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced.first().value("summary").toString(), QStringLiteral("Menu replaced from CSV."));
    EXPECT_TRUE(mapValue(replaced.first().value("new_data")).value("replace_current_menu").toBool());
}

TEST_F(MenuCsvToolsTest, FiveThousandRowsGoThroughKobuServerInOneImport)
{
    showTab(QStringLiteral("manager"));
    // From here this terminal reaches the store only through kobu-server.
    ServedBackend terminal(store());
    // The served client has to act as the signed-in user before the tab is switched over to it.
    terminal.actAs(terminal.client(), userId);
    setBackend(&terminal.client());
    const QByteArray description = "\"Slow-cooked, served with rice, salad and a choice of two chutneys; " + QByteArray(140, 'x') + "\"";
    QByteArray text = "category,item_name,description,price,stock,variant,variant_price\n";
    // 4000 plain dishes and 500 thalis of two rows each make 5000 rows, 4500 items and 1000
    // variants. The description contains commas, so it is quoted, and its 209 bytes per row take
    // the file past a million bytes.
    for (int i = 1; i <= 4000; ++i)
        text += "Section " + QByteArray::number(i % 12) + ",Dish " + QByteArray::number(i) + "," + description + ","
            + QByteArray::number(40 + i % 50) + ",10,,\n";
    for (int i = 1; i <= 500; ++i) {
        for (const char* size : {"Half", "Full"})
            text += "Thalis,Thali " + QByteArray::number(i) + "," + description + ",,8," + size + ","
                + (qstrcmp(size, "Half") == 0 ? "90" : "150") + "\n";
    }
    csvFile(text);
    importWith(SmartMenuCsvImportMode::replaceCurrentMenu);
    EXPECT_EQ(prompts.importResults.first().second.rowsScanned, 5000);
    // Checked before the counts, so that a failed request shows its own message rather than just a
    // wrong number.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_EQ(snacks.value(snacks.size() - 1), QStringLiteral("CSV import complete. Items: 4500, variants: 1000."));
    const Rows stored = restaurantRows(QStringLiteral("menu_items"));
    // The new items, and the in-house facility kept; the dosa was never ordered.
    EXPECT_EQ(stored.size(), 4501);
    // The tab must load the whole menu as well, not just a first page of it.
    EXPECT_EQ(active->menuItems().size(), 4501);
    EXPECT_EQ(restaurantRows(QStringLiteral("menu_variants")).size(), 1000);
    // The tear-down still needs a backend, and the served one goes away with this test's scope.
    setBackend(&store());
}

TEST_F(MenuCsvToolsTest, PicturesComeOnlyFromTheWebOrTheFileItselfWithinTheCap)
{
    // Paths without a route answer 404, which is how /gone.png below goes missing.
    LoopbackWebServer web(404, "missing");
    web.route(QStringLiteral("/ok.png"), 200, pngBytes());
    QFile webp(QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures/dish.webp"));
    ASSERT_TRUE(webp.open(QIODevice::ReadOnly));
    web.route(QStringLiteral("/dish.webp"), 200, webp.readAll());
    web.route(QStringLiteral("/huge.png"), 200, QByteArray(16 * 1024 * 1024, 'x'));
    // The address ends in .png but the body is an SVG, so this picture must be refused for its
    // content.
    web.route(QStringLiteral("/text.png"), 200, "<svg xmlns='http://www.w3.org/2000/svg'/>");
    const QString local = files.filePath(QStringLiteral("local.png"));
    QFile localFile(local);
    ASSERT_TRUE(localFile.open(QIODevice::WriteOnly));
    localFile.write(pngBytes());
    // Closed so that a complete, valid picture is on disk. The import then refuses it for being a
    // local path, not because it cannot be read.
    localFile.close();
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes().toBase64());
    QString text = QStringLiteral("item_name,price,stock,image_url\n");
    text += QStringLiteral("Web,10,1,%1\n").arg(web.url(QStringLiteral("/ok.png")));
    text += QStringLiteral("Webp,10,1,%1\n").arg(web.url(QStringLiteral("/dish.webp")));
    // A data: link contains a comma, so the cell has to be quoted or it would split in two. The
    // NoComma row below lacks that comma and so has no picture data.
    text += QStringLiteral("Inline,10,1,\"%1\"\n").arg(data);
    text += QStringLiteral("Missing,10,1,%1\n").arg(web.url(QStringLiteral("/gone.png")));
    text += QStringLiteral("Huge,10,1,%1\n").arg(web.url(QStringLiteral("/huge.png")));
    text += QStringLiteral("Text,10,1,%1\n").arg(web.url(QStringLiteral("/text.png")));
    text += QStringLiteral("Local,10,1,%1\n").arg(local);
    text += QStringLiteral("NoComma,10,1,data:image/png;base64\n");
    showTab(QStringLiteral("manager"));
    csvFile(text.toUtf8());
    importWith(SmartMenuCsvImportMode::keepCurrentMenu);
    // Web, Webp and Inline get their pictures and the other five are skipped. A skipped picture
    // does not cost the item: all eight are imported.
    EXPECT_EQ(snacks.value(snacks.size() - 1), QStringLiteral("CSV import complete. Items: 8, variants: 0. Images imported: 3, skipped: 5."));
    // Rows are counted with the header as row 1, so Local, the seventh item, is row 8.
    EXPECT_TRUE(prompts.importResults.first().second.warnings.contains(
        QStringLiteral("Row 8: image skipped; only http(s) links and data: images are imported.")));
    for (const char* name : {"Web", "Webp", "Inline"}) {
        const QString url = itemNamed(QLatin1String(name)).value("image_url").toString();
        EXPECT_TRUE(url.startsWith(QLatin1String("http://127.0.0.1:"))) << name << url.toStdString();
        // The source links start with the same loopback address, so this path, made of the
        // restaurant and the item's name, is what shows that an uploaded copy was stored.
        EXPECT_TRUE(url.contains(QStringLiteral("/%1/menu-import/%2/").arg(restaurantId, QString::fromLatin1(name).toLower())))
            << url.toStdString();
    }
    for (const char* name : {"Missing", "Huge", "Text", "Local", "NoComma"}) {
        EXPECT_TRUE(itemNamed(QLatin1String(name)).value("image_url").isNull()) << name;
        // The check above would also pass for an item that does not exist, because an empty row
        // has no image_url. This one proves the item was imported.
        EXPECT_FALSE(itemNamed(QLatin1String(name)).isEmpty()) << name;
    }
    EXPECT_EQ(mapValue(auditEntries(QStringLiteral("menu.csv_imported")).first().value("new_data")).value("images_skipped").toLongLong(),
              5);
}

TEST_F(MenuCsvToolsTest, NothingIsWrittenWhenTheUserStopsOrTheFileHasNothingToTake)
{
    showTab(QStringLiteral("manager"));
    const int before = int(restaurantRows(QStringLiteral("menu_items")).size());
    // No path means the user closed the file picker, so the import ends before asking anything.
    // The answers queued in this test are all cancels, so one left unused cannot start an import
    // later.
    picker.path.reset();
    importWith(std::nullopt);
    EXPECT_TRUE(prompts.importResults.isEmpty());
    EXPECT_EQ(active->statusText(), QStringLiteral("Menu loaded."));

    csvFile("");
    importWith(std::nullopt);
    // An empty file is reported as unreadable, unlike the closed picker above, which leaves no
    // message.
    EXPECT_EQ(errors.value(errors.size() - 1), QStringLiteral("Could not read the selected CSV file."));

    csvFile("item_name,price\nSamosa,20\n");
    importWith(std::nullopt); // the confirmation is cancelled
    // One result after three attempts: only the file with a valid item got as far as the
    // confirmation.
    EXPECT_EQ(prompts.importResults.size(), 1);
    EXPECT_EQ(int(restaurantRows(QStringLiteral("menu_items")).size()), before);
    EXPECT_EQ(active->statusText(), QStringLiteral("Menu loaded."));

    // A file of existing items only has nothing to keep.
    await(active->csvImporter().importSmartMenuCsv(active->csvImporter().parseSmartMenuCsv("item_name,category,price\nDosa,Mains,5", true),
                                                   false));
    // The importer is called directly here because the dialog turns Keep Current Menu off for such
    // a file.
    EXPECT_EQ(errors.value(errors.size() - 1), QStringLiteral("No valid menu items to import."));
    EXPECT_EQ(int(restaurantRows(QStringLiteral("menu_items")).size()), before);
    EXPECT_FALSE(active->isImportingCsv());
}

TEST_F(MenuCsvToolsTest, TheImportDialogShowsWhatWasFoundAndReplacesThroughItsRedButton)
{
    showTab(QStringLiteral("manager"));
    // One row for each thing the summary reports: Dosa exists already, Pizza is new with two
    // variants, the last row has no name, and Notes is a column the importer does not know.
    // Keeping would thus import 1 item and replacing 2.
    csvFile("item_name,category,price,stock,variant_name,variant_price,Notes\n"
            "Dosa,Mains,85,4,,,x\n"
            "Pizza,Mains,300,5,Small,250,\n"
            "Pizza,Mains,,5,Medium,350,\n"
            ",Mains,10,1,,,\n");
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->importButton());
    QDialog* dialog = waitForDialog(QStringLiteral("Smart CSV Importer"));
    ASSERT_NE(dialog, nullptr);
    // The import is waiting for an answer in the dialog, so the tab is busy and its button and
    // status line must say so.
    EXPECT_TRUE(active->isImportingCsv());
    EXPECT_EQ(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->importButton()->text(), QStringLiteral("Importing..."));
    EXPECT_TRUE(heroCardSays(QStringLiteral("Preparing Smart CSV import...")));
    const QStringList lines = static_cast<SmartCsvImportDialog*>(dialog)->summaryLines();
    for (const char* expected : {"Rows scanned: 4", "Menu items ready if keeping current menu: 1",
                                 "Menu items ready if replacing current menu: 2", "Variants ready: 2",
                                 "Rows assigned to Uncategorised: 0", "Rows with missing stock turned unavailable: 0",
                                 "Image references found: 0", "Existing Kobu items detected: 1", "Invalid rows skipped: 1",
                                 "Ignored unsupported columns:", "Notes", "Warnings:", "• Row 5 skipped: missing item name."})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected << " not in " << lines.join('|').toStdString();
    EXPECT_TRUE(dialogButton(dialog, QStringLiteral("Keep Current Menu"))->isEnabled());
    QPushButton* replace = dialogButton(dialog, QStringLiteral("Erase & Replace"));
    ASSERT_NE(replace, nullptr);
    // What the Menu Manager card's status line said while the import ran.
    QStringList statusLines;
    // Declared after statusLines and so destroyed before it, which ends the connection while the
    // list it writes to still exists.
    QObject watcher;
    QObject::connect(active, &AdminMenuTabState::changed, &watcher, [this, &statusLines] {
        // The signal also fires when the status has not changed, so repeats are dropped.
        if (statusLines.isEmpty() || statusLines.last() != active->statusText())
            statusLines << active->statusText();
    });
    // The click is queued, so it happens in the event loop that waitUntil runs, as a user's click
    // would. With the button as context, it is dropped if the button is deleted first.
    QTimer::singleShot(0, replace, [replace] { replace->click(); });
    ASSERT_TRUE(waitUntil([this] { return !snacks.isEmpty() && snacks.last().startsWith(QLatin1String("CSV import complete.")); }));
    EXPECT_TRUE(statusLines.contains(QStringLiteral("Replacing menu from CSV..."))) << statusLines.join('|').toStdString();
    settle();
    EXPECT_EQ(snacks.value(snacks.size() - 1), QStringLiteral("CSV import complete. Items: 2, variants: 2."));
    // Pizza's own price in the file is 300, but an item with variants shows its lowest variant
    // price, 250.
    EXPECT_EQ(shownMenu(), (QStringList{"In house facilities/Wifi=INR 0.00", "Mains/Dosa=INR 85.00",
                                        "Mains/Pizza=From INR 250.00 Small Medium"}));
    EXPECT_TRUE(storedItem(dosa).isEmpty()); // never ordered: gone
    EXPECT_FALSE(active->isImportingCsv());
    EXPECT_EQ(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->importButton()->text(), QStringLiteral("Smart CSV Importer"));

    // Only existing items: keeping is off, replacing still possible; Cancel writes nothing.
    csvFile("item_name,category,price\nDosa,Mains,99\n");
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->importButton());
    QDialog* second = waitForDialog(QStringLiteral("Smart CSV Importer"));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(dialogButton(second, QStringLiteral("Keep Current Menu"))->isEnabled());
    EXPECT_TRUE(dialogButton(second, QStringLiteral("Erase & Replace"))->isEnabled());
    QPushButton* cancel = dialogButton(second, QStringLiteral("Cancel"));
    QTimer::singleShot(0, cancel, [cancel] { cancel->click(); });
    // A cancelled import gives no completion message to wait for, so the busy flag is what tells
    // that it has ended.
    ASSERT_TRUE(waitUntil([this] { return !active->isImportingCsv(); }));
    // Still the 85 from the replacement before, not the 99 of the cancelled file.
    EXPECT_EQ(itemNamed(QStringLiteral("Dosa")).value("base_price").toDouble(), 85);
    EXPECT_EQ(active->statusText(), QStringLiteral("Menu loaded."));

    // Every row invalid: neither choice can delete anything.
    csvFile("item_name,price\n,1\nTea,\n");
    // The first row has no name and Tea has no price, so there is nothing to import, and replacing
    // would only empty the menu.
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->importButton());
    QDialog* third = waitForDialog(QStringLiteral("Smart CSV Importer"));
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(dialogButton(third, QStringLiteral("Keep Current Menu"))->isEnabled());
    EXPECT_FALSE(dialogButton(third, QStringLiteral("Erase & Replace"))->isEnabled());
    // reject() is also what Escape and the window's close button lead to, so this covers leaving
    // the dialog without pressing any of its buttons.
    QTimer::singleShot(0, third, [third] { third->reject(); });
    ASSERT_TRUE(waitUntil([this] { return !active->isImportingCsv(); }));
}

TEST_F(MenuCsvToolsTest, RowsWhoseNumbersAreNotPlainAreRefusedInTheDialogAndPricesAreStoredToThePaisa)
{
    showTab(QStringLiteral("manager"));
    // Tea is the one row that gets through. "1 000" and "1e3" could pass for a thousand, but a
    // guess could store a wrong price, so the row is refused and the user is told what to write.
    csvFile("item_name,category,price,stock,gst_percent\n"
            "Thali,Mains,1 000,4,\n"
            "Naan,Mains,1e3,4,\n"
            "Soup,Mains,90,4,abc\n"
            "Tea,Drinks,10.005,4,-5\n");
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->importButton());
    QDialog* dialog = waitForDialog(QStringLiteral("Smart CSV Importer"));
    ASSERT_NE(dialog, nullptr);
    const QStringList lines = static_cast<SmartCsvImportDialog*>(dialog)->summaryLines();
    for (const char* expected : {"Menu items ready if keeping current menu: 1", "Invalid rows skipped: 3",
                                 "• Row 2 skipped: price \"1 000\" is not a number; write digits only, e.g. 1250.50.",
                                 "• Row 3 skipped: price \"1e3\" is not a number; write digits only, e.g. 1250.50.",
                                 "• Row 4 skipped: gst_percent \"abc\" is not a number; write digits only, e.g. 1250.50."})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected << " not in " << lines.join('|').toStdString();
    QPushButton* keep = dialogButton(dialog, QStringLiteral("Keep Current Menu"));
    ASSERT_NE(keep, nullptr);
    QTimer::singleShot(0, keep, [keep] { keep->click(); });
    ASSERT_TRUE(waitUntil([this] { return !snacks.isEmpty() && snacks.last().startsWith(QLatin1String("CSV import complete.")); }));
    settle();
    // A refused row must leave no item at all, not one with a price of zero.
    EXPECT_TRUE(itemNamed(QStringLiteral("Thali")).isEmpty());
    EXPECT_TRUE(itemNamed(QStringLiteral("Naan")).isEmpty());
    EXPECT_TRUE(itemNamed(QStringLiteral("Soup")).isEmpty());
    const Row tea = itemNamed(QStringLiteral("Tea"));
    // 10.005 is half a paisa past 10.00 and rounds up to 10.01. The GST of -5 is a plain number,
    // so its row is not refused, but it is stored as 0.
    EXPECT_EQ(tea.value("base_price").toDouble(), 10.01);
    EXPECT_EQ(tea.value("gst_percent").toDouble(), 0);
}

TEST_F(MenuCsvToolsTest, ExportedMenuReadsInPythonAndComesBackEditedThroughTheDialog)
{
    const QString starters = seedCategory(QStringLiteral("Starters"), 2);
    // A comma, quotes and a line break in one description: each of them forces quoting in CSV and
    // would break the row if written as is.
    seedItem(QStringLiteral("Samosa"), starters, 30, 20, {{"description", "Crisp, \"hot\"\nwith chutney"}});
    // Spreadsheets take a cell that starts with "=" for a formula, so this name tests how the
    // export writes it and whether the import gets the same name back.
    const QString thali = seedItem(QStringLiteral("=Thali"), mains, 200, 8, {{"gst_percent", 12.5}, {"sac_code", "998877"}});
    seedVariant(thali, QStringLiteral("Mini"), 150);
    seedVariant(thali, QStringLiteral("Full"), 250, false);
    showTab(QStringLiteral("manager"));
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->exportButton());
    ASSERT_TRUE(waitUntil([this] { return !snacks.isEmpty() && snacks.last() == QLatin1String("Menu CSV exported."); }));
    ASSERT_TRUE(waitUntil([this] { return !active->isExportingCsv(); }));
    // The saver records each request, so one title means the user was asked once where to save.
    EXPECT_EQ(saver.titles, (QStringList{"Export Kobu Menu CSV"}));
    const QString local = clock().nowLocal().toString(QStringLiteral("yyyyMMdd-HHmm"));
    EXPECT_EQ(saver.names, (QStringList{QStringLiteral("lotus-kitchen-menu-%1.csv").arg(local)}));
    const QString exported = saver.folder.filePath(saver.names.first());

    const QString edited = files.filePath(QStringLiteral("edited.csv"));
    const QJsonArray rows = pythonCsvRows(exported, true, edited);
    // The rows are the header, Mini, Full, Dosa, Samosa and the Lassi added by the script.
    ASSERT_EQ(rows.size(), 6); // the header and the last, added row
    const QJsonArray header = rows.at(0).toArray();
    EXPECT_EQ(header.size(), 14);
    EXPECT_EQ(header.at(0).toString(), QStringLiteral("category"));
    EXPECT_EQ(header.at(13).toString(), QStringLiteral("variant_vavu_type"));
    // The thali's two variants, the dosa (Mains), then the samosa; no Wifi.
    const QJsonArray full = rows.at(2).toArray();
    // The export puts an apostrophe before the "=". The import has to take it off again, as the
    // shown menu further down proves.
    EXPECT_EQ(full.at(1).toString(), QStringLiteral("'=Thali"));
    // The item was seeded at 200, but with variants the export gives the lowest variant price,
    // Mini's 150.
    EXPECT_EQ(full.at(3).toString(), QStringLiteral("150.00"));
    EXPECT_EQ(full.at(7).toString(), QStringLiteral("998877"));
    EXPECT_EQ(full.at(8).toString(), QStringLiteral("12.5"));
    EXPECT_EQ(full.at(10).toString(), QStringLiteral("Full"));
    EXPECT_EQ(full.at(11).toString(), QStringLiteral("250.00"));
    // Full was seeded as unavailable, and that must be in the file or the round trip would put it
    // back on sale.
    EXPECT_EQ(full.at(12).toString(), QStringLiteral("false"));
    EXPECT_EQ(rows.at(3).toArray().at(1).toString(), QStringLiteral("Dosa"));
    EXPECT_EQ(rows.at(3).toArray().at(3).toString(), QStringLiteral("80.00"));
    EXPECT_EQ(rows.at(4).toArray().at(2).toString(), QStringLiteral("Crisp, \"hot\"\nwith chutney"));

    // The edited file goes back in, replacing the menu.
    picker.path = edited;
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->importButton());
    QDialog* dialog = waitForDialog(QStringLiteral("Smart CSV Importer"));
    ASSERT_NE(dialog, nullptr);
    // The importer must know every column the export writes, or data would be lost on the way back
    // in.
    EXPECT_FALSE(static_cast<SmartCsvImportDialog*>(dialog)->summaryLines().contains(QStringLiteral("Ignored unsupported columns:")));
    QPushButton* replace = dialogButton(dialog, QStringLiteral("Erase & Replace"));
    QTimer::singleShot(0, replace, [replace] { replace->click(); });
    // The list already holds the export's message, so last() has an entry to read, and the wait
    // goes on until the import adds its own.
    ASSERT_TRUE(waitUntil([this] { return snacks.last().startsWith(QLatin1String("CSV import complete.")); }));
    settle();
    // Thali, Dosa, Samosa and the added Lassi make four items, and the two variants are both the
    // thali's.
    EXPECT_EQ(snacks.value(snacks.size() - 1), QStringLiteral("CSV import complete. Items: 4, variants: 2."));
    EXPECT_EQ(shownMenu(), (QStringList{"Drinks/Lassi=INR 60.00", "In house facilities/Wifi=INR 0.00", "Mains/=Thali=From INR 150.00 Mini Full",
                                        "Mains/Dosa=INR 80.00", "Starters/Samosa=INR 35.50"}));
    const Row samosa = itemNamed(QStringLiteral("Samosa"));
    EXPECT_EQ(samosa.value("description").toString(), QStringLiteral("Crisp, \"hot\"\nwith chutney"));
    const Row newThali = itemNamed(QStringLiteral("=Thali"));
    EXPECT_EQ(newThali.value("gst_percent").toDouble(), 12.5);
    EXPECT_EQ(newThali.value("sac_code").toString(), QStringLiteral("998877"));

    // Exporting again gives the same rows but the edits.
    snacks.clear();
    // The messages were cleared first, because an old one would end the wait below before this
    // export has run.
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->exportButton());
    ASSERT_TRUE(waitUntil([this] { return !snacks.isEmpty() && !active->isExportingCsv(); }));
    EXPECT_EQ(snacks.value(snacks.size() - 1), QStringLiteral("Menu CSV exported."));
    // The second export must equal the edited file cell by cell. That is why the script writes
    // 35.50, 60.00 and true in the export's own form: 35.5 would be the same price but a different
    // cell.
    EXPECT_EQ(sortedRows(pythonCsvRows(saver.folder.filePath(saver.names.last()))), sortedRows(pythonCsvRows(edited, false)));
}

TEST_F(MenuCsvToolsTest, ExportSaysWhenThereIsNothingToSaveOrTheSaveWasCancelled)
{
    showTab(QStringLiteral("manager"));
    saver.cancel = true;
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->exportButton());
    ASSERT_TRUE(waitUntil([this] { return !snacks.isEmpty() && !active->isExportingCsv(); }));
    // Cancelling the save is the user's choice, so it is told as an ordinary message and not as an
    // error.
    EXPECT_EQ(snacks.value(snacks.size() - 1), QStringLiteral("CSV export cancelled."));

    // Without the dosa only Wifi is left, and in-house facilities are not exported. The row is
    // removed behind the tab's back, so the menu has to be loaded again before the tab knows.
    await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), dosa).remove());
    await(active->loadMenu());
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->exportButton());
    ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty() && !active->isExportingCsv(); }));
    EXPECT_EQ(errors.value(errors.size() - 1), QStringLiteral("No regular menu items available to export."));
    // The one title is from the cancelled save. With nothing to export, the user is not asked for
    // a place to save.
    EXPECT_EQ(saver.titles.size(), 1);
}

} // namespace
} // namespace kobu::test
