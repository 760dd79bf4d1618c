/*
 * Builds the menu export in steps: menuCsvRows turns the loaded items into rows of text,
 * menuCsvBytes encodes them, and menuCsvFileName names the result. The aim throughout is that a
 * value survives the way out and back in, so numbers get more digits where rounding would change
 * them and leading guard marks are doubled. The functions keep no state and work only on what they
 * are given.
 */
#include "app/features/menu/menu_csv_export.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/features/menu/smart_menu_csv.h"
#include "app/shared/utils/csv_writer.h"
#include "app/shared/utils/row_values.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace kobu {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Text that already starts with guard marks before a formula character gets
// one more, as the importer removes exactly one.
QString keepGuardMark(const QString& text)
{
    // The text "'=1+1" becomes "''=1+1", which reads back as typed. A mark before ordinary text,
    // as in "'hello", is left alone.
    return text.startsWith(QLatin1Char('\'')) && csvCellText(text) != text.trimmed() ? QLatin1Char('\'') + text : text;
}

QString shortestText(double value)
{
    // The fewest decimals that still read back as the same number, never in exponent form.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

// The order must match the cells put together in menuCsvRows: ten for the item, then four for the
// variant.
QStringList menuCsvHeader()
{
    return {QStringLiteral("category"),    QStringLiteral("item_name"),    QStringLiteral("description"),
            QStringLiteral("base_price"),  QStringLiteral("stock_count"),  QStringLiteral("is_available"),
            QStringLiteral("vavu_type"),   QStringLiteral("sac_code"),     QStringLiteral("gst_percent"),
            QStringLiteral("image_url"),   QStringLiteral("variant_name"), QStringLiteral("variant_price"),
            QStringLiteral("variant_available"), QStringLiteral("variant_vavu_type")};
}

QString menuCsvPriceText(double price)
{
    const QString twoDecimals = QString::number(price, 'f', 2);
    // 12.5 reads back unchanged from "12.50" and keeps that form; 0.125 does not survive two
    // decimals and is written as "0.125".
    return twoDecimals.toDouble() == price ? twoDecimals : shortestText(price);
}

QString menuCsvPercentText(double percent)
{
    const QString shown = kobuPercentInputText(percent);
    // Zero and negative values keep the form's text even where it does not read back as the same
    // number.
    return shown.toDouble() == percent || percent <= 0 ? shown : shortestText(percent);
}

QList<QStringList> menuCsvRows(const QList<MenuItemSummary>& items, const QString& inHouseCategoryName)
{
    QList<MenuItemSummary> regular;
    for (const MenuItemSummary& item : items) {
        if (!isInHouseMenuItem(item, inHouseCategoryName))
            regular.append(item);
    }
    // Items with equal category and name keep their incoming order, so the same list gives the
    // same file.
    std::stable_sort(regular.begin(), regular.end(), [](const MenuItemSummary& a, const MenuItemSummary& b) {
        const int byCategory = a.category.toLower().compare(b.category.toLower());
        if (byCategory != 0)
            return byCategory < 0;
        return a.name.toLower() < b.name.toLower();
    });
    QList<QStringList> rows{menuCsvHeader()};
    for (const MenuItemSummary& item : std::as_const(regular)) {
        const QStringList itemCells{item.category,
                                    item.name,
                                    item.description,
                                    menuCsvPriceText(item.base_price),
                                    QString::number(item.stock_count),
                                    flag(item.is_available),
                                    item.vavu_type,
                                    item.sac_code,
                                    menuCsvPercentText(item.gst_percent),
                                    item.image_url};
        if (item.variants.isEmpty()) {
            // Four empty cells keep the row at the header's 14 columns.
            rows << (itemCells + QStringList{QString(), QString(), QString(), QString()});
            continue;
        }
        // The item's cells are repeated on each row, so three variants give three rows that differ
        // only in the last four cells.
        for (const MenuVariantSummary& variant : item.variants)
            rows << (itemCells
                     + QStringList{variant.name, menuCsvPriceText(variant.price), flag(variant.is_available), variant.vavu_type});
    }
    return rows;
}

QByteArray menuCsvBytes(const QList<QStringList>& rows)
{
    QList<QStringList> guarded;
    guarded.reserve(rows.size());
    // The extra mark is added before encoding, while the cells still hold the plain text.
    for (const QStringList& row : rows) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QString& cell : row)
            cells << keepGuardMark(cell);
        guarded << cells;
    }
    return csvDocument(guarded);
}

QString menuCsvFileName(const QString& restaurantName, const QDateTime& localTime)
{
    static const QRegularExpression kept(QStringLiteral("[a-z0-9_]"));
    // Lowered first because the pattern knows only small letters. A name such as "***" has none of
    // the kept characters and falls back to the fixed segment.
    const bool nothingLeft = !restaurantName.trimmed().toLower().contains(kept);
    const QString base = nothingLeft ? QStringLiteral("kobu-menu") : safeStorageSegment(restaurantName);
    return base + QStringLiteral("-menu-") + localTime.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".csv");
}

} // namespace kobu
