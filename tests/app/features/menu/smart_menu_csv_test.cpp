// The menu file as the Smart CSV importer reads it and as the export writes
// it: tables of files, cells, merges and encodings, and the round trip.
#include "app/features/menu/menu_csv_export.h"
#include "app/features/menu/smart_menu_csv.h"
#include "app/shared/utils/csv_reader.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// A context with no existing item keys, so nothing counts as already on the menu. The in-house
// category's name is still given, because rows carrying it are filed as uncategorised.
SmartMenuCsvContext plainMenu()
{
    return {{}, QStringLiteral("In house facilities")};
}

// The defaults suit the plain cases: existing items are kept in the result, and the menu is empty.
// Tests that need a menu pass their own context and, for the skipping mode, true.
SmartMenuCsvParseResult parse(const QString& text, bool skipExisting = false, const SmartMenuCsvContext& context = plainMenu())
{
    return parseSmartMenuCsv(text, skipExisting, context);
}

// Joins each item as "Hot/Tea" in the result's own order, so comparing the list checks sorting as
// well as content. A file listing Tea before Coffee must still give "Hot/Coffee" first.
QStringList itemNames(const SmartMenuCsvParseResult& result)
{
    QStringList names;
    for (const SmartMenuCsvItemDraft& item : result.items)
        names << item.category + QLatin1Char('/') + item.name;
    return names;
}

// Each case is a whole file parsed against an empty menu and compared by rows, names, warnings and
// ignored columns. A missing name column still counts its data rows but gives one warning for the
// file, not one per row.
TEST(SmartMenuCsvFile, ReadsEveryShapeOfFile)
{
    // Row numbers in warnings take the header as row 1 and pass over blank rows. In the last case
    // ",," and the empty line do not count, so Tea is row 2 and ",5" is row 3, though it stands on
    // the fifth line of the text.
    const struct {
        const char* name;
        QString text;
        int rowsScanned;
        QStringList items;
        QStringList warnings;
        QStringList ignored;
    } cases[] = {
        {"empty", "", 0, {}, {"The CSV file is empty."}, {}},
        {"blank lines only", "\n  \r\n\t\n", 0, {}, {"The CSV file is empty."}, {}},
        {"header only", "item_name,price\r\n", 0, {}, {}, {}},
        {"byte-order mark", QStringLiteral("\uFEFFitem_name,price\nTea,10"), 1, {"Uncategorised/Tea"}, {}, {}},
        {"sep line", "sep=;\nitem_name;price\nTea;12,50", 1, {"Uncategorised/Tea"}, {}, {}},
        {"semicolons", "category;item_name;price\nHot;Tea;10\nHot;Coffee;20", 2, {"Hot/Coffee", "Hot/Tea"}, {}, {}},
        {"tabs", "category\titem_name\tprice\nHot\tTea\t10", 1, {"Hot/Tea"}, {}, {}},
        {"bars", "category|item_name|price\rHot|Tea|10\r", 1, {"Hot/Tea"}, {}, {}},
        {"quoted delimiter and line break", "item_name,description,price\n\"Tea, masala\",\"Line 1\nLine 2, \"\"hot\"\"\",10", 1,
         {"Uncategorised/Tea, masala"}, {}, {}},
        {"aliases in any spelling", "Item Name,PRICE,Menu-Group\nTea,10,Hot", 1, {"Hot/Tea"}, {}, {}},
        {"Price (INR) is no alias", "ITEM-NAME,Price (INR),Notes\nTea,10,x", 1, {},
         {"Row 2 skipped: missing or invalid price."}, {"Price (INR)", "Notes"}},
        {"leftmost name column", "name,item_name,price\nLeft,Right,10", 1, {"Uncategorised/Left"}, {}, {"item_name"}},
        {"no name column", "product_code,price\nA1,10\nA2,20", 2, {},
         {"No item name column was detected. Add a column like item_name, product_name, or name."}, {"product_code"}},
        {"blank rows are not counted", "item_name,price\n,,\nTea,10\n\n,5", 2, {"Uncategorised/Tea"},
         {"Row 3 skipped: missing item name."}, {}},
    };
    for (const auto& entry : cases) {
        // All cases share the same expectations below, so the trace is what tells which one
        // failed.
        SCOPED_TRACE(entry.name);
        const SmartMenuCsvParseResult result = parse(entry.text);
        EXPECT_EQ(result.rowsScanned, entry.rowsScanned);
        EXPECT_EQ(itemNames(result), entry.items);
        EXPECT_EQ(result.warnings, entry.warnings);
        EXPECT_EQ(result.ignoredColumns, entry.ignored);
    }
    // The table compares only category and name, so the decoded content of a quoted cell is
    // checked apart: the line break stays and the doubled quote becomes one.
    const SmartMenuCsvParseResult quoted = parse("item_name,description,price\n\"Tea\",\"Line 1\nLine 2, \"\"hot\"\"\",10");
    // An assertion rather than an expectation, because first() on the next line needs a non-empty
    // list.
    ASSERT_EQ(quoted.items.size(), 1);
    EXPECT_EQ(quoted.items.first().description, QStringLiteral("Line 1\nLine 2, \"hot\""));
    // With the semicolon as delimiter the comma in "12,50" is free to be a decimal mark, which
    // gives 12.5.
    EXPECT_EQ(parse("sep=;\nitem_name;price\nTea;12,50").items.first().price, 12.5);
}

