#pragma once

#include "backend/client/backend.h"
#include "platform/clock.h"
#include "platform/preferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace kobu::test {

// The embedded store fixture behind a wall: the store's own headers declare
// names that clash with the application's records, so the screens' tests
// reach it only through this.
class StoreFixture : public ::testing::Test {
public:
    StoreFixture();
    ~StoreFixture() override;

protected:
    void SetUp() override;
    void TearDown() override;

    Query service(const QString& table);
    Backend& store();
    QString createUser(const QString& email);
    QString createRestaurant(const QString& name, const QString& slug = {});
    QString addMember(const QString& restaurantId, const QString& userId, const QString& role);
    QString addPlatformAdmin(const QString& userId);
    QString createMember(const QString& restaurantId, const QString& role);
    void actAs(const QString& userId);
    void drainEvents();
    void settle();

    ManualClock* clock = nullptr;
    MemoryPreferences prefs;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kobu::test
