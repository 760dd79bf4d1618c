// Adding and editing menu items through the tab's state against the real
// store: the new-item save, pictures, variants, recipe lines and the edit
// save with what it records.
#include "app/features/menu/menu_image_uploader.h"
#include "app/features/menu/menu_item_edit_sheet_state.h"
#include "app/features/menu/menu_item_editor.h"
#include "app/features/menu/menu_variant_editor.h"
#include "app/features/menu/new_menu_item_form.h"
#include "app/shared/utils/row_values.h"
#include "platform/file_picker.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

namespace kobu::test {
namespace {

// Drives the menu tab's add form, edit sheet, variant editor and picture upload, then reads the
// stored rows back to check the outcome. The fixture seeds categories and two stock items, and its
// helpers read tables and the audit log. The user's replies are set up beforehand: answerSheetWith
// plants a callback that changes the sheet and saves it, and prompts holds the confirmations.
// Messages collect in the shared errors and snacks lists. Audit entries are mostly waited for, as
// they need not be there when the awaited save returns.
class MenuItemEditingTest : public MenuFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the seeding below builds on what it sets up.
        MenuFixture::SetUp();
        mains = seedCategory(QStringLiteral("Mains"), 1);
        seedInHouseCategory();
        // Kept in kg, although a recipe line may use another unit, as the Half variant does with
        // 150 g.
        paneer = stock(QStringLiteral("Paneer"), QStringLiteral("kg"));
        box = stock(QStringLiteral("Takeaway box"), QStringLiteral("pcs"));
    }
    void TearDown() override
    {
        // The picture test installs a picker that is a local variable of the test. Clearing the
        // pointer here, even after a failed assertion, keeps later tests from reaching a destroyed
        // object.
        setFilePicker(nullptr);
        MenuFixture::TearDown();
    }
    // Seeds a stock item and returns its id. An empty owner means the test's own restaurant;
    // another restaurant's id gives an item that recipes here must not use.
    QString stock(const QString& name, const QString& unit, const QString& owner = {})
    {
        return seedOne(QStringLiteral("inventory_items"),
                       {{"restaurant_id", owner.isEmpty() ? restaurantId : owner}, {"name", name}, {"base_unit", unit}})
            .value("id")
            .toString();
    }
    // A recipe line in which only the stock item, quantity and unit vary; the other fields are the
    // same for all tests.
    static MenuInventoryRecipeDraft line(const QString& stockId, double quantity, const QString& unit)
    {
        return {stockId, quantity, unit, QStringLiteral("ingredient"), QStringLiteral("all"), QStringLiteral("recipe")};
    }
    // Sorted by creation time, which is what lets a test take the last audit action as the newest
    // one.
    Rows rowsOf(const QString& table, const QString& column, const QVariant& value)
    {
        return await(service(table).eq(column, value).order(QStringLiteral("created_at"), true).execute());
    }
    // Keeps duplicates, so tests can wait for a certain number of entries as well as for a certain
    // action.
    QStringList auditActions()
    {
        QStringList actions;
        for (const Row& row : rowsOf(QStringLiteral("audit_logs"), QStringLiteral("restaurant_id"), restaurantId))
            actions << row.value("action").toString();
        return actions;
    }
    // Stops at the first match, so it suits actions a test records once. If there is none the row
    // is empty, and a comparison with its values fails instead of crashing.
    Row auditRow(const QString& action)
    {
        for (const Row& row : rowsOf(QStringLiteral("audit_logs"), QStringLiteral("restaurant_id"), restaurantId)) {
            if (row.value("action") == action)
                return row;
        }
        return {};
    }
    // The sheet as the user leaves it: edit runs on it, then Save.
    void answerSheetWith(std::function<void(MenuItemEditSheetState&)> edit)
    {
        // Stays in place for every later sheet until it is replaced. The edit function is copied
        // in, but whatever it captures by reference must still be alive when the sheet opens.
        prompts.editSheet = [edit](MenuItemEditSheetState* sheet) -> QCoro::Task<std::optional<MenuItemEditResult>> {
            edit(*sheet);
            co_return sheet->save();
        };
    }
    // Gives the item as the tab holds it now, so the id must be one the tab shows. A test that
    // needs the state from before a change takes a copy, as the sale test does.
    const MenuItemSummary& shown(const QString& id)
    {
        const MenuItemSummary* item = shownItem(id);
        EXPECT_NE(item, nullptr);
        return *item;
    }