// A candidate wins by how regularly it splits the lines, and equal candidates go to the earlier
// one, in the order comma, semicolon, bar as far as the ties here show. Text with no candidate at
// all falls back to the comma.
TEST(SmartMenuCsvFile, DetectsTheDelimiterWithTheTieToTheEarlierCandidate)
{
    // In "a|b\n1,2|3\n4|5" the bar appears once on every line and the comma on one line only, so
    // the bar wins although the comma comes earlier in the order.
    const struct {
        QString text;
        QChar delimiter;
    } cases[] = {
        {"a,b,c\n1,2,3", ','},
        {"a;b;c\n1;2;3", ';'},
        {"a\tb\n1\t2", '\t'},
        {"a|b\n1|2", '|'},
        {"a,b;c\nd,e;f", ','},   // equal scores
        {"a;b|c\nd;e|f", ';'},
        {"a|b\n1,2|3\n4|5", '|'}, // steady counts earn more
        {"no delimiter here", ','},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text.toStdString());
        EXPECT_EQ(detectCsvDelimiter(entry.text), entry.delimiter);
        // The reader has to split by the same delimiter the detector reports, so both are asked
        // about each text.
        EXPECT_EQ(readCsvText(entry.text).delimiter, entry.delimiter);
    }
    // An unclosed quote runs to the end rather than losing the row.
    EXPECT_EQ(readCsvText("a,\"b\nc").rows, (QList<QStringList>{{"a", "b\nc"}}));
    // A quote inside a plain cell is kept; a quoted cell's doubled quote is one.
    EXPECT_EQ(readCsvText("a,b\"c\"d,\"e\"\"f\",\r\ng\rh,\"\"").rows,
              (QList<QStringList>{{"a", "b\"c\"d", "e\"f", ""}, {"g"}, {"h", ""}}));
}

