/*
 * Draws a scrolling page from state: a rebuild is queued, then fresh content is built and swapped
 * in between the two subclass hooks.
 */
#include "app/features/pos/ui/pos_page.h"

#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/field_focus.h"
#include "app/shared/widgets/page_scroll.h"
#include "app/shared/widgets/scroll_place.h"

#include <QScrollArea>

namespace kobu {

PosPage::PosPage(POSTabState* state, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(name);
    fillWithScrollArea(this, m_scroll);
    m_place = new KobuScrollPlace(m_scroll);
    redrawOnThemeChange(this, [this] { rebuild(); });
}

void PosPage::rebuild()
{
    m_rebuild.request();
}

void PosPage::rebuildNow()
{
    // Captured while the field being typed in still exists; it is restored once the new content is
    // in place.
    const ScrollFieldFocus focus(m_scroll);
    beforeRebuild();
    m_place->setWidget(buildContent());
    focus.restore(m_scroll);
    afterRebuild();
}

} // namespace kobu
