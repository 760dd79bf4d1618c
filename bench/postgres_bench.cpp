// Orders placed through kobu-server: 4 terminals on 2 server instances that
// share one PostgreSQL database, beside the same 4 terminals on one instance
// over SQLite; and the Orders tab's read of a day on PostgreSQL (its newest
// 100 orders), beside the whole day in one read. The day's orders and the
// orders placed grow with the scale. Needs a database in
// KOBU_TEST_POSTGRES (scripts/bench starts a throw-away one).
#include "app/shared/bill/orders_day.h"
#include "bench/bench_support.h"
#include "backend/server/kobu_server.h"
#include "bench/server_terminals.h"
#include "backend/embedded/store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace kobu;
using namespace kobu::bench;

constexpr int terminals = 4;
int ordersPerTerminal = 250;
int ordersInTheDay = 100;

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
    QStringList urls;
    for (const auto& server : setup.servers)
        urls << server->url();
    setup.clients = connectTerminals(urls, *stores.front(), userId, terminals);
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
    // "reading" runs only the day's read on PostgreSQL (for a profiler).
    const bool readingOnly = application.arguments().mid(1).contains(QStringLiteral("reading"));
    double sqlite = 0;
    if (!readingOnly) {
        BenchStore bench;
        const QString tea = teaOf(bench);
        Servers setup;
        serve(setup, {&bench.store}, bench.userId);
        sqlite = ordersPerSecond(setup, bench.restaurant.id, tea);
    }

    BenchStore bench(database);
    const QString tea = teaOf(bench);
    const QDateTime day = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0));
    seedServedDay(bench, day, ordersInTheDay, 100000);
    // Statistics as a database in use has them (autovacuum makes them
    // there), as backend_bench analyzes its seeded file. Without them the
    // plans PostgreSQL keeps for prepared statements are made for empty
    // tables: the next order number was then read from every order of the
    // restaurant, and placing slowed as the orders grew.
    bench.store.runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) {
        transaction.sql(QStringLiteral("ANALYZE"));
        return QVariant();
    });

    EmbeddedBackend second(database);
    Servers setup;
    serve(setup, {&bench.store, &second}, bench.userId);
    RemoteBackend& reader = *setup.clients.front();
    // As the Orders tab reads a day through its backend: the newest orders
    // (at most the tab's 100) by column, then their lines.
    constexpr int tabLimit = 100;
    const int shown = std::min(ordersInTheDay, tabLimit);
    const auto readTabDay = [&] {
        Backend& store = backend();
        setBackend(&reader);
        const QList<OrderSummary> orders =
            QCoro::waitFor(loadDayOrders(bench.restaurant.id, ordersDayInterval(day.date()), tabLimit));
        setBackend(&store);
        if (orders.size() != shown || orders.first().items.size() != 4 || orders.last().items.size() != 4)
            throw std::runtime_error("the day's read missed orders");
    };
    // The whole day in one read, each order a map with its lines.
    const auto readDay = [&] {
        const Rows rows = QCoro::waitFor(dayOrdersQuery(reader, bench.restaurant.id, day).execute());
        if (rows.size() != ordersInTheDay)
            throw std::runtime_error("the day's read missed orders");
    };
    readTabDay();
    readDay();
    printTimings(qPrintable(QStringLiteral("a day's orders (%1, 4 lines each) read through kobu-server on PostgreSQL").arg(shown)),
                 timeRuns(50, readTabDay), Target {5});
    printTimings(qPrintable(QStringLiteral("all %1 of the day's orders read at once with their lines, a map each").arg(ordersInTheDay)),
                 timeRuns(50, readDay));
    if (readingOnly) {
        setup.clients.clear();
        return 0;
    }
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