TEST(SmartMenuCsvCells, ReadNumbersWithoutSilentlyChangingThem)
{
    using Reading = CsvNumberCell::Reading;
    // Commas and dots are read per cell, whatever the file's delimiter; a
    // cell that is not plainly one number is never read as part of it.
    const struct {
        // One comma before one or two final digits is a decimal mark ("12,50" is 12.5), before
        // three a thousands mark ("1,250" is 1250). Groups of two ahead of a last group of three
        // are accepted too, so "12,34,567" is 1234567. "1,2345" fits neither pattern and is
        // unclear.
        const char* cell;
        // Blank, unclear marks and not a number are kept apart because the row tests need them
        // apart: a blank cell may fall back to another value, while the other two refuse the row,
        // each with its own message.
        Reading reading;
        double value;
    } numbers[] = {
        {"1,250.50", Reading::number, 1250.5},   {"Rs. 99", Reading::number, 99},       {"Rs.99", Reading::number, 99},
        {"INR 99.5", Reading::number, 99.5},     {"₹1,250/-", Reading::number, 1250},   {"-5", Reading::number, -5},
        {"+7", Reading::number, 7},              {"", Reading::blank, 0},               {".5", Reading::number, 0.5},
        {"0", Reading::number, 0},               {"-0", Reading::number, 0},            {"12.50", Reading::number, 12.5},
        {"12,50", Reading::number, 12.5},        {"12,5", Reading::number, 12.5},       {"1,250", Reading::number, 1250},
        {"1,250,000.75", Reading::number, 1250000.75}, {"12,34,567", Reading::number, 1234567},
        {"12,34,567.50", Reading::number, 1234567.5},
        {"1.250,50", Reading::unclearMarks, 0},  {"1,2345", Reading::unclearMarks, 0},  {"1,25.50", Reading::unclearMarks, 0},
        {"1.250.000", Reading::unclearMarks, 0}, {"1,250,5", Reading::unclearMarks, 0}, {"1.25,50", Reading::unclearMarks, 0},
        {"123,45,678", Reading::unclearMarks, 0}, {"1,23,4567", Reading::unclearMarks, 0},
        {"12.345,678", Reading::unclearMarks, 0},
        {"1 000", Reading::notANumber, 0},       {"1e3", Reading::notANumber, 0},       {"abc", Reading::notANumber, 0},
        {"2 x 99", Reading::notANumber, 0},      {"99, incl. tax", Reading::notANumber, 0},
        {"INR 99.5 only", Reading::notANumber, 0}, {"1 lakh", Reading::notANumber, 0},   {"1k", Reading::notANumber, 0},
        {"0x10", Reading::notANumber, 0},        {"18%", Reading::notANumber, 0},       {".", Reading::notANumber, 0},
        {"--5", Reading::notANumber, 0},         {"nan", Reading::notANumber, 0},       {"inf", Reading::notANumber, 0},
        {"١٢", Reading::notANumber, 0},
    };
    for (const auto& entry : numbers) {
        SCOPED_TRACE(entry.cell);
        // Decoded as UTF-8 because the table holds a rupee sign and Arabic-Indic digits, whose
        // bytes would turn into other characters if read as Latin-1.
        const CsvNumberCell read = readCsvNumberCell(QString::fromUtf8(entry.cell));
        EXPECT_EQ(read.reading, entry.reading);
        // Readings other than a number must carry 0, so no partial value leaks out of a refused
        // cell. For "-0" this comparison cannot see the sign, since 0 and -0 compare equal.
        EXPECT_EQ(read.value, entry.value);
    }
    // A rate may carry its "%"; a price may not.
    EXPECT_EQ(readCsvNumberCell("18 %", true).value, 18);
    // Allowing the percent sign does not allow words around the number.
    EXPECT_EQ(readCsvNumberCell("GST 18%", true).reading, Reading::notANumber);
    // A negative cell is a clear number to readCsvNumberCell, which gives -5 above, but
    // csvDoubleValue turns it down. Callers that need the sign have to use the cell reading.
    EXPECT_EQ(csvDoubleValue("-5"), std::nullopt);
    EXPECT_EQ(csvDoubleValue("1e3"), std::nullopt);
    // Seventy nines are far beyond any integer type, yet still a finite double, and must match
    // Qt's own conversion.
    EXPECT_EQ(csvDoubleValue(QString(70, QLatin1Char('9'))), QString(70, QLatin1Char('9')).toDouble());

    // The fractional flag separates two kinds of refusal: "12.5" is a number but not a whole one,
    // while "-3" and "1,200 pcs" give no value with the flag false. "12.0" counts as whole.
    const struct {
        const char* cell;
        std::optional<qint64> value;
        bool fractional;
    } stocks[] = {
        {"12", 12, false},          {"12.0", 12, false},           {"12.5", std::nullopt, true},
        {"12,5", std::nullopt, true}, {"-3", std::nullopt, false},   {"", std::nullopt, false},
        {"1,200", 1200, false},     {"1,00,000", 100000, false},   {"1,200 pcs", std::nullopt, false},
        {"1,2,3", std::nullopt, false},
    };
    for (const auto& entry : stocks) {
        SCOPED_TRACE(entry.cell);
        // Starts as the opposite of the expected answer, so the check below fails if the call
        // leaves the flag unwritten in either direction.
        bool fractional = !entry.fractional;
        EXPECT_EQ(csvStockValue(QLatin1String(entry.cell), &fractional), entry.value);
        EXPECT_EQ(fractional, entry.fractional);
    }

    // Case and surrounding blanks do not matter. An unknown word or an empty cell gives no value
    // instead of false, which leaves the caller free to decide, as the row merge does from the
    // stock.
    const struct {
        const char* cell;
        std::optional<bool> value;
    } flags[] = {
        {"TRUE", true}, {" yes ", true}, {"In Stock", true}, {"1", true}, {"enabled", true},
        {"no", false},  {"Out of stock", false}, {"0", false}, {"disabled", false},
        {"maybe", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& entry : flags) {
        SCOPED_TRACE(entry.cell);
        EXPECT_EQ(csvBoolValue(QLatin1String(entry.cell)), entry.value);
    }

    // The cell is trimmed first and only then loses its leading apostrophe; the other way round,
    // the blank in front would hide the mark.
    EXPECT_EQ(csvCellText(" '=SUM(A1) "), QStringLiteral("=SUM(A1)"));
    EXPECT_EQ(csvCellText("'-5"), QStringLiteral("-5"));
    // Only one apostrophe goes. A text that really begins with "'=" is exported with a second one
    // and so comes back unchanged.
    EXPECT_EQ(csvCellText("''=x"), QStringLiteral("'=x"));
    // The export's mark before a tab or carriage return goes, and the cell is
    // read trimmed as it was before the mark.
    EXPECT_EQ(csvCellText("'\t=x"), QStringLiteral("=x"));
    EXPECT_EQ(csvCellText("'\rTea"), QStringLiteral("Tea"));
    // Here the second apostrophe is part of the text, so the tab after it is no longer at the edge
    // and survives the trimming.
    EXPECT_EQ(csvCellText("''\tx"), QStringLiteral("'\tx"));
    // An apostrophe before an ordinary letter is the user's own and stays.
    EXPECT_EQ(csvCellText("'quoted'"), QStringLiteral("'quoted'"));
    // Headers are compared with case, blanks and punctuation removed, but digits kept.
    EXPECT_EQ(normalizedCsvHeader("Item-Name (1)"), QStringLiteral("itemname1"));
    // The column's position decides, not the alias order: "Dish Name" at index 1 wins over "name"
    // at index 2, although "name" is the first alias. The alias "dish_name" is normalised like the
    // header.
    EXPECT_EQ(findCsvColumn({"x", "Dish Name", "name"}, {"name", "dish_name"}), 1);
    EXPECT_EQ(findCsvColumn({"x"}, {"name"}), std::nullopt);
    // Both parts are trimmed, lowercased and have inner runs of blanks reduced to one, so spelling
    // differences of that kind fall on the same item.
    EXPECT_EQ(csvItemKey("  Hot   Drinks ", " Tea "), QStringLiteral("hot drinks|||tea"));
}

TEST(SmartMenuCsvCells, PlainNumbersRoundAsQtReadsThem)
{
    // The fixed seed gives the same cells on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        QString whole;
        QString fraction;
        // Runs from bounded(20) down to 0 inclusive, which makes 1 to 20 digits, so the whole part
        // is never empty. The fraction's loop stops above 0 and makes 0 to 19.
        for (int d = int(random.bounded(20)); d >= 0; --d)
            whole += QChar(u'0' + random.bounded(10));
        for (int d = int(random.bounded(20)); d > 0; --d)
            fraction += QChar(u'0' + random.bounded(10));
        // About a quarter of the cells take the form ".digits" and leave the fraction unused; the
        // others get a dot only when there are digits to follow it, so "12." is not generated.
        const QString cell = random.bounded(4) == 0 ? QLatin1Char('.') + whole
                                                    : fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
        SCOPED_TRACE(cell.toStdString());
        bool ok = false;
        const double expected = cell.toDouble(&ok);
        // Qt must accept the cell first, otherwise the expected value would mean nothing.
        ASSERT_TRUE(ok);
        EXPECT_EQ(csvDoubleValue(cell), std::optional<double>(expected));
    }
}

