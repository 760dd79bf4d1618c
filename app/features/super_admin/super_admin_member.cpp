/*
 * Turns stored member rows into the plain values the console compares and shows. A role text is
 * folded to one of four roles or to empty, and the row reader applies that folding once. The label
 * function folds again, so it takes raw stored text and an already folded role alike.
 */
#include "app/features/super_admin/super_admin_member.h"

#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/utils/row_values.h"

#include <QHash>

namespace kobu {

QString superAdminNormalizeRestaurantRole(const QVariant& value)
{
    // The text is trimmed and lowered before the lookup, so " Chef " becomes "chef" and then
    // "cook".
    QString key = textForm(value).trimmed().toLower();
    key.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    static const QHash<QString, QString> roles{
        {QStringLiteral("owner"), QStringLiteral("admin")},   {QStringLiteral("admin"), QStringLiteral("admin")},
        {QStringLiteral("manager"), QStringLiteral("manager")}, {QStringLiteral("staff"), QStringLiteral("waiter")},
        {QStringLiteral("server"), QStringLiteral("waiter")}, {QStringLiteral("waiter"), QStringLiteral("waiter")},
        {QStringLiteral("chef"), QStringLiteral("cook")},     {QStringLiteral("kitchen"), QStringLiteral("cook")},
        {QStringLiteral("cook"), QStringLiteral("cook")},
    };
    // QHash::value gives an empty QString for a key that is not in the table, which is how an
    // unknown role comes out empty.
    return roles.value(key);
}

QString superAdminRoleLabel(const QVariant& role)
{
    // Folding twice is harmless, since each of the four results is also a key that maps to itself.
    const QString normalized = superAdminNormalizeRestaurantRole(role);
    if (normalized.isEmpty())
        return QStringLiteral("Unknown role");
    return normalized == QLatin1String("admin") ? QStringLiteral("Owner/Admin") : superAdminStatusLabel(normalized);
}

SuperAdminRestaurantMember SuperAdminRestaurantMember::fromRow(const Row& row)
{
    SuperAdminRestaurantMember member;
    member.id = superAdminNormalizeText(row.value(QStringLiteral("id")));
    member.restaurant_id = superAdminNormalizeText(row.value(QStringLiteral("restaurant_id")));
    member.user_id = superAdminNormalizeText(row.value(QStringLiteral("user_id")));
    member.email = superAdminNormalizeEmail(row.value(QStringLiteral("email")));
    member.role = superAdminNormalizeRestaurantRole(row.value(QStringLiteral("role")));
    member.is_active = storedTrue(row.value(QStringLiteral("is_active")));
    return member;
}

} // namespace kobu
