#include "platform/file_saver.h"

namespace kobu {

namespace {

class NoFileSaver final : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString, QByteArray) override { co_return std::nullopt; }
};

FileSaver* installed = nullptr;
FileSaver* fallback = nullptr;

} // namespace

FileSaver& fileSaver()
{
    static NoFileSaver none;
    if (installed)
        return *installed;
    return fallback ? *fallback : none;
}

void setFileSaver(FileSaver* saver) { installed = saver; }

void setDefaultFileSaver(FileSaver* saver) { fallback = saver; }

} // namespace kobu
