/*
 * Runs two servers, each with its own store, on one PostgreSQL database and checks what must hold
 * between them: change events, stock, order numbers, session rights and the loss of the database.
 * Most tests write through the first server and listen or read through the second, so the result
 * must have passed through the database. Events arrive later than the call that caused them, so
 * the tests drain a new subscription before they write and then wait with waitUntil. The tests are
 * skipped unless KOBU_TEST_POSTGRES names a database.
 */
#include "tests/backend/remote/pos_order.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include "backend/client/realtime.h"
#include "backend/embedded/accounts.h"
#include "backend/embedded/store.h"
#include "backend/postgres/postgres_connection.h"

#include <QSet>
#include <QSignalSpy>
#include <QUrl>
#include <QUuid>

namespace kobu::test {
namespace {

// Two kobu-server instances on one PostgreSQL database, each with its own
// store; they meet only in the database.
class PostgresServersTest : public BackendFixture {
protected:
    void SetUp() override
    {
        // Skipping comes before anything is created. TearDown still runs after a skip, with the
        // three pointers empty, and resetting an empty pointer does nothing.
        if (qEnvironmentVariableIsEmpty("KOBU_TEST_POSTGRES") || remoteBackendWanted())
            GTEST_SKIP() << "needs a PostgreSQL database (KOBU_TEST_POSTGRES) and the store in process";
        BackendFixture::SetUp();
        // The base fixture's store serves as the first one. The second opens the same database on
        // its own, so it knows of the first store's writes only what the database tells it.
        secondStore = std::make_unique<EmbeddedBackend>(qEnvironmentVariable("KOBU_TEST_POSTGRES"));
        first = std::make_unique<ServedBackend>(store());
        second = std::make_unique<ServedBackend>(*secondStore);
        restaurant = createRestaurant();
        waiter = createMember(restaurant, QStringLiteral("waiter"));
        // The same waiter is signed in at both servers, so a difference between them cannot come
        // from the user's rights.
        first->actAs(first->client(), waiter);
        second->actAs(second->client(), waiter);
    }
    void TearDown() override
    {
        // Each server holds a reference to its store, so the servers go first, then the second
        // store, and last the base fixture, which owns the first store.
        second.reset();
        first.reset();
        secondStore.reset();
        BackendFixture::TearDown();
    }

    // A statement run on the database as the store itself.
    void runSql(const QString& text, const QVariantList& binds)
    {
        // Runs in the first store and bypasses the procedures that normally change accounts and
        // memberships. A server must therefore notice the change from the database and cannot
        // count on having made it itself.
        store().runAsStoreNow(
            [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
                transaction.sql(args.value("text").toString(), args.value("binds").toList());
                return {};
            },
            {{"text", text}, {"binds", binds}});
    }

    std::unique_ptr<EmbeddedBackend> secondStore;
    std::unique_ptr<ServedBackend> first;
    std::unique_ptr<ServedBackend> second;
    QString restaurant;
    QString waiter;
};

// One order of a race. The parameters are taken by value because a coroutine outlives the
// expression that started it, and a reference to a temporary would dangle once it suspends. The
// two lists are shared by all racers and must live until every task has been awaited.
QCoro::Task<> placeOne(Backend* client, QVariantMap params, QList<qint64>* numbers, QStringList* refusals)
{
    try {
        const QVariant answer = co_await client->rpc(QStringLiteral("create_pos_order_with_stock"), params);
        // The procedure answers with a list of rows, of which the first is the order. A missing
        // row or column would give 0, a number the callers do not expect.
        numbers->append(answer.toList().value(0).toMap().value(QStringLiteral("order_number")).toLongLong());
    } catch (const BackendError& error) {
        refusals->append(error.message());
    }
}

TEST_F(PostgresServersTest, AnOrderPlacedThroughOneServerIsHeardByTheOthersClients)
{
    const QString tea = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 25.0}, {"stock_count", 50}})
                            .value("id")
                            .toString();
    QList<ChangeEvent> heard;
    second->client()
        .channel(QStringLiteral("kobu-orders-") + restaurant)
        ->onChange(QStringLiteral("*"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + restaurant,
                   [&](const ChangeEvent& change) { heard.append(change); })
        .subscribe();
    // Drained before the order is placed, so that the subscription is in place. An order placed
    // earlier could go unheard, and the test would fail only now and then.
    second->drain(second->client());

    const QVariant answer = await(first->client().rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, "T1")));
    const QString id = answer.toList().value(0).toMap().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(id.isEmpty());
    // The call has returned by now, but its event takes a separate way through the database to the
    // second server and on to its client, so it has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard.first().event, QStringLiteral("INSERT"));
    EXPECT_EQ(heard.first().newRow.value(QStringLiteral("id")).toString(), id);
    EXPECT_EQ(heard.first().newRow.value(QStringLiteral("customer_note")).toString(), QStringLiteral("T1"));
    // Typed as the store gives it, not as text from the notification.
    EXPECT_EQ(heard.first().newRow.value(QStringLiteral("order_number")).typeId(), QMetaType::LongLong);

    // A delete is heard too, with the row's restaurant for the filter.
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), id).remove());
    // After a delete the row can no longer be looked up, so the event itself must carry the old
    // restaurant_id. Without it the channel's filter could not match and nothing would be heard.
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard.last().event, QStringLiteral("DELETE"));
    EXPECT_EQ(heard.last().oldRow.value(QStringLiteral("id")).toString(), id);
}

