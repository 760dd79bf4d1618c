#pragma once

#include "backend/remote/turn_queue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <list>
#include <optional>

namespace kobu {

// The calls of the network go to the store one at a time, the short before
// the long: the next is the oldest waiting call of the device whose call is
// expected to hold the store least, and among alike (within a factor of
// two) that of the device whose turns lately (each counting at least
// leastTurnUs, halved each usageHalfLifeMs) add up to least, then in the
// order they came; a device's own calls keep their order. A call's
// expected turn is the longest its device's calls of that kind took lately
// (else the longest any device's calls of that kind took lately, else
// unknownTurnUs), weighed when the next is chosen, by what is known then.
// Time, not bytes: a small read may be costly. So a crowd's long calls hold
// up only one another, devices new to a kind count as its heaviest callers,
// and a terminal's ordinary call waits for the one call already at the
// store, whatever waits behind it. A call waits in its raw form (its body
// is read once it has its turn), and only while its connection lasts. A
// call whose kind may give a large answer (it did lately from this device,
// or the device has not called it yet) has its turn only while room(its
// device) says the answers held leave room for one more; else it waits
// until retry() or a moment passed, while calls with small answers go on.
// A kind comes from a closed set (the caller's routes and registered
// names), never from a client's text; what is remembered per device is kept
// for a bounded number of devices, and a device beyond them is weighed as
// one new to the kind and to the store.
class StoreTurns : public QObject {
    Q_OBJECT
public:
    // One at a time: the store's one worker takes them in turn anyway, and
    // between them it is free for what waits behind every call (sign-ins).
    static constexpr int atOnce = 1;
    static constexpr int roomRetryMs = 100;
    // Devices whose calls are remembered at once.
    static constexpr qsizetype maximumDevices = 4096;
    // What a kind's longest turn and largest answer lately count, halved
    // each while.
    static constexpr qint64 kindMemoryMs = 60 * 1000;
    // A device's turns lately count half after this, a quarter after twice
    // this, and so on; a turn counts as at least leastTurnUs.
    static constexpr qint64 usageHalfLifeMs = 2 * 1000;
    static constexpr qint64 leastTurnUs = 200;
    // A call of a kind nobody called lately is expected to take this long.
    static constexpr qint64 unknownTurnUs = 50 * 1000;

    // storeTimeNs, where given, tells how long the store worked in all: a
    // turn counts that, not the time its caller took to take the answer.
    explicit StoreTurns(std::function<bool(const QHostAddress& device)> room, std::function<qint64()> storeTimeNs = {},
                        QObject* parent = nullptr);
    ~StoreTurns() override;

    // One call's place at the store, until it is released or destroyed; how
    // long it was held and the size of its answer are remembered.
    class Turn {
    public:
        Turn() = default;
        Turn(StoreTurns* turns, QHostAddress device, QString kind);
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        ~Turn() { release(); }
        void answered(qint64 bytes) { m_answerBytes = bytes; }
        void release();

    private:
        QPointer<StoreTurns> m_turns;
        QHostAddress m_device;
        QString m_kind;
        qint64 m_answerBytes = 0;
        QElapsedTimer m_held;
        qint64 m_storeAtStartNs = 0;
    };
    // Answers from this size count against the room for answers.
    static constexpr qint64 largeAnswerBytes = 64 * 1024;

    // A turn for a call of this kind (one of a closed set) from device;
    // none once caller is destroyed first.
    QCoro::Task<std::optional<Turn>> acquire(QHostAddress device, QString kind, QPointer<QObject> caller);
    // Room for answers may be back.
    void retry();
    int waitingCount() const { return int(m_waiting.size()); }

private:
    struct Waiting {
        QHostAddress device;
        QString kind;
        quint64 order = 0;
        Pending<bool> granted;
        QMetaObject::Connection gone;
    };
    // A device's calls of one kind: their largest answer and longest turn
    // lately, each halved at every call that gave less.
    struct DeviceKind {
        qint64 answerBytes = 0;
        qint64 turnUs = 0;
    };
    // A kind's, for all devices: its largest answer and longest turn, and
    // how long ago each was.
    struct KindCost {
        qint64 answerBytes = 0;
        QElapsedTimer answerAt;
        qint64 turnUs = 0;
        QElapsedTimer turnAt;
    };
    struct DeviceCosts {
        QHash<QString, DeviceKind> byKind;
        QElapsedTimer used;
        double turnsLately = 0; // microseconds, as of used
    };
    void grant();
    void finished(const QHostAddress& device, const QString& kind, qint64 answerBytes, qint64 turnUs);
    const DeviceKind* deviceKind(const QHostAddress& device, const QString& kind) const;
    bool needsRoom(const QHostAddress& device, const QString& kind) const;
    // Whose call goes first, as classes (within a factor of two alike):
    // this call's expected turn, then its device's turns lately.
    std::pair<int, int> weight(const QHostAddress& device, const QString& kind) const;

    std::function<bool(const QHostAddress&)> m_room;
    std::function<qint64()> m_storeTimeNs;
    std::list<Waiting> m_waiting;
    int m_busy = 0;
    quint64 m_order = 0;
    QHash<QString, KindCost> m_kindCosts;
    QHash<QHostAddress, DeviceCosts> m_deviceCosts;
    QElapsedTimer m_tidied;
    QTimer m_retry;
};

} // namespace kobu
