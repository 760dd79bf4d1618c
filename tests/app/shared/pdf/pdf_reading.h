#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

namespace kobu::test {

// A PDF read back the way a viewer would: Qt Pdf for the pages, poppler's
// pdftotext, pdffonts and pdfimages for the text, the embedded fonts
// and the pictures.
struct PdfReading {
    bool loaded = false;
    int pageCount = 0;
    QSizeF firstPageSize;
    QString text;
    QString fonts;
    int images = 0;
};

PdfReading readPdf(const QByteArray& bytes);

} // namespace kobu::test