TEST_F(PostgresServersTest, EightClientsOnTwoServersRacingForTheLastFiveSellExactlyFive)
{
    const QString cake = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Cake"}, {"base_price", 90.0}, {"stock_count", 5}})
                             .value("id")
                             .toString();
    std::vector<std::unique_ptr<RemoteBackend>> clients;
    for (int i = 0; i < 8; ++i) {
        // Even clients go to the first server and odd ones to the second, four each. The race
        // therefore runs between the two stores as well as inside each of them.
        ServedBackend& server = i % 2 == 0 ? *first : *second;
        clients.push_back(server.newClient());
        server.actAs(*clients.back(), waiter);
    }
    QList<qint64> numbers;
    QStringList refusals;
    std::vector<QCoro::Task<>> racing;
    // A QCoro task starts running when it is created, so all eight calls are under way before the
    // first one is awaited below. Awaiting each one here would place the orders one after another
    // and test nothing.
    for (int i = 0; i < 8; ++i)
        racing.push_back(placeOne(clients[size_t(i)].get(), posOrderParams(restaurant, cake, QStringLiteral("T%1").arg(i)), &numbers, &refusals));
    for (QCoro::Task<>& task : racing)
        await(std::move(task));

    ASSERT_EQ(numbers.size(), 5) << refusals.join(QStringLiteral("; ")).toStdString();
    // The answers come back in any order, so only the set of numbers can be compared. It has no
    // gaps: a refused order uses up no number.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (QList<qint64>{1, 2, 3, 4, 5}));
    // Each of the three refusals says 0, so they read the stock after all five sales. A check made
    // on an earlier reading would report another number or sell a sixth cake.
    EXPECT_EQ(refusals, QStringList(3, QStringLiteral("Only 0 stock available for Cake.")));
    const Rows item = await(service(QStringLiteral("menu_items")).select(QStringLiteral("stock_count, is_available")).eq(QStringLiteral("id"), cake).execute());
    EXPECT_EQ(item.value(0).value(QStringLiteral("stock_count")).toLongLong(), 0);
    // Selling the last one also takes the item off sale; the seeded row did not set this column.
    EXPECT_EQ(item.value(0).value(QStringLiteral("is_available")).toBool(), false);
    // The refused calls must not leave an order behind, so the table holds the five that were
    // answered and no more.
    EXPECT_EQ(await(service(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).size(), 5);
}

// Orders of untracked items read the menu before the write lock, so the
// number is decided by the statement that stores the order: clients racing
// on two servers get every number once, each answered as stored.
TEST_F(PostgresServersTest, OrdersPlacedAtOnceOnTwoServersTakeEveryNumberOnceAndAreAnsweredAsStored)
{
    const QString tea = seedOne(QStringLiteral("menu_items"),
                                {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 25.0}, {"stock_enabled", false}})
                            .value("id")
                            .toString();
    const QString cake = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Cake"}, {"base_price", 90.0}, {"stock_count", 100}})
                             .value("id")
                             .toString();
    std::vector<std::unique_ptr<RemoteBackend>> clients;
    for (int i = 0; i < 6; ++i) {
        ServedBackend& server = i % 2 == 0 ? *first : *second;
        clients.push_back(server.newClient());
        server.actAs(*clients.back(), waiter);
    }
    QHash<QString, qint64> answered; // order id -> number
    QStringList failures;
    // A coroutine lambda keeps its captures in the lambda object and not in the coroutine. This
    // object and everything it refers to must stay alive until the last task has been awaited.
    const auto placeSeveral = [&](Backend* client, int terminal) -> QCoro::Task<> {
        // One client awaits each order before it sends the next, so six orders at most are under
        // way at once, one per client.
        for (int i = 0; i < 6; ++i) {
            // Every third order holds a tracked item, which is read under the lock.
            QVariantMap params = posOrderParams(restaurant, i % 3 == 2 ? cake : tea, QStringLiteral("T%1-%2").arg(terminal).arg(i));
            try {
                const QVariantMap answer = (co_await client->rpc(QStringLiteral("create_pos_order_with_stock"), params)).toList().value(0).toMap();
                answered.insert(answer.value(QStringLiteral("id")).toString(), answer.value(QStringLiteral("order_number")).toLongLong());
            } catch (const BackendError& error) {
                failures.append(error.message());
            }
        }
    };
    std::vector<QCoro::Task<>> racing;
    for (int i = 0; i < 6; ++i)
        racing.push_back(placeSeveral(clients[size_t(i)].get(), i));
    for (QCoro::Task<>& task : racing)
        await(std::move(task));

    ASSERT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
    const Rows stored = await(service(QStringLiteral("orders")).select(QStringLiteral("id, order_number")).execute());
    // Six clients with six orders each make 36, with no failure allowed.
    ASSERT_EQ(stored.size(), 36);
    QList<qint64> numbers;
    for (const Row& order : stored) {
        numbers.append(order.value(QStringLiteral("order_number")).toLongLong());
        // The number each client was told must be the one in the table. An order whose id was
        // never answered gives -1, which equals no stored number.
        EXPECT_EQ(answered.value(order.value(QStringLiteral("id")).toString(), -1), numbers.last());
    }
    std::sort(numbers.begin(), numbers.end());
    QList<qint64> expected;
    for (qint64 n = 1; n <= 36; ++n)
        expected.append(n);
    // Sorted, the numbers must be exactly 1 to 36. A number used twice or left out shows as a
    // difference in this comparison.
    EXPECT_EQ(numbers, expected);
    const Rows item = await(service(QStringLiteral("menu_items")).select(QStringLiteral("stock_count")).eq(QStringLiteral("id"), cake).execute());
    // Six clients with two cakes each take 12 from the stock of 100, leaving 88. The teas change
    // no count.
    EXPECT_EQ(item.value(0).value(QStringLiteral("stock_count")).toLongLong(), 100 - 12);
}