// Rows with the same category and name, ignoring case, become one item, and each field has its own
// rule for which row wins. The three pizza rows disagree on purpose to show those rules.
TEST(SmartMenuCsvRows, MergeIntoItemsWithVariants)
{
    const SmartMenuCsvParseResult result = parse(
        "category,item_name,price,stock_count,is_available,variant_name,variant_price,sac_code,gst_percent,description,vavu_type,"
        "variant_vavu_type,variant_available\n"
        "Mains,Pizza,300,5,,Small,250,,,,veg,,\n"
        "Mains,Pizza,,3,,Medium,350,998877,12,Cheesy,,non veg,no\n"
        "mains,pizza,280,9,no,small,999,111222,,Later,,,\n"
        "Mains,Pasta,220,0,yes,,,,,,,,\n"
        "Drinks,Tea,20,4,maybe,,,,18%,,,,\n");
    // Stops the test if the order or number of items differs, since the indexes below rely on it.
    ASSERT_EQ(itemNames(result), (QStringList{"Drinks/Tea", "Mains/Pasta", "Mains/Pizza"}));
    const SmartMenuCsvItemDraft& pizza = result.items.at(2);
    ASSERT_EQ(pizza.variants.size(), 2);
    // The third pizza row names "small" at 999, but the variant is matched without case and the
    // first row's 250 stays. Its own type cell is empty and the row's type is veg.
    EXPECT_EQ(pizza.variants.at(0), (SmartMenuCsvVariantDraft{"Small", 250, true, "veg"}));
    // "non veg" is stored as "non_veg", and the row's "no" applies to this variant alone.
    EXPECT_EQ(pizza.variants.at(1), (SmartMenuCsvVariantDraft{"Medium", 350, false, "non_veg"}));
    EXPECT_EQ(pizza.sacCode, QStringLiteral("111222")); // the last one wins
    EXPECT_EQ(pizza.gstPercent, 12);
    EXPECT_EQ(pizza.description, QStringLiteral("Cheesy")); // the first one wins
    EXPECT_EQ(pizza.stockCount, 9);                          // the larger stock
    // The first row has stock 5 and no flag, which makes the item available; the third row's "no"
    // does not take that back.
    EXPECT_TRUE(pizza.isAvailable);
    // The latest row that has a price sets it: 300, then an empty cell, then 280.
    EXPECT_EQ(pizza.price, 280);
    // The lowest of the item's 280 and its variants' 250 and 350.
    EXPECT_EQ(pizza.resolvedBasePrice(), 250);
    const SmartMenuCsvItemDraft& pasta = result.items.at(1);
    EXPECT_FALSE(pasta.isAvailable); // no stock
    EXPECT_EQ(result.items.at(0).gstPercent, 18);
    // "maybe" cannot be read as a flag, so the stock of 4 decides, and no warning is raised for
    // it.
    EXPECT_TRUE(result.items.at(0).isAvailable);
    EXPECT_EQ(result.variantCount(), 2);
    // Pasta's 0 is a given stock; only a row without a usable one counts as missing.
    EXPECT_EQ(result.missingStockRows, 0);
    EXPECT_TRUE(result.warnings.isEmpty());

    // Zero or less means no price, so {0, {150, 90}} takes the cheapest variant, 90, and -4
    // without variants gives 0. A real item price joins the comparison: 60 beats 90, while 200
    // loses to it.
    const struct {
        double price;
        QList<double> variants;
        double resolved;
    } prices[] = {{120, {}, 120}, {-4, {}, 0}, {0, {150, 90}, 90}, {60, {150, 90}, 60}, {200, {150, 90}, 90}};
    for (const auto& entry : prices) {
        SmartMenuCsvItemDraft draft;
        draft.price = entry.price;
        for (double price : entry.variants)
            draft.variants.append(SmartMenuCsvVariantDraft{"V" + QString::number(price), price, true, "veg"});
        // The price is streamed into the message because this loop sets no trace.
        EXPECT_EQ(draft.resolvedBasePrice(), entry.resolved) << entry.price;
    }
}

