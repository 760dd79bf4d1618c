#pragma once

#include "backend/client/backend.h"

#include <limits>

namespace kobu::test {

// Hands every call to the store; tests override the calls they change.
// Its own channels hear no changes: the store dispatches only to its own.
class ForwardingBackend : public Backend {
public:
    explicit ForwardingBackend(Backend& inner)
        : m_inner(inner)
    {
    }
    QCoro::Task<Rows> runQuery(QueryRequest request) override { return m_inner.runQuery(std::move(request)); }
    QCoro::Task<QVariant> rpc(const QString& name, const QVariantMap& params) override { return m_inner.rpc(name, params); }
    QCoro::Task<FunctionResponse> functions(const QString& name, const QVariantMap& body) override
    {
        return m_inner.functions(name, body);
    }
    Auth& auth() override { return m_inner.auth(); }
    Storage& storage() override { return m_inner.storage(); }

protected:
    Backend& m_inner;
};

// The store, except that calls of one procedure fail with the message once
// the calls let through are used up.
class ProcedureRunningOut final : public ForwardingBackend {
public:
    ProcedureRunningOut(Backend& inner, QString procedure, QString message)
        : ForwardingBackend(inner)
        , m_procedure(std::move(procedure))
        , m_message(std::move(message))
    {
    }
    QCoro::Task<QVariant> rpc(const QString& name, const QVariantMap& params) override
    {
        if (name == m_procedure && allowed-- <= 0)
            throw BackendError(m_message);
        co_return co_await m_inner.rpc(name, params);
    }
    int allowed = std::numeric_limits<int>::max();

private:
    QString m_procedure;
    QString m_message;
};

} // namespace kobu::test
