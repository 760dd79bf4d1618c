#pragma once

#include <QObject>
#include <QString>

#include <exception>

namespace kobu {

// The store refused a read or a call because the signed-in user is no
// member of the restaurant it named (removed or locked since signing in).
bool isNotMemberError(const std::exception& error);

// What every tab says in the restaurant's place then.
QString notMemberMessage();

// Where the tabs tell it: the shell hears it and shows the message in every
// tab's place, so no tab goes on showing the restaurant's figures.
class MembershipNotices : public QObject {
    Q_OBJECT
public:
    static MembershipNotices& instance();

signals:
    void lost(const QString& restaurantId);

private:
    MembershipNotices() = default;
};

// Tells the shell that the user is no member of the restaurant any more.
void reportMembershipLost(const QString& restaurantId);

} // namespace kobu