// One unclear number in any numeric column refuses the whole row, even if the rest is good: Soup
// has a valid price and Juice a valid price and stock.
TEST(SmartMenuCsvRows, ASemicolonFileKeepsItsThousandsAndRefusesUnclearNumbers)
{
    // "1.250" reads as 1.25 here, so "1.250,50" has no one reading: its row
    // is refused rather than read as 1250.5.
    const SmartMenuCsvParseResult result = parse(
        "item_name;Rate;stock;gst\n"
        "Thali;1,250;1,200;5\n"
        "Chai;12,50;3;\n"
        "Biryani;1.250,50;12,34,567;\n"
        "Odd;1,2345;4;\n"
        "Soup;90;1,2,3;\n"
        "Juice;60;2;5.5.1\n"
        "Lassi;1.250;2;\n");
    // Sorted by name, so the indexes below are Chai, Lassi and Thali, not the file's order.
    ASSERT_EQ(itemNames(result), (QStringList{"Uncategorised/Chai", "Uncategorised/Lassi", "Uncategorised/Thali"}));
    EXPECT_EQ(result.items.at(0).price, 12.5);
    EXPECT_EQ(result.items.at(1).price, 1.25);
    // The same column holds "12,50" for 12.5 and "1,250" for 1250, as each cell is read by its own
    // digits.
    EXPECT_EQ(result.items.at(2).price, 1250);
    EXPECT_EQ(result.items.at(2).stockCount, 1200);
    EXPECT_TRUE(result.items.at(2).isAvailable);
    EXPECT_EQ(result.skippedRows, 4);
    // Soup's unclear stock counts as a skipped row, not as a missing stock.
    EXPECT_EQ(result.missingStockRows, 0);
    // Warnings quote the header as the file spells it, here "Rate", together with the cell's raw
    // text, so the user can find the place.
    EXPECT_EQ(result.warnings,
              (QStringList{"Row 4 skipped: Rate \"1.250,50\" is not a clear number; write decimals with a dot, e.g. 1250.50.",
                           "Row 5 skipped: Rate \"1,2345\" is not a clear number; write decimals with a dot, e.g. 1250.50.",
                           "Row 6 skipped: stock \"1,2,3\" is not a clear number; write decimals with a dot, e.g. 1250.50.",
                           "Row 7 skipped: gst \"5.5.1\" is not a clear number; write decimals with a dot, e.g. 1250.50."}));
}

