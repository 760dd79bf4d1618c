#pragma once

#include "app/shared/widgets/themed_widget.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kobu {

class AdminMenuTabState;

// The in-house tool's panel: the fixed category's name with "Save Name",
// a facility name with "Add Facility", and the current name. Its fields
// write through to the state's inputs as they are typed.
class InHouseFacilityPanel : public KobuThemedWidget {
    Q_OBJECT
public:
    explicit InHouseFacilityPanel(AdminMenuTabState* state, QWidget* parent = nullptr);

    // Takes the state's inputs and flags again (after a save or a load).
    void rebuild();
    QLineEdit* categoryNameField() const { return m_categoryName; }
    QLineEdit* facilityNameField() const { return m_facilityName; }
    QPushButton* saveNameButton() const { return m_saveName; }
    QPushButton* addFacilityButton() const { return m_addFacility; }

protected:
    void applyTheme() override;

private:
    AdminMenuTabState* m_state;
    QLabel* m_categoryLabel;
    QLineEdit* m_categoryName;
    QPushButton* m_saveName;
    QLabel* m_facilityLabel;
    QLineEdit* m_facilityName;
    QPushButton* m_addFacility;
    QLabel* m_current;
};

} // namespace kobu
