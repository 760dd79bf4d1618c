/*
 * Delays the embedded store's answers and uses the delay to switch a tab at each point where an
 * action waits. Answers pass through the hook set in the constructor, which counts them, takes the
 * pending step when its turn comes and delivers from a timer. runSwitchingAtEachWait makes a new
 * SlowedStore for each run, moving the step one answer further; restaurantRows turns a
 * restaurant's rows into text for comparing.
 */
#include "tests/support/slowed_store.h"

#include "backend/embedded/store.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QTimer>

namespace kobu::test {

SlowedStore::SlowedStore(EmbeddedBackend& store, int lateMs)
    : m_store(store)
    , m_lateMs(lateMs)
{
    m_store.setAnswerHold([this](std::function<void()> answer) {
        if (!m_holding) {
            answer();
            return;
        }
        // With during(2, step) the first answer takes m_until from 2 to 1 and the second to 0, so
        // step runs before the second answer is even put on its timer.
        if (m_step && --m_until == 0) {
            m_taken = true;
            // Moved out of m_step before it runs, so store calls made by the step itself find none
            // waiting.
            const std::function<void()> step = std::exchange(m_step, nullptr);
            step();
        }
        ++m_pending;
        QTimer::singleShot(m_lateMs, [this, answer = std::move(answer)] {
            --m_pending;
            answer();
        });
    });
}

SlowedStore::~SlowedStore()
{
    // The timers and the hook hold this, so the answers must be in and the hook removed before the
    // object goes.
    release();
    m_store.setAnswerHold(nullptr);
}

void SlowedStore::during(int n, std::function<void()> step)
{
    m_until = n;
    m_taken = false;
    m_step = std::move(step);
}

void SlowedStore::release()
{
    m_step = nullptr;
    // An answer dropped here would leave its caller waiting for ever.
    waitUntil([this] { return m_pending == 0; });
    m_holding = false;
}

int runSwitchingAtEachWait(EmbeddedBackend& store, const SwitchingAction& action, int lateMs)
{
    for (int n = 1;; ++n) {
        // Runs before the store is slowed, so its own answers do not count. An action with two
        // waits is switched at n = 1 and n = 2, finds no third answer at n = 3 and gives 2.
        action.start();
        bool switched = false;
        {
            SlowedStore slowed(store, lateMs);
            slowed.during(n, action.switchTab);
            await(action.act());
            switched = slowed.stepTaken();
            // What the switch started (the other restaurant's load, audit
            // entries on their way) settles before the checks.
            for (int round = 0; round < 3; ++round) {
                slowed.release();
                processEvents();
            }
        }
        action.check(switched);
        if (!switched || ::testing::Test::HasFatalFailure())
            return n - 1;
    }
}

QString restaurantRows(EmbeddedBackend& store, const QString& restaurantId, const QStringList& leaveOut)
{
    // Hidden columns too (a passcode hash), so the store is read directly.
    const QVariant rows = store.runAsStoreNow(
        [](StoreTransaction& transaction, const QVariantMap& arguments) {
            const QVariant id = arguments.value(QStringLiteral("id"));
            // The catalogue names the tables, so a new one with a restaurant_id column is covered
            // by itself. The restaurants table matches once for each of its columns, hence
            // DISTINCT.
            StoreStatement tables = transaction.sql(QStringLiteral(
                "SELECT DISTINCT m.name FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS c "
                "WHERE m.type = 'table' AND (c.name = 'restaurant_id' OR m.name = 'restaurants') ORDER BY m.name"));
            QStringList names;
            while (tables.next())
                names << tables.value(0).toString();
            QVariantMap all;
            const QStringList skipped = arguments.value(QStringLiteral("leave_out")).toStringList();
            for (const QString& table : std::as_const(names)) {
                if (skipped.contains(table))
                    continue;
                StoreStatement columns = transaction.sql(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
                QStringList columnNames;
                while (columns.next())
                    columnNames << columns.value(0).toString();
                const QString key = table == QLatin1String("restaurants") ? QStringLiteral("id") : QStringLiteral("restaurant_id");
                // The names come from the store's own catalogue.
                StoreStatement read = transaction.sql(QStringLiteral("SELECT * FROM \"%1\" WHERE %2 = ? ORDER BY rowid").arg(table, key), {id});
                QVariantList tableRows;
                while (read.next()) {
                    QVariantMap row;
                    for (int column = 0; column < columnNames.size(); ++column)
                        row.insert(columnNames.at(column), read.value(column));
                    tableRows << row;
                }
                all.insert(table, tableRows);
            }
            return QVariant(all);
        },
        {{QStringLiteral("id"), restaurantId}, {QStringLiteral("leave_out"), leaveOut}});
    // Map keys are sorted and rows come in rowid order, so unchanged rows give the same text.
    return QString::fromUtf8(QJsonDocument::fromVariant(rows).toJson(QJsonDocument::Compact));
}

} // namespace kobu::test
