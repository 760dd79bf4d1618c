#include "app/shared/widgets/settings/settings_scroll_page.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/page_scroll.h"
#include "app/shared/widgets/scroll_place.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

SettingsScrollPage::SettingsScrollPage(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
{
    fillWithScrollArea(this, m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(kobuPageListPadding(parent));
    m_column->setSpacing(0);
    m_scroll->setWidget(content);
    // setWidget turns the fill on; the page shows the tab's background.
    content->setAutoFillBackground(false);
    // Pages redraw parts of the column; the reader's place stays.
    m_place = new KobuScrollPlace(m_scroll);
}

} // namespace kobu
