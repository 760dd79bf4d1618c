/*
 * Gets searchable text out of PDF bytes by way of a temporary file, since the document is loaded
 * from a path; it returns an empty string when that file can't be opened for writing.
 */
#include "tests/app/features/orders/closing_test_support.h"

#include <QFile>
#include <QPdfDocument>
#include <QTemporaryDir>

namespace kobu::test {

QString readPdfText(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    // Closing flushes the buffered bytes, so the load below reads the whole file.
    file.close();
    QPdfDocument document;
    document.load(path);
    QString text;
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.getAllText(page).text() + QLatin1Char(' ');
    return text.simplified();
}

} // namespace kobu::test
