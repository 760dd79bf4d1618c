#pragma once

#include "platform/file_saver.h"

namespace kobu {

// The system's save-file dialog; the bytes are written whole or not at all.
class DesktopFileSaver final : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QString extension,
                                                 QByteArray bytes) override;
};

} // namespace kobu
