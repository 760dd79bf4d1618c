/*
 * Builds one row of the audit list as a rounded panel: a tappable header above a details widget.
 * The tile stores no open or closed state. The `expanded` flag given at construction picks its
 * border, corner radius and summary length, while a tap merely emits `tapped`, so changing the
 * state means building a new tile. The details and the arrow come from the caller, which can make
 * the former with detailsBox().
 */
#include "app/features/super_admin/ui/super_admin_audit_log_tile.h"

#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kobu {

QString SuperAdminAuditLogTile::groupIcon(const QString& group)
{
    // Built on the first call and shared by later ones. The keys have to match the text that
    // actionGroup() returns.
    static const QHash<QString, const char*> icons{
        {QStringLiteral("orders"), "receipt_long"}, {QStringLiteral("menu"), "restaurant_menu"},
        {QStringLiteral("stock"), "inventory"},     {QStringLiteral("settings"), "tune"},
        {QStringLiteral("users"), "groups"},        {QStringLiteral("pos"), "point_of_sale"},
        {QStringLiteral("reports"), "analytics"},
    };
    // A group without an entry still gets a picture, the "manage_search" one.
    return superadmin::icon(icons.value(group, "manage_search"));
}

// The box is returned without a parent, so the caller has to place it in a widget or layout that
// will own it.
QWidget* SuperAdminAuditLogTile::detailsBox(const SuperAdminAuditLogSummary& log)
{
    auto* box = new SuperAdminPanel(superadmin::soft, superadmin::border, 18, false);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    // The entity's own label names the target best; its type, turned into a readable label, stands
    // in when that label is empty.
    const QString target = !log.entity_label.isEmpty() ? log.entity_label : superAdminStatusLabel(log.entity_type);
    const QList<std::pair<QString, QString>> lines{
        {QStringLiteral("When"), superAdminAuditDateLabel(log.created_at)},
        {QStringLiteral("User"), log.actor_email},
        {QStringLiteral("Role"), log.actor_role},
        {QStringLiteral("Action"), superAdminAuditActionLabel(log.action)},
        {QStringLiteral("Target"), target},
        {QStringLiteral("Details"), log.detailsText},
        {QStringLiteral("Metadata"), log.metadataText},
    };
    // Rows with an empty value are left out, so a log without metadata shows no "Metadata" heading
    // with nothing behind it.
    for (const auto& [label, value] : lines) {
        if (!value.isEmpty())
            column->addWidget(superAdminInfoLine(label, value, box));
    }
    return box;
}

SuperAdminAuditLogTile::SuperAdminAuditLogTile(const SuperAdminAuditLogSummary& log, bool expanded, QWidget* details,
                                               QWidget* arrow, QWidget* parent)
    : SuperAdminPanel(superadmin::white, expanded ? superadmin::borderStrong : superadmin::border, expanded ? 24 : 22, true, parent)
{
    using namespace superadmin;
    setObjectName(QStringLiteral("auditLog:") + log.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* header = new SuperAdminTapArea(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* iconBox = new SuperAdminPanel(hero, Qt::transparent, 15, false, header);
    iconBox->setFixedSize(38, 38);
    auto* iconLabel = new QLabel(iconBox);
    iconLabel->setPixmap(kobuSvgPixmap(groupIcon(log.actionGroup()), QSizeF(20, 20), white, 2.0));
    // Centres the icon by hand, as the box has no layout: (38 - 20) / 2 = 9 on either side.
    iconLabel->setGeometry(9, 9, 20, 20);
    row->addWidget(iconBox, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* label = new KobuElidedLabel(superAdminAuditActionLabel(log.action), 1, header);
    superAdminStyleLabel(label, kobuWindowsFont(900, 14), ink);
    texts->addWidget(label);
    auto* summary = new KobuElidedLabel(log.summary, expanded ? 8 : 4, header);
    summary->setObjectName(QStringLiteral("auditSummary"));
    superAdminStyleLabel(summary, kobuWindowsFont(600, 13), muted);
    texts->addWidget(summary);
    auto* when = new KobuElidedLabel(superAdminAuditDateLabel(log.created_at) + QStringLiteral(" • ") + log.actorText, 1, header);
    superAdminStyleLabel(when, kobuWindowsFont(600, 12), grey);
    texts->addWidget(when);
    row->addLayout(texts, 1);
    // The header becomes the arrow's parent, so the arrow is destroyed together with the tile.
    arrow->setParent(header);
    row->addWidget(arrow, 0, Qt::AlignTop);
    connect(header, &SuperAdminTapArea::tapped, this, &SuperAdminAuditLogTile::tapped);
    column->addWidget(superAdminPressScale(header));
    // The details go below the header and not into it, so clicking or selecting text there does
    // not count as a tap on the row.
    column->addWidget(details);
}

} // namespace kobu
