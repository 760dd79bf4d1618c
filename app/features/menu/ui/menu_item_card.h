#pragma once

#include "app/shared/models/menu_records.h"
#include "app/shared/widgets/card_frame.h"

#include <functional>

class QLabel;
class QPushButton;

namespace kobu {

class StatusPill;

struct MenuItemCardInputs {
    MenuItemSummary item;
    QString inHouseCategoryName;
    bool canManage = false;
    bool hidePrices = false;
    // "Velor mapped", "Velor unmapped" or empty.
    QString velorStatus;
    bool showStockMarker = false;
    bool busy = false;
    std::function<void()> onToggleAvailability;
    std::function<void()> onEdit;
    std::function<void()> onDelete;

    // Whether two cards would look and act the same.
    bool sameLook(const MenuItemCardInputs& other) const;
};

// One item of a category: picture, name, description, the price, stock and
// Velor pills, one pill per variant and, for those who manage items, the
// Edit, Enable/Disable and delete buttons.
class MenuItemCard : public KobuCardFrame {
    Q_OBJECT
public:
    explicit MenuItemCard(MenuItemCardInputs inputs, QWidget* parent = nullptr);

    const MenuItemCardInputs& inputs() const { return m_inputs; }
    // The pills' labels in order.
    QStringList pillLabels() const;
    QPushButton* editButton() const { return m_edit; }
    QPushButton* toggleButton() const { return m_toggle; }
    QPushButton* deleteButton() const { return m_delete; }

protected:
    void applyTheme() override;

private:
    MenuItemCardInputs m_inputs;
    QLabel* m_name;
    QLabel* m_description;
    QList<StatusPill*> m_pills;
    QPushButton* m_edit = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace kobu
