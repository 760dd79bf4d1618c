#pragma once

#include "backend/client/backend.h"
#include "backend/embedded/embedded_backend.h"
#include "platform/clock.h"
#include "tests/support/served_backend.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kobu::test {

// The location of an empty store for one test: ":memory:", or with
// KOBU_TEST_POSTGRES (a connection string) that database emptied, its
// storage in a new folder kept in storage.
QString freshTestStore(std::unique_ptr<QTemporaryDir>& storage);

// A fresh embedded backend on freshTestStore() installed as kobu::backend(), with
// quick seeding through the service entry (no access rules). With
// KOBU_TEST_BACKEND=remote the store sits behind kobu-server on 127.0.0.1
// and kobu::backend() is a remote client of it.
class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Whether the store sits behind kobu-server; a suite whose tests stop
    // and start the server says so whatever the run.
    virtual bool servesThroughServer() const { return remoteBackendWanted(); }

public:
    EmbeddedBackend& store() { return *m_backend; }
    // A query on the store itself, bypassing the access rules.
    Query service(const QString& table);
    // The server and its client in a remote run, else null.
    ServedBackend* served() { return m_served.get(); }
    // There: stops the server and returns once its client has noticed, or
    // starts it again on its port and returns once the client is back in
    // step; false after twenty seconds.
    bool stopServer();
    bool startServer();

    // Installs a manual clock for the rest of the test and gives it.
    ManualClock& useManualClock();

    QString createUser(const QString& email);
    QString createRestaurant(const QString& name = QStringLiteral("Test Kitchen"), const QString& slug = {});
    QString addMember(const QString& restaurantId, const QString& userId, const QString& role, bool active = true);
    QString addPlatformAdmin(const QString& userId, const QString& role = QStringLiteral("super_admin"));
    // A new user who is an active member of the restaurant with this role.
    QString createMember(const QString& restaurantId, const QString& role);
    // Acts as this user (a password-less session); an empty id signs out.
    void actAs(const QString& userId);

    // Inserts rows through the service entry and gives them back.
    Rows seed(const QString& table, const Rows& rows);
    Row seedOne(const QString& table, const Row& row) { return seed(table, {row}).value(0); }

    // Delivers pending calls and change events.
    void drainEvents();

private:
    std::unique_ptr<QTemporaryDir> m_storage;
    std::unique_ptr<EmbeddedBackend> m_backend;
    std::unique_ptr<ServedBackend> m_served;
    std::unique_ptr<ServiceAfterClient> m_orderedService;
    std::optional<ManualClock> m_clock;
    QHash<QString, QString> m_emails;
    int m_counter = 0;
};

} // namespace kobu::test
