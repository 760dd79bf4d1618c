#include "backend/server/store_turns.h"

#include <QSet>

#include <cmath>

namespace kobu {

namespace {

// Kinds not called for this long are forgotten, so the table holds only
// recent callers.
constexpr qint64 forgetAfterMs = 10 * 60 * 1000;

QString kindKey(const QString& device, const QString& kind) { return device + QLatin1Char(' ') + kind; }

} // namespace

StoreTurns::Turn::Turn(StoreTurns* turns, QString device, QString kind)
    : m_turns(turns)
    , m_device(std::move(device))
    , m_kind(std::move(kind))
{
}

StoreTurns::Turn::Turn(Turn&& other) noexcept
    : m_turns(std::exchange(other.m_turns, nullptr))
    , m_device(std::move(other.m_device))
    , m_kind(std::move(other.m_kind))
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
        m_answerBytes = other.m_answerBytes;
    }
    return *this;
}

void StoreTurns::Turn::release()
{
    if (StoreTurns* turns = std::exchange(m_turns, nullptr))
        turns->finished(m_device, m_kind, m_answerBytes);
}

StoreTurns::StoreTurns(std::function<bool()> room, QObject* parent)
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
    const QString from = device.toString();
    const bool room = needsRoom(from, kind);
    if (m_waiting.empty() && m_busy < atOnce && (!room || m_room())) {
        ++m_busy;
        co_return Turn(this, from, std::move(kind));
    }
    Pending<bool> granted(this);
    const quint64 order = ++m_order;
    m_waiting.push_back(Waiting{from, kind, weight(from, kind, bodyBytes), room, order, granted, {}});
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

bool StoreTurns::needsRoom(const QString& device, const QString& kind) const
{
    const auto known = m_costs.constFind(kindKey(device, kind));
    return known == m_costs.cend() || known->answerBytes >= largeAnswerBytes;
}

int StoreTurns::weight(const QString& device, const QString& kind, qint64 bodyBytes) const
{
    // A kind the device has not called yet answers as it did for the
    // others lately, if it did; one nobody called may answer as much as one
    // that gives large answers, and goes after those known to answer little.
    auto known = m_costs.constFind(kindKey(device, kind));
    if (known == m_costs.cend())
        known = m_costs.constFind(kind);
    const qint64 bytes = bodyBytes + (known == m_costs.cend() ? largeAnswerBytes : known->answerBytes);
    return bytes < 1 ? 0 : 1 + int(std::log2(double(bytes)));
}

void StoreTurns::grant()
{
    while (m_busy < atOnce && !m_waiting.empty()) {
        std::optional<bool> room; // asked once, when a call needs it
        // Each device's oldest call is its candidate; one that needs room
        // for its answer only while there is.
        QSet<QString> seen;
        auto best = m_waiting.end();
        bool blocked = false;
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (seen.contains(it->device))
                continue;
            seen.insert(it->device);
            if (best != m_waiting.end() && it->weight >= best->weight)
                continue;
            if (it->needsRoom) {
                if (!room)
                    room = m_room();
                if (!*room) {
                    blocked = true;
                    continue;
                }
            }
            best = it;
        }
        if (blocked && !m_retry.isActive())
            m_retry.start();
        if (best == m_waiting.end())
            return;
        Waiting chosen = std::move(*best);
        m_waiting.erase(best);
        disconnect(chosen.gone);
        ++m_busy;
        chosen.granted.settle(true);
    }
}

void StoreTurns::finished(const QString& device, const QString& kind, qint64 answerBytes)
{
    if (m_costs.size() >= m_tidyAt) {
        m_costs.removeIf([](const auto& entry) { return entry.value().used.hasExpired(forgetAfterMs); });
        m_tidyAt = std::max<qsizetype>(4096, 2 * m_costs.size());
    }
    for (const QString& key : {kindKey(device, kind), kind}) {
        Cost& cost = m_costs[key];
        cost.answerBytes = std::max(answerBytes, cost.used.isValid() ? cost.answerBytes / 2 : 0);
        cost.used.start();
    }
    --m_busy;
    grant();
}

} // namespace kobu
