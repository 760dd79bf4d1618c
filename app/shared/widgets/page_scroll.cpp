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

} // namespace kobu