// A computed column takes the value its expression gives as the row goes
// in, whether the row is sent ahead or goes in at once, and the stored
// value is what the transaction's events and answer carry.
TEST_F(PostgresServersTest, AComputedColumnIsDecidedWhereTheRowGoesIn)
{
    // Gives the expression below something to count from: the highest number is 41, so the first
    // case must get 42. Its row stays in the table, so the second case gets 43.
    seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_number", 41}, {"order_type", "dine_in"}, {"status", "pending"}});
    struct Case {
        const char* name;
        bool completed; // a completed order goes in at once, not ahead
        qint64 expected;
    };
    for (const Case& c : {Case{"sent ahead", false, 42}, Case{"at once", true, 43}}) {
        SCOPED_TRACE(c.name);
        // The id is chosen before the insert so that the callback can ask for this very row once
        // it is stored.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QList<ChangeEvent> events;
        const QVariant answer = store().runAsStoreNow(
            [&](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
                QueryRequest insert;
                insert.kind = QueryRequest::Kind::Insert;
                insert.table = QStringLiteral("orders");
                // The 7 sent here must not survive, neither in the table nor in the event or the
                // answer. The expression given for the same column decides the value.
                insert.rows = {{{"id", id}, {"restaurant_id", restaurant}, {"order_number", 7}, {"order_type", "takeaway"},
                                {"status", "pending"}, {"order_completed", c.completed}}};
                // Names the column, the SQL that computes it and the values for its placeholders.
                // The highest number is read by the statement that stores the row, so no other
                // server can take the same number in between.
                transaction.insertAhead(insert, {{QStringLiteral("order_number"),
                                                  QStringLiteral("SELECT MAX(o.order_number) + 1 FROM orders AS o WHERE o.restaurant_id = ?"),
                                                  {restaurant}}});
                // Runs when the row is stored and its computed number can be read. What it returns
                // replaces the answer of the enclosing function, so the caller gets 42 and not the
                // text returned below.
                transaction.answerOnceStored([id, &events](StoreTransaction& stored) {
                    events = stored.changes();
                    return stored.storedValue(QStringLiteral("orders"), id, QStringLiteral("order_number"));
                });
                return QStringLiteral("the stand-in answer");
            });
        EXPECT_EQ(answer.toLongLong(), c.expected);
        const Rows order = await(service(QStringLiteral("orders")).select(QStringLiteral("order_number")).eq(QStringLiteral("id"), id).execute());
        EXPECT_EQ(order.value(0).value(QStringLiteral("order_number")).toLongLong(), c.expected);
        ASSERT_FALSE(events.isEmpty());
        // The event is built from the stored row too. A listener told 7 would show a number that
        // no order has.
        EXPECT_EQ(events.first().newRow.value(QStringLiteral("order_number")).toLongLong(), c.expected);
    }
}

