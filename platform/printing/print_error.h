#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace kobu {

// A print job that failed; the message is the user-facing text that callers
// show after their own prefix.
class PrintError : public std::exception {
public:
    explicit PrintError(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {
    }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace kobu
