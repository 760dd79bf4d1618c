#pragma once

// What hostile devices send and make a server hold: bodies of many values,
// large rows of their own, the largest picture, listening to those rows.

#include "backend/client/types.h"
#include "backend/remote/wire_format.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace kobu::test {

// A select whose body of under 64 KB holds a list of 32,000 values.
inline QByteArray manyValuesSelect()
{
    QueryRequest select;
    select.table = QStringLiteral("menu_items");
    QueryFilter among;
    among.op = QueryFilter::Op::In;
    among.column = QStringLiteral("stock_count");
    QVariantList values;
    for (int i = 0; i < 32000; ++i)
        values << qint64(i % 10);
    among.value = values;
    select.filters << among;
    return wire::encodeQuery(select);
}

// A first message: once it is answered, the server knows the connection's
// session; until then a connection may send only one message.
inline QString firstPing() { return QStringLiteral("{\"type\":\"ping\",\"id\":0}"); }

// The message that listens to every change of a restaurant's menu.
inline QByteArray menuSubscription(const QString& restaurant)
{
    return wire::toJson(QVariantMap{
        {"type", "subscribe"},
        {"id", 1},
        {"sub", qint64(1)},
        {"bindings", QVariantList{QVariantMap{{"event", "*"}, {"table", "menu_items"}, {"filterColumn", "restaurant_id"},
                                              {"filterValue", restaurant}}}}});
}

// count more dishes of a restaurant's menu, rows (and change events) of
// about 700 bytes each; made numbers them.
inline Rows dishes(const QString& restaurant, int count, int& made)
{
    Rows rows;
    for (int i = 0; i < count; ++i)
        rows.append({{"restaurant_id", restaurant},
                     {"name", QStringLiteral("Dish %1").arg(++made)},
                     {"description", QString(600, QLatin1Char('d'))},
                     {"base_price", 90.0}});
    return rows;
}

// A PNG of the largest size a picture may have.
inline QByteArray largestPicture() { return QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(15 * 1024 * 1024 - 8, 'p'); }

// The public address's request for a stored picture.
inline QByteArray pictureRequest(const QString& path)
{
    return "GET /storage/v1/object/public/restaurant-menu-images/" + path.toLatin1() + " HTTP/1.1\r\nHost: kobu\r\n\r\n";
}

} // namespace kobu::test
