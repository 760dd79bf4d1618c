/*
 * Deals with stored rows that break a check a migration is about to add. takeAddedChecks pulls the
 * new checks out of a script, and settleRowsBreaking finds the rows that break them. A row nothing
 * refers to is deleted, while one that others refer to stays with a replacement value. Both kinds
 * are collected in a SetAsideRows list with their original content, which recordSetAside later
 * writes to migration_rejects and sums up in the audit logs. Database access goes through
 * MigrationDatabase, so the rules here are not tied to one engine.
 */
#include "backend/embedded/set_aside_rows.h"

#include "backend/client/types.h"
#include "backend/embedded/schema.h"
#include "backend/embedded/values.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cmath>

namespace kobu {

namespace {

QString quoted(const QString& name)
{
    // A quote inside the name is doubled, so a"b becomes "a""b" and stays one identifier.
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Turns a stored value into JSON without losing what JSON cannot express: NaN and the infinities
// become words, and a blob becomes hex text, so the bytes 0a ff read x'0aff'. Booleans become 1 or
// 0.
QJsonValue storedJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isnan(number))
            return QStringLiteral("NaN");
        if (std::isinf(number))
            return number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return number;
    }
    case QMetaType::QByteArray:
        return QStringLiteral("x'%1'").arg(QString::fromLatin1(value.toByteArray().toHex()));
    default:
        return value.toString();
    }
}

} // namespace

QString storedValueText(const QVariant& value)
{
    const QJsonValue json = storedJson(value);
    if (json.isString())
        return json.toString();
    // A JSON document holds an array or object at its top, so the value is wrapped in an array and
    // the brackets are cut off again: 5 becomes [5] and then 5. Null comes out as the word null.
    return QString::fromUtf8(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

namespace {

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// "orders 2, menu_items 1"
QString countsText(const QMap<QString, QSet<qint64>>& rows)
{
    // The map keeps its keys sorted, so the tables come in name order.
    QStringList parts;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        parts.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value().size()));
    return parts.join(QStringLiteral(", "));
}

QJsonObject countsJson(const QMap<QString, QSet<qint64>>& rows)
{
    QJsonObject counts;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        counts.insert(it.key(), it.value().size());
    return counts;
}

qsizetype rowCount(const QMap<QString, QSet<qint64>>& rows)
{
    qsizetype count = 0;
    for (const QSet<qint64>& ids : rows)
        count += ids.size();
    return count;
}

// What one audit entry reports. Row ids are kept in sets, so a row that two migrations report
// counts once for its table.
struct Tally {
    QMap<QString, QSet<qint64>> setAside;
    QMap<QString, QSet<qint64>> kept;
    QStringList migrations;
};

} // namespace

// Adds the undeclared links to the declared ones; a row that only a loose reference points at
// would otherwise look free to delete. For orders this adds order_id of kobu_owner_tabs and of
// inventory_movements.
QList<RowReference> MigrationDatabase::referencesTo(const QString& table)
{
    QList<RowReference> references = declaredReferencesTo(table);
    for (const LooseReference& loose : looseReferences) {
        if (table == QLatin1String(loose.target))
            references.append(RowReference{QLatin1String(loose.table), QLatin1String(loose.column), QStringLiteral("id")});
    }
    return references;
}

// Reads a declared default as a plain value, or gives an invalid one when it is an expression.
// 'it''s' gives it's, '{}'::jsonb gives {}, 5 gives an integer and 0.5 a real, while
// CURRENT_TIMESTAMP gives nothing.
QVariant constantDefault(const QVariant& declared)
{
    if (declared.isNull())
        return {};
    const QString text = declared.toString().trimmed();
    static const QRegularExpression quotedText(QStringLiteral("^'((?:[^']|'')*)'(?:::[\\w ]+)?$"));
    const QRegularExpressionMatch match = quotedText.match(text);
    if (match.hasMatch())
        return match.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    bool whole = false;
    const qint64 integer = text.toLongLong(&whole);
    if (whole)
        return integer;
    bool real = false;
    const double number = text.toDouble(&real);
    return real ? QVariant(number) : QVariant();
}