// A read before the lock does not wait for another server's write; the
// write's next statement does.
TEST_F(PostgresServersTest, AReadBeforeTheWriteLockDoesNotWaitForItButTheNextStatementDoes)
{
    PostgresConnection holder(qEnvironmentVariable("KOBU_TEST_POSTGRES"));
    // Two bare connections without a store, so that the test decides exactly which statement is
    // sent when.
    PostgresConnection writer(qEnvironmentVariable("KOBU_TEST_POSTGRES"));
    // A wait for the lock fails at once instead of hanging the test.
    writer.run(QStringLiteral("SET lock_timeout = '100ms'"));
    // The lock goes out with the statement that follows, so the holder has it only after its
    // SELECT 1.
    holder.run(QStringLiteral("BEGIN IMMEDIATE"));
    holder.run(QStringLiteral("SELECT 1"));

    writer.run(QStringLiteral("BEGIN WRITE"));
    // Asks for the lock without waiting for it yet: the holder still has it, and this line must
    // return.
    writer.run(QStringLiteral("LOCK WRITES"));
    // Set to the opposite of the expected result, so that the check below passes only if the call
    // really wrote to it.
    bool underLock = true;
    StoreStatement read = writer.runBeforeLock(QStringLiteral("SELECT 5"), {}, underLock);
    EXPECT_FALSE(underLock);
    ASSERT_TRUE(read.next());
    EXPECT_EQ(read.value(0).toLongLong(), 5);
    try {
        // The first ordinary statement brings the lock with it. The holder still has it, so the
        // wait runs into the 100 ms limit and PostgreSQL reports 55P03, its code for a lock that
        // is not available.
        writer.run(QStringLiteral("SELECT 6"));
        ADD_FAILURE() << "the statement after the read did not wait for the lock";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("55P03")) << error.message().toStdString();
    }
    // After an error PostgreSQL refuses further statements in the transaction until it is rolled
    // back. The holder must let go as well, or the writer could not take the lock in the second
    // half.
    writer.run(QStringLiteral("ROLLBACK"));
    holder.run(QStringLiteral("ROLLBACK"));

    // Once the lock was sent, a read before it is a read under it.
    writer.run(QStringLiteral("BEGIN IMMEDIATE"));
    // Nobody holds the lock now, so this statement takes it. The flag is still false from the
    // first half, so the true checked below must come from the next call.
    writer.run(QStringLiteral("SELECT 1"));
    writer.runBeforeLock(QStringLiteral("SELECT 5"), {}, underLock);
    EXPECT_TRUE(underLock);
    writer.run(QStringLiteral("ROLLBACK"));
}

