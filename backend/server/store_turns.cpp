#include "backend/server/store_turns.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kobu {

namespace {

// A device that called nothing for this long is forgotten, so the table
// holds only recent callers.
constexpr qint64 forgetAfterMs = 10 * 60 * 1000;
// A full table is looked through for those at most this often.
constexpr qint64 tidyEveryMs = 10 * 1000;

// The largest answer lately, halved at each call that gave less.
void remember(QElapsedTimer& used, qint64& known, qint64 answerBytes)
{
    known = std::max(answerBytes, used.isValid() ? known / 2 : 0);
    used.start();
}

// The largest answer lately, halved each while since it was given.
qint64 largestLately(const QElapsedTimer& used, qint64 largest)
{
    return used.isValid() ? largest >> std::min<qint64>(62, used.elapsed() / StoreTurns::kindMemoryMs) : 0;
}

// What a device moved lately, as of now.
double movedNow(const QElapsedTimer& since, double moved)
{
    return since.isValid() ? moved * std::exp2(-double(since.elapsed()) / double(StoreTurns::usageHalfLifeMs)) : 0;
}

} // namespace

StoreTurns::Turn::Turn(StoreTurns* turns, QHostAddress device, QString kind, qint64 bodyBytes)
    : m_turns(turns)
    , m_device(std::move(device))
    , m_kind(std::move(kind))
    , m_bodyBytes(bodyBytes)
{
}

StoreTurns::Turn::Turn(Turn&& other) noexcept
    : m_turns(std::exchange(other.m_turns, nullptr))
    , m_device(std::move(other.m_device))
    , m_kind(std::move(other.m_kind))
    , m_bodyBytes(other.m_bodyBytes)
    , m_answerBytes(other.m_answerBytes)
{
}

StoreTurns::Turn& StoreTurns::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_turns = std::exchange(other.m_turns, nullptr);
        m_device = std::move(other.m_device);
        m_kind = std::move(other.m_kind);
        m_bodyBytes = other.m_bodyBytes;
        m_answerBytes = other.m_answerBytes;
    }
    return *this;
}

void StoreTurns::Turn::release()
{
    if (StoreTurns* turns = std::exchange(m_turns, nullptr))
        turns->finished(m_device, m_kind, m_bodyBytes, m_answerBytes);
}

StoreTurns::StoreTurns(std::function<bool(const QHostAddress&)> room, QObject* parent)
    : QObject(parent)
    , m_room(std::move(room))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(roomRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &StoreTurns::grant);
}

StoreTurns::~StoreTurns()
{
    for (Waiting& waiting : m_waiting)
        disconnect(waiting.gone);
}

QCoro::Task<std::optional<StoreTurns::Turn>> StoreTurns::acquire(QHostAddress device, QString kind, qint64 bodyBytes,
                                                                 QPointer<QObject> caller)
{
    if (!caller)
        co_return std::nullopt;
    const QHostAddress from = std::move(device);
    if (m_waiting.empty() && m_busy < atOnce && (!needsRoom(from, kind) || m_room(from))) {
        ++m_busy;
        co_return Turn(this, from, std::move(kind), bodyBytes);
    }
    Pending<bool> granted(this);
    const quint64 order = ++m_order;
    m_waiting.push_back(Waiting{from, kind, bodyBytes, order, granted, {}});
    // A call whose caller left goes from the queue: nobody would read its
    // answer, and a crowd that knocks and leaves must not pile calls up.
    m_waiting.back().gone = connect(caller.data(), &QObject::destroyed, this, [this, order] {
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->order == order) {
                Pending<bool> left = it->granted;
                m_waiting.erase(it);
                left.settle(false);
                return;
            }
        }
    });
    // Without room, no call that ends will look again: the timer does.
    grant();
    if (!(co_await granted))
        co_return std::nullopt;
    co_return Turn(this, from, std::move(kind), bodyBytes);
}

void StoreTurns::retry() { grant(); }

