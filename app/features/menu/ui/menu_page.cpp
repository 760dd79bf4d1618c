/*
 * Provides the scrolling frame shared by the tab's views: a column whose top slot holds
 * replaceable content, with lasting widgets below it. A subclass fills a widget from newContent()
 * and passes it to replaceContent(), which retires the previous one. Pulling down runs the state's
 * loadMenu().
 */
#include "app/features/menu/ui/menu_page.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/shared/widgets/page_content.h"
#include "app/shared/widgets/page_scroll.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/scroll_place.h"
#include "app/shared/theme/ui/theme_access.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

MenuPage::MenuPage(AdminMenuTabState* state, const QString& storageKey, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(new QScrollArea(this))
    , m_page(new QWidget)
    , m_pageLayout(new QVBoxLayout(m_page))
    , m_place(new KobuScrollPlace(m_scroll))
{
    // Every view of the tab pulls down to a full load.
    new KobuPullToRefresh(m_scroll, [state] { return state->loadMenu(); });
    setObjectName(storageKey);
    fillWithScrolledColumn(this, m_scroll, m_pageLayout);
}

bool MenuPage::isRestoringScroll() const
{
    return m_place->isRestoring();
}

bool MenuPage::desktop() const
{
    return kobuIsDesktopLayout(this);
}

// The returned widget belongs to the page but is in no layout yet; it takes its place only through
// replaceContent().
QWidget* MenuPage::newContent(QVBoxLayout** layout)
{
    auto* content = new QWidget(m_page);
    *layout = new QVBoxLayout(content);
    (*layout)->setContentsMargins(kobuPageListPadding(desktop()));
    (*layout)->setSpacing(12);
    return content;
}

void MenuPage::addLastingWidget(QWidget* widget)
{
    widget->setParent(m_page);
    // Goes in just ahead of the column's last item, so [content, last] becomes [content, widget,
    // last]. Content is inserted at index 0, which keeps lasting widgets below it.
    m_pageLayout->insertWidget(m_pageLayout->count() - 1, widget);
}

void MenuPage::replaceContent(QWidget* content)
{
    // Its own button may have led here: deleted once that signal returned.
    retirePageContent(m_pageLayout, m_content);
    m_content = content;
    m_pageLayout->insertWidget(0, content);
}

} // namespace kobu
