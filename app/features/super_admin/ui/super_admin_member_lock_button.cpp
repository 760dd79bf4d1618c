/*
 * Draws a member's round lock control and builds the two text lines shown with it, both from the
 * member's is_active flag. The constructor copies the lock and busy states, and paintEvent picks
 * its colours and icon from those copies. Nothing here updates them afterwards, so a changed
 * member needs a new button.
 */
#include "app/features/super_admin/ui/super_admin_member_lock_button.h"

#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/spinner.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kobu {

SuperAdminMemberLockButton::SuperAdminMemberLockButton(const SuperAdminRestaurantMember& member, bool busy, QWidget* parent)
    : QPushButton(parent)
    , m_locked(!member.is_active)
    , m_busy(busy)
{
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_locked ? QStringLiteral("Unlock manually locked user") : QStringLiteral("Lock user manually"));
    setAccessibleName(toolTip());
    setEnabled(!busy);
    if (busy) {
        auto* spinner = new KobuSpinner(14, 2, this);
        spinner->setColor(m_locked ? superadmin::white : superadmin::ink);
        // Centres the 14 pixel spinner in the fixed 34 pixel button: (34 - 14) / 2 = 10.
        spinner->move(10, 10);
    }
}

QVBoxLayout* superAdminMemberTexts(const SuperAdminRestaurantMember& member, int emailPixelSize, QWidget* parent)
{
    using namespace superadmin;
    // The layout is returned without a parent, so the caller has to place it; the labels get the
    // given parent.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* email = new KobuElidedLabel(member.email, 1, parent);
    superAdminStyleLabel(email, kobuWindowsFont(900, emailPixelSize), member.is_active ? ink : grey);
    texts->addWidget(email);
    const QString role = superAdminRoleLabel(member.role) + (member.is_active ? QString() : QStringLiteral(" • Locked manually"));
    texts->addWidget(superAdminLabel(role, 12, 700, member.is_active ? muted : grey, parent));
    return texts;
}

void SuperAdminMemberLockButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the 1 pixel outline whole: centred on 0.5 and 33.5, its stroke
    // spans 0 to 34.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_locked ? QPen(Qt::NoPen) : QPen(superadmin::borderStrong, 1));
    painter.setBrush(m_locked ? superadmin::ink : superadmin::white);
    painter.drawEllipse(circle);
    // The spinner is a child painted over this disc, so the padlock is left out beneath it.
    if (m_busy)
        return;
    const QPixmap padlock = kobuSvgPixmap(superadmin::icon(m_locked ? "lock" : "lock_open"), QSizeF(17, 17),
                                          m_locked ? superadmin::white : superadmin::ink, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - 17) / 2.0, (height() - 17) / 2.0), padlock);
}

} // namespace kobu
