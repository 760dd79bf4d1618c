/*
 * Sets up a scroll area as the sole item of a page's new layout, optionally around a column.
 */
#include "app/shared/widgets/page_scroll.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

void fillWithScrollArea(QWidget* page, QScrollArea* scroll)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
}

void fillWithScrolledColumn(QWidget* page, QScrollArea* scroll, QVBoxLayout* column)
{
    fillWithScrollArea(page, scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Widgets added later must be inserted before this stretch to stay at the top.
    column->addStretch(1);
    scroll->setWidget(column->parentWidget());
}

} // namespace kobu
