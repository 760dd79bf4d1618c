#include "backend/embedded/embedded_backend.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QThread>

#include <atomic>

namespace kobu::test {
namespace {

class StoreCallsTest : public BackendFixture {
protected:
    Query restaurants() { return store().service().from(QStringLiteral("restaurants")); }
};

QCoro::Task<> readAndNote(Query query, QString name, QStringList* log)
{
    const Rows rows = co_await query.execute();
    log->append(name + QLatin1Char(':') + QString::number(rows.size()));
}

QCoro::Task<> insertAndNote(Query query, Row row, QStringList* log)
{
    co_await query.insert(row);
    log->append(QStringLiteral("insert"));
}

// Calls started in one turn run on the store in the order made, and each
// answer reaches its caller on a later turn, in that order too.
TEST_F(StoreCallsTest, CallsMadeTogetherAnswerInTheOrderMadeAndNeverInsideTheCall)
{
    createRestaurant(QStringLiteral("A"));
    const qsizetype before = await(restaurants().execute()).size();
    QStringList log;
    QCoro::Task<> first = readAndNote(restaurants(), QStringLiteral("first"), &log);
    QCoro::Task<> second = insertAndNote(restaurants(), {{"name", "B"}, {"slug", "b"}}, &log);
    QCoro::Task<> third = readAndNote(restaurants(), QStringLiteral("third"), &log);
    EXPECT_TRUE(log.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, QStringList({QStringLiteral("first:%1").arg(before), QStringLiteral("insert"),
                                QStringLiteral("third:%1").arg(before + 1)}));
}

QCoro::Task<> readOnThisThread(Query query, QThread** resumedOn, qsizetype* rows, std::atomic<bool>* done)
{
    const Rows found = co_await query.execute();
    *resumedOn = QThread::currentThread();
    *rows = found.size();
    done->store(true);
}

// Answers go back to the thread that made the call, whichever it is.
TEST_F(StoreCallsTest, ACallMadeOnAnotherThreadResumesOnThatThread)
{
    createRestaurant(QStringLiteral("A"));
    const qsizetype before = await(restaurants().execute()).size();
    QThread other;
    other.start();
    QObject context;
    context.moveToThread(&other);
    QThread* resumedOn = nullptr;
    qsizetype rows = -1;
    std::atomic<bool> done = false;
    const Query query = restaurants();
    QMetaObject::invokeMethod(
        &context, [&] { readOnThisThread(query, &resumedOn, &rows, &done); }, Qt::QueuedConnection);
    const bool answered = waitUntil([&] { return done.load(); });
    other.quit();
    other.wait();
    ASSERT_TRUE(answered);
    EXPECT_EQ(resumedOn, &other);
    EXPECT_EQ(rows, before);
}

// The password calls of the network wait behind the store's other calls,
// even those made after them: a flood of sign-ins never holds up a
// terminal renewing its session or placing an order.
TEST_F(StoreCallsTest, CallsBehindOthersRunAfterEveryCallWaiting)
{
    std::atomic<bool> held{true};
    QStringList ran;
    // The worker is kept busy while the calls queue up.
    std::vector<QCoro::Task<QVariant>> calls;
    calls.push_back(store().runAsStore([&held](StoreTransaction&, const QVariantMap&) -> QVariant {
        while (held)
            QThread::msleep(1);
        return {};
    }));
    const auto note = [&ran](const QString& name) {
        return [&ran, name](StoreTransaction&, const QVariantMap&) -> QVariant {
            ran << name;
            return {};
        };
    };
    for (int i = 1; i <= 3; ++i)
        calls.push_back(store().runAsStoreBehindCalls(note(QStringLiteral("sign-in %1").arg(i))));
    calls.push_back(store().runAsStore(note(QStringLiteral("renewal"))));
    calls.push_back(store().runAsStoreBehindCalls(note(QStringLiteral("sign-in 4"))));
    calls.push_back(store().runAsStore(note(QStringLiteral("order"))));
    held = false;
    for (QCoro::Task<QVariant>& call : calls)
        await(std::move(call));
    EXPECT_EQ(ran.join(QStringLiteral(", ")).toStdString(), "renewal, order, sign-in 1, sign-in 2, sign-in 3, sign-in 4");
}

} // namespace
} // namespace kobu::test
