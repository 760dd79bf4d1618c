/*
 * Turns an appearance text into the process-wide theme and keeps a copy in the preferences under
 * the user's id and e-mail. The apply functions read that copy, so a theme can be shown before the
 * backend replies, and the cache functions write it. resolveKobuAppearanceForSession joins both:
 * cached theme first, then the fetched one, which is applied and stored. Exceptions from the store
 * or the fetches are swallowed, leaving the theme last applied.
 */
#include "app/shared/app/appearance.h"

#include "app/shared/utils/restaurant_queries.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"
#include "platform/preferences.h"

namespace kobu {

namespace {

const QString kLastAdminEmailKey = QStringLiteral("kobu_last_admin_email");

// Used for both writing and reading, so an address typed with capitals or outer blanks finds the
// same entry.
QString cleanEmail(const QString& email) { return email.trimmed().toLower(); }

// The stored text when it is present and not blank.
QString storedAppearance(const QString& key)
{
    return stringValue(preferences().value(key));
}

} // namespace

ThemeMode themeModeFromSettingsAppearance(const QString& appearance)
{
    // Whatever normalizes to neither "light" nor "dark" follows the system.
    const QString normalized = normalizeSettingsAppearance(appearance);
    if (normalized == QLatin1String("light"))
        return ThemeMode::Light;
    if (normalized == QLatin1String("dark"))
        return ThemeMode::Dark;
    return ThemeMode::System;
}

void applyKobuSettingsAppearance(const QString& appearance)
{
    // The notifier itself ignores an unchanged mode.
    koBuThemeModeNotifier().setValue(themeModeFromSettingsAppearance(appearance));
}

QString kobuAppearanceUserCacheKey(const QString& userId)
{
    return QStringLiteral("kobu_appearance_user_") + userId.trimmed();
}

QString kobuAppearanceEmailCacheKey(const QString& email)
{
    return QStringLiteral("kobu_appearance_email_") + cleanEmail(email);
}

QCoro::Task<> applyCachedKobuAppearanceForCurrentSession()
{
    const std::optional<Session> session = backend().auth().currentSession();
    // Without a session there is no identity to look up, so a previous user's theme is replaced by
    // the system one.
    if (!session) {
        applyKobuSettingsAppearance(QStringLiteral("system"));
        co_return;
    }
    try {
        QString cached = storedAppearance(kobuAppearanceUserCacheKey(session->user.id));
        const QString email = cleanEmail(session->user.email);
        // The id's entry wins; the e-mail's is read only when that one is missing or blank.
        if (cached.isEmpty() && !email.isEmpty())
            cached = storedAppearance(kobuAppearanceEmailCacheKey(email));
        // With nothing cached, the current mode stays instead of being reset to system.
        if (!cached.isEmpty())
            applyKobuSettingsAppearance(cached);
    } catch (...) {
    }
}

QCoro::Task<> applyCachedKobuAppearanceForEmail(QString email)
{
    email = cleanEmail(email);
    if (email.isEmpty())
        co_return;
    try {
        const QString cached = storedAppearance(kobuAppearanceEmailCacheKey(email));
        if (!cached.isEmpty())
            applyKobuSettingsAppearance(cached);
    } catch (...) {
    }
}

QCoro::Task<> cacheKobuAppearanceForCurrentSession(QString appearance)
{
    const std::optional<Session> session = backend().auth().currentSession();
    if (!session)
        co_return;
    auto caching = cacheKobuAppearanceForUser(appearance, session->user.email, session->user.id);
    co_await std::move(caching);
}

QCoro::Task<> cacheKobuAppearanceForUser(QString appearance, QString email, QString userId)
{
    const QString normalized = normalizeSettingsAppearance(appearance);
    userId = userId.trimmed();
    email = cleanEmail(email);
    // One identity is enough: with only an e-mail, just the e-mail entry is written, and with only
    // an id, just the id's.
    if (userId.isEmpty() && email.isEmpty())
        co_return;
    try {
        Preferences& store = preferences();
        if (!userId.isEmpty())
            store.setValue(kobuAppearanceUserCacheKey(userId), normalized);
        if (!email.isEmpty()) {
            store.setValue(kobuAppearanceEmailCacheKey(email), normalized);
            // Overwritten by each call that has an e-mail, so it holds the latest one.
            store.setValue(kLastAdminEmailKey, email);
        }
    } catch (...) {
    }
}

QCoro::Task<> resolveKobuAppearanceForSession(Session session)
{
    const QString email = cleanEmail(session.user.email);
    const QString userId = session.user.id;
    // Awaited before the first fetch, so the cached theme can't arrive late and cover the fetched
    // one.
    auto cachedAppearance = applyCachedKobuAppearanceForEmail(email);
    co_await std::move(cachedAppearance);
    try {
        auto adminRead = fetchPlatformAdmin(userId, email);
        const std::optional<Row> adminRow = co_await std::move(adminRead);
        // Decided before any restaurant is looked up, so an administrator who also belongs to a
        // restaurant still gets the system theme. This return, like the one for no restaurants,
        // leaves the cache untouched.
        if (adminRow && isPlatformAdmin(*adminRow)) {
            applyKobuSettingsAppearance(QStringLiteral("system"));
            co_return;
        }
        auto idsRead = fetchRestaurantIdsForUser(userId, email);
        const QStringList ids = co_await std::move(idsRead);
        if (ids.isEmpty()) {
            applyKobuSettingsAppearance(QStringLiteral("system"));
            co_return;
        }
        auto restaurantsRead = fetchRestaurantsByIds(ids);
        const QList<RestaurantSummary> restaurants = co_await std::move(restaurantsRead);
        // Ids that yield no restaurant rows fall back to "system" and, unlike the early returns,
        // that value is cached below.
        const QString appearance = restaurants.isEmpty() ? QStringLiteral("system") : restaurants.first().app_appearance;
        applyKobuSettingsAppearance(appearance);
        auto caching = cacheKobuAppearanceForUser(appearance, email, userId);
        co_await std::move(caching);
    } catch (...) {
    }
}

QCoro::Task<> waitForKobuMinimumLoading(QDateTime startUtc)
{
    // Only the remainder is waited: a load that took 1200 ms waits 1800 more, and one that took
    // 3000 or longer returns at once.
    const qint64 elapsed = startUtc.msecsTo(clock().nowUtc());
    if (elapsed >= kKobuMinimumLoadingMs)
        co_return;
    auto waiting = delay(int(kKobuMinimumLoadingMs - elapsed));
    co_await std::move(waiting);
}

} // namespace kobu
