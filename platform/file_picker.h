#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// The system's open-file dialog for one file. Tests install a fake.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen file's path; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) = 0;
};

class DesktopFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override;
};

FilePicker& filePicker();
// Installs a picker (not owned); nullptr restores the desktop one.
void setFilePicker(FilePicker* picker);

} // namespace kobu
