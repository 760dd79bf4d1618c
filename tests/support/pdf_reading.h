#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

namespace kobu::test {

// A PDF read back the way a viewer would: Qt Pdf for the pages, poppler's
// pdftotext, pdffonts, pdfimages and pdfinfo for the text, the embedded
// fonts, the pictures and every page's size.
struct PdfReading {
    bool loaded = false;
    int pageCount = 0;
    QSizeF firstPageSize;
    // In points, as pdfinfo reads each page's media box.
    QList<QSizeF> pageSizes;
    QString text;
    // pdftotext -layout: a table's row stays on one line.
    QString layoutText;
    QString fonts;
    int images = 0;
};

PdfReading readPdf(const QByteArray& bytes);

} // namespace kobu::test
