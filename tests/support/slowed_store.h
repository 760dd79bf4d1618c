#pragma once

#include "backend/embedded/embedded_backend.h"

#include <QString>

#include <functional>

namespace kobu::test {

// The store answers every call lateMs later, as a kobu-server on the
// restaurant's network does. A step (a restaurant switch) can be taken while
// a chosen answer is on its way, as a user would while the screen waits.
class SlowedStore {
public:
    explicit SlowedStore(EmbeddedBackend& store, int lateMs = 60);
    ~SlowedStore();
    SlowedStore(const SlowedStore&) = delete;
    SlowedStore& operator=(const SlowedStore&) = delete;

    // Takes step once, while the n-th answer from now (1: the next) waits.
    void during(int n, std::function<void()> step);
    bool stepTaken() const { return m_taken; }
    // Answers on their way back now.
    int pending() const { return m_pending; }
    // Waits for every answer on its way, then answers at once from now on.
    void release();

private:
    EmbeddedBackend& m_store;
    int m_lateMs;
    int m_until = 0;
    int m_pending = 0;
    bool m_taken = false;
    bool m_holding = true;
    std::function<void()> m_step;
};

// One action run on a store that answers late, with its tab handed another
// restaurant while one of the action's answers is on its way.
struct SwitchingAction {
    // A fresh tab on the first restaurant, and what the action works on.
    std::function<void()> start;
    std::function<QCoro::Task<>()> act;
    // Hands the tab the other restaurant, as the shell does.
    std::function<void()> switchTab;
    // After each run, once the store is quiet; switched tells whether the
    // tab was switched before the action ended.
    std::function<void(bool switched)> check;
};

// Runs the action with the switch during its first answer, then during its
// second, and so on, and once more where the action ends first (so check
// sees it work). Gives the number of runs with a switch.
int runSwitchingAtEachWait(EmbeddedBackend& store, const SwitchingAction& action, int lateMs = 60);

// Every row of every table that belongs to the restaurant (its own row and
// each row naming it in restaurant_id), as one text: two calls give the same
// text when nothing was written for it in between. Tables in leaveOut are
// not read.
QString restaurantRows(EmbeddedBackend& store, const QString& restaurantId, const QStringList& leaveOut = {});

} // namespace kobu::test
