#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

class AdminMenuTabState;
struct CompressedMenuImage;

// Stores the picture at the path of the menu's bucket (replacing one there)
// and gives its public URL.
QCoro::Task<QString> uploadCompressedMenuImage(QString path, CompressedMenuImage image);

// Picks a picture, shrinks it and uploads it to the menu's storage; gives
// its public URL, or none when the user cancelled or anything failed (the
// failure is reported). Records the upload's audit entry.
class MenuImageUploader : public QObject {
    Q_OBJECT
public:
    explicit MenuImageUploader(AdminMenuTabState& tab);

    QCoro::Task<std::optional<QString>> pickAndUpload(QString itemId = {});

private:
    AdminMenuTabState& m_tab;
};

} // namespace kobu
