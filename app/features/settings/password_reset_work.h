#pragma once

#include "app/features/settings/restaurant_users_work.h"
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

// One opening of the temporary password dialog: the role's members to
// choose from, the chosen one, and the password the server function gave.
// It lives and dies with its dialog; an answer that comes back after that
// is dropped.
class RestaurantUserPasswordReset : public QObject {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& message, bool isError)>;

    RestaurantUserPasswordReset(RestaurantSummary restaurant, QString role, const QList<RestaurantUserAssignment>& members,
                                Notify notify, QObject* parent = nullptr);

    // The members the dialog offers: of this role, active, with an e-mail.
    static QList<RestaurantUserAssignment> candidatesFor(const QString& role, const QList<RestaurantUserAssignment>& members);
    // Why the dialog must not open, or empty when it may.
    static QString refusal(const UserAccess& access, const RestaurantSummary& restaurant, const QString& role,
                           const QList<RestaurantUserAssignment>& members);

    QString role() const { return m_role; }
    const QList<RestaurantUserAssignment>& candidates() const { return m_candidates; }
    QString selectedEmail() const { return m_selected; }
    // Choosing another person empties the password shown for the last one.
    void select(const QString& email);
    bool isGenerating() const { return m_generating; }
    QString password() const { return m_password; }

    QCoro::Task<> generatePassword();
    // Copies the shown password; the clipboard forgets it after a minute.
    void copyPassword();

signals:
    void changed();

private:
    RestaurantSummary m_restaurant;
    QString m_role;
    QList<RestaurantUserAssignment> m_candidates;
    Notify m_notify;
    QString m_selected;
    QString m_password;
    bool m_generating = false;
};

} // namespace kobu