// A listener whose session ended, or who left the restaurant, hears nothing
// more of it, whether the order was placed through its own server or the
// other one; an ended session is told so, and an expired one is deleted.
TEST_F(PostgresServersTest, AListenerWhoseSessionEndedOrWhoLeftHearsNoMoreFromEitherServer)
{
    const QString tea = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 25.0}, {"stock_count", 50}})
                            .value("id")
                            .toString();
    const QString elsewhere = createRestaurant(QStringLiteral("Second Kitchen"), QStringLiteral("second-kitchen"));
    // The changes are made directly in the database, so no server is told of them by a call that
    // it handled itself.
    const auto sql = [this](const QString& text, const QVariantList& binds) { runSql(text, binds); };
    const auto sessionRows = [this](const QString& token) { return storedSessions(store(), token); };
    // One way to lose the right to listen. When the session ends, the listener is signed out and
    // its row deleted; when only the membership ends, the session must stay.
    struct Case {
        const char* name;
        // What happens to the listener: its user and its token.
        std::function<void(const QString& user, const QString& token)> change;
        bool sessionEnds;
    };
    const QList<Case> cases{
        {"signed out elsewhere",
         [&](const QString&, const QString& token) {
             // Sessions are stored under a hash of the token, so the row is found by hashing the
             // token again.
             sql(QStringLiteral("DELETE FROM auth_sessions WHERE access_token_hash = ?"), {accounts::tokenHash(token)});
         },
         true},
        {"session expired",
         [&](const QString&, const QString& token) {
             sql(QStringLiteral("UPDATE auth_sessions SET expires_at = ? WHERE access_token_hash = ?"),
                 {QStringLiteral("2020-01-01T00:00:00.000Z"), accounts::tokenHash(token)});
         },
         true},
        {"no longer a member",
         [&](const QString& user, const QString&) {
             // The membership row stays and is only switched off, so a check that merely looks for
             // a row would still let this user listen.
             sql(QStringLiteral("UPDATE restaurant_members SET is_active = 0 WHERE user_id = ? AND restaurant_id = ?"), {user, restaurant});
         },
         false},
    };
    // Counts the orders of all cases, for the check at the end that each of them was really
    // placed.
    int placed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each listener is also a member of another restaurant, whose order
        // afterwards shows when every earlier event has reached it.
        const QString user = createMember(restaurant, QStringLiteral("waiter"));
        addMember(elsewhere, user, QStringLiteral("waiter"));
        std::unique_ptr<RemoteBackend> listener = second->newClient();
        second->actAs(*listener, user);
        // Taken before the change, because a client whose session has ended no longer has one to
        // read it from.
        const QString token = listener->auth().currentSession()->accessToken;
        QList<ChangeEvent> heard;
        QList<ChangeEvent> heardElsewhere;
        listener->channel(QStringLiteral("orders-here"))
            ->onChange(QStringLiteral("*"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + restaurant,
                       [&](const ChangeEvent& change) { heard.append(change); })
            .subscribe();
        listener->channel(QStringLiteral("orders-elsewhere"))
            ->onChange(QStringLiteral("*"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + elsewhere,
                       [&](const ChangeEvent& change) { heardElsewhere.append(change); })
            .subscribe();
        // Listens on the same server as a waiter who keeps his rights. When this list has an
        // order, the second server has handled its event, so an empty list at the listener means
        // withheld and not merely late.
        QList<ChangeEvent> control;
        RealtimeChannel* controlChannel = second->client().channel(QStringLiteral("control-") + QString::fromLatin1(c.name));
        controlChannel
            ->onChange(QStringLiteral("INSERT"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + restaurant,
                       [&](const ChangeEvent& change) { control.append(change); })
            .subscribe();
        second->drain(*listener);
        second->drain(second->client());

        // Still listening as it should: it hears an order of the first server.
        await(first->client().rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, "before")));
        // Both must have heard this first order before anything changes, or the silence later
        // could come from a subscription that never worked. The lists are then emptied so that
        // they count only what follows.
        ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty() && !control.isEmpty(); }));
        heard.clear();
        control.clear();

        c.change(user, token);
        // One order heard from the other server, one made on its own.
        await(first->client().rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, "heard")));
        // Waiting for the first order before placing the second makes sure both ways are tested:
        // the event from the other server first, then the one made here.
        ASSERT_TRUE(waitUntil([&] { return control.size() == 1; }));
        await(second->client().rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, "own")));
        ASSERT_TRUE(waitUntil([&] { return control.size() == 2; }));
        placed += 3;
        if (c.sessionEnds) {
            // The client must learn that its session is over. The row is then gone as well: in the
            // expired case the update only set its date back, so the server must have deleted it.
            ASSERT_TRUE(waitUntil([&] { return !listener->auth().currentSession(); }));
            EXPECT_EQ(sessionRows(token), 0);
        } else {
            // Written through the second store after the two orders, for a restaurant the listener
            // still belongs to. Once it is heard, anything sent earlier would have arrived too,
            // and it shows that the connection is still alive.
            await(secondStore->service().from(QStringLiteral("orders")).insert(Rows{Row{{"restaurant_id", elsewhere}, {"order_type", "dine_in"}}}));
            ASSERT_TRUE(waitUntil([&] { return !heardElsewhere.isEmpty(); }));
            EXPECT_EQ(sessionRows(token), 1);
            EXPECT_TRUE(listener->auth().currentSession().has_value());
        }
        EXPECT_TRUE(heard.isEmpty()) << heard.size() << " orders heard";
        // The channel belongs to the shared client and its callback refers to a list of this
        // round. Left in place, it would write to a destroyed list when the next case places an
        // order.
        second->client().removeChannel(controlChannel);
    }
    // Three cases with three orders each make 9. It confirms that the listeners were silent
    // although the orders were there.
    EXPECT_EQ(await(service(QStringLiteral("orders")).select(QStringLiteral("id")).eq(QStringLiteral("restaurant_id"), restaurant).execute()).size(),
              placed);
}