// Text mixed into a number refuses the row, while a readable number out of range or too fine is
// adjusted: prices and rates go to two decimals, and rates are held between 0 and 100.
TEST(SmartMenuCsvRows, RefuseACellThatIsNotPlainlyOneNumberAndKeepPricesToThePaisa)
{
    // Each of these once imported as a dish at INR 1 or at another rate.
    const SmartMenuCsvParseResult result = parse(
        "item_name,price,variant,variant_price,stock,gst_percent\n"
        "Thali,1 000,,,4,\n"
        "Naan,1e3,,,4,\n"
        "Soup,90,,,4,abc\n"
        "Pizza,300,Large,2 x 99,4,\n"
        "Rice,80,,,12 dozen,\n"
        "Tea,10.005,,,4,-5\n"
        "Dosa,Rs. 60/-,Ghee,\"1,250.555\",4,150\n"
        "Lassi,\"12,50\",,,4,12.345%\n");
    EXPECT_EQ(itemNames(result), (QStringList{"Uncategorised/Dosa", "Uncategorised/Lassi", "Uncategorised/Tea"}));
    // Pizza is among the five: its own price of 300 is fine, but the bad variant price drops the
    // entire row.
    EXPECT_EQ(result.skippedRows, 5);
    EXPECT_EQ(result.warnings,
              (QStringList{"Row 2 skipped: price \"1 000\" is not a number; write digits only, e.g. 1250.50.",
                           "Row 3 skipped: price \"1e3\" is not a number; write digits only, e.g. 1250.50.",
                           "Row 4 skipped: gst_percent \"abc\" is not a number; write digits only, e.g. 1250.50.",
                           "Row 5 skipped: variant_price \"2 x 99\" is not a number; write digits only, e.g. 1250.50.",
                           "Row 6 skipped: stock \"12 dozen\" is not a number; write digits only, e.g. 1250.50."}));
    const SmartMenuCsvItemDraft& dosa = result.items.at(0);
    EXPECT_EQ(dosa.price, 60);
    ASSERT_EQ(dosa.variants.size(), 1);
    // "1,250.555" lies halfway between two paise and goes up to 1250.56, as 10.005 below becomes
    // 10.01.
    EXPECT_EQ(dosa.variants.first().price, 1250.56);
    EXPECT_EQ(dosa.gstPercent, 100); // a rate is read as the store reads one: at most 100 %
    const SmartMenuCsvItemDraft& lassi = result.items.at(1);
    EXPECT_EQ(lassi.price, 12.5);
    EXPECT_EQ(lassi.gstPercent, 12.35);
    const SmartMenuCsvItemDraft& tea = result.items.at(2);
    EXPECT_EQ(tea.price, 10.01);
    EXPECT_EQ(tea.resolvedBasePrice(), 10.01);
    EXPECT_EQ(tea.gstPercent, 0); // a negative rate is 0 %, never the 5 % of an empty cell
}

// Every row here has one particular flaw or special case, and the counters are independent: one
// row can raise several of them. The same text is parsed in both modes to compare them.
TEST(SmartMenuCsvRows, CountAndWarnAboutWhatTheyCouldNotTake)
{
    // The key is built by csvItemKey, the form under which the parser looks up existing items, so
    // "dosa" in row 5 matches as well.
    const SmartMenuCsvContext menu{{csvItemKey("Mains", "Dosa")}, QStringLiteral("In house facilities")};
    const QString text = QStringLiteral(
        "category,item_name,price,stock,variant,variant_price,image\n"
        ",Tea,10,4,,,\n"                                   // 2: uncategorised
        "In house facilities,Coffee,20,4,,,\n"             // 3: uncategorised
        "Mains,Dosa,80,5,,,\n"                             // 4: existing
        "Mains,dosa,80,5,,,\n"                             // 5: existing, counted once
        "Mains,Idli,,,,,\n"                                // 6: no price, no stock
        "Mains,Vada,,3,Large,,\n"                          // 7: variant without price
        "Mains,Uttapam,60,2.5,,,https://example.com/u.jpg\n" // 8: decimal stock
        "Mains,Upma,40,3,,,C:\\\\Users\\\\me\\\\upma.png\n"  // 9: local path
        "Mains,Poha,30,-3,Bowl,,\"data:image/png;base64,AAAA\"\n");
    const SmartMenuCsvParseResult replace = parse(text, false, menu);
    EXPECT_EQ(replace.rowsScanned, 9);
    EXPECT_EQ(replace.uncategorisedRows, 2);
    EXPECT_EQ(replace.existingItems, 1);
    // Rows 6 and 7 only. Existing items are still taken in this mode, and a bad stock or image
    // does not refuse a row.
    EXPECT_EQ(replace.skippedRows, 2);
    // Idli counts here although its row is skipped for the price. Uttapam's 2.5 and Poha's -3 are
    // not usable stocks either, but only the fractional one gets a warning.
    EXPECT_EQ(replace.missingStockRows, 3); // Idli, Uttapam, Poha
    // The local path in row 9 is counted too, although its image is not taken.
    EXPECT_EQ(replace.imageReferences, 3);
    EXPECT_EQ(replace.warnings, (QStringList{"Row 6 skipped: missing or invalid price.",
                                             "Row 7 skipped: variant \"Large\" has no valid price.",
                                             "Row 8: stock must be a whole number.",
                                             "Row 9: image skipped; only http(s) links and data: images are imported."}));
    EXPECT_EQ(itemNames(replace), (QStringList{"Mains/Dosa", "Mains/Poha", "Mains/Upma", "Mains/Uttapam", "Uncategorised/Coffee",
                                               "Uncategorised/Tea"}));
    const SmartMenuCsvItemDraft& uttapam = replace.items.at(3);
    // An unusable stock becomes 0, and with it the item is unavailable.
    EXPECT_EQ(uttapam.stockCount, 0);
    EXPECT_FALSE(uttapam.isAvailable);
    const SmartMenuCsvItemDraft& poha = replace.items.at(1);
    ASSERT_EQ(poha.variants.size(), 1);
    // Bowl has no price of its own and takes the row's 30. Vada's Large in row 7 has neither,
    // which is why that row is refused.
    EXPECT_EQ(poha.variants.first().price, 30); // the row's price
    EXPECT_FALSE(poha.variants.first().isAvailable);

    const SmartMenuCsvParseResult keep = parse(text, true, menu);
    // Skipping leaves the count as it was, so the user can still be told how many items were
    // passed over.
    EXPECT_EQ(keep.existingItems, 1);
    EXPECT_FALSE(itemNames(keep).contains(QStringLiteral("Mains/Dosa")));
    // Rows 4 and 5 are one merged item, so the list is shorter by one, not two.
    EXPECT_EQ(keep.items.size(), replace.items.size() - 1);

    QString bad = QStringLiteral("item_name,price\n");
    // Twenty rows with a price but no name, numbered 2 to 21 in the file.
    for (int i = 0; i < 20; ++i)
        bad += QStringLiteral(",%1\n").arg(i + 1);
    const SmartMenuCsvParseResult capped = parse(bad);
    EXPECT_EQ(capped.skippedRows, 20);
    // The list stops at 16 warnings while skippedRows goes on to 20. The kept ones are the
    // earliest, rows 2 to 17, hence the last message below.
    ASSERT_EQ(capped.warnings.size(), 16);
    EXPECT_EQ(capped.warnings.last(), QStringLiteral("Row 17 skipped: missing item name."));
}

