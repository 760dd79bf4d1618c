#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace kobu {

class AdminMenuTabState;

// The Menu tab's categories: finding or creating one by name for the item
// writes, and renaming or permanently deleting a regular one. Rename and
// delete need the edit-menu right; the store holds them to it too.
class MenuCategoryEditor : public QObject {
    Q_OBJECT
public:
    explicit MenuCategoryEditor(AdminMenuTabState& tab);

    // The id of the loaded category with this normalised name, made the
    // in-house one when asked; else of a new category. Fails with
    // "Category name is empty." and with the store's errors.
    QCoro::Task<QString> getOrCreateCategoryId(QString name, bool isInHouse = false);
    QCoro::Task<> renameCategory(QString oldName);
    QCoro::Task<> deleteCategory(QString name);

private:
    AdminMenuTabState& m_tab;
};

} // namespace kobu
