// Times the store through kobu-server on 127.0.0.1: a day's orders with
// their lines read by a terminal, orders placed by 4 terminals at once, and
// how long a placed order takes to reach another terminal. The day's orders
// and the orders placed grow with the scale.
#include "bench/bench_support.h"
#include "backend/client/realtime.h"
#include "backend/server/kobu_server.h"
#include "bench/server_terminals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

using namespace kobu;
using namespace kobu::bench;

constexpr int days = 30;
constexpr int terminals = 4;
int ordersPerDay = 100;
int ordersPerTerminal = 250;

void waitFor(const std::function<bool()>& condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

QCoro::Task<Rows> dayOrders(Backend& client, const QString& restaurantId, const QDateTime& day)
{
    return dayOrdersQuery(client, restaurantId, day).execute();
}

QCoro::Task<> dayOrders(Backend& client, const QString& restaurantId, const QDateTime& day, bool)
{
    co_await dayOrdersQuery(client, restaurantId, day).executeTable();
}

// A call the server refuses at once (nothing is served there): the trip
// alone. The refusal is caught inside, as QCoro::waitFor rethrows none.
QCoro::Task<> callNothing(RemoteBackend& reader)
{
    RemoteBackend::Call call;
    call.method = "GET";
    call.path = QStringLiteral("nothing");
    try {
        QCoro::Task<QVariantMap> sent = reader.send(std::move(call));
        co_await std::move(sent);
    } catch (const BackendError&) {
    }
}

// Each step of the day's read on its own, so the remote read's cost can be
// laid beside them; what is left over is the trip itself.
void readSplits(BenchStore& bench, RemoteBackend& reader, const QueryRequest& request)
{
    const Actor actor = Actor::user(bench.userId);
    QByteArray body;
    QByteArray answer;
    printTimings("  split: client writes the request", timeRuns(200, [&] { body = wire::encodeQuery(request); }));
    printTimings("  split: server reads the request", timeRuns(200, [&] { wire::decodeQuery(wire::objectFromJson(body)); }));
    printTimings("  split: the store job, written as JSON", timeRuns(50, [&] {
        answer = "{\"rows\":" + QCoro::waitFor(bench.store.queryJsonAs(actor, request)) + '}';
    }));
    std::printf("  (answer %lld bytes)\n", static_cast<long long>(answer.size()));
    printTimings("  split: client reads the answer into rows", timeRuns(50, [&] {
        wire::rowsOf(wire::objectFromJson(answer).value(QStringLiteral("rows")));
    }));
    printTimings("  split: client reads the answer into a table", timeRuns(50, [&] { wire::rowTableOf(answer); }));
    printTimings("  split: a call that does nothing, there and back", timeRuns(200, [&] { QCoro::waitFor(callNothing(reader)); }));
}

QCoro::Task<> placeMany(RemoteBackend* terminal, QVariantMap params, int count, int* done)
{
    for (int i = 0; i < count; ++i) {
        QCoro::Task<QVariant> placing = terminal->rpc(QStringLiteral("create_pos_order_with_stock"), params);
        co_await std::move(placing);
        ++*done;
    }
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QCoreApplication application(argc, argv);
    const int scale = benchScale(argc, argv);
    ordersPerDay *= scale;
    ordersPerTerminal *= scale;
    BenchStore bench;

    // A month of orders, 100 a day (times the scale) with 4 lines each.
    const QDateTime firstDay = QDateTime(QDate::currentDate().addDays(-days), QTime(0, 0));
    for (int day = 0; day < days; ++day)
        seedServedDay(bench, firstDay.addDays(day), ordersPerDay, day * ordersPerDay + 1);
    const QString tea = teaOf(bench);

    KobuServer server(bench.store);
    ServerSettings settings;
    settings.port = 0;
    if (const QString error = server.listen(settings); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::vector<std::unique_ptr<RemoteBackend>> clients = connectTerminals({server.url()}, bench.store, bench.userId, terminals);
    RemoteBackend& reader = *clients.front();

    const QDateTime day = firstDay.addDays(days / 2);
    const auto readDay = [&] {
        const Rows rows = QCoro::waitFor(dayOrders(reader, bench.restaurant.id, day));
        if (rows.size() != ordersPerDay)
            throw std::runtime_error("the day's read missed orders");
    };
    readDay();
    printTimings(qPrintable(QStringLiteral("a day's orders (%1, 4 lines each) read through kobu-server").arg(ordersPerDay)),
                 timeRuns(50, readDay), Target {5});
    printTimings("the same read as a table through kobu-server", timeRuns(50, [&] {
        QCoro::waitFor(dayOrders(reader, bench.restaurant.id, day, true));
    }));
    readSplits(bench, reader, dayOrdersQuery(reader, bench.restaurant.id, day).request());
    // "reading" runs only the reads above (for a profiler).
    if (application.arguments().mid(1).contains(QStringLiteral("reading"))) {
        clients.clear();
        return 0;
    }
    // The same read and writes in the store itself, for comparison.
    bench.signIn();
    const auto readDayInStore = [&] {
        QCoro::waitFor(dayOrders(bench.store, bench.restaurant.id, day));
    };
    printTimings("the same read in the store itself", timeRuns(50, readDayInStore));
    printTimings("an order placed in the store itself", timeRuns(100, [&] {
        QCoro::waitFor(bench.store.rpc(QStringLiteral("create_pos_order_with_stock"), orderParams(bench.restaurant.id, tea)));
    }));

    // Another terminal hears each order placed; from the call to the event.
    RemoteBackend& kitchen = *clients.back();
    QElapsedTimer sinceCall;
    std::vector<double> arrivals;
    kitchen.channel(QStringLiteral("bench-orders"))
        ->onChange(QStringLiteral("INSERT"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + bench.restaurant.id,
                   [&](const ChangeEvent&) { arrivals.push_back(double(sinceCall.nsecsElapsed()) / 1e6); })
        .subscribe();
    QCoro::waitFor(kitchen.settle());
    Timings reach;
    for (int i = 0; i < 50; ++i) {
        arrivals.clear();
        sinceCall.start();
        QCoro::waitFor(reader.rpc(QStringLiteral("create_pos_order_with_stock"), orderParams(bench.restaurant.id, tea)));
        waitFor([&] { return !arrivals.empty(); });
        reach.milliseconds.push_back(arrivals.front());
    }
    std::sort(reach.milliseconds.begin(), reach.milliseconds.end());
    printTimings("an order placed on one terminal heard on another (from the call)", reach, Target {20});

    Timings throughput;
    for (int round = 0; round < benchRuns(3); ++round) {
        int done = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        for (auto& client : clients)
            placeMany(client.get(), orderParams(bench.restaurant.id, tea), ordersPerTerminal, &done);
        waitFor([&] { return done == terminals * ordersPerTerminal; });
        throughput.milliseconds.push_back(double(elapsed.nsecsElapsed()) / 1e6);
    }
    std::sort(throughput.milliseconds.begin(), throughput.milliseconds.end());
    std::printf("orders placed by %d terminals at once: median %.0f orders/s (%d orders in %.0f ms; target at least 500/s)\n",
                terminals, terminals * ordersPerTerminal * 1000.0 / throughput.median(), terminals * ordersPerTerminal,
                throughput.median());
    recordFigure(QStringLiteral("%1 orders placed by %2 terminals at once").arg(terminals * ordersPerTerminal).arg(terminals),
                 throughput.median(), Target {});
    clients.clear();
    return 0;
}