// Fills the fields these exports have in common and leaves the others at their defaults; tests set
// descriptions, rates and variants afterwards. The id is simply the name.
MenuItemSummary menuItem(const QString& category, const QString& name, double price, qint64 stock, bool available = true)
{
    MenuItemSummary item;
    item.id = name;
    item.category = category;
    item.name = name;
    item.base_price = price;
    item.stock_count = stock;
    item.is_available = available;
    item.vavu_type = QStringLiteral("veg");
    return item;
}

// Checks the export at three levels: the rows of cells, the encoded text, and what the importer
// makes of that text.
TEST(MenuCsvExport, EncodesCellsAsSpreadsheetsAndTheImporterReadThem)
{
    MenuItemSummary soup = menuItem("Soups", "Tomato \"Special\"", 120, 4);
    soup.description = QStringLiteral("Hot, fresh\r\nwith bread");
    soup.gst_percent = 12.5;
    // A name that a spreadsheet would run as a formula, with a price finer than a paisa, to follow
    // both through writing and reading.
    MenuItemSummary formula = menuItem("Soups", "=HYPERLINK(\"x\")", 99.999, 1);
    formula.description = QStringLiteral(" leading blank");
    formula.gst_percent = 5;
    // The name already starts with the apostrophe the export uses as its mark, so it needs a
    // second one to survive. The description "-5" is a plain number and is written without a mark.
    MenuItemSummary marked = menuItem("Soups", "'=kept", 10, 1);
    marked.description = QStringLiteral("-5");
    MenuItemSummary thali = menuItem("Mains", "Thali", 150, 8);
    thali.sac_code = QStringLiteral("998877");
    thali.gst_percent = 18;
    thali.variants = {{"v1", "Thali", "Mini", 150, true, "veg"}, {"v2", "Thali", "Full", 250, false, "non_veg"},
                      {"v3", "Thali", "Jumbo", 320.5, true, "veg"}};
    MenuItemSummary wifi = menuItem("In house facilities", "Wifi", 0, 999);
    wifi.stock_enabled = false;
    // The input order is mixed on purpose: thali is passed fourth, yet its rows come first because
    // rows are sorted by category.
    const QList<QStringList> rows = menuCsvRows({soup, wifi, formula, thali, marked}, QStringLiteral("In house facilities"));
    // One header, three rows for Thali's variants and one for each of the three soups; the
    // in-house Wifi has no row.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows.at(0), menuCsvHeader());
    EXPECT_EQ(rows.at(1).mid(1, 2), (QStringList{"Thali", ""}));
    // Item columns are repeated on every variant row, so each row can be read alone and the
    // importer can merge them by category and name.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(rows.at(i).at(7), QStringLiteral("998877"));
        EXPECT_EQ(rows.at(i).at(8), QStringLiteral("18"));
    }
    // Column 10 is where the variant's cells begin. Variants keep their given order, so the second
    // row is Full.
    EXPECT_EQ(rows.at(2).mid(10), (QStringList{"Full", "250.00", "false", "non_veg"}));

    const QString text = QString::fromUtf8(menuCsvBytes(rows));
    // The bytes carry no byte-order mark, and the next check shows that line breaks stand between
    // rows and not after the last one.
    EXPECT_FALSE(text.startsWith(QChar(0xFEFF)));
    EXPECT_FALSE(text.endsWith(QLatin1String("\r\n")));
    const struct {
        const char* fragment;
    } expected[] = {
        {"category,item_name,description,base_price,stock_count,is_available,vavu_type,sac_code,gst_percent,image_url,"
         "variant_name,variant_price,variant_available,variant_vavu_type\r\n"},
        {"\"Tomato \"\"Special\"\"\",\"Hot, fresh\r\nwith bread\",120.00,4,true,veg,996331,12.5,,,,,"},
        {"Soups,\"'=HYPERLINK(\"\"x\"\")\",\" leading blank\",99.999,1,true,veg,996331,5,"},
        {"Soups,''=kept,-5,10.00,"},
        {"Mains,Thali,,150.00,8,true,veg,998877,18,,Jumbo,320.50,true,veg"},
    };
    // Looks for fragments instead of the whole text, and prints the full output on failure because
    // a missing fragment alone would not show what was written.
    for (const auto& entry : expected)
        EXPECT_TRUE(text.contains(QString::fromUtf8(entry.fragment))) << entry.fragment << "\n in \n" << text.toStdString();

    // Read back, every item and variant returns as it was, nothing ignored.
    const SmartMenuCsvParseResult back = parseSmartMenuCsv(text, false, plainMenu());
    EXPECT_TRUE(back.ignoredColumns.isEmpty());
    EXPECT_TRUE(back.warnings.isEmpty());
    // Wifi is absent because it was not exported. An apostrophe sorts before "=", and both before
    // letters.
    ASSERT_EQ(itemNames(back), (QStringList{"Mains/Thali", "Soups/'=kept", "Soups/=HYPERLINK(\"x\")", "Soups/Tomato \"Special\""}));
    const SmartMenuCsvItemDraft& backThali = back.items.at(0);
    ASSERT_EQ(backThali.variants.size(), 3);
    EXPECT_EQ(backThali.variants.at(2), (SmartMenuCsvVariantDraft{"Jumbo", 320.5, true, "veg"}));
    EXPECT_EQ(backThali.variants.at(1), (SmartMenuCsvVariantDraft{"Full", 250, false, "non_veg"}));
    EXPECT_EQ(backThali.gstPercent, 18);
    // Written bare as -5 and read back as the same text, because a description is not parsed as a
    // number.
    EXPECT_EQ(back.items.at(1).description, QStringLiteral("-5"));
    EXPECT_EQ(back.items.at(2).price, 100); // kept to the paisa
    EXPECT_EQ(back.items.at(2).description, QStringLiteral("leading blank")); // cells are read trimmed
    // The line break inside the quoted cell comes back as CR LF, not reduced to a single line
    // feed.
    EXPECT_EQ(back.items.at(3).description, QStringLiteral("Hot, fresh\r\nwith bread"));
    EXPECT_EQ(back.items.at(3).gstPercent, 12.5);

    // A menu with nothing to export still gives the header row.
    EXPECT_EQ(menuCsvRows({wifi}, QStringLiteral("In house facilities")).size(), 1);
}

