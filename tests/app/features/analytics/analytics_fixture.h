#pragma once

#include "app/features/analytics/analytics_tab_state.h"
#include "platform/preferences.h"
#include "tests/support/recording_share.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/time_zone.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kobu::test {

// One line of a seeded order.
struct SeedLine {
    QString name;
    double unitPrice = 0;
    qint64 quantity = 1;
    QString menuItemId = {};
};

// One restaurant with a small menu, a manager signed in, a manual clock in
// Berlin time (a zone with clock changes), in-memory preferences and a
// share service that keeps what it is given.
class AnalyticsFixture : public BackendFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    UserAccess signInAs(const QString& role);
    RestaurantSummary restaurantSummary();
    // Seeds an order created at the local time with its lines; extra
    // columns override the defaults (a pending dine-in order whose totals
    // are its lines' sum).
    QString seedOrder(qint64 number, const QDateTime& createdLocal, const QList<SeedLine>& lines, const Row& extra = {});
    // A started state of the signed-in role; returns once its first load ended.
    AnalyticsTabState& openState(const QString& role = QStringLiteral("manager"));
    // Processes events until the condition holds; false after twenty real seconds.
    static bool waitUntil(const std::function<bool()>& condition);
    // The value a KPI card of the page draws under its title.
    static QString kpiValue(const QWidget* within, const QString& title);
    QDateTime localTime(int year, int month, int day, int hour, int minute = 0) const;

    ManualClock* manualClock = nullptr;
    MemoryPreferences prefs;
    RecordingShare shares;
    QString restaurantId;
    QString userId;
    // Menu items by name: Paneer Tikka and Masala Dosa (category Mains),
    // Lassi (Drinks).
    QHash<QString, QString> menuIds;
    std::unique_ptr<AnalyticsTabState> state;
    QStringList snacks;
    QStringList errors;

private:
    std::optional<ScopedTimeZone> m_zone;
};

} // namespace kobu::test
