/*
 * Pictures the CSV importer's confirmation dialog for three files: a mixed one, one with names to
 * clean and one with unknown columns. A scene hands its CSV text to shootImport, which writes it
 * to a temporary file, makes the file picker answer with that path and clicks the import button on
 * the Menu Manager card. The dialog is shot and rejected, so nothing is imported.
 */
#include "app/features/menu/ui/menu_main_page.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "platform/file_picker.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace kobu::gallery {
namespace {

// Stands in for the system's file dialog and answers at once with the path set beforehand,
// whatever title or filters are asked for.
class FixedPicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override { co_return path; }
    QString path;
};

// The Smart CSV importer's confirmation over a small menu, opened through
// the Menu Manager card as a manager meets it.
class MenuCsvScenes : public test::MenuPageFixture {
protected:
    void TearDown() override
    {
        test::MenuPageFixture::TearDown();
        // The picker is a member of this fixture, so the global pointer to it is cleared before
        // the fixture goes, and after the pages that could ask for it.
        setFilePicker(nullptr);
    }
    void shootImport(const QByteArray& csv, const QString& name)
    {
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus Kitchen"}});
        seedInHouseCategory();
        const QString mains = seedCategory(QStringLiteral("Main Course"), 1);
        // Already on the menu at 210 with 8 in stock, so a CSV row of the same name and category
        // meets an existing item.
        seedItem(QStringLiteral("Dal Makhani"), mains, 210, 8);
        picker.path = folder.filePath(QStringLiteral("menu.csv"));
        QFile file(picker.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv);
        // Closing flushes the text to disk before the importer reads it.
        file.close();
        setFilePicker(&picker);
        showTab(QStringLiteral("manager"), 1440, 900);
        settle();
        click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->importButton());
        QDialog* dialog = waitForDialog(QStringLiteral("Smart CSV Importer"));
        ASSERT_NE(dialog, nullptr);
        shoot(dialog, name, {.atBothWidths = false});
        dialog->reject();
        // Rejecting only answers the dialog; the import that waits on it must finish before
        // teardown.
        waitUntil([this] { return !active->isImportingCsv(); });
    }

    FixedPicker picker;
    QTemporaryDir folder;
};

TEST_F(MenuCsvScenes, ImportConfirmation)
{
    // One kind of row per line: a known item with a new price, two variants of one dish, a missing
    // category with a stock of 12.5, a price with "Rs." and a local image path, a missing name, a
    // missing price. Supplier and Barcode are extra columns.
    shootImport("category,item_name,price,stock_count,variant_name,variant_price,image_url,Supplier,Barcode\n"
                "Main Course,Dal Makhani,220,10,,,,,\n"
                "Main Course,Paneer Butter Masala,,12,Half,180,https://example.com/paneer.jpg,Fresh Farms,890123\n"
                "Main Course,Paneer Butter Masala,,12,Full,320,,,\n"
                ",Masala Chai,30,12.5,,,,,\n"
                "Beverages,Sweet Lassi,Rs. 90,,,,C:\\photos\\lassi.png,,\n"
                ",,40,5,,,,,\n"
                "Desserts,Gulab Jamun,,6,,,,,\n",
                QStringLiteral("menu/csv-import"));
}

// Names pasted with control characters, cleaned and counted, and a name
// longer than the store keeps, skipped.
TEST_F(MenuCsvScenes, ImportConfirmationWithCleanedNames)
{
    // The literal is split after \x1b because a hex escape takes in as many hex digits as follow,
    // and the "a" of "ages" is one.
    shootImport("category,item_name,price,stock_count\n"
                "Main Course,\"Paneer\x07 Tikka\",240,10\n"
                "\"Bever\x1b" "ages\",Masala Chai,30,12\n"
                "Desserts,Gulab Jamun,60,6\n"
                "Desserts," + QByteArray(220, 'R') + ",60,6\n",
                QStringLiteral("menu/csv-import-cleaned"));
}

TEST_F(MenuCsvScenes, ImportConfirmationWithNothingToImport)
{
    shootImport("Product Code,Price (INR)\nA-101,90\nA-102,120\n", QStringLiteral("menu/csv-import-nothing"));
}

} // namespace
} // namespace kobu::gallery
