#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kobu {

// A cell of user text made safe for spreadsheets: text starting with "=",
// "+", "-", "@", a tab or a carriage return gets a leading "'" so it is never
// run as a formula, unless it is a plain number.
QString csvFormulaSafe(const QString& text);

// One CSV field: quoted when it holds a comma, a quote or a line break, or
// starts or ends with a blank; quotes inside are doubled.
QString csvField(const QString& text);

// UTF-8 without a byte order mark, fields separated by ",", rows by CR LF,
// no line end after the last row. Every cell passes csvFormulaSafe.
QByteArray csvDocument(const QList<QStringList>& rows);

} // namespace kobu
