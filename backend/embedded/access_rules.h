#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>

namespace kobu {

// Who a store call acts for.
struct Actor {
    enum class Kind { Anonymous, User, Service };
    Kind kind = Kind::Anonymous;
    QString userId;
    // Which remote call this is (kobu-server's client and call number), so
    // the caller hears its own changes only after its call returned.
    QString origin;
    // A caller known so far only by its session token (kobu-server's): the
    // store finds its user in the call's own transaction, and refuses the
    // call when the token names no live session.
    QString sessionToken;

    static Actor service() { return Actor{Kind::Service, {}, {}, {}}; }
    static Actor user(const QString& id) { return id.isEmpty() ? Actor{} : Actor{Kind::User, id, {}, {}}; }
    static Actor session(const QString& token) { return token.isEmpty() ? Actor{} : Actor{Kind::User, {}, {}, token}; }
};

namespace role {
inline constexpr unsigned admin = 1;
inline constexpr unsigned manager = 2;
inline constexpr unsigned waiter = 4;
inline constexpr unsigned cook = 8;
inline constexpr unsigned platformAdmin = 16;
inline constexpr unsigned member = admin | manager | waiter | cook;
} // namespace role

// A stored role name ("owner" reads as admin) as a role bit; 0 for others.
unsigned roleBit(const QString& storedRole);

enum class Access { Read, Insert, Update, Delete, Events };

// What one user holds, loaded once per call.
struct StoreCaller {
    Actor actor;
    QString email;
    bool platformAdmin = false;
    QHash<QString, unsigned> restaurantRoles; // active memberships only

    bool isService() const { return actor.kind == Actor::Kind::Service; }
};

// A condition on the rows of a table (alias "t") that the user may touch.
struct RowRule {
    bool all = false;
    bool none = false;
    QString sql;
    QVariantList binds;
};

RowRule rowRule(const QString& table, Access access, const StoreCaller& user);
// Whether the user may touch this row (a write's new row, an event's row).
bool rowAllowed(const QString& table, Access access, const StoreCaller& user, const QVariantMap& row);
// Columns a write's WITH CHECK looks at.
QString scopeColumn(const QString& table);
// Whether the table's rows belong to one restaurant each (scopeColumn names
// it) and only its members reach them.
bool restaurantScoped(const QString& table);

// Whether some of the table's updates or inserts depend on the columns written.
bool hasColumnRules(const QString& table);
// The part of an update's patch this user may write to this row as it stands.
// A cook's menu edit loses the columns a cook may not change (empty when
// nothing is left); any other refusal throws BackendError 42501.
struct RowFacts {
    bool ownerTabRecorded = true; // a tabbed order has its owner-tab ledger row
    // What an order's lines come to (unit price times quantity): readers
    // take it for a subtotal stored as 0. Known when a write changes totals.
    double linesSubtotal = 0;
};
QVariantMap permittedPatch(const QString& table, const StoreCaller& user, const QVariantMap& current,
                           const QVariantMap& patch, const RowFacts& facts = {});
// A new row as this user may write it: a new order takes the store's time
// (now) and must start open and unpaid. Throws BackendError 42501 when the
// row's content is not this user's to write.
QVariantMap permittedNewRow(const QString& table, const StoreCaller& user, const QVariantMap& row, const QString& now);

// How an order stands settled, in the words refusals use: "cancelled", "on
// an owner tab", "paid" or "completed"; empty while it is open.
QString orderSettledAs(const QVariantMap& order);
// Whoever writes: once an order is paid, cancelled or on an owner tab, its
// bill and payment columns keep their values; once it is completed (or the
// write settles it), its bill may only be written down as it stands, the
// automatic GST line added where it has none and the totals adding up.
// Throws BackendError 42501 otherwise. The patch may hold values as stored
// or as given.
void checkOrderBillChange(const QVariantMap& current, const QVariantMap& patch, const RowFacts& facts);

} // namespace kobu
