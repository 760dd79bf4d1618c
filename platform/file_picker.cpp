/*
 * Keeps two process-wide pickers and answers with the installed one, then the default, then a
 * built-in one that picks nothing, so callers get a usable reference in every case.
 */
#include "platform/file_picker.h"

namespace kobu {

namespace {

class NoFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override { co_return std::nullopt; }
};

FilePicker* installed = nullptr;
FilePicker* fallback = nullptr;

} // namespace

FilePicker& filePicker()
{
    static NoFilePicker none;
    if (installed)
        return *installed;
    return fallback ? *fallback : none;
}

void setFilePicker(FilePicker* picker) { installed = picker; }

void setDefaultFilePicker(FilePicker* picker) { fallback = picker; }

} // namespace kobu
