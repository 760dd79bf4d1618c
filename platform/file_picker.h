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

// The installed picker, else the default one; without either, nothing is
// ever picked.
FilePicker& filePicker();
// Installs a picker (not owned); nullptr restores the default.
void setFilePicker(FilePicker* picker);
// The picker used when none is installed: the desktop dialogs set theirs
// (platform/dialogs), so this library never links the widget toolkit.
void setDefaultFilePicker(FilePicker* picker);

} // namespace kobu
