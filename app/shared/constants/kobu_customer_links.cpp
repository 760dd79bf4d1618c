/*
 * Builds the customer ordering link and the QR image request from the configured addresses,
 * encoding each inserted text so that it cannot alter the structure of the address.
 */
#include "app/shared/constants/kobu_customer_links.h"

#include "app/shared/constants/kobu_constants.h"

#include <QUrl>

namespace kobu {
namespace {

// Percent-encodes, as UTF-8, everything outside RFC 3986's unreserved set.
QString uriComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString withoutTrailingSlash(QString address)
{
    // The paths added by the callers begin with a slash, so one at the end of the address would be
    // doubled.
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

QString buildKobuCustomerOrderUrl(const QString& slug, const QString& tableName)
{
    QString url = withoutTrailingSlash(kobuOrderingSiteOrigin()) + QStringLiteral("/r/")
        + uriComponent(slug.trimmed());
    // A blank table name gives the restaurant's own link. Slug "cafe" with table "Table 4" ends in
    // /r/cafe?table=Table%204.
    const QString table = tableName.trimmed();
    if (!table.isEmpty())
        url += QStringLiteral("?table=") + uriComponent(table);
    return url;
}

QString buildKobuCustomerQrImageUrl(const QString& text)
{
    const QString service = kobuQrImageServiceAddress();
    if (service.isEmpty())
        return QString();
    // The text is often a link itself: unencoded, an "&" in it would end the data parameter early.
    return withoutTrailingSlash(service) + QStringLiteral("/v1/create-qr-code/?size=900x900&margin=2&data=")
        + uriComponent(text);
}

} // namespace kobu
