#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <exception>

namespace kobu {

// One backend row: column name to typed value (see the store's typing rules).
using Row = QVariantMap;
using Rows = QList<Row>;

// Every failure of a backend call. `code` follows the hosted backend's codes
// where callers look at them ("PGRST202" for an unknown procedure, "P0001"
// for a refusal by a procedure, "PGRST116" for a single-row read that did
// not match exactly one row).
class BackendError : public std::exception {
public:
    BackendError(QString message, QString code = {})
        : m_message(std::move(message))
        , m_code(std::move(code))
        , m_what(m_message.toUtf8())
    {
    }
    const QString& message() const { return m_message; }
    const QString& code() const { return m_code; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_code;
    QByteArray m_what;
};

} // namespace kobu
