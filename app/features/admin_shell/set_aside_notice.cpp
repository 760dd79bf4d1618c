/*
 * Turns the backend's answer about rows changed during a database upgrade into a message for the
 * user. takeSetAsideNotice() makes the call, fromAnswer() sorts the answer into two lists of table
 * names and counts, and text() writes them out as lines.
 */
#include "app/features/admin_shell/set_aside_notice.h"

#include "backend/client/backend.h"

#include <QStringList>

namespace kobu {

namespace {

QList<std::pair<QString, qint64>> countsOf(const QVariant& value)
{
    QList<std::pair<QString, qint64>> counts;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Zero counts and values that are not numbers, which convert to 0, are left out. An answer
        // of orders 3 and items 0 gives only orders, so an empty list means there is nothing to
        // report.
        if (it.value().toLongLong() > 0)
            counts.append({it.key(), it.value().toLongLong()});
    }
    return counts;
}

qint64 total(const QList<std::pair<QString, qint64>>& counts)
{
    qint64 sum = 0;
    for (const auto& [table, count] : counts)
        sum += count;
    return sum;
}

QString rowsText(qint64 count) { return count == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(count); }

void appendCounts(QStringList& lines, const QList<std::pair<QString, qint64>>& counts)
{
    for (const auto& [table, count] : counts)
        lines.append(QStringLiteral("    %1: %2").arg(table, rowsText(count)));
}

} // namespace

SetAsideNotice SetAsideNotice::fromAnswer(const QVariant& answer)
{
    // An answer that is not a map converts to an empty one and gives two empty lists, not an
    // error.
    const QVariantMap map = answer.toMap();
    return SetAsideNotice{countsOf(map.value(QStringLiteral("set_aside"))), countsOf(map.value(QStringLiteral("kept")))};
}

QString SetAsideNotice::text() const
{
    QStringList lines{QStringLiteral("While upgrading its database, Kobu found values that its rules no longer allow.")};
    if (!setAside.isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("%1 set aside, each whole as it was stored:").arg(rowsText(total(setAside))));
        appendCounts(lines, setAside);
    }
    if (!kept.isEmpty()) {
        lines.append(QString());
        const qint64 count = total(kept);
        // The wording follows the total over all tables: one row gives "refer to it", while two
        // tables with one row each give "2 rows" and "them".
        lines.append(QStringLiteral("%1 kept with a safe value in place of the one not allowed, because other rows refer to %2:")
                         .arg(rowsText(count), count == 1 ? QStringLiteral("it") : QStringLiteral("them")));
        appendCounts(lines, kept);
    }
    lines.append(QString());
    lines.append(QStringLiteral("Nothing was deleted. The audit log records this, and on the computer that holds the database "
                                "\"kobu-backend rejects\" lists these rows and \"kobu-backend rejects FILE\" exports them."));
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<SetAsideNotice> takeSetAsideNotice(QString restaurantId)
{
    // The restaurant id is taken by value, so the coroutine keeps its own copy. A failed call
    // throws to whoever awaits the task.
    auto call = backend().rpc(QStringLiteral("kobu_take_set_aside_notice"), {{QStringLiteral("p_restaurant_id"), restaurantId}});
    co_return SetAsideNotice::fromAnswer(co_await std::move(call));
}

} // namespace kobu
