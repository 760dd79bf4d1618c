/*
 * Makes, checks and spends the one-time codes that tie a waiting membership or platform
 * administrator row to an account. issue creates a code, stores its hash with the row's table, id
 * and address, and hands the readable code back once. accept hashes what was typed in the same
 * way, finds the unexpired code for the user's address, deletes it and sets user_id on the row.
 * addPlatformAdmin prepares an administrator row and goes through issue when the row has no
 * account yet. The functions do their reads and writes in the caller's transaction.
 */
#include "backend/embedded/invitations.h"

#include "backend/embedded/accounts.h"
#include "backend/embedded/passcode_hash.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "backend/embedded/values.h"
#include "platform/clock.h"

#include <QCryptographicHash>
#include <QUuid>

#include <sodium.h>

namespace kobu::invitations {

namespace {

// 12 symbols of 32 (60 bits): read aloud or typed without look-alikes.
const QByteArray alphabet("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
// Counts symbols without dashes. accept compares the normalized text with it, so after a change
// here, codes handed out with the old length are refused.
constexpr int codeLength = 12;

// Puts a dash before symbols 4 and 8, counted from 0, which gives 14 characters such as
// ABCD-EFGH-JKLM.
QString newCode()
{
    ensureSodium();
    QString code;
    for (int i = 0; i < codeLength; ++i) {
        if (i > 0 && i % 4 == 0)
            code.append(QLatin1Char('-'));
        // randombytes_uniform gives an evenly spread index from 0 to 31, so it cannot run past the
        // alphabet.
        code.append(QLatin1Char(alphabet.at(int(randombytes_uniform(uint32_t(alphabet.size()))))));
    }
    return code;
}

// The symbols of a typed code, whatever the case, spaces and dashes.
QString normalized(const QString& typed)
{
    QString symbols;
    for (const QChar c : typed.toUpper()) {
        if (c.isLetterOrNumber())
            symbols.append(c);
    }
    return symbols;
}

// Hashes the normalized text, so "abcd efgh jklm" and "ABCD-EFGH-JKLM" give the same hash. issue
// and accept must both come through here to match.
QString codeHash(const QString& typed)
{
    return QString::fromLatin1(QCryptographicHash::hash(normalized(typed).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// One text for a wrong length, an unknown or expired code and a row that no longer waits, so the
// answer does not tell which it was.
QString refusedText()
{
    return QStringLiteral("This invitation code is not valid for this email address, or it has expired or been used.");
}

} // namespace

Issued issue(StoreTransaction& transaction, const QString& table, const QString& rowId, const QString& email)
{
    Issued issued{newCode(), canonicalTimestamp(clock().nowUtc().addDays(validDays))};
    // Dropping the earlier code first leaves the row with one code, the newest.
    discard(transaction, table, rowId);
    // The readable code is not stored, so a lost one cannot be looked up; a new one has to be
    // issued.
    transaction.sql(QStringLiteral("INSERT INTO invitation_codes (id, invited_table, invited_id, email, code_hash, expires_at, created_at) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces), table, rowId, accounts::normalAddress(email),
                     codeHash(issued.code), issued.expiresAt, transaction.now()});
    return issued;
}

bool hasLiveCode(StoreTransaction& transaction, const QString& table, const QString& rowId)
{
    // Both sides of the comparison are written by canonicalTimestamp and so share one format. A
    // code that expires at this very moment no longer counts.
    StoreStatement live = transaction.sql(
        QStringLiteral("SELECT 1 FROM invitation_codes WHERE invited_table = ? AND invited_id = ? AND expires_at > ?"),
        {table, rowId, canonicalTimestamp(clock().nowUtc())});
    return live.next();
}

std::pair<QString, QString> accept(StoreTransaction& transaction, const QString& userId, const QString& email,
                                   const QString& typedCode)
{
    // Turns away text that cannot be a code before the database is asked, and an empty user id,
    // which the update below would otherwise write to the row.
    if (normalized(typedCode).size() != codeLength || userId.isEmpty())
        throw refusal(refusedText());
    const QString address = accounts::normalAddress(email);
    StoreStatement found = transaction.sql(
        QStringLiteral("SELECT id, invited_table, invited_id FROM invitation_codes "
                       "WHERE code_hash = ? AND kobu_lower(email) = kobu_lower(?) AND expires_at > ?"),
        {codeHash(typedCode), address, canonicalTimestamp(clock().nowUtc())});
    if (!found.next())
        throw refusal(refusedText());
    const QString codeId = found.value(0).toString();
    const QString table = found.value(1).toString();
    const QString rowId = found.value(2).toString();
    // Spent before the row is bound, so the same code finds nothing a second time.
    transaction.sql(QStringLiteral("DELETE FROM invitation_codes WHERE id = ?"), {codeId});
    // The row must still wait for this address; the table name is one of
    // the two the column's check allows.
    const QString bind = table == QLatin1String("platform_admins")
        ? QStringLiteral("UPDATE platform_admins SET user_id = ? WHERE id = ? AND user_id IS NULL AND kobu_lower(email) = kobu_lower(?)")
        : QStringLiteral("UPDATE restaurant_members SET user_id = ?, updated_at = ? "
                         "WHERE id = ? AND user_id IS NULL AND kobu_lower(email) = kobu_lower(?)");
    // The values follow the order of the question marks; the membership update has one more, for
    // updated_at.
    StoreStatement bound = table == QLatin1String("platform_admins")
        ? transaction.sql(bind, {userId, rowId, address})
        : transaction.sql(bind, {userId, transaction.now(), rowId, address});
    // No changed row means that it is gone, is already bound or now carries another address.
    if (bound.numRowsAffected() <= 0)
        throw refusal(refusedText());
    return {table, rowId};
}

int waitingFor(StoreTransaction& transaction, const QString& email)
{
    const QString address = accounts::normalAddress(email);
    // Two memberships and one administrator row give 3. A null is_active counts as active for an
    // administrator but not for a membership. The address is passed twice, once for each count.
    StoreStatement waiting = transaction.sql(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM restaurant_members "
                       "WHERE kobu_lower(email) = kobu_lower(?) AND user_id IS NULL AND is_active = 1) "
                       "+ (SELECT COUNT(*) FROM platform_admins "
                       "WHERE kobu_lower(email) = kobu_lower(?) AND user_id IS NULL AND (is_active IS NULL OR is_active = 1))"),
        {address, address});
    return waiting.next() ? waiting.value(0).toInt() : 0;
}

void discard(StoreTransaction& transaction, const QString& table, const QString& rowId)
{
    transaction.sql(QStringLiteral("DELETE FROM invitation_codes WHERE invited_table = ? AND invited_id = ?"), {table, rowId});
}

QVariantMap answer(const Issued& issued, const QString& email)
{
    return {{QStringLiteral("email"), email},
            {QStringLiteral("invitation_code"), issued.code},
            {QStringLiteral("invitation_expires_at"), issued.expiresAt}};
}

QString addPlatformAdmin(StoreTransaction& transaction, const QString& emailText)
{
    const QString email = accounts::normalAddress(emailText);
    StoreStatement existing = transaction.sql(
        QStringLiteral("SELECT id, user_id FROM platform_admins WHERE kobu_lower(email) = kobu_lower(?)"), {email});
    QString rowId;
    bool bound = false;
    if (existing.next()) {
        rowId = existing.value(0).toString();
        // The update below leaves user_id alone, so an account bound earlier stays bound and needs
        // no code.
        bound = !existing.value(1).isNull();
        updateRows(transaction, QStringLiteral("platform_admins"),
                   {{QStringLiteral("role"), QStringLiteral("super_admin")}, {QStringLiteral("is_active"), true}},
                   {{QStringLiteral("id"), rowId}});
    } else {
        rowId = insertRow(transaction, QStringLiteral("platform_admins"),
                          {{QStringLiteral("email"), email},
                           {QStringLiteral("role"), QStringLiteral("super_admin")},
                           {QStringLiteral("is_active"), true}})
                    .value(QStringLiteral("id"))
                    .toString();
    }
    if (bound)
        return QStringLiteral("%1 is an active platform administrator.").arg(email);
    const Issued issued = issue(transaction, QStringLiteral("platform_admins"), rowId, email);
    // The three-argument arg fills the places in one pass, so a percent sign in the address is not
    // taken for a placeholder.
    return QStringLiteral("%1 becomes a platform administrator when that account enters the invitation code\n"
                          "    %2\n"
                          "at sign-up (or when asked for it after signing in), until %3.\n"
                          "The code is shown only this once; run this command again for a new one.")
        .arg(email, issued.code, issued.expiresAt);
}

} // namespace kobu::invitations
