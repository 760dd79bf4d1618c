/*
 * Hands a finished PDF to the platform's share service by way of a temporary copy and deletes that
 * copy afterwards. The public share functions differ only in how the copy is filled and which
 * service call takes it; both steps are passed as functions to one shared routine, which fixes the
 * order: sweep old leftovers, create, write, share, remove. Errors travel as exceptions and a
 * cancelled share as an empty optional, so callers can tell the two apart.
 */
#include "app/shared/pdf/pdf_share.h"

#include "platform/clock.h"
#include "platform/file_saver.h"
#include "platform/share/document_share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <functional>
#include <stdexcept>

namespace kobu {
namespace {

// Also strips dashes at both ends, so "-a--b-" becomes "a-b" and a text of dashes alone becomes
// empty, which both callers replace with a default name.
QString collapseDashes(QString text)
{
    static const QRegularExpression dashes(QStringLiteral("-+"));
    text.replace(dashes, QStringLiteral("-"));
    while (text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('-')))
        text.chop(1);
    return text;
}

// Being noreturn, it lets createUnusedFile end in a call to it without a return value.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Two shares within the same microsecond (or a leftover file) must never
// write over each other, so the stamp moves on until the name is free.
QString createUnusedFile(QFile& file, const QString& folder, const QString& shareName)
{
    // Milliseconds scaled to microseconds leave 1000 free numbers before the next millisecond,
    // which is as many as the loop tries.
    qint64 stamp = clock().nowUtc().toMSecsSinceEpoch() * 1000;
    for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1_%2").arg(stamp).arg(shareName));
        file.setFileName(path);
        // NewOnly makes open fail on an existing file, so testing the name and claiming it are one
        // step, even between processes.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // The open failed though nothing has this name, so a clash is not the cause and other
        // stamps would not help.
        if (!QFileInfo::exists(path))
            break;
    }
    fail(file.errorString());
}

} // namespace

QString pdfSafeFileName(const QString& text)
{
    // A whole run of other characters, accented letters included, becomes one dash.
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
    const QString stem = collapseDashes(text.trimmed().toLower().replace(outside, QStringLiteral("-")));
    return stem.isEmpty() ? QStringLiteral("kobu-document") : stem;
}

QString kobuPdfShareFileName(const QString& text)
{
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]+"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString name = text.trimmed();
    // Case and accents are kept here. "a / b" turns into "a - b", then "a---b", and collapseDashes
    // makes it "a-b".
    name.replace(reserved, QStringLiteral("-")).replace(spaces, QStringLiteral("-"));
    name = collapseDashes(name);
    if (name.isEmpty())
        return QStringLiteral("kobu-document.pdf");
    // Ignoring case keeps "Report.PDF" from getting a second extension.
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QLatin1String(".pdf");
    return name;
}

QCoro::Task<QString> kobuTemporaryPdfDirectory()
{
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("kobu-temporary-pdfs"));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        fail(QStringLiteral("Could not create the folder %1").arg(QDir::toNativeSeparators(folder)));
    co_return folder;
}

QCoro::Task<> cleanupKobuTemporaryPdfs()
{
    QString folder;
    try {
        folder = co_await kobuTemporaryPdfDirectory();
    } catch (const std::exception&) {
        // The sweep is only housekeeping; a share that follows asks for the folder itself and
        // reports the error then.
        co_return;
    }
    // The day's grace spares files that another share may still be using.
    const QDateTime cutoff = clock().nowUtc().addSecs(-86400);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        if (file.filePath().toLower().endsWith(QLatin1String(".pdf")) && file.lastModified().toUTC() < cutoff)
            QFile::remove(file.filePath());
    }
}

namespace {

// Writes the share file with `write`, shares it as `share` does, and
// removes it whatever happened; where it went (empty when the service
// cannot tell), nothing when the user cancelled.
QCoro::Task<std::optional<QString>> shareWrittenPdf(std::function<void(QFile&)> write,
                                                    std::function<QCoro::Task<std::optional<QString>>(QString path, QString shareName)> share,
                                                    QString fileName)
{
    const QString shareName = kobuPdfShareFileName(fileName);
    co_await cleanupKobuTemporaryPdfs();
    const QString folder = co_await kobuTemporaryPdfDirectory();

    // Declared outside the try blocks because the removal below needs them. An empty path means
    // that no file was created.
    QString path;
    std::optional<QString> shared;
    std::exception_ptr failure;
    try {
        QFile file;
        path = createUnusedFile(file, folder, shareName);
        write(file);
        // Buffered data may reach the disk only here, so a full disk can show up now rather than
        // in write.
        if (!file.flush())
            fail(file.errorString());
        file.close();
    } catch (...) {
        // Held back instead of thrown on, so that the file is removed first.
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            auto sharing = share(path, shareName);
            shared = co_await std::move(sharing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The QFile has gone out of scope by now, so the file is closed even when writing failed.
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
    if (failure)
        std::rethrow_exception(failure);
    co_return shared;
}

} // namespace

QCoro::Task<std::optional<QString>> shareKobuPdfTemporarilyTelling(QByteArray bytes, QString fileName)
{
    co_return co_await shareWrittenPdf(
        [&bytes](QFile& file) {
            // A short write counts as a failure too, so a truncated PDF is not shared.
            if (file.write(bytes) != bytes.size())
                fail(file.errorString());
        },
        // The file as written is what is shared.
        [](QString path, QString shareName) -> QCoro::Task<std::optional<QString>> {
            auto sharing = documentShare().shareWithLocation(readWholeFile(path), shareName);
            co_return co_await std::move(sharing);
        },
        fileName);
}

QCoro::Task<bool> shareKobuPdfTemporarily(QByteArray bytes, QString fileName)
{
    auto sharing = shareKobuPdfTemporarilyTelling(std::move(bytes), std::move(fileName));
    const std::optional<QString> shared = co_await std::move(sharing);
    // Tests for a value, not for a non-empty path: an empty path still means shared.
    co_return shared.has_value();
}

QCoro::Task<bool> shareKobuPdfFileTemporarily(QString source, QString fileName)
{
    // The write step may refer to source because the parameter lives in this coroutine until the
    // sharing is done.
    auto sharing = shareWrittenPdf(
        [&source](QFile& file) { copyFileContents(source, file); },
        [](QString path, QString shareName) -> QCoro::Task<std::optional<QString>> {
            auto saving = documentShare().shareFile(path, shareName);
            const bool saved = co_await std::move(saving);
            // This service call answers only yes or no, so success becomes an empty path and a
            // cancel becomes no value.
            if (saved)
                co_return QString();
            co_return std::nullopt;
        },
        fileName);
    const std::optional<QString> shared = co_await std::move(sharing);
    co_return shared.has_value();
}

} // namespace kobu