// The time is passed in, so the names can be compared exactly. Letters are lowercased, runs of
// other characters become one hyphen, and hyphens at the ends are dropped: "  Chai & Co. " gives
// "chai-co".
TEST(MenuCsvExport, NamesTheFileAfterTheRestaurantAndTheMinute)
{
    const QDateTime at(QDate(2026, 3, 9), QTime(7, 5));
    EXPECT_EQ(menuCsvFileName("Cafe Delight", at), QStringLiteral("cafe-delight-menu-20260309-0705.csv"));
    EXPECT_EQ(menuCsvFileName("  Chai & Co. ", at), QStringLiteral("chai-co-menu-20260309-0705.csv"));
    // Nothing in the name can be used, so "kobu-menu" takes its place, and the usual "-menu-"
    // follows it. The empty name below goes the same way.
    EXPECT_EQ(menuCsvFileName("☕ ☕", at), QStringLiteral("kobu-menu-menu-20260309-0705.csv"));
    EXPECT_EQ(menuCsvFileName("", at), QStringLiteral("kobu-menu-menu-20260309-0705.csv"));
    EXPECT_EQ(menuCsvPriceText(120), QStringLiteral("120.00"));
    // Two decimals are the minimum, not a limit: the shortest digits that give back the same
    // double are written, so the export itself does not round.
    EXPECT_EQ(menuCsvPriceText(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    // Unlike a price, a rate gets no padding zeros.
    EXPECT_EQ(menuCsvPercentText(5), QStringLiteral("5"));
    EXPECT_EQ(menuCsvPercentText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(menuCsvPercentText(12.345), QStringLiteral("12.345"));
}

} // namespace
} // namespace kobu::test