    // Ids of the seeded rows: mains is a category, the other two are stock items.
    QString mains, paneer, box;
};

// Each case starts from the same filled form and spoils one thing, so the message can be traced to
// a single rule.
TEST_F(MenuItemEditingTest, TheFormRefusesWhatItCannotSave)
{
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    NewMenuItemForm& form = tab.newItemForm();
    const struct {
        const char* name;
        std::function<void()> fill;
        QString message;
    } cases[] = {
        {"blank name", [&] { form.name = QStringLiteral("  "); }, QStringLiteral("Enter the item name.")},
        {"no category",
         [&] {
             form.category = NewMenuItemForm::kNewCategory;
             form.newCategoryName = QStringLiteral(" ");
         },
         QStringLiteral("Select or enter a category.")},
        {"the in-house category",
         [&] {
             form.category = NewMenuItemForm::kNewCategory;
             // Typed with two spaces inside, and still taken for the in-house category.
             form.newCategoryName = QStringLiteral("In  house facilities");
         },
         QStringLiteral("Use Add In House Facility for the fixed in-house category.")},
        {"inline image", [&] { form.imageUrl = QStringLiteral(" data:image/png;base64,AAAA"); },
         QStringLiteral("Embedded image data is disabled. Use Pick & Upload so the image is stored securely as a cacheable file.")},
        {"priced variant without a name",
         [&] {
             // A price alone makes the draft count as one the user wants saved. A wholly blank
             // draft is skipped instead, as the next test shows.
             form.addVariantDraft();
             form.variantDrafts.last().price = QStringLiteral("90");
         },
         QStringLiteral("Enter a name for every variant you want to save.")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Removes the variant drafts and the new category name of the case before, which would
        // otherwise cause a second refusal.
        form.clear();
        form.name = QStringLiteral("Kadai Paneer");
        form.category = QStringLiteral("Mains");
        entry.fill();
        errors.clear();
        EXPECT_FALSE(await(form.addMenuItem()));
        // value(0) gives an empty string when nothing was reported, so a missing message fails the
        // comparison without reading past the end of the list.
        EXPECT_EQ(errors.value(0), entry.message);
        // A refusal must also release the saving state, or the tab would still look busy.
        EXPECT_FALSE(tab.isSaving());
    }
    // One look after the loop covers all the cases: none of the refused saves may have left a row
    // behind.
    EXPECT_TRUE(rowsOf(QStringLiteral("menu_items"), QStringLiteral("restaurant_id"), restaurantId).isEmpty());
}

// Four drafts go in and three variants come out. The rows are read back table by table, because
// the item, its variants and their recipe lines are stored separately.
TEST_F(MenuItemEditingTest, AnItemWithThreeVariantsAndTheirLinesIsSavedWhole)
{
    AdminMenuTabState& tab = openTab(QStringLiteral("admin"));
    NewMenuItemForm& form = tab.newItemForm();
    // The outer spaces must be gone in the stored name checked below.
    form.name = QStringLiteral(" Paneer Tikka ");
    form.category = NewMenuItemForm::kNewCategory;
    form.newCategoryName = QStringLiteral("Starters");
    form.stock = QStringLiteral("12");
    form.sacCode = QStringLiteral("996332");
    form.gstPercent = QStringLiteral("12");
    form.velorDrafts = {line(paneer, 1, QStringLiteral("kg"))}; // dropped: variants carry the lines
    for (int i = 0; i < 4; ++i)
        form.addVariantDraft();
    form.variantDrafts[0].name = QStringLiteral("Half");
    form.variantDrafts[0].price = QStringLiteral("180");
    form.variantDrafts[0].velorDrafts = {line(paneer, 150, QStringLiteral("g"))};
    form.variantDrafts[1].name = QStringLiteral("Full");
    form.variantDrafts[1].price = QStringLiteral("320");
    form.variantDrafts[2].name = QStringLiteral("Party");
    form.variantDrafts[2].price = QStringLiteral("90");
    // Being unavailable keeps its 90 out of the base price: of the available prices 180 and 320
    // the lowest is 180.
    form.variantDrafts[2].available = false;
    form.variantDrafts[2].velorDrafts = {line(paneer, 0.5, QStringLiteral("kg")), line(box, 1, QStringLiteral("pcs"))};
    // The fourth is blank and ignored.
    EXPECT_TRUE(form.syncPriceFromVariantDrafts());
    EXPECT_EQ(form.price, QStringLiteral("180"));

    ASSERT_TRUE(await(form.addMenuItem()));
    EXPECT_EQ(snacks.last(), QStringLiteral("Menu item added."));
    const Rows items = rowsOf(QStringLiteral("menu_items"), QStringLiteral("restaurant_id"), restaurantId);
    ASSERT_EQ(items.size(), 1);
    const Row item = items.first();
    EXPECT_EQ(item.value("name").toString(), QStringLiteral("Paneer Tikka"));
    EXPECT_DOUBLE_EQ(item.value("base_price").toDouble(), 180);
    EXPECT_EQ(item.value("stock_count").toLongLong(), 12);
    EXPECT_TRUE(item.value("is_available").toBool());
    EXPECT_EQ(item.value("sac_code").toString(), QStringLiteral("996332"));
    EXPECT_DOUBLE_EQ(item.value("gst_percent").toDouble(), 12);
    const Rows variants = rowsOf(QStringLiteral("menu_variants"), QStringLiteral("menu_item_id"), item.value("id"));
    ASSERT_EQ(variants.size(), 3);
    // Recipe rows name their variant only by id, so the new ids are looked up by variant name
    // first.
    QMap<QString, QString> variantIds;
    for (const Row& variant : variants)
        variantIds.insert(variant.value("name").toString(), variant.value("id").toString());
    // Counts the recipe lines of each variant; the ones drafted above are one for Half, none for
    // Full and two for Party.
    QMap<QString, int> lines;
    for (const Row& recipe : rowsOf(QStringLiteral("menu_inventory_recipes"), QStringLiteral("menu_item_id"), item.value("id")))
        lines[recipe.value("menu_variant_id").toString()]++;
    EXPECT_EQ(lines.value(variantIds.value("Half")), 1);
    EXPECT_EQ(lines.value(variantIds.value("Full")), 0);
    EXPECT_EQ(lines.value(variantIds.value("Party")), 2);
    // A line saved for the item itself has no variant id and would be counted under the empty key.
    // Zero shows that the form's own line was not stored.
    EXPECT_EQ(lines.value(QString()), 0);
    // Success empties the form, whereas a failed save keeps what was typed.
    EXPECT_TRUE(form.name.isEmpty());
    EXPECT_EQ(form.category, QStringLiteral("Mains")); // the first regular category after the reload
    // Both waits come before auditRow, which looks only once and would return an empty row if the
    // entry had not arrived yet.
    ASSERT_TRUE(waitUntil([&] { return auditActions().count(QStringLiteral("velor.recipe.updated")) == 3; }));
    ASSERT_TRUE(waitUntil([&] { return auditActions().contains(QStringLiteral("menu.item.created")); }));
    const Row created = auditRow(QStringLiteral("menu.item.created"));
    EXPECT_EQ(created.value("summary").toString(), QStringLiteral("Menu item Paneer Tikka added."));
    // The count is 3, not 4, so the blank draft is left out of the record too.
    EXPECT_EQ(mapValue(created.value("new_data")).value("variant_count").toInt(), 3);
}

// Veg has a valid line and Chicken a line the store refuses, so part of the item is good when the
// save fails. Neither the item nor a variant may remain, and the form must keep its input for
// another try.
TEST_F(MenuItemEditingTest, AFailureInTheMiddleLeavesNoItemSoARetryCannotDuplicate)
{
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    // Belongs to another restaurant, so for this one the stock item counts as not found.
    const QString foreign = stock(QStringLiteral("Rice"), QStringLiteral("kg"), createRestaurant(QStringLiteral("Other")));
    NewMenuItemForm& form = tab.newItemForm();
    form.name = QStringLiteral("Biryani");
    form.category = QStringLiteral("Mains");
    form.addVariantDraft();
    form.addVariantDraft();
    form.variantDrafts[0].name = QStringLiteral("Veg");
    form.variantDrafts[0].velorDrafts = {line(paneer, 1, QStringLiteral("kg"))};
    form.variantDrafts[1].name = QStringLiteral("Chicken");
    form.variantDrafts[1].velorDrafts = {line(foreign, 1, QStringLiteral("kg"))};
    EXPECT_FALSE(await(form.addMenuItem()));
    EXPECT_EQ(errors.last(), QStringLiteral("Could not add item: Stock item not found."));
    EXPECT_TRUE(rowsOf(QStringLiteral("menu_items"), QStringLiteral("restaurant_id"), restaurantId).isEmpty());
    EXPECT_TRUE(rowsOf(QStringLiteral("menu_variants"), QStringLiteral("restaurant_id"), restaurantId).isEmpty());
    EXPECT_EQ(form.name, QStringLiteral("Biryani"));
    EXPECT_FALSE(tab.isSaving());

    // Only the refused line is replaced; the rest of the form is still there from the failed
    // attempt. Had that attempt left an item behind, the count below would be 2.
    form.variantDrafts[1].velorDrafts = {line(box, 1, QStringLiteral("pcs"))};
    ASSERT_TRUE(await(form.addMenuItem()));
    EXPECT_EQ(rowsOf(QStringLiteral("menu_items"), QStringLiteral("restaurant_id"), restaurantId).size(), 1);
}

// A PathPicker answers in place of the file dialog, and the picture is then fetched from the
// address the form received, so the upload and the serving are both covered.
TEST_F(MenuItemEditingTest, APickedPhotoIsShrunkUploadedAndServedOverHttp)
{
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    QTemporaryDir folder;
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 60));
    const QString path = folder.filePath(QStringLiteral("dish.png"));
    ASSERT_TRUE(photo.save(path));
    PathPicker picker;
    picker.path = path;
    setFilePicker(&picker);

    await(tab.newItemForm().pickImage());
    // The picker's record holds the dialog title and, after the colon, the accepted file
    // extensions.
    EXPECT_EQ(picker.titles, QStringList{QStringLiteral("Select menu image:jpg,jpeg,png,webp")});
    const QString url = tab.newItemForm().imageUrl;
    ASSERT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:"))) << url.toStdString();
    // The item is not saved yet, so the path has "new" after the restaurant's id and the menu
    // part.
    EXPECT_TRUE(url.contains(restaurantId + QStringLiteral("/menu/new/")));
    EXPECT_EQ(snacks.last(), QStringLiteral("Image ready. Storage URL is hidden from restaurant staff."));
    // The message about the compression comes before the one saying the image is ready, so it is
    // second from the end.
    EXPECT_TRUE(snacks.value(snacks.size() - 2).startsWith(QStringLiteral("Image compressed and uploaded. ")));
    EXPECT_FALSE(tab.isUploadingImage());

    HttpAnswer served = httpGet(url);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.contentType, "image/jpeg");
    // The buffer reads from the answer's body without copying it, so the answer has to outlive
    // both the buffer and the reader.
    QBuffer buffer(&served.body);
    buffer.open(QIODevice::ReadOnly);
    // With no file name to go by, the reader tells the format from the bytes themselves.
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    // 4000 by 3000 is scaled by 0.3 to 1200 by 900: the longer side comes down to 1200 and the
    // proportions stay.
    EXPECT_EQ(reader.size(), QSize(1200, 900));
    ASSERT_TRUE(waitUntil([&] { return auditActions().contains(QStringLiteral("menu.image.uploaded")); }));

    // Garbage keeps the earlier picture and says why.
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .png and passes as a picture, so the refusal has to come from the content.
    file.write("not an image");
    // Closing writes the buffered text out before pickImage opens the file.
    file.close();
    picker.path = broken;
    await(tab.newItemForm().pickImage());
    EXPECT_EQ(tab.newItemForm().imageUrl, url);
    EXPECT_EQ(errors.last(),
              QStringLiteral("Image upload failed: Unsupported image format. Please choose a JPG, PNG, or WEBP image."));
}

