/*
 * Turns the text of a menu CSV into item drafts with their variants, without writing anything. The
 * header row is matched to known fields by alias; each data row is then checked in a fixed order,
 * and rows with the same category and name are folded into one draft. Trouble in a row becomes a
 * warning and a count, not an exception, so the other rows still come through. The small cell
 * readers tell a usable value from an empty or unreadable one, and the row loop decides what each
 * case means. The drafts are sorted at the end, after the last lookup by position.
 */
#include "app/features/menu/smart_menu_csv.h"

#include "app/shared/utils/csv_reader.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/single_line_text.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/money.h"
#include "backend/client/text_limits.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kobu {

namespace {

// These values index both the alias lists and the found columns. A new field needs its alias list
// at the same position, and fieldCount must stay last because it sizes the arrays.
enum Field {
    category,
    itemName,
    description,
    price,
    stockCount,
    availability,
    foodType,
    sacCode,
    gstPercent,
    image,
    variantName,
    variantPrice,
    variantAvailability,
    variantFoodType,
    fieldCount
};

// The lists stand in the order of Field. Spelling is compared after normalizedCsvHeader, so "Item
// Name" and "ITEM-NAME" both match item_name without entries of their own.
const std::array<QStringList, fieldCount>& aliases()
{
    static const std::array<QStringList, fieldCount> list{
        QStringList{"category", "category_name", "group", "menu_group", "department", "section"},
        QStringList{"item_name", "item", "name", "product_name", "product", "menu_item", "dish_name", "vavu_name"},
        QStringList{"description", "desc", "details", "item_description"},
        QStringList{"base_price", "price", "rate", "selling_price", "mrp", "amount", "item_price"},
        QStringList{"stock_count", "stock", "quantity", "qty", "available_stock", "opening_stock"},
        QStringList{"is_available", "available", "availability", "active", "status", "enabled"},
        QStringList{"vavu_type", "veg_non_veg", "veg_nonveg", "veg_or_non_veg", "veg_status", "diet_type", "item_vavu_type"},
        QStringList{"sac_code", "sac", "service_accounting_code", "service_code", "tax_sac"},
        QStringList{"gst_percent", "gst", "gst_rate", "tax_percent", "tax_rate"},
        QStringList{"image_url", "image", "photo_url", "photo", "picture", "picture_url", "item_image", "item_image_url"},
        QStringList{"variant_name", "variant", "option_name", "option", "modifier_name", "size"},
        QStringList{"variant_price", "option_price", "modifier_price", "size_price"},
        QStringList{"variant_available", "option_available", "modifier_available"},
        QStringList{"variant_vavu_type", "option_vavu_type", "modifier_vavu_type", "variant_veg_non_veg", "option_veg_non_veg"},
    };
    return list;
}

// A column the file lacks and a row shorter than the header both read as empty text, so callers
// need no check of their own.
QString cell(const QStringList& row, std::optional<int> column)
{
    if (!column || *column >= row.size())
        return {};
    return csvCellText(row.at(*column));
}

// "'" before text a spreadsheet would run, also when the text itself began
// with "'": the export adds one mark, the import removes one.
bool startsWithGuardedFormula(const QString& text)
{
    // Any run of marks counts, as long as a formula character follows: "'=1+2" and "''=1" are
    // guarded, while "'Tis" is ordinary text.
    qsizetype marks = 0;
    while (marks < text.size() && text.at(marks) == QLatin1Char('\''))
        ++marks;
    // Text without a mark, or made of marks alone, guards nothing and stays as it is.
    if (marks == 0 || marks >= text.size())
        return false;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return formulaStarts.contains(text.at(marks));
}

// A description keeps its line breaks and tabs; other control characters
// go, as from names.
QString withoutDescriptionControls(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!isControlCharacter(c) || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            kept.append(c);
    }
    return kept;
}

// A bare file name or a local path fails here, since only web links and embedded images can be
// fetched.
bool isFetchableImageReference(const QString& reference)
{
    const QString lower = reference.trimmed().toLower();
    return isBase64DataImage(reference) || lower.startsWith(QLatin1String("http://"))
        || lower.startsWith(QLatin1String("https://"));
}

} // namespace

