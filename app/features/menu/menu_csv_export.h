#pragma once

#include "app/shared/models/menu_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The menu as a CSV file the Smart CSV importer reads back: one row per
// item without variants and one per variant, under the importer's first
// alias of each field.
namespace kobu {

QStringList menuCsvHeader();
// The regular items as shown (in-house facilities left out), by category
// and then name without regard to case; only the header when none is left.
QList<QStringList> menuCsvRows(const QList<MenuItemSummary>& items, const QString& inHouseCategoryName);
// The rows encoded; user text that a spreadsheet would run as a formula is
// guarded with a leading "'".
QByteArray menuCsvBytes(const QList<QStringList>& rows);
// "<restaurant segment>-menu-yyyyMMdd-HHmm.csv" in local time; the segment
// is "kobu-menu" when the name leaves nothing.
QString menuCsvFileName(const QString& restaurantName, const QDateTime& localTime);

// A price with two decimals, more when the value needs them.
QString menuCsvPriceText(double price);
// A percent as the forms show it, in full when that would round it.
QString menuCsvPercentText(double percent);

} // namespace kobu
