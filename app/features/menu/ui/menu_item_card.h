#pragma once

#include "app/shared/models/menu_records.h"
#include "app/shared/widgets/card_frame.h"

#include <functional>

namespace kobu {

class KobuDrawnButtonRow;
class StatusPillRow;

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

// The item's name over its description in one widget, drawn as two
// word-wrapped labels would draw them; the description stops after two
// lines.
class MenuItemCardTexts : public QWidget {
    Q_OBJECT
public:
    MenuItemCardTexts(const QString& name, const QString& description, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    void setFonts(const QFont& name, const QFont& description);
    // Where the name and the description are drawn at the current width.
    QRect nameRect() const;
    QRect descriptionRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Heights {
        int width = -1;
        int name = 0;
        int description = 0;
    };
    const Heights& heightsFor(int width) const;

    QString m_name;
    QString m_description;
    QFont m_nameFont;
    QFont m_descriptionFont;
    mutable Heights m_heights;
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
    const MenuItemCardTexts* texts() const { return m_texts; }
    // The Edit, Enable (or Disable) and "Delete item" buttons; none for
    // those who cannot manage items.
    KobuDrawnButtonRow* actions() const { return m_actions; }

protected:
    void applyTheme() override;

private:
    MenuItemCardInputs m_inputs;
    MenuItemCardTexts* m_texts;
    StatusPillRow* m_pills;
    KobuDrawnButtonRow* m_actions = nullptr;
};

} // namespace kobu
