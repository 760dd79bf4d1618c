#pragma once

#include "app/shared/models/user_access.h"
#include "app/shared/widgets/card_frame.h"

#include <functional>

class QLabel;
class QVBoxLayout;

namespace kobu {

class KobuDropdownFormField;
class KobuSharpSvgIcon;

// The card at the top of every tab's main page, with the restaurant
// switcher when the user may open more than one restaurant.
class AdminHeaderCard : public KobuCardFrame {
    Q_OBJECT
public:
    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;

    AdminHeaderCard(const UserAccess& access, const RestaurantSummary& selected, SelectRestaurant onSelect,
        const QString& title, const QString& restaurantDisplayName, const QString& subtitle,
        const QList<QWidget*>& bottomRowItems = {}, QWidget* parent = nullptr);

    QString restaurantDisplayName() const;
    QString title() const;
    // Null without a switcher.
    KobuDropdownFormField* switcher() const { return m_switcher; }

protected:
    void applyTheme() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_displayName;
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
    QLabel* m_switcherLabel = nullptr;
    KobuDropdownFormField* m_switcher = nullptr;
    QWidget* m_bottomRow = nullptr;
    KobuSharpSvgIcon* m_logo;
};

} // namespace kobu