// A server may take a session's rights as its last call found them, but a
// change to them (made anywhere) holds from that session's very next read or
// write on, whether it takes rights away or adds them.
TEST_F(PostgresServersTest, ASessionsChangedRightsHoldFromItsNextReadAndWrite)
{
    const QString elsewhere = createRestaurant(QStringLiteral("Second Kitchen"), QStringLiteral("second-kitchen"));
    const auto itemOf = [this](const QString& restaurantId) {
        return seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Tea"}, {"base_price", 25.0}, {"stock_count", 500}})
            .value("id")
            .toString();
    };
    const QString tea = itemOf(restaurant);
    const QString teaElsewhere = itemOf(elsewhere);
    // An order that the user may not see at first. If a read let it through, the count would be
    // too high by one.
    seedOne(QStringLiteral("orders"), {{"restaurant_id", elsewhere}, {"order_type", "dine_in"}, {"customer_note", "elsewhere"}});
    const auto sql = [this](const QString& text, const QVariantList& binds) { runSql(text, binds); };
    // A marker of this test and not a message of the server: place() returns it when the error has
    // the code of an ended session, so one string can stand for either kind of failure.
    const QString ended = QStringLiteral("ended");
    const QString refused = QStringLiteral("Your role cannot place POS orders.");
    struct Case {
        const char* name;
        std::function<void(const QString& user, const QString& token)> change;
        QString placeAt;      // the restaurant the write after the change is for
        QStringList seenAt;   // whose orders a read after it sees
        QString writeError;   // of the write after it; empty when it succeeds
    };
    const QList<Case> cases{
        {"signed out elsewhere",
         [&](const QString&, const QString& token) {
             sql(QStringLiteral("DELETE FROM auth_sessions WHERE access_token_hash = ?"), {accounts::tokenHash(token)});
         },
         restaurant, {}, ended},
        {"session expired",
         [&](const QString&, const QString& token) {
             sql(QStringLiteral("UPDATE auth_sessions SET expires_at = ? WHERE access_token_hash = ?"),
                 {QStringLiteral("2020-01-01T00:00:00.000Z"), accounts::tokenHash(token)});
         },
         restaurant, {}, ended},
        {"no longer a member",
         [&](const QString& user, const QString&) {
             // The session goes on, so reads are not refused but return no rows, while the write
             // is refused for the missing role.
             sql(QStringLiteral("UPDATE restaurant_members SET is_active = 0 WHERE user_id = ? AND restaurant_id = ?"), {user, restaurant});
         },
         restaurant, {}, refused},
        {"now a cook",
         [&](const QString& user, const QString&) {
             // Reading and writing part ways here: a cook still sees the restaurant's orders but
             // may not place one.
             sql(QStringLiteral("UPDATE restaurant_members SET role = 'cook' WHERE user_id = ? AND restaurant_id = ?"), {user, restaurant});
         },
         restaurant, {restaurant}, refused},
        {"now also a waiter elsewhere",
         [&](const QString& user, const QString&) { addMember(elsewhere, user, QStringLiteral("waiter")); },
         elsewhere, {restaurant, elsewhere}, QString()},
    };
    for (const Case& c : cases) {
        // Only the first call after the change could still work with the old rights, so each case
        // runs twice, with the read or the write in that place. Each run has its own user, so the
        // change made in the first does not carry over to the second.
        for (const bool writeFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (writeFirst ? ", write first" : ", read first"));
            const QString user = createMember(restaurant, QStringLiteral("waiter"));
            std::unique_ptr<RemoteBackend> client = first->newClient();
            first->actAs(*client, user);
            const QString token = client->auth().currentSession()->accessToken;
            // The expected count is taken from the table at the time of the read, since the orders
            // placed by earlier cases keep adding to it.
            const auto storedOrders = [&](const QStringList& restaurants) {
                int count = 0;
                for (const QString& id : restaurants)
                    count += int(await(service(QStringLiteral("orders")).select(QStringLiteral("id")).eq(QStringLiteral("restaurant_id"), id).execute()).size());
                return count;
            };
            const auto readOrders = [&]() -> int {
                try {
                    return int(await(client->from(QStringLiteral("orders")).select(QStringLiteral("id, customer_note")).execute()).size());
                } catch (const BackendError& error) {
                    EXPECT_EQ(error.code(), QString::fromLatin1(errorcode::sessionEnded)) << error.message().toStdString();
                    // Cannot be mistaken for a count: a user without rights who is still signed in
                    // gets 0 rows, an ended session gives -1.
                    return -1;
                }
            };
            const auto place = [&](const QString& at) -> QString {
                try {
                    // An item belongs to one restaurant, so the order must name the tea of the
                    // place it is for. With the wrong one it could be refused for the item instead
                    // of the rights.
                    await(client->rpc(QStringLiteral("create_pos_order_with_stock"),
                                      posOrderParams(at, at == restaurant ? tea : teaElsewhere, "rights")));
                    return {};
                } catch (const BackendError& error) {
                    return error.code() == QLatin1String(errorcode::sessionEnded) ? ended : error.message();
                }
            };
            // Its rights as they stand, seen by a read and a write.
            ASSERT_EQ(place(restaurant).toStdString(), "");
            ASSERT_EQ(readOrders(), storedOrders({restaurant}));

            c.change(user, token);
            const bool ends = c.writeError == ended;
            if (writeFirst) {
                EXPECT_EQ(place(c.placeAt).toStdString(), c.writeError.toStdString());
                // After an ended session there is no second call to make, as the first one has
                // already shown the end of it.
                if (!ends) {
                    // In the last case the order just placed elsewhere is part of both counts, so
                    // the read must see the new restaurant and the new order.
                    EXPECT_EQ(readOrders(), storedOrders(c.seenAt));
                }
            } else {
                EXPECT_EQ(readOrders(), ends ? -1 : storedOrders(c.seenAt));
                if (!ends) {
                    EXPECT_EQ(place(c.placeAt).toStdString(), c.writeError.toStdString());
                }
            }
            if (ends) {
                // Whichever call came first, it must also have removed an expired session from the
                // table, so no row is left for the token.
                EXPECT_EQ(storedSessions(store(), token), 0);
            }
        }
    }
}

