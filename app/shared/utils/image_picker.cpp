/*
 * Waits for the platform's file picker, then reads the whole chosen file into memory together with
 * its bare file name.
 */
#include "app/shared/utils/image_picker.h"

#include "platform/file_picker.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kobu {

QCoro::Task<std::optional<KobuPickedImageBytes>> kobuPickImageBytesForPlatform(QString dialogTitle)
{
    const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp")};
    auto picking = filePicker().pickFile(dialogTitle, extensions);
    const std::optional<QString> path = co_await std::move(picking);
    if (!path || path->trimmed().isEmpty())
        co_return std::nullopt;
    // The path is opened as the picker returned it; the trimming above only detects a blank
    // answer.
    QFile file(*path);
    // The exception surfaces where the caller awaits the task.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Could not read %1: %2").arg(*path, file.errorString()).toStdString());
    KobuPickedImageBytes picked;
    picked.bytes = file.readAll();
    picked.name = QFileInfo(*path).fileName();
    co_return picked;
}

} // namespace kobu
