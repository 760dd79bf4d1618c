#pragma once

#include "platform/file_saver.h"

namespace kobu {

// The system's save-file dialog; the bytes are written whole or not at all.
class DesktopFileSaver final : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QString extension,
                                                 QByteArray bytes) override;
    QCoro::Task<std::optional<QString>> saveFileFrom(QString title, QString suggestedName, QString extension, QString source) override;

private:
    // The chosen path with its extension, or none when cancelled.
    static std::optional<QString> askPath(const QString& title, const QString& suggestedName, const QString& extension);
};

} // namespace kobu
