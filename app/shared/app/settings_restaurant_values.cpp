/*
 * Translates stored restaurant data into values the settings can show, filling gaps with defaults.
 * Rows and records are taken in and changed copies returned, so the caller's data stays as it was.
 * The last method decides whether a refresh may replace the appearance on screen.
 */
#include "app/shared/app/settings_restaurant_values.h"

#include "app/shared/utils/row_values.h"

#include <QRegularExpression>

namespace kobu {

RestaurantBrandingSettings settingsBrandingFields(const RestaurantBrandingSettings& branding)
{
    RestaurantBrandingSettings fields = branding;
    if (!kobuBrandingFontNames().contains(branding.restaurantNameFont, Qt::CaseSensitive))
        fields.restaurantNameFont = QStringLiteral("Roboto");
    return fields;
}

namespace {

// A stored time the settings read as one; anything else reads as the default.
bool readsAsTime(const QVariant& value)
{
    // Anchored only at the start, so "9:30" and "21:00:00" both count as times.
    static const QRegularExpression time(QStringLiteral("^[0-9]{1,2}:[0-9]{2}"));
    return !isNullValue(value) && time.match(stringValue(value).trimmed()).hasMatch();
}

} // namespace

SettingsRestaurantRow SettingsRestaurantRow::fromRow(const std::optional<Row>& row)
{
    SettingsRestaurantRow values;
    if (!row)
        return values;
    values.restaurantActive = trueUnlessFalse(row->value(QStringLiteral("is_active")));
    values.autoAccessEnabled = storedTrue(row->value(QStringLiteral("auto_access_enabled")));
    const QVariant opening = row->value(QStringLiteral("opening_time"));
    values.openingTime = normalizeSettingsTime(opening);
    // Judged from the raw value, because after normalizing a default "09:00" looks the same as a
    // stored one.
    values.openingTimeStored = readsAsTime(opening);
    const QVariant closing = row->value(QStringLiteral("closing_time"));
    // The closing default is put in before normalizing, which would otherwise give a missing time
    // the opening default.
    values.closingTime = normalizeSettingsTime(isNullValue(closing) ? QVariant(QStringLiteral("21:00")) : closing);
    values.closingTimeStored = readsAsTime(closing);
    values.appAppearance = normalizeSettingsAppearance(row->value(QStringLiteral("app_appearance")));
    return values;
}

Row withoutInlineBrandingImages(Row row)
{
    for (const char* column : {"banner_image", "logo_image", "bill_logo_image"}) {
        const QString key = QLatin1String(column);
        const QString text = isNullValue(row.value(key)) ? QString() : row.value(key).toString().trimmed();
        // Only the comparison is lower-cased; a picture stored as anything else, such as a link,
        // keeps its exact text.
        if (text.toLower().startsWith(QLatin1String("data:image/")))
            row.insert(key, QString());
    }
    return row;
}

bool SettingsRestaurantValues::shouldKeepLocalAppearanceDuringRefresh(const QString& fetched, const QDateTime& nowLocal) const
{
    // A running save protects the local choice without looking at the hold. Otherwise the hold
    // must be set and not passed; a time exactly equal to it still counts as held.
    if (!savingAppearance && (!appearanceHoldUntil || nowLocal > *appearanceHoldUntil))
        return false;
    // While protected, "dark" on screen is kept against a fetched "light"; equal values leave
    // nothing to protect.
    return fetched != restaurant.appAppearance;
}

} // namespace kobu
