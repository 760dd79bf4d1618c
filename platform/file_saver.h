#pragma once

#include <QByteArray>
#include <QIODevice>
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
    // The same for a file already written at `source` (left where it is),
    // so that a long report is never held whole; by default it is read and
    // saved as bytes.
    virtual QCoro::Task<std::optional<QString>> saveFileFrom(QString title, QString suggestedName, QString extension, QString source);
};

// Copies the file at `source` into `target` a piece at a time; throws
// std::runtime_error with the reason.
void copyFileContents(const QString& source, QIODevice& target);
// The whole file at `source`; throws std::runtime_error with the reason.
QByteArray readWholeFile(const QString& source);

// The installed saver, else the default one; without either, nothing is
// ever saved (as if cancelled).
FileSaver& fileSaver();
// Installs a saver (not owned); nullptr restores the default.
void setFileSaver(FileSaver* saver);
// The saver used when none is installed: the desktop dialogs set theirs
// (platform/dialogs), so this library never links the widget toolkit.
void setDefaultFileSaver(FileSaver* saver);

} // namespace kobu