// Collects the added checks and removes them from script. Each statement must start its line and
// fit on it, since the dot does not match a line break. The greedy match runs to the last ");", so
// CHECK (length(name) <= 20); gives length(name) <= 20 with its inner brackets whole.
QList<AddedCheck> takeAddedChecks(QString& script)
{
    static const QRegularExpression statement(
        QStringLiteral("^ALTER TABLE (\\w+) ADD CONSTRAINT (\\w+) CHECK \\((.*)\\);[ \\t]*\\n?"),
        QRegularExpression::MultilineOption);
    QList<AddedCheck> checks;
    QRegularExpressionMatchIterator found = statement.globalMatch(script);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        checks.append(AddedCheck{match.captured(1), match.captured(2), match.captured(3)});
    }
    script.remove(statement);
    return checks;
}

namespace {

// Whether text names the word whole; a pattern per column compiled on every
// start cost more than the rest of a new store's migrations.
bool namesWord(const QString& text, const QString& word)
{
    const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    // A match counts only with no word character on either side: "menu_item_id > 0" does not name
    // item_id, because an underscore comes before it. The search then goes on one character
    // further. An empty word is never found.
    for (qsizetype at = text.indexOf(word); at >= 0 && !word.isEmpty(); at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        if ((at == 0 || !wordChar(text.at(at - 1))) && (end == text.size() || !wordChar(text.at(end))))
            return true;
    }
    return false;
}

} // namespace

// Finds the one column a check is about, which is the column settleRowsBreaking may change to make
// a row pass. Naming it twice is fine, as in "price >= 0 AND price < 100", because columns are
// counted and not mentions.
QString checkedColumn(const AddedCheck& check, const QList<UpgradeColumn>& columns)
{
    QStringList named;
    for (const UpgradeColumn& column : columns) {
        if (namesWord(check.expression, column.name))
            named.append(column.name);
    }
    if (named.size() != 1)
        throw BackendError(QStringLiteral("The check %1 must name exactly one column of %2.").arg(check.name, check.table));
    return named.first();
}

