/*
 * Checks how PDF names are made and how a PDF is shared through a short-lived file. A share writes
 * the bytes, or a copy of an existing PDF, into one temporary folder, hands them to the platform
 * share and removes the file again, also when the share fails. The fake share lists that folder
 * during the call, the only moment the file can be seen. The fixture points the temporary
 * directory at its own folder and uses a manual clock, which makes the time stamp in the file name
 * predictable.
 */
#include "app/shared/pdf/pdf_share.h"
#include "platform/share/document_share.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace kobu {
namespace {

// Letters are lowercased, and each run of other characters becomes one dash, with none left at the
// ends. Accented letters count as other characters: in "Café Ünïcode" the "é", the space and the
// "Ü" together give a single dash. When nothing is left, a fixed name is used.
TEST(PdfFileNames, SafeStems)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Cafe & Bar #1", "cafe-bar-1"},
        {"  Daily Report  ", "daily-report"},
        {"--Hello__World--", "hello-world"},
        {"Order 12/2026", "order-12-2026"},
        {"Café Ünïcode", "caf-n-code"},
        {"!!!", "kobu-document"},
        {"", "kobu-document"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(pdfSafeFileName(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

// Unlike the stems above, share names keep capitals, dots and underscores. The extension is added
// unless the name already ends in it, in either case: "summary.PDF" stays, "report.pdf.txt" gets
// ".pdf". Path separators become dashes, so the result is always a single file name.
TEST(PdfFileNames, ShareNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  Daily Report: 13/12  ", "Daily-Report-13-12.pdf"},
        {"summary.PDF", "summary.PDF"},
        {"", "kobu-document.pdf"},
        {"  ", "kobu-document.pdf"},
        {"***", "kobu-document.pdf"},
        {"a\\b|c<d>e\"f?g", "a-b-c-d-e-f-g.pdf"},
        {"my \t  bill", "my-bill.pdf"},
        {"../../etc/passwd", "..-..-etc-passwd.pdf"},
        {"report.pdf.txt", "report.pdf.txt.pdf"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(kobuPdfShareFileName(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

// Records what the share action was handed and what the folder held then.
class FakeShare final : public DocumentShare {
public:
    // Everything is recorded before the error is thrown, so a failed share can be inspected like a
    // successful one.
    QCoro::Task<bool> share(QByteArray bytes, QString suggestedFileName) override
    {
        sharedBytes = bytes;
        sharedName = suggestedFileName;
        filesDuringShare = QDir(folder).entryList(QDir::Files);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        co_return true;
    }
    QCoro::Task<> print(QByteArray, QString) override { co_return; }

    QString folder;
    QString error;
    QByteArray sharedBytes;
    QString sharedName;
    QStringList filesDuringShare;
};

class PdfShareTest : public test::ClockFixture {
protected:
    void SetUp() override
    {
        test::ClockFixture::SetUp();
        // Qt takes its temporary path from TMPDIR on Unix, so this must be set before anything is
        // shared. The folder itself is not created here; sharing has to do that.
        m_previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp.path().toUtf8());
        folder = QDir(m_temp.path()).filePath("kobu-temporary-pdfs");
        share.folder = folder;
        setDocumentShare(&share);
    }
    void TearDown() override
    {
        setDocumentShare(nullptr);
        qputenv("TMPDIR", m_previousTemp);
        test::ClockFixture::TearDown();
    }

    // The age is counted back from the manual clock, the same time the sweep is expected to use.
    void createFile(const QString& name, qint64 ageSeconds)
    {
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.close();
        // Opened a second time because writing and closing would set a new modification time over
        // the one given here. Append mode keeps the content.
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_TRUE(file.setFileTime(clock.nowUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }

    QStringList files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    FakeShare share;
    QString folder;

private:
    QTemporaryDir m_temp;
    QByteArray m_previousTemp;
};

TEST_F(PdfShareTest, SharesTheBytesThroughAFileThatIsGoneAfterwards)
{
    const QByteArray bytes("%PDF-1.4 receipt");
    test::await(shareKobuPdfTemporarily(bytes, "Main Street_42_receipt.pdf"));

    EXPECT_EQ(share.sharedBytes, bytes);
    EXPECT_EQ(share.sharedName, "Main-Street_42_receipt.pdf");
    // The stamp is the clock's milliseconds times 1000. The clock stands still during the test, so
    // the full name can be foretold.
    const QString stamp = QString::number(clock.nowUtc().toMSecsSinceEpoch() * 1000);
    EXPECT_EQ(share.filesDuringShare, QStringList{stamp + "_Main-Street_42_receipt.pdf"});
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PdfShareTest, AFailedShareFailsWithItsErrorAndLeavesNoFile)
{
    share.error = "No application can open this file";
    try {
        test::await(shareKobuPdfTemporarily("%PDF", "report"));
        ADD_FAILURE() << "the share should fail";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No application can open this file");
    }
    // The file was in the folder when the share failed, so the empty folder below shows a clean-up
    // and not a file that was never written.
    EXPECT_EQ(share.filesDuringShare.size(), 1);
    EXPECT_TRUE(files().isEmpty());
}

// A PDF already written elsewhere is shared the same way, from a copy in
// the folder; its own file stays, the copy goes, whether the share fails
// or not.
TEST_F(PdfShareTest, AWrittenPdfIsSharedFromACopyThatIsGoneAfterwards)
{
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("report.pdf");
    QFile written(source);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("%PDF-1.4 quarter");
    written.close();
    // The same source is shared twice, first with success and then with an error, which also shows
    // that the first share left it usable.
    for (const QString& error : {QString(), QStringLiteral("No application can open this file")}) {
        share.error = error;
        bool failed = false;
        try {
            test::await(shareKobuPdfFileTemporarily(source, "Main Street_gst_ready_report.pdf"));
        } catch (const std::runtime_error& thrown) {
            failed = true;
            EXPECT_EQ(QString::fromUtf8(thrown.what()), error);
        }
        EXPECT_EQ(failed, !error.isEmpty());
        EXPECT_EQ(share.sharedBytes, "%PDF-1.4 quarter");
        EXPECT_EQ(share.sharedName, "Main-Street_gst_ready_report.pdf");
        EXPECT_EQ(share.filesDuringShare.size(), 1);
        EXPECT_TRUE(files().isEmpty());
        EXPECT_TRUE(QFile::exists(source));
    }
}

// The two old files are two days old, 172,800 s, and the recent one an hour. The extension is
// matched in any case, so "old.PDF" goes, while the equally old text file stays.
TEST_F(PdfShareTest, SweepsDayOldPdfsOnly)
{
    createFile("old.PDF", 2 * 86400);
    createFile("old.txt", 2 * 86400);
    createFile("recent.pdf", 3600);
    test::await(shareKobuPdfTemporarily("%PDF", "report"));
    EXPECT_EQ(files(), (QStringList{"old.txt", "recent.pdf"}));
    // The old file was already gone during the share, so the sweep runs before the share and not
    // after it.
    EXPECT_FALSE(share.filesDuringShare.contains("old.PDF"));
}

TEST_F(PdfShareTest, NeverWritesOverAFileOfTheSameName)
{
    // The exact name the share would choose at this clock time. Its age of 0 also keeps it out of
    // the sweep.
    const QString taken = QString::number(clock.nowUtc().toMSecsSinceEpoch() * 1000) + "_report.pdf";
    createFile(taken, 0);
    test::await(shareKobuPdfTemporarily("%PDF new", "report"));
    // The new bytes were shared under another file name, which was removed afterwards, while the
    // file already there keeps its content.
    EXPECT_EQ(share.sharedBytes, "%PDF new");
    EXPECT_EQ(files(), QStringList{taken});
    QFile kept(QDir(folder).filePath(taken));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
}

TEST_F(PdfShareTest, FailsWhenTheFolderCannotBeMade)
{
    // An ordinary file at the folder's path makes it impossible to create the folder. The error
    // must come before the platform share is called, so no name is recorded.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(test::await(shareKobuPdfTemporarily("%PDF", "report")), std::runtime_error);
    EXPECT_TRUE(share.sharedName.isEmpty());
}

} // namespace
} // namespace kobu
