#pragma once

#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace kobu {

struct AuditLogDetails {
    std::optional<QString> entityId;
    std::optional<QVariantMap> oldData;
    std::optional<QVariantMap> newData;
    std::optional<QVariantMap> metadata;
};

// The one way the workspace records a change. Callers start it after their
// own write succeeded and do not wait: it never throws, a failure is only
// logged with the "[Kobu Audit]" tag.
QCoro::Task<> kobuWriteAuditLog(UserAccess access, QString action, QString entityLabel, QString entityType,
                                RestaurantSummary restaurant, QString summary, AuditLogDetails details = {});

QString auditHumanActionLabel(const QString& action);
// The label the workspace's table gives the action; none for an action it
// only spells out from the key.
std::optional<QString> auditTableActionLabel(const QString& action);
QString kobuAuditActorRoleValue(const UserAccess& access, const RestaurantSummary& restaurant);

bool isAdminPasscodeFailure(const std::exception& error);
bool isAdminPasscodeFailure(const QString& errorText);
// A check the store locked after too many wrong tries: its message says
// until when, and the passcode typed may well be right.
bool isAdminPasscodeLock(const std::exception& error);
// The store's text for a locked check, "Wrong Passcode" for a refused
// passcode, else the fallback.
QString adminPasscodeFailureMessage(const std::exception& error, const QString& fallbackMessage);
QString resultPasscodeMessage(const QVariantMap& result);

} // namespace kobu