TEST_F(PostgresServersTest, ServersWhoseConnectionsTheDatabaseEndedCarryOnAndStillHearEachOther)
{
    const QString tea = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 25.0}, {"stock_count", 50}})
                            .value("id")
                            .toString();
    QStringList heard;
    second->client()
        .channel(QStringLiteral("kobu-orders-") + restaurant)
        ->onChange(QStringLiteral("INSERT"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + restaurant,
                   [&](const ChangeEvent& change) { heard << change.newRow.value(QStringLiteral("customer_note")).toString(); })
        .subscribe();
    second->drain(second->client());

    // As a restart of the database does: every other session ends.
    PostgresConnection admin(qEnvironmentVariable("KOBU_TEST_POSTGRES"));
    // Ends each other connection to this database, those for calls as well as those on which the
    // servers listen. The admin's own is left out by its process id, or the statement would cut
    // itself off.
    admin.run(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                             "WHERE pid <> pg_backend_pid() AND datname = current_database()"));

    // The next order opens a new connection instead of failing.
    await(first->client().rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, "After")));
    // The other server listens again within a second or so; orders placed
    // once it does are heard.
    int placed = 0;
    // Nothing tells the test when the second server listens again, and an order placed before that
    // is not heard. So it places a new order in each round until one is heard.
    ASSERT_TRUE(waitUntil([&] {
        if (heard.isEmpty()) {
            await(first->client().rpc(QStringLiteral("create_pos_order_with_stock"),
                                      posOrderParams(restaurant, tea, QStringLiteral("Probe %1").arg(++placed))));
            // A short wait for the order just placed, so that the outer loop does not flood the
            // database with orders while the server reconnects.
            waitUntil([&] { return !heard.isEmpty(); }, 300);
        }
        return !heard.isEmpty();
    }));
}

