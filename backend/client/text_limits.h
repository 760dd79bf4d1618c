#pragma once

#include <QString>

#include <optional>

// The most characters (Unicode code points) the store keeps in a text of
// each kind; a longer one is refused, naming its field. A field that writes
// such a text stops taking characters there. Far above what a restaurant
// writes: they only keep one device from filling the disk with one row.
namespace kobu::textlimit {

// Names of items, categories, variants, restaurants, people, ingredients
// and suppliers.
inline constexpr int name = 200;
// Short labels and words: units, roles, statuses, discount labels, order numbers.
inline constexpr int label = 100;
// Phone numbers, GSTIN, FSSAI, UPI ids, HSN and SAC codes.
inline constexpr int code = 100;
inline constexpr int email = 320;
inline constexpr int address = 1000;
// Notes, remarks, reasons, taglines.
inline constexpr int note = 2000;
// A menu item's description, the branding's description, an audit summary.
inline constexpr int description = 10000;
// Picture and web addresses.
inline constexpr int link = 4096;
// Ids, keys and hashes.
inline constexpr int key = 200;
// Lists and maps: an order's charges, an audit entry's details and its old
// and new data (the most the program writes there, an edited order's lines
// or the whole branding, stays well under it).
inline constexpr int json = 100000;
// A merged bill's lines and sources, the order an owner tab keeps.
inline constexpr int largeJson = 1000000;

} // namespace kobu::textlimit

namespace kobu {

// A text's characters as the bounds count them: Unicode code points (a
// character beyond the basic plane is one, not two UTF-16 units).
qsizetype textCharacters(QStringView text);

// The bound chosen for a text column of a table; none where nobody chose
// one (those take a note's).
std::optional<int> chosenTextLimit(const QString& table, const QString& column);
int textLimitOf(const QString& table, const QString& column);
// The bound of a JSON column (its text as stored).
int jsonTextLimit(const QString& table, const QString& column);

} // namespace kobu
