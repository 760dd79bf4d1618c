#pragma once

#include "app/shared/widgets/item_list_layout.h"

namespace kobu {

// Items left to right at their preferred widths, wrapping onto new rows
// when the width runs out; gaps between items and between rows.
class KobuWrapLayout : public ItemListLayout {
public:
    explicit KobuWrapLayout(int spacing, int runSpacing, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int arrange(const QRect& rect, bool apply) const;

    int m_spacing;
    int m_runSpacing;
};

} // namespace kobu
