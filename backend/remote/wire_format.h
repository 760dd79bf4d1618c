#pragma once

#include "backend/client/auth.h"
#include "backend/client/query.h"
#include "backend/client/realtime.h"
#include "backend/client/types.h"

#include <QByteArray>
#include <QJsonValue>

#include <limits>
#include <optional>

// What kobu-server and the remote client say to each other: JSON in which
// every value reads back as the type it was written with.
namespace kobu::wire {

// JSON text of a value. Whole reals keep a fraction ("3.0") so they read
// back as reals, not integers; instants travel as the store's UTC text.
QByteArray toJson(const QVariant& value);
void appendJson(QByteArray& out, const QVariant& value);
void appendJson(QByteArray& out, const Row& row);
void appendJson(QByteArray& out, const Rows& rows);
void appendJsonString(QByteArray& out, QStringView text);
void appendJsonUtf8(QByteArray& out, const char* text, qsizetype size);
void appendJsonDouble(QByteArray& out, double number);
void appendJsonInteger(QByteArray& out, qint64 number);
// The same written at out, which has room for what they may write; each
// gives the end of what it wrote.
constexpr qsizetype jsonNumberRoom = 32;
constexpr qsizetype jsonUtf8Room(qsizetype size) { return size * 6 + 2; }
char* writeJsonUtf8(char* out, const char* text, qsizetype size);
char* writeJsonDouble(char* out, double number);
char* writeJsonInteger(char* out, qint64 number);

// A plain decimal of up to 15 digits without an exponent ("105", "-12.5"),
// read to the same double as std::from_chars gives, on a shorter path;
// nullopt for any other text.
std::optional<double> shortDecimal(const char* text, const char* end);

// Integers read as qint64, reals as double, null as QVariant(). Throws
// BackendError (badRequest) on text that is not JSON.
QVariant fromJson(const QByteArray& text);
QVariant fromJsonValue(const QJsonValue& value);
// The same for a body that must be an object; more values than the most
// given are refused (badRequest). valuesRead, when given, is how many it
// held.
QVariantMap objectFromJson(const QByteArray& text, qint64 maximumValues = std::numeric_limits<qint64>::max(),
                           qint64* valuesRead = nullptr);

// The one call that may bring more than a call's 2 MB: a menu import of
// thousands of items, written whole in one transaction or not at all. The
// server takes it only from a caller whose session it has checked.
inline constexpr char menuImportProcedure[] = "kobu_import_menu_csv";
constexpr qint64 maximumMenuImportBytes = 32 * 1024 * 1024;

QByteArray encodeQuery(const QueryRequest& request);
// Throws BackendError (badRequest) naming what is wrong.
QueryRequest decodeQuery(const QVariantMap& body);

Rows rowsOf(const QVariant& value);
// A query's answer, {"rows": [...]}: its rows. Throws BackendError
// (badRequest) when it is not JSON or its rows are not a list of objects.
Rows rowsOfAnswer(const QByteArray& answer);
// The same rows as a table, without a map per row.
RowTable rowTableOf(const QByteArray& answer);

// An error as it travels, and back as the same exception type.
QByteArray encodeError(const BackendError& error);
QByteArray encodeError(const FunctionError& error);
[[noreturn]] void throwDecodedError(const QVariantMap& body, const QString& fallback);

QVariantMap sessionToMap(const Session& session);
Session sessionFromMap(const QVariantMap& map);

// One committed change as the event stream carries it: the members of a
// JSON object without its braces, so the server adds its own per connection.
QByteArray encodeChange(const ChangeEvent& change);
ChangeEvent changeFromMap(const QVariantMap& map);

} // namespace kobu::wire
