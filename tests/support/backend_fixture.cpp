/*
 * Gives each test a store of its own and the means to fill it. SetUp opens the store, in memory or
 * on Postgres, and makes either the embedded backend or a client of a server in front of it the
 * application's backend; TearDown takes this apart in reverse. The seeding helpers write rows
 * through service(), while actAs chooses the user for the application's own calls. User emails are
 * remembered by id, so users should be made with createUser before they are made members or act.
 */
#include "tests/support/backend_fixture.h"

#include "tests/support/test_support.h"

#include "backend/postgres/postgres_connection.h"
#include "backend/postgres/postgres_schema.h"

namespace kobu::test {

// With the variable unset the store is in memory and storage stays null. Otherwise the named
// database is reused with its tables emptied, and a new temporary directory becomes KOBU_STORAGE;
// the caller must hold on to it while the store is open.
QString freshTestStore(std::unique_ptr<QTemporaryDir>& storage)
{
    const QString postgres = qEnvironmentVariable("KOBU_TEST_POSTGRES");
    if (postgres.isEmpty())
        return QStringLiteral(":memory:");
    PostgresConnection connection(postgres);
    emptyPostgresTables(connection);
    storage = std::make_unique<QTemporaryDir>();
    qputenv("KOBU_STORAGE", storage->path().toUtf8());
    return postgres;
}

void BackendFixture::SetUp()
{
    m_backend = std::make_unique<EmbeddedBackend>(freshTestStore(m_storage));
    if (servesThroughServer()) {
        m_served = std::make_unique<ServedBackend>(*m_backend);
        m_orderedService = std::make_unique<ServiceAfterClient>(*m_backend, m_served->client());
        setBackend(&m_served->client());
        return;
    }
    setBackend(m_backend.get());
}

// The order matters: the application lets go of the backend first, and draining still needs the
// server. The ordered service and the server were built on m_backend and go before it, and the
// clock is uninstalled before it is destroyed.
void BackendFixture::TearDown()
{
    setBackend(nullptr);
    drainEvents();
    m_orderedService.reset();
    m_served.reset();
    m_backend.reset();
    m_storage.reset();
    if (m_clock) {
        setClock(nullptr);
        m_clock.reset();
    }
}

// Waits until the client has noticed, so a test can rely on being offline afterwards. Needs a
// fixture that serves through a server, as m_served is null otherwise.
bool BackendFixture::stopServer()
{
    m_served->stop();
    return waitUntil([this] { return !m_served->client().isReachable(); });
}

bool BackendFixture::startServer()
{
    m_served->restart();
    return waitUntil([this] { return m_served->client().isReachable(); });
}

ManualClock& BackendFixture::useManualClock()
{
    // Installed once; a later call returns the same clock with the time it already shows.
    if (!m_clock) {
        m_clock.emplace();
        setClock(&*m_clock);
    }
    return *m_clock;
}

Rows BackendFixture::seed(const QString& table, const Rows& rows)
{
    return await(service(table).insert(rows));
}

QString BackendFixture::createUser(const QString& email)
{
    const QString id = seedOne(QStringLiteral("auth_users"), {{QStringLiteral("email"), email}})
                           .value(QStringLiteral("id"))
                           .toString();
    m_emails.insert(id, email);
    return id;
}

QString BackendFixture::createRestaurant(const QString& name, const QString& slug)
{
    // The counter is shared with createMember's emails, so numbers may skip but do not repeat
    // within a fixture.
    const QString chosen = slug.isEmpty() ? QStringLiteral("restaurant-%1").arg(++m_counter) : slug;
    return seedOne(QStringLiteral("restaurants"), {{QStringLiteral("name"), name}, {QStringLiteral("slug"), chosen}})
        .value(QStringLiteral("id"))
        .toString();
}

QString BackendFixture::addMember(const QString& restaurantId, const QString& userId, const QString& role, bool active)
{
    return seedOne(QStringLiteral("restaurant_members"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                          {QStringLiteral("user_id"), userId},
                                                          {QStringLiteral("email"), m_emails.value(userId)},
                                                          {QStringLiteral("role"), role},
                                                          {QStringLiteral("is_active"), active}})
        .value(QStringLiteral("id"))
        .toString();
}

QString BackendFixture::addPlatformAdmin(const QString& userId, const QString& role)
{
    return seedOne(QStringLiteral("platform_admins"), {{QStringLiteral("user_id"), userId},
                                                       {QStringLiteral("email"), m_emails.value(userId)},
                                                       {QStringLiteral("role"), role}})
        .value(QStringLiteral("id"))
        .toString();
}

QString BackendFixture::createMember(const QString& restaurantId, const QString& role)
{
    const QString userId = createUser(QStringLiteral("%1-%2@example.test").arg(role).arg(++m_counter));
    addMember(restaurantId, userId, role);
    return userId;
}

Query BackendFixture::service(const QString& table)
{
    // With a server, calls go through the service built over both the backend and the client;
    // without one, straight to the embedded backend.
    if (m_orderedService)
        return Query(m_orderedService.get(), table);
    return m_backend->service().from(table);
}

void BackendFixture::actAs(const QString& userId)
{
    if (m_served)
        m_served->actAs(m_served->client(), userId);
    else
        m_backend->actAsUser(userId, m_emails.value(userId));
}

void BackendFixture::drainEvents()
{
    if (m_served)
        m_served->drain(m_served->client());
    else
        processEvents(5);
}

} // namespace kobu::test