QString rowAsJson(const QStringList& columns, const QVariantList& values)
{
    QJsonObject row;
    // A missing value is written as null, so a short list still gives every column a key.
    for (qsizetype i = 0; i < columns.size(); ++i)
        row.insert(columns.at(i), storedJson(values.value(i)));
    return QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

QString restaurantOfRow(const QString& table, const QVariantMap& row)
{
    // A restaurant's own row is keyed by id; other tables use restaurant_id. A table without that
    // column gives an empty string.
    const QVariant restaurant = row.value(table == QLatin1String("restaurants") ? QStringLiteral("id") : QStringLiteral("restaurant_id"));
    return restaurant.isNull() ? QString() : restaurant.toString();
}

// Whether some row elsewhere holds this row's key, by a declared or a loose reference. tableOf
// translates a table's name to the one it has in the database at that moment, for callers that
// work while tables are renamed.
bool isNamedByOthers(MigrationDatabase& db, const QString& table, const QVariantMap& row,
                     const std::function<QString(const QString&)>& tableOf)
{
    for (const RowReference& reference : db.referencesTo(table)) {
        const QVariant key = row.value(reference.targetColumn);
        // A null key cannot be referred to.
        if (key.isNull() || !key.isValid())
            continue;
        const QString source = tableOf(reference.table);
        // The loose references are a fixed list, so they can name a table that this database does
        // not have.
        if (!db.hasTable(source))
            continue;
        const QList<QVariantList> naming =
            db.select(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(quoted(source), quoted(reference.column)), {key});
        if (!naming.isEmpty())
            return true;
    }
    return false;
}

// Lists replacement values for one column, the preferred ones first; the caller writes them in
// turn and keeps the first that passes. Null leads where the column allows it, then the declared
// default, then values that suit the kind, and last plain ones by storage type. Nothing here
// checks the rule itself.
QVariantList safeValues(MigrationDatabase& db, const QString& table, const UpgradeColumn& column, qint64 rowid,
                        const QVariant& current)
{
    QVariantList values;
    if (!column.notNull)
        values.append(QVariant());
    if (column.constantDefault.isValid())
        values.append(column.constantDefault);
    if (column.kind == QLatin1String("timestamp") || column.kind == QLatin1String("date")) {
        // Rows went in in time order: the row before is the nearest time known.
        const QList<QVariantList> before = db.select(QStringLiteral("SELECT %1 FROM %2 WHERE rowid < ? AND %1 IS NOT NULL "
                                                                    "ORDER BY rowid DESC LIMIT 1")
                                                         .arg(quoted(column.name), quoted(table)),
                                                     {rowid});
        if (!before.isEmpty())
            values.append(before.first().value(0));
        const QString now = canonicalTimestamp(clock().nowUtc());
        // A date column takes the first ten characters of the timestamp, its date part.
        values.append(column.kind == QLatin1String("date") ? now.left(10) : now);
    } else if (column.kind == QLatin1String("json_array")) {
        values.append(QStringLiteral("[]"));
    } else if (column.kind == QLatin1String("json_object")) {
        values.append(QStringLiteral("{}"));
    }
    if (column.type == QLatin1String("INTEGER")) {
        values.append(qint64(0));
        // One follows zero for rules such as "quantity > 0", which zero would still break.
        values.append(qint64(1));
    } else if (column.type == QLatin1String("REAL")) {
        values.append(0.0);
    } else {
        values.append(QString());
        // Built from the old value and the rowid, so that rows which must differ do not end up
        // with the same text: "open" in row 17 gives "open-17".
        if (!current.isNull())
            values.append(QStringLiteral("%1-%2").arg(storedValueText(current)).arg(rowid));
    }
    return values;
}

// Settles the existing rows against the new checks, table by table, before those checks are in
// force. Each breaking row adds one entry to into, even when it breaks several checks. Throws when
// a row has to stay but no value makes it pass.
void settleRowsBreaking(MigrationDatabase& db, const QList<AddedCheck>& checks, const QString& migration,
                        SetAsideRows& into)
{
    QStringList tables;
    for (const AddedCheck& check : checks) {
        if (!tables.contains(check.table))
            tables.append(check.table);
    }
    for (const QString& table : tables) {
        const QList<UpgradeColumn> columns = db.columns(table);
        QStringList names;
        QStringList selected;
        for (const UpgradeColumn& column : columns) {
            names.append(column.name);
            selected.append(quoted(column.name));
        }
        struct Rule {
            AddedCheck check;
            QString column;
            QString broken; // the condition of a row that breaks it
        };
        QList<Rule> rules;
        QStringList anyBroken;
        for (const AddedCheck& check : checks) {
            if (check.table != table)
                continue;
            // When the check comes out null, so does its NOT, and WHERE leaves the row out; a
            // CHECK lets such a row pass too.
            rules.append(Rule{check, checkedColumn(check, columns), QStringLiteral("NOT (%1)").arg(db.dialect(check.expression))});
            anyBroken.append(rules.last().broken);
        }
        // One query finds the rows that break at least one of the table's checks. The whole result
        // is in hand before the loop starts to change and delete rows.
        const QList<QVariantList> breaking = db.select(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY rowid")
                                                           .arg(selected.join(QStringLiteral(", ")), quoted(table),
                                                                anyBroken.join(QStringLiteral(" OR "))));
        for (const QVariantList& found : breaking) {
            const qint64 rowid = found.value(0).toLongLong();
            // The rowid was selected first; without it the values line up with names.
            const QVariantList values = found.mid(1);
            QVariantMap row;
            for (qsizetype i = 0; i < names.size(); ++i)
                row.insert(names.at(i), values.value(i));
            // The row is copied to JSON before anything is written, so the entry holds its
            // original values.
            SetAsideRow entry{table, rowid, restaurantOfRow(table, row), rowAsJson(names, values), {}, false, migration};
            // The tables carry their own names at this point, so the name maps to itself. The
            // question is asked anew per row, because earlier deletions may have removed the rows
            // that referred to this one.
            const bool named = isNamedByOthers(db, table, row, [](const QString& name) { return name; });
            QStringList reasons;
            for (const Rule& rule : std::as_const(rules)) {
                // The joined query does not say which rule broke, so each is asked again. A
                // replacement made for an earlier rule may also have settled this one.
                if (db.select(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ? AND %2").arg(quoted(table), rule.broken), {rowid}).isEmpty())
                    continue;
                QString reason = QStringLiteral("%1 = %2 breaks the rule %3").arg(rule.column, storedValueText(row.value(rule.column)), rule.check.name);
                if (named) {
                    // Always finds the column, since checkedColumn took the name from this same
                    // list.
                    const auto column = std::find_if(columns.cbegin(), columns.cend(),
                                                     [&](const UpgradeColumn& c) { return c.name == rule.column; });
                    bool settled = false;
                    // For example, quantity = -2 under "quantity > 0", in an INTEGER column that
                    // is not null and has no default: 0 is written and still breaks the rule, then
                    // 1 passes and is kept.
                    for (const QVariant& value : safeValues(db, table, *column, rowid, row.value(rule.column))) {
                        QString failure;
                        // A refused write, for instance by a unique key, just moves on to the next
                        // value.
                        if (!db.tryWrite(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(quoted(table), quoted(rule.column)),
                                         {value, rowid}, &failure))
                            continue;
                        // The new check is not on the table yet, so a successful write proves
                        // nothing about it and the rule is asked again.
                        if (db.select(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ? AND %2").arg(quoted(table), rule.broken), {rowid}).isEmpty()) {
                            reason += QStringLiteral("; kept with %1 = %2, since other rows refer to it").arg(rule.column, storedValueText(value));
                            settled = true;
                            break;
                        }
                    }
                    // Deleting the row would leave others pointing at nothing, so the migration
                    // stops here instead.
                    if (!settled)
                        throw BackendError(QStringLiteral("Row %1 of %2 breaks %3 and no value of %4 lets it pass.")
                                               .arg(rowid)
                                               .arg(table, rule.check.name, rule.column));
                }
                reasons.append(reason);
            }
            entry.reason = reasons.join(QStringLiteral("; "));
            entry.kept = named;
            // Nothing refers to the row, so it can go; its content lives on in the entry's JSON.
            if (!named)
                db.write(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(table)), {rowid});
            into.append(entry);
        }
    }
}

// Writes one migration_rejects record per row, then one audit entry per restaurant, with a further
// one in the platform log for rows that belong to no existing restaurant.
void recordSetAside(MigrationDatabase& db, const SetAsideRows& rows)
{
    if (rows.isEmpty())
        return;
    // Taken once, so all records of this call carry the same time.
    const QString now = canonicalTimestamp(clock().nowUtc());
    QMap<QString, Tally> tallies; // by restaurant; "" for none
    for (const SetAsideRow& row : rows) {
        db.write(QStringLiteral("INSERT INTO migration_rejects (id, table_name, row_id, restaurant_id, row_data, reason, kept, "
                                "migration, set_aside_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {uuid(), row.table, row.rowid, row.restaurantId.isEmpty() ? QVariant() : QVariant(row.restaurantId), row.row,
                  row.reason, qint64(row.kept ? 1 : 0), row.migration, now});
        // Only the tally changes when the restaurant is gone; the record above keeps the id the
        // row had.
        QString restaurant = row.restaurantId;
        // A restaurant that is no more has no audit log of its own.
        if (!restaurant.isEmpty() && db.select(QStringLiteral("SELECT 1 FROM restaurants WHERE id = ?"), {restaurant}).isEmpty())
            restaurant.clear();
        Tally& tally = tallies[restaurant];
        (row.kept ? tally.kept : tally.setAside)[row.table].insert(row.rowid);
        if (!tally.migrations.contains(row.migration))
            tally.migrations.append(row.migration);
    }
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
        const Tally& tally = it.value();
        // At least one part follows, since a tally exists only once a row was counted in it. Two
        // orders and one menu item set aside read "set aside 3 row(s) that break its rules
        // (menu_items 1, orders 2)".
        QStringList parts;
        if (!tally.setAside.isEmpty())
            parts.append(QStringLiteral("set aside %1 row(s) that break its rules (%2)").arg(rowCount(tally.setAside)).arg(countsText(tally.setAside)));
        if (!tally.kept.isEmpty())
            parts.append(QStringLiteral("kept %1 row(s) that other rows refer to with a safe value in place of a broken one (%2)")
                             .arg(rowCount(tally.kept))
                             .arg(countsText(tally.kept)));
        const QString summary = QStringLiteral("The database upgrade %1. \"kobu-backend rejects\" lists and exports them.")
                                    .arg(parts.join(QStringLiteral(" and ")));
        const QString metadata = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("set_aside"), countsJson(tally.setAside)},
                                      {QStringLiteral("kept"), countsJson(tally.kept)},
                                      {QStringLiteral("source"), QStringLiteral("database_upgrade")}})
                .toJson(QJsonDocument::Compact));
        const QString label = tally.migrations.join(QStringLiteral(", "));
        // The empty key gathers rows without a restaurant, which go to the platform's log because
        // an audit_logs entry is filed under a restaurant.
        if (it.key().isEmpty())
            db.write(QStringLiteral("INSERT INTO platform_audit_logs (id, action, entity_type, entity_label, summary, metadata, created_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {uuid(), QStringLiteral("database.rows_set_aside"), QStringLiteral("database"), label, summary, metadata, now});
        else
            db.write(QStringLiteral("INSERT INTO audit_logs (id, restaurant_id, action, entity_type, entity_label, summary, metadata, created_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {uuid(), it.key(), QStringLiteral("database.rows_set_aside"), QStringLiteral("database"), label, summary, metadata, now});
    }
}

} // namespace kobu
