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

// A kind's largest lately: halved each while since it was given.
qint64 lately(const QElapsedTimer& at, qint64 largest)
{
    return at.isValid() ? largest >> std::min<qint64>(62, at.elapsed() / StoreTurns::kindMemoryMs) : 0;
}

void offer(QElapsedTimer& at, qint64& largest, qint64 value)
{
    if (value < lately(at, largest))
        return;
    largest = value;
    at.start();
}

// A device's turns lately, as of now.
double turnsNow(const QElapsedTimer& since, double turns)
{
    return since.isValid() ? turns * std::exp2(-double(since.elapsed()) / double(StoreTurns::usageHalfLifeMs)) : 0;
}

} // namespace

StoreTurns::Turn::Turn(StoreTurns* turns, QHostAddress device, QString kind)
    : m_turns(turns)
    , m_device(std::move(device))
    , m_kind(std::move(kind))
{
    m_held.start();
    if (turns->m_storeTimeNs)
        m_storeAtStartNs = turns->m_storeTimeNs();
}

StoreTurns::Turn::Turn(Turn&& other) noexcept
    : m_turns(std::exchange(other.m_turns, nullptr))
    , m_device(std::move(other.m_device))
    , m_kind(std::move(other.m_kind))
    , m_answerBytes(other.m_answerBytes)
    , m_held(other.m_held)
    , m_storeAtStartNs(other.m_storeAtStartNs)
{
}

StoreTurns::Turn& StoreTurns::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_turns = std::exchange(other.m_turns, nullptr);
        m_device = std::move(other.m_device);
        m_kind = std::move(other.m_kind);
        m_answerBytes = other.m_answerBytes;
        m_held = other.m_held;
        m_storeAtStartNs = other.m_storeAtStartNs;
    }
    return *this;
}

void StoreTurns::Turn::release()
{
    if (StoreTurns* turns = std::exchange(m_turns, nullptr))
        turns->finished(m_device, m_kind, m_answerBytes,
                        (turns->m_storeTimeNs ? turns->m_storeTimeNs() - m_storeAtStartNs : m_held.nsecsElapsed()) / 1000);
}

StoreTurns::StoreTurns(std::function<bool(const QHostAddress&)> room, std::function<qint64()> storeTimeNs, QObject* parent)
    : QObject(parent)
    , m_room(std::move(room))
    , m_storeTimeNs(std::move(storeTimeNs))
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

QCoro::Task<std::optional<StoreTurns::Turn>> StoreTurns::acquire(QHostAddress device, QString kind, QPointer<QObject> caller)
{
    if (!caller)
        co_return std::nullopt;
    const QHostAddress from = std::move(device);
    if (m_waiting.empty() && m_busy < atOnce && (!needsRoom(from, kind) || m_room(from))) {
        ++m_busy;
        co_return Turn(this, from, std::move(kind));
    }
    Pending<bool> granted(this);
    const quint64 order = ++m_order;
    m_waiting.push_back(Waiting{from, kind, order, granted, {}});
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
    co_return Turn(this, from, std::move(kind));
}

void StoreTurns::retry() { grant(); }

const StoreTurns::DeviceKind* StoreTurns::deviceKind(const QHostAddress& device, const QString& kind) const
{
    const auto costs = m_deviceCosts.constFind(device);
    if (costs == m_deviceCosts.cend())
        return nullptr;
    const auto known = costs->byKind.constFind(kind);
    return known == costs->byKind.cend() ? nullptr : &known.value();
}

bool StoreTurns::needsRoom(const QHostAddress& device, const QString& kind) const
{
    const DeviceKind* known = deviceKind(device, kind);
    return !known || known->answerBytes >= largeAnswerBytes;
}

std::pair<int, int> StoreTurns::weight(const QHostAddress& device, const QString& kind) const
{
    // A kind the device has not called yet takes as long as it took anyone
    // lately at the longest; one nobody called, a while.
    qint64 expectedUs = unknownTurnUs;
    if (const DeviceKind* known = deviceKind(device, kind))
        expectedUs = known->turnUs;
    else if (const auto all = m_kindCosts.constFind(kind); all != m_kindCosts.cend())
        expectedUs = lately(all->turnAt, all->turnUs);
    double usedUs = 0;
    if (const auto costs = m_deviceCosts.constFind(device); costs != m_deviceCosts.cend())
        usedUs = turnsNow(costs->used, costs->turnsLately);
    return {1 + int(std::log2(double(std::max(leastTurnUs, expectedUs)))), usedUs < 1 ? 0 : 1 + int(std::log2(usedUs))};
}

void StoreTurns::grant()
{
    while (m_busy < atOnce && !m_waiting.empty()) {
        // Each device's oldest call is its candidate: the one expected to
        // hold the store least first, then that of the device that held it
        // least lately, then in the order they came; one that needs room
        // for its answer goes only while its device finds some.
        QSet<QHostAddress> seen;
        std::vector<std::pair<std::pair<int, int>, std::list<Waiting>::iterator>> candidates;
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (seen.contains(it->device))
                continue;
            seen.insert(it->device);
            candidates.emplace_back(weight(it->device, it->kind), it);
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

void StoreTurns::finished(const QHostAddress& device, const QString& kind, qint64 answerBytes, qint64 turnUs)
{
    KindCost& all = m_kindCosts[kind];
    offer(all.answerAt, all.answerBytes, answerBytes);
    offer(all.turnAt, all.turnUs, turnUs);
    if (!m_deviceCosts.contains(device) && m_deviceCosts.size() >= maximumDevices
        && (!m_tidied.isValid() || m_tidied.hasExpired(tidyEveryMs))) {
        m_deviceCosts.removeIf([](const auto& entry) { return entry.value().used.hasExpired(forgetAfterMs); });
        m_tidied.start();
    }
    // Full of recent callers: this one is weighed as new.
    if (m_deviceCosts.contains(device) || m_deviceCosts.size() < maximumDevices) {
        DeviceCosts& costs = m_deviceCosts[device];
        costs.turnsLately = turnsNow(costs.used, costs.turnsLately) + double(std::max(leastTurnUs, turnUs));
        const bool first = !costs.byKind.contains(kind);
        costs.used.start();
        DeviceKind& known = costs.byKind[kind];
        known.answerBytes = std::max(answerBytes, first ? 0 : known.answerBytes / 2);
        known.turnUs = std::max(turnUs, first ? 0 : known.turnUs / 2);
    }
    --m_busy;
    grant();
}

} // namespace kobu
