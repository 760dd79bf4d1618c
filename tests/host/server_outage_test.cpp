/*
 * Checks that a window tells its user once for each loss of the server. A real client talks to a
 * served backend in front of a database in memory; the tests stop and restart that server and read
 * the notice currently shown.
 */
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "host/run_kobu.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

namespace kobu {
namespace {

class ServerOutageTest : public test::ClockFixture {
protected:
    void SetUp() override
    {
        ClockFixture::SetUp();
        installKobuTheme();
        store = std::make_unique<EmbeddedBackend>(QStringLiteral(":memory:"));
        served = std::make_unique<test::ServedBackend>(*store);
        setBackend(&served->client());
        window.resize(1200, 800);
        window.show();
        // Comes after setBackend(), so that the client to be watched is already in place.
        reportServerOutages(window);
    }
    void TearDown() override
    {
        hideKobuTopActivitySnack();
        // Taken down in reverse: the global pointer leads to a client owned by `served`, and
        // `served` was built on `store`.
        setBackend(nullptr);
        served.reset();
        store.reset();
        ClockFixture::TearDown();
    }
    // An empty text means that no notice is up.
    QString shown() const
    {
        const KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
        return notice ? notice->message() : QString();
    }

    std::unique_ptr<EmbeddedBackend> store;
    std::unique_ptr<test::ServedBackend> served;
    QWidget window;
};

TEST_F(ServerOutageTest, TheWindowSaysOncePerOutageThatTheServerIsOutOfReach)
{
    const QString expected = QStringLiteral("Cannot reach the Kobu server at %1. Retrying...").arg(served->server().url());
    served->stop();
    ASSERT_TRUE(test::waitUntil([&] { return shown() == expected; }));
    EXPECT_EQ(currentKobuTopActivityNotice()->background(), kobuTopActivitySnackColor(std::nullopt, true));

    // Further failed calls in the same outage say nothing more.
    hideKobuTopActivitySnack();
    EXPECT_THROW(test::await(backend().from(QStringLiteral("orders")).execute()), BackendError);
    test::processEvents(5);
    EXPECT_EQ(shown(), QString());

    // A new outage after the server came back is told again.
    served->restart();
    // The client must have noticed the return first, or the next stop could pass as part of the
    // same outage.
    ASSERT_TRUE(test::waitUntil([&] { return served->client().isReachable(); }));
    served->stop();
    ASSERT_TRUE(test::waitUntil([&] { return shown() == expected; }));
}

} // namespace
} // namespace kobu
