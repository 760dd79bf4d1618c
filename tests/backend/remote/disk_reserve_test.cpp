// kobu-server's disk reserve: below it nothing grows the store but working
// orders and signing in, and below its last part nothing at all, so a
// stranger's rows can never fill the disk that every restaurant's orders
// need. Over TLS as over plain HTTP. The free space is not faked: the
// reserve is set above what the disk has.
#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/store.h"
#include "backend/remote/remote_auth.h"
#include "backend/server/kobu_server.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

#include <QDir>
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
        store = std::make_unique<EmbeddedBackend>(folder.filePath(QStringLiteral("kobu.sqlite3")));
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
    qint64 freeBytes() const { return QStorageInfo(folder.path()).bytesAvailable(); }
    // A server with this reserve, over TLS in the TLS run; the reserve is
    // the store's, for the servers before it too.
    void serve(qint64 reserve)
    {
        ServerSettings settings;
        settings.port = 0;
        settings.openSignUp = true;
        settings.pictures = {0, reserve};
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
    QVariantMap auditEntry(const QString& action) const
    {
        return {{"p_restaurant_id", restaurant}, {"p_action", action},       {"p_entity_type", "order"},
                {"p_entity_id", QVariant()},     {"p_entity_label", "ORD-1"}, {"p_summary", "Done."},
                {"p_old_data", QVariant()},      {"p_new_data", QVariant()}, {"p_metadata", QVariantMap{}}};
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
    EXPECT_EQ(outcome([&] { await(office.rpc(QStringLiteral("kobu_write_audit_log"), auditEntry(QStringLiteral("order.payment_completed")))); }),
              QStringLiteral("saved"));
    EXPECT_EQ(cookSignsIn(), QStringLiteral("saved"));
    const Row paid = await(store->service().from(QStringLiteral("orders")).eq(QStringLiteral("id"), order).single());
    EXPECT_TRUE(paid.value("payment_completed").toBool());
    EXPECT_EQ(await(office.from(QStringLiteral("menu_items")).execute()).size(), itemsBefore);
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
// the disk, is refused naming its field, and nothing is stored.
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
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, DiskReserveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

} // namespace
} // namespace kobu::test
