/*
 * Saves a document where the user chooses, or prints a PDF. Every save goes through one helper
 * that asks for a path and lets a caller-supplied writer fill the file; cancelling yields no path,
 * while a failed write is thrown. Printing loads the PDF through a temporary file and paints the
 * chosen pages as images. Both dialogs are functions held by the object, so a caller can supply
 * its own.
 */
#include "platform/dialogs/desktop_document_share.h"

#include "platform/file_saver.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <stdexcept>

namespace kobu {
namespace {

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Pages are rendered as images at this resolution: sharp on paper without
// allocating a printer-resolution bitmap per page.
constexpr double renderDotsPerInch = 300;

QString systemSaveAs(const QString& suggestedPath)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QObject::tr("Save As"), suggestedPath);
}

bool systemPrintDialog(QPrinter& printer, int pageCount)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setMinMax(1, pageCount);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

DesktopDocumentShare::DesktopDocumentShare()
    : DesktopDocumentShare(Dialogs{systemSaveAs, systemPrintDialog})
{
}

DesktopDocumentShare::DesktopDocumentShare(Dialogs dialogs)
    : m_dialogs(std::move(dialogs))
{
}

namespace {

// Asks where to save and writes there with `write`, whole or not at all;
// the path written, nothing when the user cancels.
std::optional<QString> saveWhereChosen(const DesktopDocumentShare::Dialogs& dialogs, const QString& suggestedFileName,
    const std::function<void(QIODevice&)>& write)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = dialogs.saveAs(QDir(folder).filePath(suggestedFileName));
    if (path.isEmpty())
        return std::nullopt;
    // QSaveFile replaces the target only on commit(), so an exception from the writer leaves an
    // existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    write(file);
    if (!file.commit())
        fail(file.errorString());
    return QDir::toNativeSeparators(file.fileName());
}

} // namespace

QCoro::Task<bool> DesktopDocumentShare::share(QByteArray bytes, QString suggestedFileName)
{
    auto saving = shareWithLocation(std::move(bytes), std::move(suggestedFileName));
    const std::optional<QString> saved = co_await std::move(saving);
    // False means the user cancelled; a failure arrives as an exception instead.
    co_return saved.has_value();
}

QCoro::Task<std::optional<QString>> DesktopDocumentShare::shareWithLocation(QByteArray bytes, QString suggestedFileName)
{
    co_return saveWhereChosen(m_dialogs, suggestedFileName, [&bytes](QIODevice& file) {
        if (file.write(bytes) != bytes.size())
            fail(file.errorString());
    });
}

QCoro::Task<bool> DesktopDocumentShare::shareFile(QString source, QString suggestedFileName)
{
    co_return saveWhereChosen(m_dialogs, suggestedFileName, [&source](QIODevice& file) { copyFileContents(source, file); })
        .has_value();
}

QCoro::Task<> DesktopDocumentShare::print(QByteArray pdfBytes, QString jobName)
{
    QTemporaryFile source;
    // The flush matters because the PDF is read back by file name below, and buffered bytes would
    // be missing there.
    if (!source.open() || source.write(pdfBytes) != pdfBytes.size() || !source.flush())
        fail(source.errorString());
    QPdfDocument document;
    if (document.load(source.fileName()) != QPdfDocument::Error::None || document.pageCount() <= 0)
        fail(QObject::tr("The PDF could not be read for printing."));

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    // Cancelling ends the task normally, so the caller cannot tell it from a finished print.
    if (!m_dialogs.print(printer, document.pageCount()))
        co_return;

    int first = 1;
    int last = document.pageCount();
    if (printer.printRange() == QPrinter::PageRange) {
        // The chosen range is clamped to the document: 2 to 9 in a five-page PDF prints 2 to 5.
        first = std::max(first, printer.fromPage());
        last = std::min(last, printer.toPage());
    }
    QPainter painter;
    if (!painter.begin(&printer))
        fail(QObject::tr("The printer could not be started."));
    for (int page = first; page <= last; ++page) {
        // The painter begins on a fresh page, so a new one is needed only from the second on.
        if (page > first)
            printer.newPage();
        const QSizeF points = document.pagePointSize(page - 1);
        // A point is 1/72 inch, so a page of 595 x 842 points becomes 2479 x 3508 pixels. Pages
        // count from 1 in the dialog but from 0 in the PDF.
        const QImage image = document.render(page - 1, (points * renderDotsPerInch / 72).toSize());
        if (image.isNull())
            continue;
        const QRectF area = painter.viewport();
        // The smaller ratio fits the whole page without distortion. That image on a 4800 x 6600
        // area has ratios 1.936 and 1.881; the second wins, giving a width of 4664, a left margin
        // of 68 and no top margin.
        const double scale = std::min(area.width() / image.width(), area.height() / image.height());
        const QSizeF drawn(image.width() * scale, image.height() * scale);
        painter.drawImage(QRectF(QPointF((area.width() - drawn.width()) / 2, 0), drawn), image);
    }
    painter.end();
}

} // namespace kobu
