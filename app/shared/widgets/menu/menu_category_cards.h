#pragma once

#include "app/shared/widgets/card_frame.h"

#include <QPushButton>

#include <functional>

class QLabel;

namespace kobu {

class KobuSharpSvgIcon;

// What a category card hands on. Rename and delete are absent (null) while
// the tab writes, or for users who may not change categories.
struct CategoryCardActions {
    std::function<void()> onOpen;
    std::function<void()> onRename;
    std::function<void()> onDelete;
};

// A category card: the name, its item count (and the in-house note on the
// full card), a chevron and the edit and delete buttons. The compact form is
// the narrow layout's square tile. A click anywhere but a button opens the
// category.
class CategoryHeaderCard : public KobuCardFrame {
    Q_OBJECT
public:
    CategoryHeaderCard(const QString& title, int itemCount, bool isInHouse, CategoryCardActions actions, bool compact = false,
                       QWidget* parent = nullptr);
    QString title() const { return m_titleText; }
    bool isCompact() const { return m_compact; }
    QPushButton* renameButton() const { return m_rename; }
    QPushButton* deleteButton() const { return m_delete; }

protected:
    void applyTheme() override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_titleText;
    bool m_compact;
    CategoryCardActions m_actions;
    QLabel* m_title;
    QLabel* m_count;
    QPushButton* m_rename = nullptr;
    QPushButton* m_delete = nullptr;
};

// The large "+" tile that opens the add-item dialog.
class AddMenuItemCard : public KobuCardFrame {
    Q_OBJECT
public:
    AddMenuItemCard(bool large, bool active, bool editor, std::function<void()> onTap, QWidget* parent = nullptr);
    bool isActive() const { return m_active; }

protected:
    void applyTheme() override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_active;
    bool m_editor;
    std::function<void()> m_onTap;
    KobuSharpSvgIcon* m_icon;
};

// The POS menu's category filter chip: filled in the primary colour when
// selected, else a bordered surface chip. Every tap calls onTap.
class CategoryChip : public QPushButton {
    Q_OBJECT
public:
    CategoryChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    bool isSelectedChip() const { return m_selected; }

private:
    bool m_selected;
};

} // namespace kobu
