#pragma once

#include "app/shared/models/restaurant_summary.h"
#include "backend/client/types.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

// Who the signed-in user is to the workspace: platform administrator or
// member of which restaurants with which role. Every read except
// fetchAllRestaurants answers its empty or default result on failure.
namespace kobu {

// Restaurant id to stored role, in the order the restaurants were first seen.
using RestaurantRoleList = QList<std::pair<QString, QString>>;

QCoro::Task<std::optional<RestaurantSummary>> fetchRestaurantSummaryById(QString restaurantId);
QCoro::Task<QList<RestaurantSummary>> fetchRestaurantsByIds(QStringList ids);
// Newest first; a failure reaches the caller.
QCoro::Task<QList<RestaurantSummary>> fetchAllRestaurants();
QCoro::Task<RestaurantRoleList> fetchRestaurantRolesForUser(QString userId, QString email);
QCoro::Task<QStringList> fetchRestaurantIdsForUser(QString userId, QString email);
QCoro::Task<std::optional<Row>> fetchPlatformAdmin(QString userId, QString email);
bool isPlatformAdmin(const Row& platformAdminRow);
QCoro::Task<QString> fetchRestaurantBrandingName(QString restaurantId, QString fallbackName);

// Each distinct QR poster preview is rendered once per process.
QHash<QString, QFuture<QByteArray>>& kobuQrPosterPreviewPngCache();

} // namespace kobu