// The price the item itself is listed at: its own without variants, otherwise the lowest variant
// price unless the item's own is lower still and above 0. With variants at 100 and 150, an own
// price of 80 gives 80, 120 gives 100 and 0 gives 100.
double SmartMenuCsvItemDraft::resolvedBasePrice() const
{
    if (variants.isEmpty())
        return std::max(0.0, price);
    double lowest = variants.first().price;
    for (const SmartMenuCsvVariantDraft& variant : variants)
        lowest = std::min(lowest, variant.price);
    const double base = price > 0 && price < lowest ? price : lowest;
    return std::max(0.0, base);
}

int SmartMenuCsvParseResult::variantCount() const
{
    int count = 0;
    for (const SmartMenuCsvItemDraft& item : items)
        count += int(item.variants.size());
    return count;
}

// The identity of an item for the import, without case. The separator keeps the two parts apart,
// so "ab" with "c" differs from "a" with "bc". The context's existing keys must have this same
// form, or known items would pass as new.
QString csvItemKey(const QString& category, const QString& name)
{
    return normalizeCategoryName(category).toLower() + QStringLiteral("|||") + name.trimmed().toLower();
}

// Keeps only a to z and digits, so "Item Name *" becomes "itemname". A header written wholly in
// another script becomes empty and matches no alias.
QString normalizedCsvHeader(const QString& text)
{
    QString normalized;
    for (const QChar c : text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            normalized += c;
    }
    return normalized;
}

// The leftmost matching header wins, whatever the order of the aliases. With the headers "MRP" and
// "Price" the first is read, and the second ends among the ignored columns.
std::optional<int> findCsvColumn(const QStringList& headers, const QStringList& aliasList)
{
    QSet<QString> wanted;
    for (const QString& alias : aliasList)
        wanted.insert(normalizedCsvHeader(alias));
    for (int i = 0; i < headers.size(); ++i) {
        if (wanted.contains(normalizedCsvHeader(headers.at(i))))
            return i;
    }
    return std::nullopt;
}

