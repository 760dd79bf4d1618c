/*
 * Chooses the process-wide saver and holds the file-reading helpers for savers. The base
 * saveFileFrom() loads the source whole and passes it to saveFile(); an override can stream it
 * with copyFileContents() instead. The helpers turn Qt's file errors into std::runtime_error.
 */
#include "platform/file_saver.h"

#include <QFile>

#include <stdexcept>

namespace kobu {

namespace {

class NoFileSaver final : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString, QByteArray) override { co_return std::nullopt; }
};

FileSaver* installed = nullptr;
FileSaver* fallback = nullptr;

} // namespace

QCoro::Task<std::optional<QString>> FileSaver::saveFileFrom(QString title, QString suggestedName, QString extension, QString source)
{
    co_return co_await saveFile(std::move(title), std::move(suggestedName), std::move(extension), readWholeFile(source));
}

void copyFileContents(const QString& source, QIODevice& target)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // 256 KiB, left unfilled because just the bytes that were read are written out.
    QByteArray chunk(1 << 18, Qt::Uninitialized);
    qint64 read = 0;
    while ((read = file.read(chunk.data(), chunk.size())) > 0) {
        if (target.write(chunk.constData(), read) != read)
            throw std::runtime_error(target.errorString().toStdString());
    }
    // read() gives 0 at the end and -1 on an error, so leaving the loop does not yet prove a full
    // copy.
    if (read < 0)
        throw std::runtime_error(file.errorString().toStdString());
}

QByteArray readWholeFile(const QString& source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    // An empty result can mean an empty file or a failed read; error() tells them apart.
    if (file.error() != QFile::NoError)
        throw std::runtime_error(file.errorString().toStdString());
    return bytes;
}

FileSaver& fileSaver()
{
    static NoFileSaver none;
    if (installed)
        return *installed;
    return fallback ? *fallback : none;
}

void setFileSaver(FileSaver* saver) { installed = saver; }

void setDefaultFileSaver(FileSaver* saver) { fallback = saver; }

} // namespace kobu