// Follows the base price from 200 down to 150 with Half, up to 260 when Half is switched off, and
// back to 150 once Full is deleted.
TEST_F(MenuItemEditingTest, VariantChangesKeepTheBasePriceAndRecordThemselves)
{
    const QString curry = seedItem(QStringLiteral("Curry"), mains, 200, 6);
    AdminMenuTabState& tab = openTab(QStringLiteral("admin"));
    MenuVariantEditor& variants = tab.variantEditor();
    const std::optional<MenuVariantSummary> half =
        await(variants.addVariant(shown(curry), QStringLiteral(" Half "), 150, true, QStringLiteral("veg")));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->name, QStringLiteral("Half"));
    // The item's own price of 200 gives way to that of its only variant.
    EXPECT_DOUBLE_EQ(storedItem(curry).value("base_price").toDouble(), 150);
    // The item is looked up again for each call, so the editor gets it as the tab shows it after
    // the previous change.
    const std::optional<MenuVariantSummary> full = await(variants.addVariant(shown(curry), QStringLiteral("Full"), 260, true, {}));
    ASSERT_TRUE(full);
    // Switching the cheapest off moves the price to the cheapest available one.
    ASSERT_TRUE(await(variants.updateVariant(shown(curry), *half, {.available = false})));
    EXPECT_DOUBLE_EQ(storedItem(curry).value("base_price").toDouble(), 260);

    // The first row sends the price the variant already has, 260, and is recorded as a plain
    // update. Only the second, from 260 to 240, counts as a price change.
    const struct {
        double price;
        QString action;
    } prices[] = {{260, QStringLiteral("menu.variant.updated")}, {240, QStringLiteral("menu.price.changed")}};
    // Takes over the result of each update, so the next update and the removal start from the
    // variant as last saved.
    MenuVariantSummary current = *full;
    for (const auto& entry : prices) {
        // Counted before the update, so the wait below cannot be met by an entry that was already
        // there.
        const int before = int(auditActions().size());
        const std::optional<MenuVariantSummary> updated = await(variants.updateVariant(shown(curry), current, {.price = entry.price}));
        ASSERT_TRUE(updated);
        current = *updated;
        ASSERT_TRUE(waitUntil([&] { return auditActions().size() > before; }));
        EXPECT_EQ(auditActions().last(), entry.action);
    }
    // Answers yes to the one question removeVariant asks before it deletes.
    prompts.confirmations = {true};
    ASSERT_TRUE(await(variants.removeVariant(shown(curry), current)));
    EXPECT_EQ(prompts.confirmMessages.last(), QStringLiteral("Delete \"Full\" permanently?"));
    // Only the unavailable half is left: it gives the price.
    EXPECT_DOUBLE_EQ(storedItem(curry).value("base_price").toDouble(), 150);
    EXPECT_EQ(snacks.last(), QStringLiteral("Variant deleted."));
}

