// Which waiting call the store takes next, told apart by the store's own
// time (a counter here), so that the order is the rule's and not the
// machine's speed.
#include "backend/server/store_turns.h"
#include "tests/support/test_support.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kobu::test {
namespace {

class StoreTurnsTest : public ::testing::Test {
protected:
    // The calls still waiting see their caller leave and end, so no call's
    // frame outlives the test.
    void TearDown() override
    {
        caller.reset();
        processEvents();
    }

    // A call of kind from device; its turn is kept under name once granted.
    void call(const QString& name, const QString& device, const QString& kind)
    {
        calls.push_back(take(name, QHostAddress(device), kind));
    }
    QCoro::Task<> take(QString name, QHostAddress device, QString kind)
    {
        std::optional<StoreTurns::Turn> turn = co_await turns.acquire(device, kind, caller.get());
        granted << name;
        held[name] = std::move(turn);
    }
    // The call's turn ends after the store worked for it this long.
    void finish(const QString& name, qint64 storeMs)
    {
        ASSERT_TRUE(held[name].has_value()) << name.toStdString();
        storeNs += storeMs * 1000 * 1000;
        held[name]->release();
        processEvents();
    }
    // A call made and finished at once, for what the turns remember.
    void callDone(const QString& name, const QString& device, const QString& kind, qint64 storeMs)
    {
        call(name, device, kind);
        ASSERT_TRUE(waitUntil([&] { return granted.contains(name); }));
        finish(name, storeMs);
    }

    qint64 storeNs = 0;
    StoreTurns turns{[](const QHostAddress&) { return true; }, [this] { return storeNs; }};
    QStringList granted;
    std::map<QString, std::optional<StoreTurns::Turn>> held;
    std::vector<QCoro::Task<>> calls;
    std::unique_ptr<QObject> caller = std::make_unique<QObject>();
};

// A terminal's ordinary read goes next, before a crowd's reads of the same
// kind that waited longer: devices new to a kind count as its heaviest
// callers lately.
TEST_F(StoreTurnsTest, AShortCallGoesBeforeACrowdNewToItsKind)
{
    callDone(QStringLiteral("terminal's first"), QStringLiteral("10.0.0.1"), QStringLiteral("query"), 1);
    callDone(QStringLiteral("someone's large read"), QStringLiteral("10.0.9.1"), QStringLiteral("query"), 200);
    granted.clear();
    for (int device = 1; device <= 8; ++device)
        call(QStringLiteral("crowd %1").arg(device), QStringLiteral("10.0.1.%1").arg(device), QStringLiteral("query"));
    call(QStringLiteral("terminal"), QStringLiteral("10.0.0.1"), QStringLiteral("query"));
    processEvents();
    EXPECT_EQ(granted, QStringList{QStringLiteral("crowd 1")});
    EXPECT_EQ(turns.waitingCount(), 8);

    finish(QStringLiteral("crowd 1"), 200);
    ASSERT_TRUE(waitUntil([&] { return granted.size() == 2; }));
    EXPECT_EQ(granted.last(), QStringLiteral("terminal"));
    // Then the crowd, in the order it came.
    finish(QStringLiteral("terminal"), 1);
    ASSERT_TRUE(waitUntil([&] { return granted.size() == 3; }));
    EXPECT_EQ(granted.last(), QStringLiteral("crowd 2"));
}

// Among calls expected to take alike, the device that held the store least
// lately goes first, whichever came first; a turn counts the store's time.
TEST_F(StoreTurnsTest, AmongAlikeTheDeviceThatHeldTheStoreLeastGoesFirst)
{
    callDone(QStringLiteral("busy's read"), QStringLiteral("10.0.2.1"), QStringLiteral("rpc/read"), 1);
    callDone(QStringLiteral("quiet's read"), QStringLiteral("10.0.2.2"), QStringLiteral("rpc/read"), 1);
    callDone(QStringLiteral("busy's report"), QStringLiteral("10.0.2.1"), QStringLiteral("rpc/report"), 300);
    call(QStringLiteral("blocker"), QStringLiteral("10.0.2.9"), QStringLiteral("query"));
    ASSERT_TRUE(waitUntil([&] { return granted.contains(QStringLiteral("blocker")); }));
    call(QStringLiteral("busy"), QStringLiteral("10.0.2.1"), QStringLiteral("rpc/read"));
    call(QStringLiteral("quiet"), QStringLiteral("10.0.2.2"), QStringLiteral("rpc/read"));
    processEvents();
    finish(QStringLiteral("blocker"), 1);
    ASSERT_TRUE(waitUntil([&] { return granted.contains(QStringLiteral("quiet")); }));
    EXPECT_FALSE(granted.contains(QStringLiteral("busy")));
}

} // namespace
} // namespace kobu::test
