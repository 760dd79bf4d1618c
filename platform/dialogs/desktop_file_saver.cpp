/*
 * Asks for a target path, then writes through QSaveFile, which gathers the data in a temporary
 * file and puts it in the target's place on commit(). Both save methods get their path from
 * askPath(), return none when it does, and throw when the write fails.
 */
#include "platform/dialogs/desktop_file_saver.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace kobu {

std::optional<QString> DesktopFileSaver::askPath(const QString& title, const QString& suggestedName, const QString& extension)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString filter = QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension);
    QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, QDir(folder).filePath(suggestedName), filter);
    if (path.isEmpty())
        return std::nullopt;
    // A typed "report" with extension pdf becomes "report.pdf", while "report.PDF" stays as it is.
    if (!path.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
        path += QLatin1Char('.') + extension;
    return path;
}

QCoro::Task<std::optional<QString>> DesktopFileSaver::saveFile(QString title, QString suggestedName, QString extension,
                                                               QByteArray bytes)
{
    const std::optional<QString> path = askPath(title, suggestedName, extension);
    if (!path)
        co_return std::nullopt;
    QSaveFile file(*path);
    // The calls run in order and stop at the first failure; without a successful commit() an
    // existing target keeps its old contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    co_return path;
}

QCoro::Task<std::optional<QString>> DesktopFileSaver::saveFileFrom(QString title, QString suggestedName, QString extension, QString source)
{
    const std::optional<QString> path = askPath(title, suggestedName, extension);
    if (!path)
        co_return std::nullopt;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // A throw from here skips commit(), so a half-copied file does not replace the target.
    copyFileContents(source, file);
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    co_return path;
}

} // namespace kobu
