#pragma once

#include "app/shared/models/menu_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The Smart CSV importer's reading of a menu file: columns found by alias
// names, every cell cleaned, rows merged into items with variants, and the
// counts and warnings its confirmation shows. Writes nothing.
namespace kobu {

struct SmartMenuCsvVariantDraft {
    QString name;
    double price = 0;
    bool isAvailable = true;
    QString vavuType = QStringLiteral("unassigned");

    bool operator==(const SmartMenuCsvVariantDraft&) const = default;
};

struct SmartMenuCsvItemDraft {
    QString category;
    QString name;
    QString description;
    double price = 0;
    qint64 stockCount = 0;
    bool isAvailable = false;
    QString imageReference;
    QString vavuType = QStringLiteral("unassigned");
    QString sacCode = QStringLiteral("996331");
    double gstPercent = 5;
    QList<SmartMenuCsvVariantDraft> variants;

    // The base price the import stores: the price without variants; with
    // them the lowest variant price, or the item's own when it is above 0
    // and below that. Never below 0.
    double resolvedBasePrice() const;

    bool operator==(const SmartMenuCsvItemDraft&) const = default;
};

struct SmartMenuCsvParseResult {
    int rowsScanned = 0;
    QList<SmartMenuCsvItemDraft> items;
    int skippedRows = 0;
    int existingItems = 0;
    int uncategorisedRows = 0;
    int missingStockRows = 0;
    int imageReferences = 0;
    // Rows taken in whose names (or description) held control characters,
    // left out.
    int cleanedRows = 0;
    QStringList ignoredColumns;
    QStringList warnings;

    int variantCount() const;
};

enum class SmartMenuCsvImportMode { keepCurrentMenu, replaceCurrentMenu };

// What the parse compares the file with: the keys of the menu's regular
// items and the in-house category's name.
struct SmartMenuCsvContext {
    QSet<QString> existingKeys;
    QString inHouseCategoryName;
};

inline constexpr int kSmartCsvWarningLimit = 16;

// "<normalised category, lower case>|||<trimmed name, lower case>".
QString csvItemKey(const QString& category, const QString& name);
// Lower case with everything but a-z and 0-9 removed.
QString normalizedCsvHeader(const QString& text);
// The leftmost header matching any alias; none when no header does.
std::optional<int> findCsvColumn(const QStringList& headers, const QStringList& aliases);

// A number cell as the importer reads it: plainly one number, as the forms
// take one typed (no exponent, no spaces or words inside), optionally after
// a rupee prefix ("Rs. 99", "INR 99", "₹ 99") or before "/-", and a
// rate before "%" when percentSign is set. Commas group digits in threes or
// the Indian way ("1,250.50", "12,34,567"), or are the decimal mark before
// one or two final digits without a dot ("12,50"). Marks that read two ways
// ("1.250,50", "1,2345") are unclearMarks; anything else ("1 000", "1e3",
// "abc", "2 x 99") is notANumber. Never a guess.
struct CsvNumberCell {
    enum class Reading { blank, number, unclearMarks, notANumber };
    Reading reading = Reading::blank;
    // The number as written, a negative one too.
    double value = 0;
};
CsvNumberCell readCsvNumberCell(const QString& text, bool percentSign = false);
// A price: the cell's number, none for any other cell or a negative number.
std::optional<double> csvDoubleValue(const QString& text);
// A stock cell: the whole number, or none; fractional is set for a number
// with a fractional part, which is never rounded into a stock count.
std::optional<qint64> csvStockValue(const QString& text, bool* fractional = nullptr);
std::optional<bool> csvBoolValue(const QString& text);
// A cell as read: trimmed, and without the "'" an export puts before text
// starting with "=", "+", "-" or "@".
QString csvCellText(const QString& cell);

SmartMenuCsvParseResult parseSmartMenuCsv(const QString& text, bool skipExistingItems, const SmartMenuCsvContext& context);

} // namespace kobu
