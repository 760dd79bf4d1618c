// kobu-server's disk reserve: below it nothing grows the store but working
// orders and signing in, and below its last part nothing at all, so a
// stranger's rows can never fill the disk that every restaurant's orders
// need. Over TLS as over plain HTTP, and with KOBU_TEST_POSTGRES on that
// database, whose cluster's disk or size limit is measured. The free space
// is not faked: the reserve is set above what the disk has.
#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/store.h"
#include "backend/postgres/postgres_connection.h"
#include "backend/remote/remote_auth.h"
#include "backend/server/kobu_server.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <functional>

namespace kobu::test {
namespace {

QString fixture(const char* name) { return QDir(QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures")).filePath(QLatin1String(name)); }

constexpr qint64 gigabyte = 1024LL * 1024 * 1024;

const QString rowsRefused = QStringLiteral("The server's disk is nearly full, so this change cannot be saved; orders still work. Free "
                                           "some space on the server, then try again.");
const QString allRefused = QStringLiteral("The server's disk is nearly full, so nothing more can be saved, orders included. Free "
                                          "some space on the server, then try again.");
const QString picturesRefused = QStringLiteral("The server's disk is nearly full, so no more pictures can be stored; orders still "
                                               "work. Free some space on the server, then try again.");

class DiskReserveTest : public ::testing::TestWithParam<bool> {
public:
    void SetUp() override
    {
        setPreferences(&prefs);
        ASSERT_TRUE(folder.isValid());
        postgres = qEnvironmentVariable("KOBU_TEST_POSTGRES");
        databaseDisk = folder.path();
        if (!postgres.isEmpty()) {
            StoreStatement shown = PostgresConnection(postgres).run(QStringLiteral("SHOW data_directory"));
            ASSERT_TRUE(shown.next());
            databaseDisk = shown.value(0).toString();
        }
        store = std::make_unique<EmbeddedBackend>(postgres.isEmpty() ? folder.filePath(QStringLiteral("kobu.sqlite3")) : freshTestStore(pictures));
        restaurant = seed(QStringLiteral("restaurants"), {{"name", "Lotus Kitchen"}, {"slug", "lotus-kitchen"}});
        tea = seed(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", 500}});
        manager = member(QStringLiteral("manager"));
        waiter = member(QStringLiteral("waiter"));
        cook = member(QStringLiteral("cook"));
        store->runAsStoreNow([this](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
            accounts::setPassword(transaction, cook, QStringLiteral("kitchen-42"));
            return {};
        });
        // Signed in while the disk had room.
        for (const QString& user : {manager, waiter})
            sessions.insert(user, issueSession(*store, user));
    }
    void TearDown() override
    {
        terminals.clear();
        processEvents();
        servers.clear();
        processEvents();
        store.reset();
        setPreferences(nullptr);
    }

    QString seed(const QString& table, const Row& row)
    {
        return await(store->service().from(table).insert(row)).value(0).value("id").toString();
    }
    QString member(const QString& role)
    {
        const QString email = role + QStringLiteral("@lotus.test");
        const QString user = seed(QStringLiteral("auth_users"), {{"email", email}});
        seed(QStringLiteral("restaurant_members"), {{"restaurant_id", restaurant}, {"user_id", user}, {"email", email}, {"role", role}});
        return user;
    }
    qint64 freeBytes() const { return QStorageInfo(databaseDisk).bytesAvailable(); }
    // A server with this reserve (and PostgreSQL's size limit), over TLS in
    // the TLS run; they are the store's, for the servers before it too.
    void serve(qint64 reserve, std::optional<qint64> databaseLimit = std::nullopt)
    {
        ServerSettings settings;
        settings.port = 0;
        settings.openSignUp = true;
        settings.pictures = {0, reserve};
        settings.databaseLimitBytes = databaseLimit;
        if (GetParam()) {
            settings.certificateFile = fixture("server-cert.pem");
            settings.keyFile = fixture("server-key.pem");
        }
        servers.push_back(std::make_unique<KobuServer>(*store));
        ASSERT_EQ(servers.back()->listen(settings), QString());
    }
    // A terminal of the server, in the user's session (none: signed out).
    RemoteBackend& terminal(const QString& user = {})
    {
        RemoteOptions options = quickRemoteOptions();
        if (GetParam())
            options.certificateFile = fixture("server-cert.pem");
        terminals.push_back(std::make_unique<RemoteBackend>(servers.back()->url(), options));
        await(terminals.back()->settle());
        if (!user.isEmpty())
            terminals.back()->remoteAuth().useSession(sessions.value(user));
        return *terminals.back();
    }
    // The refusal's message; "saved" when the call went through.
    static QString outcome(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const BackendError& error) {
            return error.message();
        }
        return QStringLiteral("saved");
    }
    // An audit entry as the till writes it after an action on an order.
    QVariantMap auditEntry(const QString& action, const QVariant& order = QVariant(), const QVariant& newData = QVariant()) const
    {
        return {{"p_restaurant_id", restaurant},
                {"p_action", action},
                {"p_entity_type", "order"},
                {"p_entity_id", order},
                {"p_entity_label", "ORD-1"},
                {"p_summary", "ORD-1 moved from Pending to Accepted."},
                {"p_old_data", QVariantMap{{"status", "Pending"}}},
                {"p_new_data", newData.isNull() ? QVariant(QVariantMap{{"status", "Accepted"}, {"order_number", "ORD-1"}}) : newData},
                {"p_metadata", QVariantMap{{"source", "user_action"}, {"client_actor_role", "waiter"}, {"client_actor_email", "waiter@lotus.test"}}}};
    }
    QString writeAudit(RemoteBackend& terminal, const QVariantMap& entry)
    {
        return outcome([&] { await(terminal.rpc(QStringLiteral("kobu_write_audit_log"), entry)); });
    }
    qint64 auditEntriesOf(const QString& order)
    {
        return qint64(await(store->service().from(QStringLiteral("audit_logs")).eq(QStringLiteral("entity_id"), order).execute()).size());
    }
    // Text no compression makes smaller.
    static QString randomText(int characters)
    {
        QByteArray bytes(characters, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        return QString::fromLatin1(bytes.toBase64().left(characters));
    }
    // The cook signs in with the password, from a terminal of its own.
    QString cookSignsIn()
    {
        return outcome([this] { await(terminal().auth().signInWithPassword(QStringLiteral("cook@lotus.test"), QStringLiteral("kitchen-42"))); });
    }
    QString placeOrder(RemoteBackend& till, QString* id = nullptr)
    {
        return outcome([&] {
            const QVariant placed = await(till.rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, QStringLiteral("Table 4"))));
            if (id)
                *id = placed.toList().value(0).toMap().value(QStringLiteral("id")).toString();
        });
    }
    qint64 count(const QString& table) { return qint64(await(store->service().from(table).execute()).size()); }

    MemoryPreferences prefs;
    QTemporaryDir folder;
    // With PostgreSQL: its connection string, and the pictures' folder.
    QString postgres;
    std::unique_ptr<QTemporaryDir> pictures;
    // Where the database's disk is: the SQLite file's folder, or the
    // cluster's data directory.
    QString databaseDisk;
    std::unique_ptr<EmbeddedBackend> store;
    std::vector<std::unique_ptr<KobuServer>> servers;
    std::vector<std::unique_ptr<RemoteBackend>> terminals;
    QHash<QString, Session> sessions;
    QString restaurant, tea, manager, waiter, cook;
};

// A stranger once wrote 191 items of 1.9 MB after the picture reserve
// stopped their pictures, and every order of every restaurant then failed.
TEST_P(DiskReserveTest, BelowTheReserveOnlyOrdersAndSigningInAreSaved)
{
    ASSERT_GT(freeBytes(), 256LL * 1024 * 1024) << "too little free space for this test";
    // Its last eighth is still below what the disk has.
    serve(freeBytes() + gigabyte);
    RemoteBackend& office = terminal(manager);
    RemoteBackend& till = terminal(waiter);
    const qint64 itemsBefore = count(QStringLiteral("menu_items"));

    // What grows the store otherwise is refused, with the disk's message.
    EXPECT_EQ(outcome([&] {
                  await(office.from(QStringLiteral("menu_items")).insert({{"restaurant_id", restaurant}, {"name", "Chai"}, {"base_price", 10.0}}));
              }),
              rowsRefused);
    EXPECT_EQ(outcome([&] {
                  await(office.from(QStringLiteral("restaurant_branding"))
                            .upsert({{{"restaurant_id", restaurant}, {"hero_tagline", "Fresh every day"}}}, QStringLiteral("restaurant_id")));
              }),
              rowsRefused);
    EXPECT_EQ(outcome([&] {
                  QVariantMap menu{{"p_restaurant_id", restaurant}, {"p_replace", false},
                                   {"p_items", QVariantList{QVariantMap{{"category", "Drinks"},
                                                                       {"item", QVariantMap{{"name", "Lassi"}, {"base_price", 60.0}}},
                                                                       {"variants", QVariantList{}}}}}};
                  await(office.rpc(QStringLiteral("kobu_import_menu_csv"), menu));
              }),
              rowsRefused);
    EXPECT_EQ(outcome([&] { await(office.rpc(QStringLiteral("kobu_write_audit_log"), auditEntry(QStringLiteral("menu.item.created")))); }),
              rowsRefused);
    EXPECT_EQ(outcome([&] {
                  await(terminal().auth().signUp(QStringLiteral("stranger@example.test"), QStringLiteral("secret12"),
                                                 {{"restaurant_name", "Stranger"}, {"restaurant_slug", "stranger"}}));
              }),
              rowsRefused);
    UploadOptions options;
    options.cacheControl = QStringLiteral("3600");
    EXPECT_EQ(outcome([&] {
                  await(office.storage().upload(EmbeddedStorage::bucketName(), restaurant + QStringLiteral("/menu/tea/1.png"),
                                                QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(256, 'p'), options));
              }),
              picturesRefused);
    EXPECT_EQ(count(QStringLiteral("menu_items")), itemsBefore);
    EXPECT_EQ(count(QStringLiteral("restaurants")), 1);

    // Orders are placed, worked, paid and audited; people sign in; and
    // what reads goes on.
    QString order;
    EXPECT_EQ(placeOrder(till, &order), QStringLiteral("saved"));
    EXPECT_EQ(outcome([&] { await(till.from(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "accepted"}})); }),
              QStringLiteral("saved"));
    // Paid in cash, the bill's whole total, as the payment screen writes it.
    const double bill = await(store->service().from(QStringLiteral("orders")).eq(QStringLiteral("id"), order).single()).value("grand_total").toDouble();
    EXPECT_EQ(outcome([&] {
                  await(office.from(QStringLiteral("orders"))
                            .eq(QStringLiteral("id"), order)
                            .update({{"status", "served"}, {"order_completed", true}, {"payment_completed", true}, {"payment_method", "Cash"},
                                     {"payment_cash_amount", bill}, {"payment_upi_amount", 0.0}, {"payment_status", "paid"}}));
              }),
              QStringLiteral("saved"));
    EXPECT_EQ(writeAudit(office, auditEntry(QStringLiteral("order.payment_completed"), order)), QStringLiteral("saved"));
    EXPECT_EQ(cookSignsIn(), QStringLiteral("saved"));
    const Row paid = await(store->service().from(QStringLiteral("orders")).eq(QStringLiteral("id"), order).single());
    EXPECT_TRUE(paid.value("payment_completed").toBool());
    EXPECT_EQ(await(office.from(QStringLiteral("menu_items")).execute()).size(), itemsBefore);
}

// A waiter once wrote 187 audit entries of 2 MB labelled "order.payment..."
// below the reserve and took the disk to its last part: then no restaurant
// could place an order. There an entry goes in with the orders only as a
// working order's own: one of its actions, naming an order of the
// restaurant that has not had its share of them, and as small as the
// till's; whatever else the label says, it waits for room.
TEST_P(DiskReserveTest, BelowTheReserveOnlyAWorkingOrdersOwnSmallAuditEntriesAreSaved)
{
    ASSERT_GT(freeBytes(), 256LL * 1024 * 1024) << "too little free space for this test";
    const QString stranger = seed(QStringLiteral("restaurants"), {{"name", "Stranger"}, {"slug", "stranger"}});
    const QString strangersOrder = seed(QStringLiteral("orders"), {{"restaurant_id", stranger}, {"order_number", 1}, {"grand_total", 0.0}});
    serve(freeBytes() + gigabyte);
    RemoteBackend& till = terminal(waiter);
    QString order;
    ASSERT_EQ(placeOrder(till, &order), QStringLiteral("saved"));
    const QVariantMap large{{"status", "Accepted"}, {"note", QString(50000, QLatin1Char('x'))}};
    const struct {
        const char* name;
        QVariantMap entry;
        QString outcome;
    } cases[] = {
        {"the till's entry of its order", auditEntry(QStringLiteral("order.status.accepted"), order), QStringLiteral("saved")},
        {"a working label naming no order", auditEntry(QStringLiteral("order.payment_completed")), rowsRefused},
        {"an order no one placed", auditEntry(QStringLiteral("order.payment_completed"), QStringLiteral("ORD-made-up")), rowsRefused},
        {"another restaurant's order", auditEntry(QStringLiteral("order.payment_completed"), strangersOrder), rowsRefused},
        {"an action no working order takes", auditEntry(QStringLiteral("order.edited"), order), rowsRefused},
        {"a label of the order kind", auditEntry(QStringLiteral("order.anything"), order), rowsRefused},
        {"a working entry of 50,000 characters", auditEntry(QStringLiteral("order.payment_completed"), order, large), rowsRefused},
    };
    for (const auto& tried : cases)
        EXPECT_EQ(writeAudit(till, tried.entry).toStdString(), tried.outcome.toStdString()) << tried.name;
    EXPECT_EQ(auditEntriesOf(order), 1);

    // An order has its share of entries, so the same small entry over and
    // over cannot fill the disk either; orders and their entries go on.
    int saved = 1;
    while (saved < 40 && writeAudit(till, auditEntry(QStringLiteral("order.status.updated"), order)) == QStringLiteral("saved"))
        ++saved;
    EXPECT_EQ(saved, 16);
    EXPECT_EQ(auditEntriesOf(order), 16);
    QString next;
    EXPECT_EQ(placeOrder(till, &next), QStringLiteral("saved"));
    EXPECT_EQ(writeAudit(till, auditEntry(QStringLiteral("pos.order.created"), next)), QStringLiteral("saved"));
}

// Below the last part of the reserve nothing more is written, orders and
// signing in included, so the database keeps room to work in; reads go on.
TEST_P(DiskReserveTest, BelowTheLastReserveNothingIsSaved)
{
    // Its last eighth is above what the disk has.
    serve(8 * (freeBytes() + gigabyte));
    RemoteBackend& till = terminal(waiter);
    const qint64 ordersBefore = count(QStringLiteral("orders"));
    EXPECT_EQ(placeOrder(till), allRefused);
    EXPECT_EQ(cookSignsIn(), allRefused);
    EXPECT_EQ(count(QStringLiteral("orders")), ordersBefore);
    EXPECT_EQ(await(till.from(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).single()).value("name").toString(),
              QStringLiteral("Tea"));

    // With room again, the same calls go through.
    serve(0);
    RemoteBackend& again = terminal(waiter);
    EXPECT_EQ(placeOrder(again), QStringLiteral("saved"));
    EXPECT_EQ(cookSignsIn(), QStringLiteral("saved"));
}

// With room on the disk, a row's text still stays within its field's
// bound: a description of 1.9 MB, once written many times over to fill
// the disk, is refused naming its field, and nothing is stored; so is an
// audit entry's data beyond what the program ever writes there.
TEST_P(DiskReserveTest, ATextBeyondItsFieldsBoundIsRefusedNamingTheField)
{
    serve(0);
    RemoteBackend& office = terminal(manager);
    const qint64 itemsBefore = count(QStringLiteral("menu_items"));
    EXPECT_EQ(outcome([&] {
                  await(office.from(QStringLiteral("menu_items"))
                            .insert({{"restaurant_id", restaurant}, {"name", "Chai"}, {"base_price", 10.0}, {"description", QString(1900000, QLatin1Char('d'))}}));
              }),
              QStringLiteral("The menu item's description is too long: at most 10000 characters (it has 1900000)."));
    EXPECT_EQ(count(QStringLiteral("menu_items")), itemsBefore);
    EXPECT_EQ(outcome([&] {
                  await(office.from(QStringLiteral("menu_items"))
                            .insert({{"restaurant_id", restaurant}, {"name", "Chai"}, {"base_price", 10.0}, {"description", QString(10000, QLatin1Char('d'))}}));
              }),
              QStringLiteral("saved"));

    // {"note":"..."}: the map's JSON is eleven characters more than its text.
    const auto data = [](int characters) { return QVariantMap{{"note", QString(characters, QLatin1Char('n'))}}; };
    const qint64 entriesBefore = count(QStringLiteral("audit_logs"));
    QVariantMap entry = auditEntry(QStringLiteral("menu.item.updated"));
    entry.insert(QStringLiteral("p_old_data"), data(999989));
    EXPECT_EQ(writeAudit(office, entry), QStringLiteral("The audit entry's old data is too long: at most 100000 characters (it has 1000000)."));
    entry.insert(QStringLiteral("p_old_data"), QVariant());
    entry.insert(QStringLiteral("p_new_data"), data(99990));
    EXPECT_EQ(writeAudit(office, entry), QStringLiteral("The audit entry's new data is too long: at most 100000 characters (it has 100001)."));
    EXPECT_EQ(count(QStringLiteral("audit_logs")), entriesBefore);
    entry.insert(QStringLiteral("p_new_data"), data(99989));
    EXPECT_EQ(writeAudit(office, entry), QStringLiteral("saved"));
}

// On PostgreSQL a database whose cluster's disk is not seen from here
// (or whose server sets a limit) keeps the reserve within its size limit:
// rows go in until what the limit leaves is below the reserve, then only
// working orders, and below its last part nothing.
TEST_P(DiskReserveTest, OnPostgresTheDatabasesSizeLimitKeepsTheReserve)
{
    if (postgres.isEmpty())
        GTEST_SKIP() << "needs a PostgreSQL database (KOBU_TEST_POSTGRES)";
    const auto databaseSize = [this] {
        StoreStatement size = PostgresConnection(postgres).run(QStringLiteral("SELECT pg_database_size(current_database())"));
        return size.next() ? size.value(0).toLongLong() : 0;
    };
    const QString limitRefused = QStringLiteral("The database is nearly at the size limit the server sets, so this change cannot be saved; "
                                                "orders still work. Ask whoever runs the server to raise the limit.");
    const QString limitReached = QStringLiteral("The database is at the size limit the server sets, so nothing more can be saved, orders "
                                                "included. Ask whoever runs the server to raise the limit.");
    constexpr qint64 reserve = 4 * 1024 * 1024;
    serve(reserve, databaseSize() + reserve + 1024 * 1024);
    RemoteBackend& office = terminal(manager);
    RemoteBackend& till = terminal(waiter);

    // Items of 8,000 characters each go in until the limit leaves less
    // than the reserve.
    QString refusal;
    int added = 0;
    while (added < 1000) {
        refusal = outcome([&] {
            await(office.from(QStringLiteral("menu_items"))
                      .insert({{"restaurant_id", restaurant}, {"name", QStringLiteral("Dish %1").arg(added)}, {"base_price", 10.0},
                               {"description", randomText(8000)}}));
        });
        if (refusal != QStringLiteral("saved"))
            break;
        ++added;
    }
    EXPECT_EQ(refusal, limitRefused);
    EXPECT_GT(added, 0);
    QString order;
    EXPECT_EQ(placeOrder(till, &order), QStringLiteral("saved"));
    EXPECT_EQ(writeAudit(till, auditEntry(QStringLiteral("pos.order.created"), order)), QStringLiteral("saved"));
    EXPECT_EQ(cookSignsIn(), QStringLiteral("saved"));

    // Below the last part of the reserve nothing is saved.
    serve(reserve, databaseSize() + reserve / 16);
    RemoteBackend& later = terminal(waiter);
    EXPECT_EQ(placeOrder(later), limitReached);
    EXPECT_EQ(cookSignsIn(), limitReached);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, DiskReserveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

} // namespace
} // namespace kobu::test
