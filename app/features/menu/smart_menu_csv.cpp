#include "app/features/menu/smart_menu_csv.h"

#include "app/shared/utils/csv_reader.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/single_line_text.h"
#include "backend/client/text_limits.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kobu {

namespace {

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

// Digits split at grouping commas: a lead of one to three digits and groups
// of three ("1,250"), or the Indian lead of one or two digits, pairs, and
// three at the end ("12,34,567").
bool wellGrouped(const QStringList& groups)
{
    const qsizetype lead = groups.first().size();
    const qsizetype inner = groups.size() > 2 ? groups.at(1).size() : 3;
    if (lead < 1 || lead > (inner == 2 ? 2 : 3) || (inner != 3 && inner != 2) || groups.last().size() != 3)
        return groups.size() == 1 && lead > 0;
    for (qsizetype i = 1; i + 1 < groups.size(); ++i) {
        if (groups.at(i).size() != inner)
            return false;
    }
    return true;
}

// The first number of a cell as plain text ("-12.5", "99", ".5"), its commas
// and dots read per cell: a comma before one or two final digits of a
// number without a dot is the decimal mark ("12,50"); commas before groups
// of three digits group them ("1,250.50", also the Indian "12,34,567"); a
// number with both marks otherwise ("1.250,50") is unclear. A "." belongs to the
// number only between digits, or before digits at the start of the cell or
// after a blank, so "Rs.99" reads 99, not 0.99. Any other mix of marks sets
// unclear and gives nothing rather than a guess.
QString firstNumberToken(const QString& text, bool* unclear)
{
    *unclear = false;
    const qsizetype size = text.size();
    qsizetype digit = 0;
    while (digit < size && !text.at(digit).isDigit())
        ++digit;
    if (digit >= size)
        return {};
    qsizetype start = digit;
    if (start > 0 && text.at(start - 1) == QLatin1Char('.')
        && (start == 1 || text.at(start - 2).isSpace() || text.at(start - 2) == QLatin1Char('-')))
        --start;
    const QString sign = start > 0 && text.at(start - 1) == QLatin1Char('-') ? QStringLiteral("-") : QString();
    qsizetype end = digit;
    while (end < size) {
        const QChar c = text.at(end);
        const bool mark = c == QLatin1Char(',') || c == QLatin1Char('.');
        if (!c.isDigit() && !(mark && end + 1 < size && text.at(end + 1).isDigit()))
            break;
        ++end;
    }
    const QString raw = text.mid(start, end - start);
    const qsizetype commas = raw.count(QLatin1Char(','));
    const qsizetype dots = raw.count(QLatin1Char('.'));
    const qsizetype lastComma = raw.lastIndexOf(QLatin1Char(','));
    const qsizetype point = raw.indexOf(QLatin1Char('.'));
    if (commas == 0 && dots <= 1)
        return sign + raw;
    // A decimal comma only without a dot: where "1.250" reads as 1.25,
    // "1.250,50" has no one reading.
    if (commas == 1 && dots == 0 && raw.size() - lastComma - 1 <= 2)
        return sign + raw.left(lastComma) + QLatin1Char('.') + raw.mid(lastComma + 1);
    if (commas > 0 && dots <= 1 && (point < 0 || point > lastComma)) {
        const QStringList groups = (point < 0 ? raw : raw.left(point)).split(QLatin1Char(','));
        if (wellGrouped(groups))
            return sign + groups.join(QString()) + (point < 0 ? QString() : raw.mid(point));
    }
    *unclear = true;
    return {};
}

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
    qsizetype marks = 0;
    while (marks < text.size() && text.at(marks) == QLatin1Char('\''))
        ++marks;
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

bool isFetchableImageReference(const QString& reference)
{
    const QString lower = reference.trimmed().toLower();
    return isBase64DataImage(reference) || lower.startsWith(QLatin1String("http://"))
        || lower.startsWith(QLatin1String("https://"));
}

} // namespace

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

