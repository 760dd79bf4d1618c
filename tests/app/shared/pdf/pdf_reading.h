#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

namespace kobu::test {

// A PDF read back the way a viewer would: Qt Pdf for the pages, poppler's
// pdftotext and pdffonts for the text and the embedded fonts.
struct PdfReading {
    bool loaded = false;
    int pageCount = 0;
    QSizeF firstPageSize;
    QString text;
    QString fonts;
};

PdfReading readPdf(const QByteArray& bytes);

} // namespace kobu::test
