#pragma once

#include "app/features/settings/settings_tab_state.h"
#include "backend/client/backend.h"
#include "platform/preferences.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/forwarding_backend.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace kobu::test {

// The embedded store, keeping a copy of every query it is asked.
class RecordingBackend final : public ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;
    QCoro::Task<Rows> runQuery(QueryRequest request) override
    {
        requests.append(request);
        return m_inner.runQuery(std::move(request));
    }
    QCoro::Task<RowTable> runTableQuery(QueryRequest request) override
    {
        requests.append(request);
        return m_inner.runTableQuery(std::move(request));
    }
    QList<QueryRequest> requests;
};

// The embedded store, except that reads of one table fail.
class UnavailableTableBackend final : public ForwardingBackend {
public:
    UnavailableTableBackend(Backend& inner, QString table)
        : ForwardingBackend(inner)
        , m_table(std::move(table))
    {
    }
    QCoro::Task<Rows> runQuery(QueryRequest request) override
    {
        if (request.table == m_table)
            throw BackendError(QStringLiteral("relation \"%1\" is unavailable").arg(m_table));
        co_return co_await m_inner.runQuery(std::move(request));
    }

private:
    QString m_table;
};

// One restaurant, a member of the chosen role signed in, in-memory
// preferences and the system appearance.
class SettingsFixture : public BackendFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    UserAccess signInAs(const QString& role, const QString& restaurant = {});
    RestaurantSummary restaurantSummary(const QString& restaurant = {});
    // A started state for the role; returns once its first load ended.
    SettingsTabState& openState(const QString& role);
    // Runs the state's load again and waits for its end.
    void reload();

    // Processes events until the condition holds; false after twenty seconds.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

    MemoryPreferences prefs;
    QString restaurantId;
    QString userId;
    std::unique_ptr<SettingsTabState> state;
    QStringList snacks;
    QStringList errors;
    int viewChanges = 0;
};

} // namespace kobu::test