const StoreTurns::Cost* StoreTurns::deviceCost(const QHostAddress& device, const QString& kind) const
{
    const auto costs = m_deviceCosts.constFind(device);
    if (costs == m_deviceCosts.cend())
        return nullptr;
    const auto known = costs->byKind.constFind(kind);
    return known == costs->byKind.cend() ? nullptr : &known.value();
}

bool StoreTurns::needsRoom(const QHostAddress& device, const QString& kind) const
{
    const Cost* known = deviceCost(device, kind);
    return !known || known->answerBytes >= largeAnswerBytes;
}

int StoreTurns::weight(const QHostAddress& device, const QString& kind, qint64 bodyBytes) const
{
    // A kind the device has not called yet answers as it did for the
    // others lately, if it did; one nobody called may answer as much as one
    // that gives large answers, and goes after those known to answer little.
    qint64 answerBytes = largeAnswerBytes;
    if (const Cost* known = deviceCost(device, kind))
        answerBytes = known->answerBytes;
    else if (const auto all = m_kindCosts.constFind(kind); all != m_kindCosts.cend())
        answerBytes = std::max(largeAnswerBytes, largestLately(all->used, all->answerBytes));
    double bytes = double(std::max(leastCallBytes, bodyBytes + answerBytes));
    if (const auto costs = m_deviceCosts.constFind(device); costs != m_deviceCosts.cend())
        bytes += movedNow(costs->used, costs->movedLately);
    return 1 + int(std::log2(bytes));
}

void StoreTurns::grant()
{
    while (m_busy < atOnce && !m_waiting.empty()) {
        // Each device's oldest call is its candidate, the lightest first, in
        // the order they came among alike; one that needs room for its
        // answer goes only while its device finds some.
        QSet<QHostAddress> seen;
        std::vector<std::pair<int, std::list<Waiting>::iterator>> candidates;
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (seen.contains(it->device))
                continue;
            seen.insert(it->device);
            candidates.emplace_back(weight(it->device, it->kind, it->bodyBytes), it);
        }
        std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto chosen = m_waiting.end();
        bool blocked = false;
        for (const auto& [weight, it] : candidates) {
            if (needsRoom(it->device, it->kind) && !m_room(it->device)) {
                blocked = true;
                continue;
            }
            chosen = it;
            break;
        }
        // Without room, no call that ends will look again: the timer does.
        if (blocked && !m_retry.isActive())
            m_retry.start();
        if (chosen == m_waiting.end())
            return;
        Waiting taken = std::move(*chosen);
        m_waiting.erase(chosen);
        disconnect(taken.gone);
        ++m_busy;
        taken.granted.settle(true);
    }
}

void StoreTurns::finished(const QHostAddress& device, const QString& kind, qint64 bodyBytes, qint64 answerBytes)
{
    Cost& all = m_kindCosts[kind];
    if (answerBytes >= largestLately(all.used, all.answerBytes)) {
        all.answerBytes = answerBytes;
        all.used.start();
    }
    if (!m_deviceCosts.contains(device) && m_deviceCosts.size() >= maximumDevices
        && (!m_tidied.isValid() || m_tidied.hasExpired(tidyEveryMs))) {
        m_deviceCosts.removeIf([](const auto& entry) { return entry.value().used.hasExpired(forgetAfterMs); });
        m_tidied.start();
    }
    // Full of recent callers: this one is weighed by its kind alone.
    if (m_deviceCosts.contains(device) || m_deviceCosts.size() < maximumDevices) {
        DeviceCosts& costs = m_deviceCosts[device];
        costs.movedLately = movedNow(costs.used, costs.movedLately) + double(std::max(leastCallBytes, bodyBytes + answerBytes));
        costs.used.start();
        Cost& cost = costs.byKind[kind];
        remember(cost.used, cost.answerBytes, answerBytes);
    }
    --m_busy;
    grant();
}

} // namespace kobu