// Saves three sheets in a row for one item: one untouched, one with a new stock count and one with
// three changed fields. The audit log is expected to grow from 0 entries to 1 and then to 4.
TEST_F(MenuItemEditingTest, AnEditSendsOnlyWhatChangedAndRecordsItAsTheSentences)
{
    const QString tikka = seedItem(QStringLiteral("Paneer Tikka"), mains, 220, 5);
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));

    // Saving without a change still tells the user it worked, but must record nothing.
    answerSheetWith([](MenuItemEditSheetState&) {});
    await(tab.itemEditor().openEditSheet(shown(tikka)));
    EXPECT_EQ(snacks.last(), QStringLiteral("Item saved."));
    EXPECT_TRUE(auditActions().isEmpty());

    answerSheetWith([](MenuItemEditSheetState& sheet) { sheet.stock = QStringLiteral("12"); });
    await(tab.itemEditor().openEditSheet(shown(tikka)));
    EXPECT_EQ(storedItem(tikka).value("stock_count").toLongLong(), 12);
    ASSERT_TRUE(waitUntil([&] { return auditActions().size() == 1; }));
    EXPECT_EQ(auditRow(QStringLiteral("menu.item.stock_count_changed")).value("summary").toString(),
              QStringLiteral("Paneer Tikka stock changed from 5 to 12."));

    answerSheetWith([](MenuItemEditSheetState& sheet) {
        sheet.price = QStringLiteral("240");
        sheet.sacCode = QStringLiteral("996332");
        sheet.gstPercent = QStringLiteral("12");
    });
    await(tab.itemEditor().openEditSheet(shown(tikka)));
    const Row stored = storedItem(tikka);
    EXPECT_DOUBLE_EQ(stored.value("base_price").toDouble(), 240);
    EXPECT_EQ(stored.value("sac_code").toString(), QStringLiteral("996332"));
    EXPECT_DOUBLE_EQ(stored.value("gst_percent").toDouble(), 12);
    // One entry from the stock change and three more from this save, as price, SAC code and GST
    // are recorded separately.
    ASSERT_TRUE(waitUntil([&] { return auditActions().size() == 4; }));
    // The old rate of 5% comes with the seeded item; the 5 passed to seedItem is its stock count.
    EXPECT_EQ(auditRow(QStringLiteral("menu.item.gst_changed")).value("summary").toString(),
              QStringLiteral("Paneer Tikka GST changed from 5% to 12%."));
    // The price entry has a general sentence, unlike the stock and GST entries, which name the old
    // and new values.
    EXPECT_EQ(auditRow(QStringLiteral("menu.price.changed")).value("summary").toString(),
              QStringLiteral("Menu item Paneer Tikka edited."));
}

