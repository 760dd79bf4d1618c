#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>
#include <list>

namespace kobu {

// Hashes and checks passwords on a thread of their own, never on the
// store's one worker, so that signing in cannot hold up orders. At most
// maximumWaiting passwords wait or are being checked, and they are shared
// fairly between those who ask (an address of the network): the check of
// whoever asked least lately goes first, and when every place is taken, the
// one who asked most lately gives up a place (or is refused at once) rather
// than anyone waiting without end. So a device that keeps the checks busy
// only ever pushes back itself.
class PasswordHashing : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumWaiting = 8;
    // An asker's earlier checks count half after this, a quarter after
    // twice this, and so on.
    static constexpr qint64 memoryHalfLifeMs = 5 * 60 * 1000;

    explicit PasswordHashing(QObject* parent = nullptr);
    ~PasswordHashing() override;

    // The stored form of a new password (accounts::newPasswordHash).
    QCoro::Task<QString> hash(QString password, QString asker = {});
    // Whether password is the one of storedHash (accounts::passwordMatches).
    QCoro::Task<bool> matches(QString storedHash, QString password, QString asker = {});
    // Waits about as long as a check takes, without making one: the answer
    // for an address no account has comes after the same time as for one
    // that has, and costs nothing.
    QCoro::Task<> waitAsLongAsACheck();

private:
    struct Waiting {
        QString asker;
        double standing = 0; // the asker's checks lately, this one included
        quint64 order = 0;
        std::function<void()> start; // hands the work to the thread
        std::function<void()> refuse; // gives the caller the busy refusal
    };
    // Whose check goes first: the one who asked least lately, then the
    // earlier; the last of all gives way when every place is taken.
    static bool goesBefore(const Waiting& a, const Waiting& b);
    template <typename T>
    QCoro::Task<T> run(std::function<T()> work, QString asker);
    // The asker's standing once this check is counted.
    double count(const QString& asker);
    // Hands the best waiting check to the thread when it is free.
    void startNext();
    void finished(qint64 tookMs);

    QThreadPool m_pool;
    std::list<Waiting> m_waiting;
    bool m_checking = false;
    quint64 m_order = 0;
    struct Standing {
        double count = 0;
        QDateTime at;
    };
    QHash<QString, Standing> m_standings;
    qsizetype m_tidyAt = 1024;
    // How long a check took lately, in milliseconds.
    double m_checkMs = 60;
};

} // namespace kobu