// Connections to the database refused until the guard ends, as while the
// database server is down.
class DatabaseClosed {
public:
    DatabaseClosed()
        : m_database(QUrl(qEnvironmentVariable("KOBU_TEST_POSTGRES")).path().mid(1))
        , m_admin(maintenanceLocation())
    {
        // New connections are refused before the existing ones are ended. The other way round, a
        // server could reconnect in between and never notice the outage.
        allow(false);
        m_admin.run(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ?"), {m_database});
    }
    // Opens the database again even when a failed ASSERT leaves the test early. Otherwise later
    // tests could not connect to it.
    ~DatabaseClosed() { reopen(); }
    void reopen()
    {
        // The flag is cleared as it is read, so calling reopen() in the test and again from the
        // destructor opens the database only once.
        if (std::exchange(m_closed, false))
            allow(true);
    }

private:
    // The server's own database: one cannot close the database one is in.
    static QString maintenanceLocation()
    {
        QUrl location(qEnvironmentVariable("KOBU_TEST_POSTGRES"));
        location.setPath(QStringLiteral("/postgres"));
        return location.toString();
    }
    void allow(bool allowed)
    {
        StoreStatement statement = m_admin.run(QStringLiteral("SELECT format('ALTER DATABASE %I ALLOW_CONNECTIONS %s', ?::text, ?::text)"),
                                               {m_database, allowed ? QStringLiteral("true") : QStringLiteral("false")});
        statement.next();
        m_admin.runScript(statement.value(0).toString());
    }
    QString m_database;
    PostgresConnection m_admin;
    bool m_closed = true;
};

TEST_F(PostgresServersTest, WhileTheDatabaseIsOutOfReachTerminalsAreToldAndReloadOnceItIsBack)
{
    const QString tea = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 25.0}, {"stock_count", 50}})
                            .value("id")
                            .toString();
    // A gap tells the subscriber that events may have been missed and that it should load its data
    // again.
    int gaps = 0;
    second->client()
        .channel(QStringLiteral("kobu-orders-") + restaurant)
        ->onChange(QStringLiteral("*"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + restaurant, [](const ChangeEvent&) {})
        .onGap([&] { ++gaps; })
        .subscribe();
    second->drain(second->client());
    // The spies are set up before the database closes, because they record only signals sent after
    // that.
    QSignalSpy down(&second->client(), &RemoteBackend::unreachable);
    QSignalSpy up(&second->client(), &RemoteBackend::reachable);

    DatabaseClosed closed;
    ASSERT_TRUE(waitUntil([&] { return down.count() > 0; }));
    EXPECT_EQ(down.first().value(0).toString(),
              QStringLiteral("The Kobu server at %1 cannot reach its database. Retrying...").arg(second->client().address()));
    // Calls fail with the database's word, say that nothing was saved, and
    // place nothing.
    try {
        await(second->client().rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, "Down")));
        ADD_FAILURE() << "an order was placed without a database";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code(), QLatin1String(errorcode::unreachable));
        // The message has three parts: what is out of reach, the database's own reason in
        // brackets, and what it means for the order. The reason differs between systems, so only
        // the start, the end and the brackets not being empty are checked.
        const QString lead = QStringLiteral("the Kobu server at %1 cannot reach its database (").arg(second->client().address());
        EXPECT_TRUE(error.message().startsWith(lead)) << error.message().toStdString();
        EXPECT_TRUE(error.message().endsWith(QStringLiteral("). Nothing was saved; do it again once the database is back.")))
            << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(QStringLiteral("()"))) << "the database's reason is left out";
    }
    // No gap is reported while the database is away: a reload could not succeed yet and would have
    // to be repeated.
    EXPECT_EQ(gaps, 0);

    closed.reopen();
    ASSERT_TRUE(waitUntil([&] { return up.count() > 0; }));
    // What the other servers wrote meanwhile was not heard: reload once.
    EXPECT_EQ(gaps, 1);
    // The server retries in the meantime, but the client is told of the outage once and not at
    // each attempt.
    EXPECT_EQ(down.count(), 1);
    await(second->client().rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, "Back")));
    const Rows orders = await(service(QStringLiteral("orders")).select(QStringLiteral("customer_note")).execute());
    // Only the order placed after the return is there. The one refused during the outage was not
    // kept and stored later, which would contradict the message that nothing was saved and double
    // the order of a user who repeats it.
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.first().value(QStringLiteral("customer_note")).toString(), QStringLiteral("Back"));
}

} // namespace
} // namespace kobu::test
