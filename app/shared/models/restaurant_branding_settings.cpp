/*
 * Reads a branding row into RestaurantBrandingSettings and builds the row that saves it again.
 * fromRow and toRow walk the same table, kColumns, so a field listed there is both read and
 * written. The passcode stays outside that table: toRow sends a new one, and fromRow leaves it
 * empty. copyWith applies edits in between and names its fields one by one.
 */
#include "app/shared/models/restaurant_branding_settings.h"

#include "app/shared/utils/row_values.h"
#include "platform/clock.h"

namespace kobu {
namespace {

// Each text field with its column; the images are read and written through
// storageImageValue so that inline base64 images never travel.
struct Column {
    // A pointer to member, so one loop can reach the same field in whichever record it works on.
    QString RestaurantBrandingSettings::*field;
    const char* name;
    bool image;
};

// A new text field needs an entry here, and one in Changes and copyWith to be editable.
// cancelOverridePasscode must stay out: toRow would otherwise send it even when empty, over the
// stored passcode.
const Column kColumns[] = {
    {&RestaurantBrandingSettings::restaurantName, "restaurant_name", false},
    {&RestaurantBrandingSettings::restaurantNameFont, "restaurant_name_font", false},
    {&RestaurantBrandingSettings::heroTagline, "hero_tagline", false},
    {&RestaurantBrandingSettings::heroDescription, "hero_description", false},
    {&RestaurantBrandingSettings::bannerImage, "banner_image", true},
    {&RestaurantBrandingSettings::logoImage, "logo_image", true},
    {&RestaurantBrandingSettings::billLogoImage, "bill_logo_image", true},
    {&RestaurantBrandingSettings::upiId, "upi_id", false},
    {&RestaurantBrandingSettings::businessAddress, "business_address", false},
    {&RestaurantBrandingSettings::gstin, "gstin", false},
    {&RestaurantBrandingSettings::fssai, "fssai", false},
    {&RestaurantBrandingSettings::instagram, "instagram", false},
    {&RestaurantBrandingSettings::email, "email", false},
    {&RestaurantBrandingSettings::phoneNumber, "phone_number", false},
    {&RestaurantBrandingSettings::whatsapp, "whatsapp", false},
    {&RestaurantBrandingSettings::googleMaps, "google_maps", false},
    {&RestaurantBrandingSettings::appleMaps, "apple_maps", false},
    {&RestaurantBrandingSettings::xLink, "x_link", false},
};

} // namespace

QString kobuDefaultAdminPasscode()
{
    // The deployment's setting, read the way the store reads it.
    QString digits;
    for (const QChar c : qEnvironmentVariable("KOBU_DEFAULT_ADMIN_PASSCODE")) {
        if (c.isDigit())
            digits.append(c);
    }
    // The first four digits count and other characters are skipped: "12-345" gives "1234". With
    // fewer than four digits, as in "12a3", or no variable at all, the compiled-in value is used.
    return digits.size() >= 4 ? digits.left(4) : QStringLiteral(KOBU_DEFAULT_ADMIN_PASSCODE);
}

const QStringList& kobuBrandingFontNames()
{
    // fromRow checks stored names against this list by exact spelling, so removing or respelling
    // an entry makes restaurants that chose it read as "Roboto".
    static const QStringList names = {
        QStringLiteral("Home Video Regular"), QStringLiteral("Roboto"), QStringLiteral("Poppins"),
        QStringLiteral("Inter"), QStringLiteral("Open Sans"), QStringLiteral("Lato"),
        QStringLiteral("Montserrat"), QStringLiteral("Nunito"), QStringLiteral("Nunito Sans"),
        QStringLiteral("Raleway"), QStringLiteral("Source Sans 3"), QStringLiteral("Work Sans"),
        QStringLiteral("DM Sans"), QStringLiteral("Manrope"), QStringLiteral("Urbanist"),
        QStringLiteral("Outfit"), QStringLiteral("Mulish"), QStringLiteral("Quicksand"),
        QStringLiteral("Rubik"), QStringLiteral("Noto Sans"), QStringLiteral("Merriweather"),
        QStringLiteral("Playfair Display"), QStringLiteral("Cormorant Garamond"), QStringLiteral("Libre Baskerville"),
        QStringLiteral("Lora"), QStringLiteral("Bitter"), QStringLiteral("Crimson Text"),
        QStringLiteral("Cinzel"), QStringLiteral("Josefin Sans"), QStringLiteral("Oswald"),
        QStringLiteral("Barlow"), QStringLiteral("Bebas Neue"), QStringLiteral("Anton"),
        QStringLiteral("Archivo Black"), QStringLiteral("Fjalla One"), QStringLiteral("Righteous"),
        QStringLiteral("Bungee"), QStringLiteral("Pacifico"), QStringLiteral("Lobster"),
        QStringLiteral("Caveat"), QStringLiteral("Dancing Script"), QStringLiteral("Great Vibes"),
        QStringLiteral("Satisfy"), QStringLiteral("Sacramento"), QStringLiteral("Permanent Marker"),
        QStringLiteral("Amatic SC"), QStringLiteral("Bangers"), QStringLiteral("Fredoka"),
        QStringLiteral("Lilita One"), QStringLiteral("Alfa Slab One"), QStringLiteral("Abril Fatface"),
        QStringLiteral("Orbitron"), QStringLiteral("Audiowide"), QStringLiteral("Press Start 2P"),
        QStringLiteral("Share Tech Mono"), QStringLiteral("VT323"), QStringLiteral("Poiret One"),
        QStringLiteral("Tangerine"), QStringLiteral("Yeseva One"), QStringLiteral("Kanit"),
    };
    return names;
}

// Dereferencing gives a plain Row, which selects the other overload, so this does not call itself.
RestaurantBrandingSettings RestaurantBrandingSettings::fromRow(const std::optional<Row>& row)
{
    return row ? fromRow(*row) : RestaurantBrandingSettings();
}

RestaurantBrandingSettings RestaurantBrandingSettings::fromRow(const Row& row)
{
    RestaurantBrandingSettings branding;
    for (const Column& column : kColumns) {
        const QVariant value = row.value(QLatin1String(column.name));
        // column.field binds before the .* operator, so this assigns to the member of branding
        // that the entry points to.
        branding.*column.field = column.image ? storageImageValue(value) : stringValue(value);
    }
    // Catches an empty or missing name as well as an unknown one, so a record read from a row has
    // a font from the list.
    if (!kobuBrandingFontNames().contains(branding.restaurantNameFont))
        branding.restaurantNameFont = QStringLiteral("Roboto");
    // cancel_override_passcode is deliberately not read: see the header.
    return branding;
}

// A set but empty text clears a field; an unset one keeps it. The font name is not checked against
// the list here, only when a row is read.
RestaurantBrandingSettings RestaurantBrandingSettings::copyWith(const Changes& changes) const
{
    RestaurantBrandingSettings copy = *this;
    const auto replace = [](QString& field, const std::optional<QString>& given) {
        if (given)
            field = *given;
    };
    replace(copy.restaurantName, changes.restaurantName);
    replace(copy.restaurantNameFont, changes.restaurantNameFont);
    replace(copy.heroTagline, changes.heroTagline);
    replace(copy.heroDescription, changes.heroDescription);
    replace(copy.bannerImage, changes.bannerImage);
    replace(copy.logoImage, changes.logoImage);
    replace(copy.upiId, changes.upiId);
    replace(copy.billLogoImage, changes.billLogoImage);
    replace(copy.businessAddress, changes.businessAddress);
    replace(copy.gstin, changes.gstin);
    replace(copy.fssai, changes.fssai);
    replace(copy.instagram, changes.instagram);
    replace(copy.email, changes.email);
    replace(copy.phoneNumber, changes.phoneNumber);
    replace(copy.whatsapp, changes.whatsapp);
    replace(copy.googleMaps, changes.googleMaps);
    replace(copy.appleMaps, changes.appleMaps);
    replace(copy.xLink, changes.xLink);
    replace(copy.cancelOverridePasscode, changes.cancelOverridePasscode);
    return copy;
}

// Writes every column in kColumns, empty texts included, so the record must be complete: saving
// one built from a few fields would blank the others.
Row RestaurantBrandingSettings::toRow(const QString& restaurantId) const
{
    Row row{{QStringLiteral("restaurant_id"), restaurantId}};
    for (const Column& column : kColumns) {
        const QString& value = this->*column.field;
        row.insert(QLatin1String(column.name), column.image ? storageImageValue(value) : value);
    }
    // Sending a passcode replaces the stored one, so only a new one goes out;
    // a default is never written over a passcode the restaurant already has.
    const QString passcode = sanitizeSettingsPasscode(cancelOverridePasscode);
    if (!passcode.isEmpty())
        row.insert(QStringLiteral("cancel_override_passcode"), passcode);
    // The time comes from the shared clock() and is written in UTC with milliseconds, so stamps do
    // not depend on the device's time zone.
    row.insert(QStringLiteral("updated_at"), clock().nowUtc().toUTC().toString(Qt::ISODateWithMs));
    return row;
}

} // namespace kobu