// The sheet starts from a stock of 5 and asks for 9, but a sale has meanwhile made it 4. Writing 9
// would wipe out the sale, so the save must fail and the tab must load the 4.
TEST_F(MenuItemEditingTest, AStockEditAfterASaleIsRefusedAndNeverUndoesTheSale)
{
    const QString tikka = seedItem(QStringLiteral("Paneer Tikka"), mains, 220, 5);
    AdminMenuTabState& tab = openTab(QStringLiteral("manager"));
    // A copy, not a reference, so it keeps the stock of 5 whatever the tab shows later.
    const MenuItemSummary opened = shown(tikka);
    sellOne(tikka); // at the counter while the sheet is open
    ASSERT_EQ(storedItem(tikka).value("stock_count").toLongLong(), 4);
    // Lets pending work from the sale finish, so its audit entry is in the list before that list
    // is taken as the baseline.
    processEvents();
    // The sale's own stock entry.
    const QStringList saleEntries = auditActions().filter(QStringLiteral("menu."));
    EXPECT_EQ(saleEntries, QStringList{QStringLiteral("menu.item.stock_count_changed")});
    answerSheetWith([](MenuItemEditSheetState& sheet) { sheet.stock = QStringLiteral("9"); });
    // Opened with the copy from before the sale, which is how the save can tell that the item has
    // changed since.
    await(tab.itemEditor().openEditSheet(opened));
    EXPECT_EQ(errors.last(), QStringLiteral("This item was changed on another device. Reloaded."));
    EXPECT_EQ(storedItem(tikka).value("stock_count").toLongLong(), 4);
    EXPECT_EQ(shown(tikka).stock_count, 4); // reloaded
    EXPECT_FALSE(tab.isSaving());
    // Gives a late entry the chance to appear before the test checks that the refused edit
    // recorded nothing.
    processEvents();
    EXPECT_EQ(auditActions().filter(QStringLiteral("menu.")), saleEntries);
}

