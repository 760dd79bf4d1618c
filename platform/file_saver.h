#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// The system's save-file dialog, writing the given bytes where the user
// chooses. Tests install a fake.
class FileSaver {
public:
    virtual ~FileSaver() = default;
    // The path written; none when the user cancelled. A failure to write
    // throws std::runtime_error with a message for the user.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QString extension,
                                                         QByteArray bytes) = 0;
};

// The installed saver, else the default one; without either, nothing is
// ever saved (as if cancelled).
FileSaver& fileSaver();
// Installs a saver (not owned); nullptr restores the default.
void setFileSaver(FileSaver* saver);
// The saver used when none is installed: the desktop dialogs set theirs
// (platform/dialogs), so this library never links the widget toolkit.
void setDefaultFileSaver(FileSaver* saver);

} // namespace kobu