// Separates a number from text that is none and from digits whose marks are ambiguous. Negative
// numbers are read as numbers here; whether they are allowed is left to the caller.
CsvNumberCell readCsvNumberCell(const QString& text, bool percentSign)
{
    CsvNumberCell cell;
    QString number = text.trimmed();
    if (number.isEmpty())
        return cell;
    // The marks a price or rate is written with: a rupee prefix ("Rs. 99",
    // "INR 99", "₹99"), "/-" after whole rupees, "%" after a rate. Any other
    // word may change the number ("1 lakh", "2 x 99") and is not read past.
    static const QRegularExpression currency(QStringLiteral("^(?:\u20B9|rs\\.?|inr)\\s*"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The prefix goes first, then one suffix: "Rs. 99/-" leaves "99". A percent sign is taken off
    // only on request, so "5%" in a price column is not a number.
    number.remove(currency);
    if (number.endsWith(QLatin1String("/-")))
        number.chop(2);
    else if (percentSign && number.endsWith(QLatin1Char('%')))
        number.chop(1);
    number = number.trimmed();
    // Assumed until the reading succeeds, so each early return below reports the failure.
    cell.reading = CsvNumberCell::Reading::notANumber;
    // Letters and inner spaces stop here, so "1 000" and "1e3" are refused whole instead of being
    // read up to the first odd character.
    static const QRegularExpression marksOnly(QStringLiteral("^[+-]?[0-9.,]+$"));
    if (!marksOnly.match(number).hasMatch())
        return cell;
    // A comma before one or two final digits of a number without a dot is
    // its decimal mark ("12,50"); other commas must group the digits, as
    // the forms take them.
    static const QRegularExpression decimalComma(QStringLiteral("^[+-]?[0-9]+,[0-9]{1,2}$"));
    // "12,50" becomes "12.50". "1,250" has three digits after the comma and keeps it, to be read
    // as grouping.
    if (decimalComma.match(number).hasMatch())
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> value = readTypedNumber(
        number, TypedNumberField::amount().between(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max())
                    .groupedByCommas());
    if (!value) {
        // Digits with marks that read two ways ("1.250,50", "1,2345").
        if (number.contains(QLatin1Char(',')) || number.count(QLatin1Char('.')) > 1)
            cell.reading = CsvNumberCell::Reading::unclearMarks;
        return cell;
    }
    cell.reading = CsvNumberCell::Reading::number;
    // Turns a negative zero, as from "-0", into a plain 0.
    cell.value = *value == 0 ? 0.0 : *value;
    return cell;
}

// For prices: empty, unreadable and negative cells all give no value, while 0 is a value.
std::optional<double> csvDoubleValue(const QString& text)
{
    const CsvNumberCell cell = readCsvNumberCell(text);
    if (cell.reading != CsvNumberCell::Reading::number || cell.value < 0)
        return std::nullopt;
    return cell.value;
}

// "12.0" gives 12 and "2.5" gives nothing. The optional flag is set only for the second kind, so
// the caller can explain a fraction and stay quiet about an empty cell.
std::optional<qint64> csvStockValue(const QString& text, bool* fractional)
{
    if (fractional)
        *fractional = false;
    const CsvNumberCell cell = readCsvNumberCell(text);
    if (cell.reading != CsvNumberCell::Reading::number || cell.value < 0)
        return std::nullopt;
    if (cell.value != std::floor(cell.value)) {
        if (fractional)
            *fractional = true;
        return std::nullopt;
    }
    // Beyond what a double counts exactly is no stock anybody holds.
    if (cell.value > 9007199254740992.0)
        return std::nullopt;
    return qint64(cell.value);
}

// Has three outcomes: yes, no, and none for an empty cell or an unknown word. The row loop
// compares with a definite no, so the third outcome counts as available.
std::optional<bool> csvBoolValue(const QString& text)
{
    static const QSet<QString> yes{"true", "yes", "y", "1", "available", "active", "in stock", "instock", "enabled"};
    static const QSet<QString> no{"false", "no", "n", "0", "unavailable", "inactive", "out of stock", "outofstock", "disabled"};
    const QString value = text.trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;
    if (yes.contains(value))
        return true;
    if (no.contains(value))
        return false;
    return std::nullopt;
}

// The one way cell text is read for the fields, so the guard mark is gone before numbers, names
// and keys are made: "'-5" reads as "-5".
QString csvCellText(const QString& cell)
{
    QString text = stringValue(cell).trimmed();
    // Without its mark the cell reads as it would have: trimmed.
    if (startsWithGuardedFormula(text))
        text = text.mid(1).trimmed();
    return text;
}

// Keeps no state between calls, so the same text can be parsed for both modes. With
// skipExistingItems, rows whose item is already in the menu are counted but make no draft.
SmartMenuCsvParseResult parseSmartMenuCsv(const QString& text, bool skipExistingItems, const SmartMenuCsvContext& context)
{
    SmartMenuCsvParseResult result;
    const CsvTable table = readCsvText(text);
    if (table.rows.isEmpty()) {
        result.warnings << QStringLiteral("The CSV file is empty.");
        return result;
    }
    const QStringList& header = table.rows.first();
    std::array<std::optional<int>, fieldCount> columns;
    QSet<int> claimed;
    for (int field = 0; field < fieldCount; ++field) {
        columns[field] = findCsvColumn(header, aliases()[field]);
        if (columns[field])
            claimed.insert(*columns[field]);
    }
    // Named columns that no field uses are reported back; unnamed ones are passed over.
    for (int i = 0; i < header.size(); ++i) {
        const QString name = header.at(i).trimmed();
        if (!claimed.contains(i) && !name.isEmpty())
            result.ignoredColumns << name;
    }
    const int dataRows = int(table.rows.size()) - 1;
    // Without names no row can make an item, so all data rows count as skipped at once.
    if (!columns[itemName]) {
        result.rowsScanned = dataRows;
        result.skippedRows = dataRows;
        result.warnings << QStringLiteral("No item name column was detected. Add a column like item_name, product_name, or name.");
        return result;
    }
    result.rowsScanned = dataRows;

    const QString inHouse = normalizeCategoryName(context.inHouseCategoryName);
    QStringList warnings;
    // An existing item may span several variant rows; this set makes it count once.
    QSet<QString> metExisting;
    // Maps an item's key to its position in the drafts. Positions hold because drafts are only
    // appended until the sort; lowerVariants grows in step and shares them.
    QHash<QString, int> draftIndex;
    // Each draft's variant names in lower case, made as they are added.
    std::vector<QStringList> lowerVariants;
    QList<SmartMenuCsvItemDraft>& drafts = result.items;
    for (int index = 1; index < table.rows.size(); ++index) {
        const QStringList& row = table.rows.at(index);
        // The header is row 1, so the entry at index 1 is reported as "Row 2".
        const QString number = QString::number(index + 1);
        // Control characters in names would show as boxes: left out, and
        // the row counted as cleaned.
        bool cleaned = false;
        // Also raises the row's cleaned mark when characters were dropped, which it sees from the
        // changed length.
        const auto nameCell = [&](std::optional<int> column) {
            const QString text = cell(row, column);
            const QString kept = withoutControlCharacters(text);
            cleaned = cleaned || kept.size() != text.size();
            return kept.trimmed();
        };
        const QString name = nameCell(columns[itemName]);
        if (name.isEmpty()) {
            warnings << QStringLiteral("Row ") + number + QStringLiteral(" skipped: missing item name.");
            ++result.skippedRows;
            continue;
        }
        const QString typedCategory = nameCell(columns[category]);
        const QString variant = nameCell(columns[variantName]);
        const QString describedAs = cell(row, columns[description]);
        const QString rowDescription = withoutDescriptionControls(describedAs);
        cleaned = cleaned || rowDescription.size() != describedAs.size();
        // What the store would refuse is named here, row by row.
        QString tooLong;
        if (textCharacters(name) > textlimit::name)
            tooLong = QStringLiteral("item name");
        else if (textCharacters(typedCategory) > textlimit::name)
            tooLong = QStringLiteral("category");
        else if (textCharacters(variant) > textlimit::name)
            tooLong = QStringLiteral("variant name");
        // Names the first text over its limit. An empty tooLong inside this branch means that the
        // description is the one too long.
        if (!tooLong.isEmpty() || textCharacters(rowDescription) > textlimit::description) {
            warnings << QStringLiteral("Row ") + number + QStringLiteral(" skipped: the ")
                    + (tooLong.isEmpty() ? QStringLiteral("description") : tooLong) + QStringLiteral(" is longer than ")
                    + QString::number(tooLong.isEmpty() ? textlimit::description : textlimit::name) + QStringLiteral(" characters.");
            ++result.skippedRows;
            continue;
        }
        QString categoryName = normalizeCategoryName(typedCategory);
        // The in-house category cannot be filled from a file: its rows, like those without a
        // category, go to "Uncategorised". This must come before the key is made, since the key
        // contains the category.
        if (categoryName.isEmpty() || categoryName == inHouse) {
            categoryName = QStringLiteral("Uncategorised");
            ++result.uncategorisedRows;
        }
        const QString key = csvItemKey(categoryName, name);
        const bool existing = context.existingKeys.contains(key);
        if (existing && !metExisting.contains(key)) {
            metExisting.insert(key);
            ++result.existingItems;
        }
        // Stands before the number checks, so a bad price on an item that is left out anyway gives
        // no warning and does not count as skipped.
        if (skipExistingItems && existing)
            continue;

        // A number cell that is not plainly one number refuses its row: a
        // guess ("1 000" as 1, "1e3" as 1) would sell at another price.
        std::optional<int> refusedColumn;
        bool unclearMarks = false;
        // Stops at the first bad cell in this order, and the warning names that one. A missing
        // column reads as empty and is not refused, so refusedColumn holds a real column when it
        // is used below.
        for (const int field : {price, variantPrice, stockCount, gstPercent}) {
            const CsvNumberCell::Reading reading = readCsvNumberCell(cell(row, columns[field]), field == gstPercent).reading;
            if (reading == CsvNumberCell::Reading::unclearMarks || reading == CsvNumberCell::Reading::notANumber) {
                refusedColumn = columns[field];
                unclearMarks = reading == CsvNumberCell::Reading::unclearMarks;
                break;
            }
        }
        if (refusedColumn) {
            warnings << QStringLiteral("Row ") + number + QStringLiteral(" skipped: ") + header.at(*refusedColumn).trimmed()
                    + QStringLiteral(" \"") + cell(row, refusedColumn)
                    + (unclearMarks ? QStringLiteral("\" is not a clear number; write decimals with a dot, e.g. 1250.50.")
                                    : QStringLiteral("\" is not a number; write digits only, e.g. 1250.50."));
            ++result.skippedRows;
            continue;
        }

        // An empty, negative, fractional or too large stock counts as missing and becomes 0. The
        // row is still imported, but as not available.
        bool fractional = false;
        const std::optional<qint64> stock = csvStockValue(cell(row, columns[stockCount]), &fractional);
        const qint64 rowStock = stock.value_or(0);
        if (!stock) {
            ++result.missingStockRows;
            if (fractional)
                warnings << QStringLiteral("Row ") + number + QStringLiteral(": stock must be a whole number.");
        }
        const bool rowAvailable = rowStock >= 1 && csvBoolValue(cell(row, columns[availability])) != std::optional<bool>(false);
        // Prices are kept as a bill charges them, to the paisa.
        const auto paisa = [](std::optional<double> amount) {
            return amount ? std::optional<double>(roundToPaisa(*amount)) : std::nullopt;
        };
        // A negative price passed the number check above but gives no value here, so it is treated
        // as a missing price.
        const std::optional<double> rowPrice = paisa(csvDoubleValue(cell(row, columns[price])));
        const std::optional<double> ownVariantPrice = paisa(csvDoubleValue(cell(row, columns[variantPrice])));
        // A variant without its own price takes the row's: "Half" with an empty variant price and
        // a base price of 120 costs 120.
        const std::optional<double> variantPriceValue = ownVariantPrice ? ownVariantPrice : rowPrice;
        // A row without a variant needs its own price; 0 is accepted as one.
        if (variant.isEmpty() && !rowPrice) {
            warnings << QStringLiteral("Row ") + number + QStringLiteral(" skipped: missing or invalid price.");
            ++result.skippedRows;
            continue;
        }
        if (!variant.isEmpty() && !variantPriceValue) {
            warnings << QStringLiteral("Row ") + number + QStringLiteral(" skipped: variant \"") + variant
                    + QStringLiteral("\" has no valid price.");
            ++result.skippedRows;
            continue;
        }

        const QString vavu = normalizeVavuType(cell(row, columns[foodType]));
        const QString sacCell = cell(row, columns[sacCode]);
        const QString gstCell = cell(row, columns[gstPercent]);
        const QString sac = sacCell.isEmpty() ? QStringLiteral("996331") : kobuCleanSacCode(sacCell);
        // A rate below 0 reads as 0 %, above 100 as 100 %, as the stored
        // percent is read; only an empty cell stands for 5 %.
        const double gst = gstCell.isEmpty() ? 5 : kobuClampPercent(readCsvNumberCell(gstCell, true).value, 5);
        const QString imageReference = cell(row, columns[image]);
        // Only warns: the item is still imported, without this picture.
        if (!imageReference.isEmpty() && !isFetchableImageReference(imageReference))
            warnings << QStringLiteral("Row ") + number
                    + QStringLiteral(": image skipped; only http(s) links and data: images are imported.");

        // Counted this late so that rows left out above do not appear as cleaned.
        if (cleaned)
            ++result.cleanedRows;
        // The first row of an item makes the draft. Later rows with the same key find it, and the
        // lines below merge their values into it.
        auto found = draftIndex.constFind(key);
        if (found == draftIndex.constEnd()) {
            SmartMenuCsvItemDraft draft;
            draft.category = categoryName;
            draft.name = name;
            draft.description = rowDescription;
            draft.price = rowPrice.value_or(0);
            draft.stockCount = rowStock;
            draft.isAvailable = rowAvailable;
            draft.imageReference = imageReference;
            draft.vavuType = vavu;
            draft.sacCode = sac;
            draft.gstPercent = gst;
            // The size before the append is the position the new draft will get, so the two steps
            // must keep this order.
            found = draftIndex.insert(key, int(drafts.size()));
            drafts.append(draft);
            lowerVariants.emplace_back();
        }
        SmartMenuCsvItemDraft& draft = drafts[*found];
        // For the tax fields the last filled cell wins, and an empty one leaves the earlier value.
        // The description and the picture work the other way: the first filled cell stays.
        if (!sacCell.isEmpty())
            draft.sacCode = sac;
        if (!gstCell.isEmpty())
            draft.gstPercent = gst;
        if (draft.description.isEmpty())
            draft.description = rowDescription;
        if (draft.imageReference.isEmpty())
            draft.imageReference = imageReference;
        // Keeps the lower price when rows differ: 150, then 120, then 180 leaves 120. A draft
        // still at 0, as from a variant row without a base price, takes the first price that
        // comes.
        if (rowPrice && (draft.price <= 0 || draft.price > *rowPrice))
            draft.price = *rowPrice;
        // Rows repeat the item's stock, so the highest is kept, not the sum: 5 and 8 give 8.
        draft.stockCount = std::max(draft.stockCount, rowStock);
        // One available row is enough to make the item available, provided there is stock.
        draft.isAvailable = draft.stockCount >= 1 && (draft.isAvailable || rowAvailable);
        // Counts rows, not items: the same link on three variant rows adds 3.
        if (!imageReference.isEmpty())
            ++result.imageReferences;
        if (!variant.isEmpty()) {
            QString lower = variant.toLower();
            QStringList& lowerNames = lowerVariants[size_t(*found)];
            // A repeated variant name, compared without case, is left out and the first one's
            // values stay: "Half" at 100 followed by "half" at 120 keeps 100.
            if (!lowerNames.contains(lower)) {
                lowerNames.append(std::move(lower));
                const QString variantType = cell(row, columns[variantFoodType]);
                SmartMenuCsvVariantDraft added;
                added.name = variant;
                added.price = *variantPriceValue;
                added.isAvailable = draft.stockCount >= 1
                    && csvBoolValue(cell(row, columns[variantAvailability])) != std::optional<bool>(false);
                // An empty variant type falls back to the item's, which comes from the item's
                // first row.
                added.vavuType = variantType.isEmpty() ? draft.vavuType : normalizeVavuType(variantType);
                draft.variants.append(added);
            }
        }
    }
    // By category, then name, each without case; the keys are made once.
    struct SortKey {
        QString category;
        QString name;
        qsizetype index;
    };
    // Sorting these small keys with their source positions avoids moving whole drafts and lowering
    // the names at each comparison.
    std::vector<SortKey> keys;
    keys.reserve(size_t(drafts.size()));
    for (qsizetype i = 0; i < drafts.size(); ++i)
        keys.push_back({drafts.at(i).category.toLower(), drafts.at(i).name.toLower(), i});
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        const int byCategory = a.category.compare(b.category);
        if (byCategory != 0)
            return byCategory < 0;
        return a.name < b.name;
    });
    QList<SmartMenuCsvItemDraft> sorted;
    sorted.reserve(drafts.size());
    // Each position occurs once among the keys, so no draft is moved from twice. Afterwards the
    // positions in draftIndex and lowerVariants no longer fit the list.
    for (const SortKey& key : keys)
        sorted.append(std::move(drafts[key.index]));
    drafts = std::move(sorted);
    // Only the first warnings up to the limit are handed on; the row counts still cover the whole
    // file.
    result.warnings = warnings.mid(0, kSmartCsvWarningLimit);
    return result;
}

} // namespace kobu
