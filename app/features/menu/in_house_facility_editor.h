#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace kobu {

class AdminMenuTabState;

// The in-house facilities tool: the fixed category's name and the facility
// items filed in it. Its two inputs live here so they survive view changes;
// a full load puts the loaded name back into the name input.
class InHouseFacilityEditor : public QObject {
    Q_OBJECT
public:
    explicit InHouseFacilityEditor(AdminMenuTabState& tab);

    const QString& categoryNameInput() const { return m_categoryNameInput; }
    const QString& facilityNameInput() const { return m_facilityNameInput; }
    // Typing; nothing is redrawn.
    void setCategoryNameInput(const QString& text) { m_categoryNameInput = text; }
    void setFacilityNameInput(const QString& text) { m_facilityNameInput = text; }

    // Owners/admins and managers (the Smart CSV importer's test too).
    bool canUse() const;
    QCoro::Task<> saveInHouseCategoryName();
    QCoro::Task<> addInHouseFacility();

private:
    void applySavedCategory(const QString& categoryId, const QString& name, const QString& previous,
                            const QStringList& retiredIds);

    AdminMenuTabState& m_tab;
    QString m_categoryNameInput;
    QString m_facilityNameInput;
};

} // namespace kobu
