// Names as the Menu tab takes them, through its own dialogs: no control
// characters, pasted or imported, and never more than the store keeps; a
// longer description is refused naming its field.
#include "app/features/menu/ui/add_menu_item_form.h"
#include "app/features/menu/ui/menu_categories_page.h"
#include "app/features/menu/ui/menu_main_page.h"
#include "app/features/menu/ui/smart_csv_import_dialog.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/widgets/menu/menu_category_cards.h"
#include "backend/client/text_limits.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/support/test_support.h"

#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace kobu::test {
namespace {

class MenuNameFieldsTest : public MenuPageFixture {
protected:
    void SetUp() override
    {
        MenuPageFixture::SetUp();
        mains = seedCategory(QStringLiteral("Mains"), 1);
    }
    void TearDown() override
    {
        setFilePicker(nullptr);
        MenuPageFixture::TearDown();
    }
    QDialog* openAddItemDialog()
    {
        showTab(QStringLiteral("manager"));
        click(visibleCard<MenuActionCard>(QStringLiteral("Menu")));
        click(qobject_cast<MenuCategoriesPage*>(shownPage())->addItemCard());
        return waitForDialog(QStringLiteral("Add Menu Item"));
    }
    // Puts text on the clipboard and pastes it into the field with Ctrl+V.
    static void paste(QLineEdit* field, const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }
    // Presses the dialog's Add from inside the running loop.
    static void pressAdd(QDialog* dialog)
    {
        QTimer::singleShot(0, dialog, [dialog] { dialog->findChild<QPushButton*>(QStringLiteral("menu-form-add"))->click(); });
    }
    Rows items() { return await(service(QStringLiteral("menu_items")).eq(QStringLiteral("restaurant_id"), restaurantId).execute()); }

    QString mains;
};

// A name pasted from a spreadsheet or a chat brought a tab, a bell and a line
// break, which showed as boxes on every card and bill.
TEST_F(MenuNameFieldsTest, PastedNamesLeaveOutControlCharactersAndStopAtTheStoresBound)
{
    QDialog* dialog = openAddItemDialog();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("menu-form-name"));
    ASSERT_NE(name, nullptr);
    paste(name, QStringLiteral("Kadai\a Paneer\t\r\n"));
    EXPECT_EQ(name->text(), QStringLiteral("Kadai Paneer"));
    QTest::keyClicks(name, QStringLiteral(" Masala"));
    EXPECT_EQ(name->text(), QStringLiteral("Kadai Paneer Masala"));
    name->clear();
    // Typing stops at the bound; a longer paste keeps what fits.
    QTest::keyClicks(name, QString(textlimit::name + 5, QLatin1Char('k')));
    EXPECT_EQ(name->text().size(), textlimit::name);
    name->clear();
    paste(name, QStringLiteral("Kadai") + QChar(0x85) + QStringLiteral("Paneer"));
    EXPECT_EQ(name->text(), QStringLiteral("KadaiPaneer"));
    name->selectAll();
    paste(name, QStringLiteral("Kadai\x1b Paneer"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("menu-form-price")), QStringLiteral("240"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("menu-form-stock")), QStringLiteral("5"));
    QPointer<QDialog> shown(dialog);
    pressAdd(dialog);
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    ASSERT_TRUE(settle());
    QStringList names;
    for (const Row& item : items())
        names << item.value("name").toString();
    EXPECT_EQ(names, QStringList{QStringLiteral("Kadai Paneer")});
}

// A description has no field limit of its own: one longer than the store
// keeps is refused with the store's message, which names it, and nothing
// is added.
TEST_F(MenuNameFieldsTest, ADescriptionLongerThanTheStoreKeepsIsRefusedNamingIt)
{
    QDialog* dialog = openAddItemDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("menu-form-name")), QStringLiteral("Thali"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("menu-form-price")), QStringLiteral("250"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("menu-form-stock")), QStringLiteral("5"));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("menu-form-description"))->setPlainText(QString(textlimit::description + 1, QLatin1Char('d')));
    pressAdd(dialog);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.last(), QStringLiteral("Could not add item: The menu item's description is too long: at most 10000 characters "
                                            "(it has 10001)."));
    EXPECT_TRUE(items().isEmpty());
    QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
}

// The Smart CSV Importer leaves control characters out of the names it
// takes, says how many rows it cleaned, and skips a row whose name the
// store would refuse, saying which.
TEST_F(MenuNameFieldsTest, TheImporterCleansNamesAndCountsTheRowsItCleaned)
{
    PathPicker picker;
    QTemporaryDir files;
    picker.path = files.filePath(QStringLiteral("menu.csv"));
    QFile file(*picker.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("item_name,category,price,stock,variant_name,variant_price,description\n"
               "\"Masala\x07 Dosa\",Mains,90,5,,,\"Crisp\x01\nand golden\"\n"
               "Idli,\"Break\x1b" "fast\",40,5,,,\n"
               "Pizza,Mains,300,5,\"Sma\x0bll\",250,\n"
               "Tea,Drinks,20,5,,,\n"
               + QByteArray(textlimit::name + 1, 'x') + ",Mains,10,5,,,\n");
    file.close();
    setFilePicker(&picker);
    showTab(QStringLiteral("manager"));
    click(qobject_cast<MenuMainPage*>(shownPage())->heroCard()->importButton());
    QDialog* dialog = waitForDialog(QStringLiteral("Smart CSV Importer"));
    ASSERT_NE(dialog, nullptr);
    const QStringList lines = static_cast<SmartCsvImportDialog*>(dialog)->summaryLines();
    for (const QString& expected : {QStringLiteral("Rows scanned: 5"), QStringLiteral("Invalid rows skipped: 1"),
                                    QStringLiteral("Rows cleaned of control characters: 3"),
                                    QStringLiteral("• Row 6 skipped: the item name is longer than 200 characters.")})
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << " not in " << lines.join('|').toStdString();
    QPushButton* keep = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Keep Current Menu"))
            keep = button;
    }
    ASSERT_NE(keep, nullptr);
    QTimer::singleShot(0, keep, [keep] { keep->click(); });
    ASSERT_TRUE(waitUntil([this] { return !snacks.isEmpty() && snacks.last().startsWith(QLatin1String("CSV import complete.")); }));
    ASSERT_TRUE(settle());
    QStringList stored;
    for (const Row& item : items())
        stored << item.value("name").toString() + QLatin1Char('|') + item.value("description").toString();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"Idli|", "Masala Dosa|Crisp\nand golden", "Pizza|", "Tea|"}));
    QStringList categories;
    for (const Row& category : storedCategories())
        categories << category.value("name").toString();
    EXPECT_TRUE(categories.contains(QStringLiteral("Breakfast"))) << categories.join('|').toStdString();
    const Rows variants = await(service(QStringLiteral("menu_variants")).execute());
    ASSERT_EQ(variants.size(), 1);
    EXPECT_EQ(variants.first().value("name").toString(), QStringLiteral("Small"));
}

} // namespace
} // namespace kobu::test
