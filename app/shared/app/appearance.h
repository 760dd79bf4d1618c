#pragma once

#include "app/shared/theme/theme_mode.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

namespace kobu {

struct Session;

// The appearance a restaurant or a settings page asks for, turned into the
// process-wide theme mode. Listeners wake only for a real change.
void applyKobuSettingsAppearance(const QString& appearance);
ThemeMode themeModeFromSettingsAppearance(const QString& appearance);

QString kobuAppearanceUserCacheKey(const QString& userId);
QString kobuAppearanceEmailCacheKey(const QString& email);

// The last appearance of this device's session, before the backend answers.
QCoro::Task<> applyCachedKobuAppearanceForCurrentSession();
QCoro::Task<> applyCachedKobuAppearanceForEmail(QString email);
QCoro::Task<> cacheKobuAppearanceForCurrentSession(QString appearance);
QCoro::Task<> cacheKobuAppearanceForUser(QString appearance, QString email, QString userId);
// The theme a new session should see: the e-mail's cached one at once, then
// system for a platform administrator or the first restaurant's own.
QCoro::Task<> resolveKobuAppearanceForSession(Session session);

// Splash screens stay up at least this long from their start.
constexpr int kKobuMinimumLoadingMs = 3000;
QCoro::Task<> waitForKobuMinimumLoading(QDateTime startUtc);

} // namespace kobu
