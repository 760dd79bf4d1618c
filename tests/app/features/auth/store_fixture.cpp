/*
 * Gives tests a working backend by forwarding calls to a hidden Impl derived from BackendFixture.
 * SetUp builds Impl, then installs the manual clock, the preferences and the System theme;
 * TearDown drains events before detaching and destroying them. The forwarding methods dereference
 * m_impl, so they work only between those two calls.
 */
#include "tests/app/features/auth/store_fixture.h"

#include "app/shared/theme/theme_mode.h"
#include "tests/support/backend_fixture.h"

namespace kobu::test {

class StoreFixture::Impl : public BackendFixture {
public:
    // GoogleTest declares TestBody pure virtual; without this empty body make_unique could not
    // create Impl.
    void TestBody() override { }
    using BackendFixture::actAs;
    using BackendFixture::addMember;
    using BackendFixture::addPlatformAdmin;
    using BackendFixture::createMember;
    using BackendFixture::createRestaurant;
    using BackendFixture::createUser;
    using BackendFixture::drainEvents;
    using BackendFixture::service;
    using BackendFixture::SetUp;
    using BackendFixture::store;
    using BackendFixture::TearDown;
    using BackendFixture::useManualClock;
};

// Defined where Impl is complete, because unique_ptr needs the full type to delete it.
StoreFixture::StoreFixture() = default;
StoreFixture::~StoreFixture() = default;

void StoreFixture::SetUp()
{
    m_impl = std::make_unique<Impl>();
    m_impl->SetUp();
    clock = &m_impl->useManualClock();
    setPreferences(&prefs);
    koBuThemeModeNotifier().setValue(ThemeMode::System);
}

void StoreFixture::TearDown()
{
    // Queued events must run while the preferences and backend are still in place.
    settle();
    setPreferences(nullptr);
    m_impl->TearDown();
    m_impl.reset();
}

Query StoreFixture::service(const QString& table) { return m_impl->service(table); }
Backend& StoreFixture::store() { return m_impl->store(); }
QString StoreFixture::createUser(const QString& email) { return m_impl->createUser(email); }
QString StoreFixture::createRestaurant(const QString& name, const QString& slug)
{
    return m_impl->createRestaurant(name, slug);
}
QString StoreFixture::addMember(const QString& restaurantId, const QString& userId, const QString& role)
{
    return m_impl->addMember(restaurantId, userId, role);
}
QString StoreFixture::addPlatformAdmin(const QString& userId) { return m_impl->addPlatformAdmin(userId); }
QString StoreFixture::createMember(const QString& restaurantId, const QString& role)
{
    return m_impl->createMember(restaurantId, role);
}
void StoreFixture::actAs(const QString& userId) { m_impl->actAs(userId); }
void StoreFixture::drainEvents() { m_impl->drainEvents(); }

// Handling one event may queue another, so a single drain may not be enough; six passes are a
// fixed bound, with no check that the queue is empty.
void StoreFixture::settle()
{
    for (int i = 0; i < 6; ++i)
        m_impl->drainEvents();
}

} // namespace kobu::test
