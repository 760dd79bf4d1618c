/*
 * Hides a widget, takes it out of its layout and leaves deletion to the event loop.
 */
#include "app/shared/widgets/page_content.h"

#include <QVBoxLayout>
#include <QWidget>

namespace kobu {

void retirePageContent(QVBoxLayout* layout, QWidget* content)
{
    if (!content)
        return;
    content->hide();
    layout->removeWidget(content);
    content->deleteLater();
}

} // namespace kobu
