#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

// Hashes and checks passwords on a thread of their own, never on the
// store's one worker, so that signing in cannot hold up orders. At most
// maximumWaiting passwords wait or are being checked; one more is refused
// at once rather than queued without end.
class PasswordHashing : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumWaiting = 8;

    explicit PasswordHashing(QObject* parent = nullptr);
    ~PasswordHashing() override;

    // The stored form of a new password (accounts::newPasswordHash).
    QCoro::Task<QString> hash(QString password);
    // Whether password is the one of storedHash (accounts::passwordMatches).
    QCoro::Task<bool> matches(QString storedHash, QString password);

private:
    template <typename T>
    QCoro::Task<T> run(std::function<T()> work);

    QThreadPool m_pool;
    int m_waiting = 0;
};

} // namespace kobu
