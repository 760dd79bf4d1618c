/*
 * Checks saving and printing of documents with the dialogs replaced by callbacks. The fixture
 * builds a DesktopDocumentShare whose save callback answers with a fixed path, or whose print
 * callback redirects the printer to a PDF file. The callbacks also note what they were offered, so
 * a test can tell whether the user was asked and with what. Cancelling and failing are kept apart:
 * a cancelled share gives false, a failed one throws.
 */
#include "platform/dialogs/desktop_document_share.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <stdexcept>

namespace kobu {
namespace {

QByteArray pdfOfPages(int pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // The writer opens with its first page in place, so three pages need only two calls.
        if (page > 1)
            writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Page %1").arg(page));
    }
    // Ending the painter completes the PDF; the buffer is not a whole document before that.
    painter.end();
    return buffer.data();
}

int pageCountOf(const QString& path)
{
    QPdfDocument document;
    // An unreadable file gives -1, which no expected page count equals.
    return document.load(path) == QPdfDocument::Error::None ? document.pageCount() : -1;
}

class DesktopShareTest : public ::testing::Test {
protected:
    // An empty path stands for a cancelled dialog. The callback writes into the fixture, which
    // therefore has to outlive the share.
    DesktopDocumentShare shareSaving(const QString& chosen)
    {
        return DesktopDocumentShare({[this, chosen](const QString& suggested) {
                                         suggestedPath = suggested;
                                         return chosen;
                                     },
            {}});
    }

    // Prints into a PDF file instead of a printer.
    DesktopDocumentShare sharePrinting(bool accept, int from = 0, int to = 0)
    {
        return DesktopDocumentShare({{}, [this, accept, from, to](QPrinter& printer, int pageCount) {
                                         offeredPages = pageCount;
                                         printer.setOutputFormat(QPrinter::PdfFormat);
                                         printer.setOutputFileName(printed);
                                         // Zero leaves the printer's range alone, meaning all
                                         // pages. Page numbers count from 1 and include both ends.
                                         if (from > 0) {
                                             printer.setPrintRange(QPrinter::PageRange);
                                             printer.setFromTo(from, to);
                                         }
                                         return accept;
                                     }});
    }

    QTemporaryDir folder;
    // Has to be declared after folder, because members are initialised in that order and this one
    // uses it.
    QString printed = folder.filePath("printed.pdf");
    QString suggestedPath;
    int offeredPages = 0;
};

TEST_F(DesktopShareTest, SavesTheBytesWhereTheUserChooses)
{
    const QString chosen = folder.filePath("bill.pdf");
    DesktopDocumentShare share = shareSaving(chosen);
    EXPECT_TRUE(test::await(share.share("%PDF bytes", "Main-Street_7_receipt.pdf")));
    // Only the end is compared, as the folder suggested before it depends on the machine.
    EXPECT_TRUE(suggestedPath.endsWith("/Main-Street_7_receipt.pdf"));
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "%PDF bytes");
}

TEST_F(DesktopShareTest, CancellingSavesNothingAndIsNoFailure)
{
    DesktopDocumentShare share = shareSaving(QString());
    EXPECT_FALSE(test::await(share.share("%PDF", "a.pdf"))) << "nothing was shared";
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(DesktopShareTest, AFailedWriteIsAFailure)
{
    // The parent folder does not exist, so the file cannot be opened for writing.
    DesktopDocumentShare share = shareSaving(folder.filePath("missing/folder/a.pdf"));
    EXPECT_THROW(test::await(share.share("%PDF", "a.pdf")), std::runtime_error);
}

// A file already written is copied whole, in pieces, where the user
// chooses, and left where it was; cancelling copies nothing.
TEST_F(DesktopShareTest, AWrittenFileIsCopiedWhereTheUserChooses)
{
    QByteArray bytes;
    // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of a power
    // of two: a piece lost, doubled or swapped in the copy would show. The largest product, about
    // 21.7 million, fits an int.
    for (int i = 0; i < 700000; ++i)
        bytes += char(i * 31 % 251);
    const QString source = folder.filePath("written.pdf");
    QFile written(source);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(bytes);
    written.close();
    const QString chosen = folder.filePath("report.pdf");
    DesktopDocumentShare share = shareSaving(chosen);
    EXPECT_TRUE(test::await(share.shareFile(source, "report.pdf")));
    EXPECT_TRUE(suggestedPath.endsWith("/report.pdf"));
    QFile copy(chosen);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // A plain comparison, so a failure does not print 700000 bytes twice.
    EXPECT_TRUE(copy.readAll() == bytes);
    EXPECT_TRUE(QFile::exists(source));
    DesktopDocumentShare cancelled = shareSaving(QString());
    EXPECT_FALSE(test::await(cancelled.shareFile(source, "again.pdf")));
    // The source and the first copy; the cancelled share has added nothing.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    DesktopDocumentShare failing = shareSaving(folder.filePath("missing/folder/a.pdf"));
    EXPECT_THROW(test::await(failing.shareFile(source, "a.pdf")), std::runtime_error);
}

TEST_F(DesktopShareTest, PrintsEveryPageOrTheChosenRange)
{
    DesktopDocumentShare all = sharePrinting(true);
    test::await(all.print(pdfOfPages(3), "Receipt"));
    EXPECT_EQ(offeredPages, 3);
    EXPECT_EQ(pageCountOf(printed), 3);

    // Pages 2 and 3 of three make two. The same output file is written again, so the count of 3
    // from before cannot pass here.
    DesktopDocumentShare range = sharePrinting(true, 2, 3);
    test::await(range.print(pdfOfPages(3), "Receipt"));
    EXPECT_EQ(pageCountOf(printed), 2);
}

TEST_F(DesktopShareTest, CancelledOrUnreadablePrintsNothing)
{
    DesktopDocumentShare cancelled = sharePrinting(false);
    test::await(cancelled.print(pdfOfPages(1), "Receipt"));
    EXPECT_FALSE(QFile::exists(printed));

    // The cancelled print has set this to 1. Back at 0, it shows below that an unreadable document
    // fails before the user is asked anything.
    offeredPages = 0;
    DesktopDocumentShare share = sharePrinting(true);
    EXPECT_THROW(test::await(share.print("not a pdf", "Receipt")), std::runtime_error);
    EXPECT_EQ(offeredPages, 0);
    EXPECT_FALSE(QFile::exists(printed));
}

} // namespace
} // namespace kobu