// The sheet accepts a value in every field, and the limit takes effect on saving: name,
// description, price and SAC code stay as they were, while stock, vavu type and availability go
// through.
TEST_F(MenuItemEditingTest, ACooksSaveKeepsOnlyWhatACookMayChange)
{
    const QString tikka = seedItem(QStringLiteral("Paneer Tikka"), mains, 220, 5, {{"description", "Smoky"}});
    AdminMenuTabState& tab = openTab(QStringLiteral("cook"));
    answerSheetWith([](MenuItemEditSheetState& sheet) {
        // These checks run inside openEditSheet, while the sheet is open.
        EXPECT_TRUE(sheet.isCook());
        EXPECT_FALSE(sheet.velorEditable());
        sheet.name = QStringLiteral("Renamed");
        sheet.description = QStringLiteral("Changed");
        sheet.price = QStringLiteral("1");
        sheet.sacCode = QStringLiteral("111111");
        sheet.stock = QStringLiteral("8");
        sheet.vavuType = QStringLiteral("veg");
        sheet.available = false;
    });
    await(tab.itemEditor().openEditSheet(shown(tikka)));
    // The cook gets the usual message even though some of the changes were not kept.
    EXPECT_EQ(snacks.last(), QStringLiteral("Item saved."));
    const Row stored = storedItem(tikka);
    EXPECT_EQ(stored.value("name").toString(), QStringLiteral("Paneer Tikka"));
    EXPECT_EQ(stored.value("description").toString(), QStringLiteral("Smoky"));
    EXPECT_DOUBLE_EQ(stored.value("base_price").toDouble(), 220);
    // This value comes with the seeded item, and it shows that the 111111 entered in the sheet was
    // not stored.
    EXPECT_EQ(stored.value("sac_code").toString(), QStringLiteral("996331"));
    EXPECT_EQ(stored.value("stock_count").toLongLong(), 8);
    EXPECT_EQ(stored.value("vavu_type").toString(), QStringLiteral("veg"));
    EXPECT_FALSE(stored.value("is_available").toBool());
}

