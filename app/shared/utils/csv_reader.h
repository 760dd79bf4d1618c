#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace kobu {

// Rows of a CSV text and the delimiter they were split by.
struct CsvTable {
    QChar delimiter = QLatin1Char(',');
    QList<QStringList> rows;
};

// The delimiter among ",", ";", tab and "|": every occurrence in the first 10
// lines scores one point, and a line with the same non-zero count as the line
// before two more; ties go to the earlier candidate, and "," is used when
// none occurs.
QChar detectCsvDelimiter(const QString& text);

// Splits a CSV text: a byte-order mark at the start is skipped; a first line
// "sep=X" names the delimiter and is not a row; otherwise it is detected.
// Quoted fields may hold the delimiter, line breaks and doubled quotes; rows
// end at LF, CR or CR LF; rows whose cells are all blank are dropped. An
// unclosed quote runs to the end of the text. Cells stay text, untrimmed.
CsvTable readCsvText(const QString& text);

} // namespace kobu
