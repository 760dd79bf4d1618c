#include "app/features/pos/ui/pos_page.h"

#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/page_scroll.h"
#include "app/shared/widgets/scroll_place.h"

#include <QApplication>
#include <QLineEdit>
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
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_rebuildPending = false;
        rebuildNow();
    }, Qt::QueuedConnection);
}

void PosPage::rebuildNow()
{
    const auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    const QString focusedName = focused && m_scroll->isAncestorOf(focused) ? focused->objectName() : QString();
    const int cursor = focused ? focused->cursorPosition() : 0;
    beforeRebuild();
    m_place->setWidget(buildContent());
    if (!focusedName.isEmpty()) {
        if (auto* field = m_scroll->widget()->findChild<QLineEdit*>(focusedName)) {
            field->setFocus();
            field->setCursorPosition(std::min<int>(cursor, int(field->text().size())));
        }
    }
    afterRebuild();
}

} // namespace kobu