// The recipe is saved from within the open sheet, separately from the sheet's own Save that
// follows. Only the Mini variant is the target here.
TEST_F(MenuItemEditingTest, SheetRecipeSavesReplaceTheirTargetAndTellTheStockRoom)
{
    const QString thali = seedItem(QStringLiteral("Thali"), mains, 200, 5);
    const QString mini = seedVariant(thali, QStringLiteral("Mini"), 150);
    AdminMenuTabState& tab = openTab(QStringLiteral("admin"));
    // Capturing by reference works because the sheet is opened and answered before these locals go
    // out of scope.
    answerSheetWith([&](MenuItemEditSheetState& sheet) {
        EXPECT_TRUE(sheet.velorEditable());
        // Assigns through the returned reference, which replaces the variant's whole list of lines
        // instead of adding to it.
        sheet.velorLines(mini) = {line(paneer, 0.25, QStringLiteral("kg"))};
        // Waits until the recipe is stored; only then does the callback return and the sheet
        // itself get saved.
        await(sheet.saveVelorRecipes(mini));
    });
    await(tab.itemEditor().openEditSheet(shown(thali)));
    // Searched for in the whole list, because the sheet's own save comes later and may add a
    // message after it.
    EXPECT_TRUE(snacks.contains(QStringLiteral("Velor ingredients saved.")));
    const Rows lines = rowsOf(QStringLiteral("menu_inventory_recipes"), QStringLiteral("menu_variant_id"), mini);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(lines.first().value("quantity").toDouble(), 0.25);
    ASSERT_TRUE(waitUntil([&] { return auditActions().contains(QStringLiteral("velor.recipe.updated")); }));
    const Row audit = auditRow(QStringLiteral("velor.recipe.updated"));
    EXPECT_EQ(audit.value("summary").toString(), QStringLiteral("Thali • Mini Velor ingredients changed."));
    // The audit entry holds readable text, not ids: stock name, quantity, unit and the kind of
    // line in brackets.
    EXPECT_EQ(mapValue(audit.value("new_data")).value("ingredients").toString(), QStringLiteral("Paneer 0.25 kg (Ingredient)"));
    // The variant had no lines before, which is recorded as a word and not as an empty text.
    EXPECT_EQ(mapValue(audit.value("old_data")).value("ingredients").toString(), QStringLiteral("None"));
}

} // namespace
} // namespace kobu::test