QString csvItemKey(const QString& category, const QString& name)
{
    return normalizeCategoryName(category).toLower() + QStringLiteral("|||") + name.trimmed().toLower();
}

QString normalizedCsvHeader(const QString& text)
{
    QString normalized;
    for (const QChar c : text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            normalized += c;
    }
    return normalized;
}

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

namespace {

// A token of ASCII digits, a point and a sign, read as QString::toDouble
// reads it (both round correctly) without its cost; anything else, and what
// does not fit a double, is left to toDouble.
double asciiNumber(const QString& token, bool* ok)
{
    std::array<char, 64> ascii;
    if (token.size() <= qsizetype(ascii.size())) {
        size_t size = 0;
        for (const QChar c : token) {
            if (c.unicode() >= 0x80)
                break;
            ascii[size++] = char(c.unicode());
        }
        double value = 0;
        const char* end = ascii.data() + size;
        if (size == size_t(token.size())) {
            const auto [stop, error] = std::from_chars(ascii.data(), end, value);
            if (error == std::errc() && stop == end) {
                *ok = true;
                return value;
            }
        }
    }
    return token.toDouble(ok);
}

} // namespace

std::optional<double> csvDoubleValue(const QString& text, bool* unclear)
{
    bool mixed = false;
    const QString token = firstNumberToken(text, &mixed);
    if (unclear)
        *unclear = mixed;
    if (token.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = asciiNumber(token, &ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value == 0 ? 0.0 : value;
}

std::optional<qint64> csvStockValue(const QString& text, bool* fractional, bool* unclear)
{
    if (fractional)
        *fractional = false;
    bool mixed = false;
    const QString token = firstNumberToken(text, &mixed);
    if (unclear)
        *unclear = mixed;
    if (token.isEmpty() || token.startsWith(QLatin1Char('-')))
        return std::nullopt;
    const qsizetype point = token.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? token : token.left(point);
    const QString part = point < 0 ? QString() : token.mid(point + 1);
    if (!part.isEmpty() && part.count(QLatin1Char('0')) != part.size()) {
        if (fractional)
            *fractional = true;
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = (whole.isEmpty() ? QStringLiteral("0") : whole).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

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

QString csvCellText(const QString& cell)
{
    QString text = stringValue(cell).trimmed();
    // Without its mark the cell reads as it would have: trimmed.
    if (startsWithGuardedFormula(text))
        text = text.mid(1).trimmed();
    return text;
}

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
    for (int i = 0; i < header.size(); ++i) {
        const QString name = header.at(i).trimmed();
        if (!claimed.contains(i) && !name.isEmpty())
            result.ignoredColumns << name;
    }
    const int dataRows = int(table.rows.size()) - 1;
    if (!columns[itemName]) {
        result.rowsScanned = dataRows;
        result.skippedRows = dataRows;
        result.warnings << QStringLiteral("No item name column was detected. Add a column like item_name, product_name, or name.");
        return result;
    }
    result.rowsScanned = dataRows;

    const QString inHouse = normalizeCategoryName(context.inHouseCategoryName);
    QStringList warnings;
    QSet<QString> metExisting;
    QHash<QString, int> draftIndex;
    // Each draft's variant names in lower case, made as they are added.
    std::vector<QStringList> lowerVariants;
    QList<SmartMenuCsvItemDraft>& drafts = result.items;
    for (int index = 1; index < table.rows.size(); ++index) {
        const QStringList& row = table.rows.at(index);
        const QString number = QString::number(index + 1);
        // Control characters in names would show as boxes: left out, and
        // the row counted as cleaned.
        bool cleaned = false;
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
        if (!tooLong.isEmpty() || textCharacters(rowDescription) > textlimit::description) {
            warnings << QStringLiteral("Row ") + number + QStringLiteral(" skipped: the ")
                    + (tooLong.isEmpty() ? QStringLiteral("description") : tooLong) + QStringLiteral(" is longer than ")
                    + QString::number(tooLong.isEmpty() ? textlimit::description : textlimit::name) + QStringLiteral(" characters.");
            ++result.skippedRows;
            continue;
        }
        QString categoryName = normalizeCategoryName(typedCategory);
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
        if (skipExistingItems && existing)
            continue;

        // A number whose marks read two ways refuses its row: a guess could
        // sell at a thousandth of the price.
        std::optional<int> unclearColumn;
        for (const int field : {price, variantPrice, stockCount, gstPercent}) {
            bool unclear = false;
            csvDoubleValue(cell(row, columns[field]), &unclear);
            if (unclear && !unclearColumn)
                unclearColumn = columns[field];
        }
        if (unclearColumn) {
            warnings << QStringLiteral("Row ") + number + QStringLiteral(" skipped: ") + header.at(*unclearColumn).trimmed()
                    + QStringLiteral(" \"") + cell(row, unclearColumn)
                    + QStringLiteral("\" is not a clear number; write decimals with a dot, e.g. 1250.50.");
            ++result.skippedRows;
            continue;
        }

        bool fractional = false;
        const std::optional<qint64> stock = csvStockValue(cell(row, columns[stockCount]), &fractional);
        const qint64 rowStock = stock.value_or(0);
        if (!stock) {
            ++result.missingStockRows;
            if (fractional)
                warnings << QStringLiteral("Row ") + number + QStringLiteral(": stock must be a whole number.");
        }
        const bool rowAvailable = rowStock >= 1 && csvBoolValue(cell(row, columns[availability])) != std::optional<bool>(false);
        const std::optional<double> rowPrice = csvDoubleValue(cell(row, columns[price]));
        const std::optional<double> ownVariantPrice = csvDoubleValue(cell(row, columns[variantPrice]));
        const std::optional<double> variantPriceValue = ownVariantPrice ? ownVariantPrice : rowPrice;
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
        double gst = 5;
        if (!gstCell.isEmpty()) {
            const std::optional<double> percent = csvDoubleValue(gstCell);
            gst = percent ? kobuClampPercent(*percent, 5) : 5;
        }
        const QString imageReference = cell(row, columns[image]);
        if (!imageReference.isEmpty() && !isFetchableImageReference(imageReference))
            warnings << QStringLiteral("Row ") + number
                    + QStringLiteral(": image skipped; only http(s) links and data: images are imported.");

        if (cleaned)
            ++result.cleanedRows;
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
            found = draftIndex.insert(key, int(drafts.size()));
            drafts.append(draft);
            lowerVariants.emplace_back();
        }
        SmartMenuCsvItemDraft& draft = drafts[*found];
        if (!sacCell.isEmpty())
            draft.sacCode = sac;
        if (!gstCell.isEmpty())
            draft.gstPercent = gst;
        if (draft.description.isEmpty())
            draft.description = rowDescription;
        if (draft.imageReference.isEmpty())
            draft.imageReference = imageReference;
        if (rowPrice && (draft.price <= 0 || draft.price > *rowPrice))
            draft.price = *rowPrice;
        draft.stockCount = std::max(draft.stockCount, rowStock);
        draft.isAvailable = draft.stockCount >= 1 && (draft.isAvailable || rowAvailable);
        if (!imageReference.isEmpty())
            ++result.imageReferences;
        if (!variant.isEmpty()) {
            QString lower = variant.toLower();
            QStringList& lowerNames = lowerVariants[size_t(*found)];
            if (!lowerNames.contains(lower)) {
                lowerNames.append(std::move(lower));
                const QString variantType = cell(row, columns[variantFoodType]);
                SmartMenuCsvVariantDraft added;
                added.name = variant;
                added.price = *variantPriceValue;
                added.isAvailable = draft.stockCount >= 1
                    && csvBoolValue(cell(row, columns[variantAvailability])) != std::optional<bool>(false);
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
    for (const SortKey& key : keys)
        sorted.append(std::move(drafts[key.index]));
    drafts = std::move(sorted);
    result.warnings = warnings.mid(0, kSmartCsvWarningLimit);
    return result;
}

} // namespace kobu
