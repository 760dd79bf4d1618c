#pragma once

#include "platform/file_picker.h"

namespace kobu {

// The system's open-file dialog.
class DesktopFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override;
};

} // namespace kobu
