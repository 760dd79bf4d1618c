#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

class AdminMenuTabState;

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
