/*
 * Runs password hashing and checking one piece at a time on a pool thread and hands the answers
 * back through futures. hash and matches wrap their work for run, which counts the asker, finds or
 * refuses a place, queues a Waiting entry and awaits its promise. startNext moves the best entry
 * to the thread; finished, posted back to this object's thread, frees it and starts the next. The
 * queue, the standings and m_checking have no lock, so they must be touched on this object's
 * thread alone; the worker uses just the promise and the posted call.
 */
#include "backend/embedded/password_hashing.h"

#include "backend/client/types.h"
#include "backend/embedded/accounts.h"
#include "backend/embedded/next_turn.h"
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

namespace kobu {

namespace {

BackendError busyError()
{
    return BackendError(QStringLiteral("The server is busy checking passwords. Try again in a moment."),
                        QString::fromLatin1(errorcode::busy));
}

} // namespace

PasswordHashing::PasswordHashing(QObject* parent)
    : QObject(parent)
{
    // One at a time: argon2id takes a core and 64 MB while it runs, and the
    // other cores stay with the store and the answers.
    m_pool.setMaxThreadCount(1);
}

PasswordHashing::~PasswordHashing()
{
    for (Waiting& waiting : m_waiting)
        waiting.refuse();
    m_waiting.clear();
    m_pool.waitForDone();
}

// Adds one to the asker's faded count: 4 checks counted five minutes ago give 4 * 0.5 + 1 = 3. run
// calls this before it looks for a place, so a refused check counts too.
double PasswordHashing::count(const QString& asker)
{
    const QDateTime now = clock().nowUtc();
    const auto lately = [&now](const Standing& standing) {
        // A clock set back gives a negative age; without the floor at 0 the count would grow
        // instead of fade.
        const qint64 ago = std::max<qint64>(0, standing.at.msecsTo(now));
        return standing.count * std::exp2(-double(ago) / double(memoryHalfLifeMs));
    };
    // Askers whose checks are long past are forgotten, so the table holds
    // only recent ones.
    if (m_standings.size() >= m_tidyAt) {
        m_standings.removeIf([&lately](const auto& entry) { return lately(entry.value()) < 0.01; });
        // Sweeping again only at double what is left keeps the cost per call small: 3000 left
        // means the next sweep at 6000.
        m_tidyAt = std::max<qsizetype>(1024, 2 * m_standings.size());
    }
    Standing& standing = m_standings[asker];
    standing.count = (standing.at.isValid() ? lately(standing) : 0) + 1;
    standing.at = now;
    return standing.count;
}

bool PasswordHashing::goesBefore(const Waiting& a, const Waiting& b)
{
    return a.standing < b.standing || (a.standing == b.standing && a.order < b.order);
}

template <typename T>
QCoro::Task<T> PasswordHashing::run(std::function<T()> work, QString asker)
{
    Waiting check;
    check.asker = std::move(asker);
    check.standing = count(check.asker);
    check.order = ++m_order;
    // The running check takes a place as well, so while one runs only seven can wait.
    if (int(m_waiting.size()) + (m_checking ? 1 : 0) >= maximumWaiting) {
        const auto last = std::max_element(m_waiting.begin(), m_waiting.end(), goesBefore);
        // With 1, 2 and 5 as the waiting standings of a full queue, a newcomer at 6 is refused
        // itself, while one at 3 takes the place of the 5.
        if (last == m_waiting.end() || !goesBefore(check, *last)) {
            co_await nextTurn();
            throw busyError();
        }
        last->refuse();
        m_waiting.erase(last);
    }
    using Outcome = std::variant<T, BackendError>;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    // An entry leaves the queue either through refuse or through start, never both, so the promise
    // they share is finished once.
    check.refuse = [promise] {
        promise->addResult(Outcome(std::in_place_index<1>, busyError()));
        promise->finish();
    };
    check.start = [this, promise, work = std::move(work)] {
        m_pool.start([this, promise, work] {
            QElapsedTimer took;
            took.start();
            try {
                promise->addResult(Outcome(std::in_place_index<0>, work()));
            } catch (const BackendError& error) {
                promise->addResult(Outcome(std::in_place_index<1>, error));
            }
            promise->finish();
            const qint64 ms = took.elapsed();
            // Dropped if this object is gone: it waits for the thread first.
            QMetaObject::invokeMethod(this, [this, ms] { finished(ms); }, Qt::QueuedConnection);
        });
    };
    m_waiting.push_back(std::move(check));
    startNext();
    // Nothing below uses this object, so a caller refused by the destructor can still resume after
    // it is gone.
    Outcome outcome = co_await future;
    if (const auto* error = std::get_if<BackendError>(&outcome))
        throw *error;
    co_return std::get<T>(std::move(outcome));
}

void PasswordHashing::startNext()
{
    if (m_checking || m_waiting.empty())
        return;
    const auto next = std::min_element(m_waiting.begin(), m_waiting.end(), goesBefore);
    // Moved out first, because erasing the entry destroys the function it holds.
    const std::function<void()> start = std::move(next->start);
    m_waiting.erase(next);
    m_checking = true;
    start();
}

void PasswordHashing::finished(qint64 tookMs)
{
    m_checking = false;
    // A moving average: from 60 ms, a check of 100 ms gives 48 + 20 = 68, so one slow check shifts
    // waitAsLongAsACheck only a little.
    m_checkMs = 0.8 * m_checkMs + 0.2 * double(tookMs);
    startNext();
}

QCoro::Task<QString> PasswordHashing::hash(QString password, QString asker)
{
    // The password is copied into the work, which runs later on another thread. Callers that leave
    // asker empty share one standing.
    return run<QString>([password] { return accounts::newPasswordHash(password); }, std::move(asker));
}

QCoro::Task<bool> PasswordHashing::matches(QString storedHash, QString password, QString asker)
{
    return run<bool>([storedHash, password] { return accounts::passwordMatches(storedHash, password); }, std::move(asker));
}

// Real time, not the project clock's: it stands for work on a core, which
// takes real time however a test moves the clock.
QCoro::Task<> PasswordHashing::waitAsLongAsACheck()
{
    const auto wait = std::chrono::milliseconds(qint64(m_checkMs));
    co_await QCoro::sleepFor(wait);
}

} // namespace kobu
