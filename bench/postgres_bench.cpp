// Orders placed through kobu-server: 4 terminals on 2 server instances that
// share one PostgreSQL database, beside the same 4 terminals on one instance
// over SQLite; and the Orders tab's read of a day on PostgreSQL. The day's
// orders and the orders placed grow with the scale. Needs a database in
// KOBU_TEST_POSTGRES (scripts/bench starts a throw-away one).
#include "bench/bench_support.h"
#include "backend/embedded/embedded_auth.h"
#include "backend/remote/remote_auth.h"
#include "backend/remote/remote_backend.h"
#include "backend/remote/wire_format.h"
#include "backend/server/kobu_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <memory>

namespace {

using namespace kobu;
using namespace kobu::bench;

constexpr int terminals = 4;
int ordersPerTerminal = 250;
int ordersInTheDay = 100;

QString stamp(const QDateTime& instant) { return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")); }

QVariantMap orderParams(const QString& restaurantId, const QString& itemId)
{
    return {{QStringLiteral("p_restaurant_id"), restaurantId},
            {QStringLiteral("p_order_type"), QStringLiteral("dine_in")},
            {QStringLiteral("p_customer_note"), QStringLiteral("Table 4")},
            {QStringLiteral("p_items"), QVariantList{QVariantMap{{QStringLiteral("menu_item_id"), itemId}, {QStringLiteral("quantity"), 2}}}},
            {QStringLiteral("p_charges"), QVariantList{}},
            {QStringLiteral("p_discount_percent"), 0},
            {QStringLiteral("p_flat_discount"), 0}};
}

// Each terminal places its orders one after another; the last one placed
// ends the wait.
QCoro::Task<> placeMany(RemoteBackend* terminal, QVariantMap params, int count, int* done, int all, QEventLoop* waiting)
{
    for (int i = 0; i < count; ++i) {
        QCoro::Task<QVariant> placing = terminal->rpc(QStringLiteral("create_pos_order_with_stock"), params);
        co_await std::move(placing);
        if (++*done == all)
            waiting->quit();
    }
}

struct Servers {
    std::vector<std::unique_ptr<EmbeddedBackend>> extraStores;
    std::vector<std::unique_ptr<KobuServer>> servers;
    std::vector<std::unique_ptr<RemoteBackend>> clients;
};

// One server per store; terminals spread over the servers in turn.
void serve(Servers& setup, const std::vector<EmbeddedBackend*>& stores, const QString& userId)
{
    for (EmbeddedBackend* store : stores) {
        setup.servers.push_back(std::make_unique<KobuServer>(*store));
        ServerSettings settings;
        settings.port = 0;
        if (const QString error = setup.servers.back()->listen(settings); !error.isEmpty())
            throw std::runtime_error(error.toStdString());
    }
    RemoteOptions options;
    options.persistSession = false;
    const Session session = wire::sessionFromMap(
        stores.front()->runAsStoreNow(authjobs::sessionWithoutPassword, {{QStringLiteral("id"), userId}}).toMap());
    for (int i = 0; i < terminals; ++i) {
        setup.clients.push_back(std::make_unique<RemoteBackend>(setup.servers[size_t(i) % setup.servers.size()]->url(), options));
        QCoro::waitFor(setup.clients.back()->settle());
        setup.clients.back()->remoteAuth().useSession(session);
    }
}

double ordersPerSecond(Servers& setup, const QString& restaurantId, const QString& itemId)
{
    Timings rounds;
    for (int round = 0; round < benchRuns(3); ++round) {
        int done = 0;
        const int all = terminals * ordersPerTerminal;
        // The terminals' process sleeps until something arrives, as a real
        // one does, rather than polling and taking a core from the servers.
        QEventLoop waiting;
        QElapsedTimer elapsed;
        elapsed.start();
        for (auto& client : setup.clients)
            placeMany(client.get(), orderParams(restaurantId, itemId), ordersPerTerminal, &done, all, &waiting);
        if (done < all)
            waiting.exec();
        rounds.milliseconds.push_back(double(elapsed.nsecsElapsed()) / 1e6);
    }
    std::sort(rounds.milliseconds.begin(), rounds.milliseconds.end());
    return terminals * ordersPerTerminal * 1000.0 / rounds.median();
}

QString teaOf(BenchStore& bench)
{
    return firstId(bench.insert(QStringLiteral("menu_items"), {{{QStringLiteral("restaurant_id"), bench.restaurant.id},
                                                               {QStringLiteral("name"), QStringLiteral("Tea")},
                                                               {QStringLiteral("base_price"), 20.0},
                                                               {QStringLiteral("stock_enabled"), false}}}));
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QCoreApplication application(argc, argv);
    const int scale = benchScale(argc, argv);
    ordersPerTerminal *= scale;
    ordersInTheDay *= scale;
    const QString database = qEnvironmentVariable("KOBU_TEST_POSTGRES");
    if (database.isEmpty()) {
        std::fprintf(stderr, "postgres_bench: set KOBU_TEST_POSTGRES to an empty database (scripts/bench does)\n");
        return 1;
    }
    double sqlite = 0;
    {
        BenchStore bench;
        const QString tea = teaOf(bench);
        Servers setup;
        serve(setup, {&bench.store}, bench.userId);
        sqlite = ordersPerSecond(setup, bench.restaurant.id, tea);
    }

    BenchStore bench(database);
    const QString tea = teaOf(bench);
    const QDateTime day = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0));
    Rows orders;
    for (int i = 0; i < ordersInTheDay; ++i) {
        orders.append({{QStringLiteral("restaurant_id"), bench.restaurant.id},
                       {QStringLiteral("order_number"), 100000 + i},
                       {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                       {QStringLiteral("status"), QStringLiteral("served")},
                       {QStringLiteral("grand_total"), 420.0},
                       {QStringLiteral("created_at"), stamp(day.addSecs(10 * 3600 + i * 300 / scale))}});
    }
    Rows lines;
    for (const Row& order : bench.insert(QStringLiteral("orders"), orders)) {
        for (int line = 0; line < 4; ++line) {
            lines.append({{QStringLiteral("order_id"), order.value(QStringLiteral("id"))},
                          {QStringLiteral("restaurant_id"), bench.restaurant.id},
                          {QStringLiteral("item_name"), QStringLiteral("Masala Dosa")},
                          {QStringLiteral("unit_price"), 105.0},
                          {QStringLiteral("quantity"), 1}});
        }
    }
    bench.insert(QStringLiteral("order_items"), lines);

    EmbeddedBackend second(database);
    Servers setup;
    serve(setup, {&bench.store, &second}, bench.userId);
    RemoteBackend& reader = *setup.clients.front();
    const auto readDay = [&] {
        const Rows rows = QCoro::waitFor(reader.from(QStringLiteral("orders"))
                                             .select(QStringLiteral("*, order_items(*)"))
                                             .eq(QStringLiteral("restaurant_id"), bench.restaurant.id)
                                             .gte(QStringLiteral("created_at"), stamp(day))
                                             .lt(QStringLiteral("created_at"), stamp(day.addDays(1)))
                                             .order(QStringLiteral("created_at"), false)
                                             .execute());
        if (rows.size() != ordersInTheDay)
            throw std::runtime_error("the day's read missed orders");
    };
    readDay();
    printTimings(qPrintable(QStringLiteral("a day's orders (%1, 4 lines each) read through kobu-server on PostgreSQL").arg(ordersInTheDay)),
                 timeRuns(50, readDay), Target {5});
    const double postgres = ordersPerSecond(setup, bench.restaurant.id, tea);
    std::printf("orders placed by %d terminals on 2 servers sharing PostgreSQL: median %.0f orders/s (target at least 500/s)\n",
                terminals, postgres);
    std::printf("the same %d terminals on 1 server over SQLite: median %.0f orders/s\n", terminals, sqlite);
    // For the scale table, as the time all the orders took.
    const int placed = terminals * ordersPerTerminal;
    recordFigure(QStringLiteral("%1 orders placed by %2 terminals on 2 servers sharing PostgreSQL").arg(placed).arg(terminals),
                 placed * 1000.0 / postgres, Target {});
    recordFigure(QStringLiteral("%1 orders placed by %2 terminals on 1 server over SQLite").arg(placed).arg(terminals),
                 placed * 1000.0 / sqlite, Target {});
    setup.clients.clear();
    return 0;
}
