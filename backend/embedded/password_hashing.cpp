#include "backend/embedded/password_hashing.h"

#include "backend/client/types.h"
#include "backend/embedded/accounts.h"
#include "backend/embedded/next_turn.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <variant>

namespace kobu {

PasswordHashing::PasswordHashing(QObject* parent)
    : QObject(parent)
{
    // One at a time: argon2id takes a core and 64 MB while it runs, and the
    // other cores stay with the store and the answers.
    m_pool.setMaxThreadCount(1);
}

PasswordHashing::~PasswordHashing() { m_pool.waitForDone(); }

template <typename T>
QCoro::Task<T> PasswordHashing::run(std::function<T()> work)
{
    if (m_waiting >= maximumWaiting) {
        co_await nextTurn();
        throw BackendError(QStringLiteral("The server is busy checking passwords. Try again in a moment."),
                           QString::fromLatin1(errorcode::busy));
    }
    ++m_waiting;
    const QPointer<PasswordHashing> self(this);
    using Outcome = std::variant<T, BackendError>;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    m_pool.start([promise, work] {
        try {
            promise->addResult(Outcome(std::in_place_index<0>, work()));
        } catch (const BackendError& error) {
            promise->addResult(Outcome(std::in_place_index<1>, error));
        }
        promise->finish();
    });
    Outcome outcome = co_await future;
    if (self)
        --self->m_waiting;
    if (const auto* error = std::get_if<BackendError>(&outcome))
        throw *error;
    co_return std::get<T>(std::move(outcome));
}

QCoro::Task<QString> PasswordHashing::hash(QString password)
{
    return run<QString>([password] { return accounts::newPasswordHash(password); });
}

QCoro::Task<bool> PasswordHashing::matches(QString storedHash, QString password)
{
    return run<bool>([storedHash, password] { return accounts::passwordMatches(storedHash, password); });
}

} // namespace kobu
