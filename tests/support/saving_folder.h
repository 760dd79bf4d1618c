#pragma once

#include "platform/file_saver.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

namespace kobu::test {

// The save dialog answered at once: the bytes go under the suggested name
// into a folder of its own. With cancel set, the user closes the dialog.
class SavingFolder final : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QString, QByteArray bytes) override
    {
        titles << title;
        names << suggestedName;
        if (cancel)
            co_return std::nullopt;
        const QString path = folder.filePath(suggestedName);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error(file.errorString().toStdString());
        file.close();
        paths << path;
        co_return path;
    }

    bool cancel = false;
    QStringList titles;
    QStringList names;
    QStringList paths;
    QTemporaryDir folder;
};

} // namespace kobu::test
