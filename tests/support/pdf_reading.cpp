/*
 * Writes PDF bytes to a temporary file and reads them back with Qt Pdf and the command line tools.
 * Qt opens the file first; if that fails, the reading is returned with loaded still false and no
 * tool is run. The tools then fill in text, fonts, page sizes and pictures from what they print.
 */
#include "tests/support/pdf_reading.h"

#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace kobu::test {
namespace {

QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Also false when the program cannot be started, so a tool that is not installed gives an
    // empty string, as does one that runs past 30 seconds.
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

PdfReading readPdf(const QByteArray& bytes)
{
    PdfReading reading;
    QTemporaryFile file(QStringLiteral("reading-XXXXXX.pdf"));
    // Flushed because the tools open the file by name and would miss bytes still held in the
    // buffer.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return reading;
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None)
        return reading;
    reading.loaded = true;
    reading.pageCount = document.pageCount();
    reading.firstPageSize = document.pagePointSize(0);
    reading.text = runTool(QStringLiteral("pdftotext"), {file.fileName(), QStringLiteral("-")});
    reading.layoutText = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file.fileName(), QStringLiteral("-")});
    reading.fonts = runTool(QStringLiteral("pdffonts"), {file.fileName()});
    // pdfimages -list prints two heading lines, then one line per picture.
    // "Page    1 size: 226.772 x 841.89 pts"
    static const QRegularExpression pageSize(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    // Asking for pages 1 to pageCount makes pdfinfo print one size line per page.
    const QString info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                             QString::number(reading.pageCount), file.fileName()});
    for (auto match = pageSize.globalMatch(info); match.hasNext();) {
        const QRegularExpressionMatch page = match.next();
        reading.pageSizes << QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble());
    }
    // Five lines that are not empty mean 5 - 2 = 3 pictures.
    reading.images = int(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file.fileName()})
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                             .size()) - 2;
    return reading;
}

} // namespace kobu::test
