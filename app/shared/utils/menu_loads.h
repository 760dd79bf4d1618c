#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

class QObject;

namespace kobu {

class RealtimeChannel;

// The loads of a tab that keeps a restaurant's menu live (the Menu and POS
// tabs). Each load is numbered: a load finishing late never brings back its
// menu over a newer one, yet ahead of a newer one still running it is the
// freshest and applies. Only the latest full load settles the status line.
class MenuLoads {
public:
    // Numbers a new load.
    quint64 begin(bool full);
    // A read of the menu, numbered or not, keeps the tab busy until it ends.
    void readStarted() { ++m_running; }
    void readEnded() { --m_running; }
    // True once for a load whose menu is newer than the one applied: the
    // caller applies it.
    bool claim(quint64 sequence);
    bool settlesStatus(quint64 sequence) const { return sequence == m_fullSequence; }
    // Loads begun before now read what is no longer shown.
    void discardBegun() { m_appliedSequence = m_sequence; }

    quint64 count() const { return m_sequence; }
    bool isRunning() const { return m_running > 0; }

private:
    quint64 m_sequence = 0;
    quint64 m_fullSequence = 0;
    quint64 m_appliedSequence = 0;
    int m_running = 0;
};

// The restaurant's channel for a live menu: any change to its rows in one of
// tables calls onChange while receiver lives. Null for an empty id.
RealtimeChannel* subscribeMenuChannel(const QString& namePrefix, const QString& restaurantId,
                                      std::initializer_list<const char*> tables, const QObject* receiver,
                                      std::function<void()> onChange);

} // namespace kobu
