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

// The answer of a server function with a 2xx status.
struct FunctionResponse {
    int status = 200;
    QVariant body;
};

// A server function answered with a status outside 2xx: the status and the
// decoded body travel with the error; the message is the body's "error"
// text when it has one.
class FunctionError : public BackendError {
public:
    FunctionError(int status, QVariant body, QString message)
        : BackendError(std::move(message), QString::number(status))
        , m_status(status)
        , m_body(std::move(body))
    {
    }
    int status() const { return m_status; }
    const QVariant& body() const { return m_body; }

private:
    int m_status;
    QVariant m_body;
};

// Codes of the errors the store raises itself.
namespace errorcode {
inline constexpr const char* notSingle = "PGRST116";
inline constexpr const char* unknownProcedure = "PGRST202";
inline constexpr const char* unknownRelation = "PGRST200";
inline constexpr const char* badRequest = "PGRST100";
inline constexpr const char* unknownTable = "42P01";
inline constexpr const char* unknownColumn = "42703";
inline constexpr const char* invalidValue = "22P02";
inline constexpr const char* notAllowed = "42501";
inline constexpr const char* refused = "P0001";
// The database file is damaged, foreign or from a newer version: nothing is
// opened and the file is left alone.
inline constexpr const char* unusableDatabase = "KOBU-DB";
// The server of a remote backend, or the database behind a store, could not
// be reached: the call was not made, or (a remote call whose answer never
// came) its outcome is unknown; the message says which.
inline constexpr const char* unreachable = "KOBU-NET";
// The database stopped answering while it committed a write: whether the
// write was kept is unknown.
inline constexpr const char* outcomeUnknown = "KOBU-UNSURE";
// The admin passcode check is locked for a while after too many wrong
// tries; the message says for how long.
inline constexpr const char* passcodeLocked = "KOBU-LOCKED";
// The session token a call carried has ended (signed out, expired, or its
// password changed elsewhere).
inline constexpr const char* sessionEnded = "PGRST301";
// Too much of one kind of work is waiting (password checks): refused at
// once, to be tried again in a moment.
inline constexpr const char* busy = "KOBU-BUSY";
// The signed-in user is no active member of the restaurant the call names
// (removed, locked, or never one): its rows are not read as none.
inline constexpr const char* notMember = "KOBU-NOT-MEMBER";
} // namespace errorcode

} // namespace kobu
