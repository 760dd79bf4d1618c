/*
 * Runs the branding tool of the settings tab: form text and picked pictures become one upsert per
 * save, followed by audit entries for what was stored. The frame's values hold two copies of the
 * settings, the stored branding and the form's fields; edits touch the form, and a successful save
 * copies the written columns to the stored one and applies that to the form. Uploads and removals
 * go through the same save with one picture replaced. The restaurant can change, or the tool can
 * be destroyed, during a co_await, so the coroutines copy the restaurant beforehand and check a
 * QPointer afterwards.
 */
#include "app/features/settings/branding_work.h"

#include "app/features/settings/branding_images.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/storage.h"
#include "platform/clock.h"

#include <QRegularExpression>

namespace kobu {

namespace {

const QString kBrandingTag = QStringLiteral("[Kobu Branding]");
const QString kBucket = QStringLiteral("restaurant-menu-images");

using Field = QString RestaurantBrandingSettings::*;

// Pairs a database column with the member that holds it, so one loop can compare, write or copy
// the fields. A new branding column needs a row in kStoredColumns to be saved at all.
struct StoredColumn {
    const char* column;
    Field field;
};

// Every column a branding save may write; the passcode is not one of them.
const StoredColumn kStoredColumns[] = {
    {"restaurant_name", &RestaurantBrandingSettings::restaurantName},
    {"restaurant_name_font", &RestaurantBrandingSettings::restaurantNameFont},
    {"hero_tagline", &RestaurantBrandingSettings::heroTagline},
    {"hero_description", &RestaurantBrandingSettings::heroDescription},
    {"banner_image", &RestaurantBrandingSettings::bannerImage},
    {"logo_image", &RestaurantBrandingSettings::logoImage},
    {"bill_logo_image", &RestaurantBrandingSettings::billLogoImage},
    {"upi_id", &RestaurantBrandingSettings::upiId},
    {"business_address", &RestaurantBrandingSettings::businessAddress},
    {"gstin", &RestaurantBrandingSettings::gstin},
    {"fssai", &RestaurantBrandingSettings::fssai},
    {"instagram", &RestaurantBrandingSettings::instagram},
    {"email", &RestaurantBrandingSettings::email},
    {"phone_number", &RestaurantBrandingSettings::phoneNumber},
    {"whatsapp", &RestaurantBrandingSettings::whatsapp},
    {"google_maps", &RestaurantBrandingSettings::googleMaps},
    {"apple_maps", &RestaurantBrandingSettings::appleMaps},
    {"x_link", &RestaurantBrandingSettings::xLink},
};

// The nine keys the branding entry compares, in the entry's order.
const StoredColumn kAuditedColumns[] = {
    {"restaurant_name", &RestaurantBrandingSettings::restaurantName},
    {"restaurant_name_font", &RestaurantBrandingSettings::restaurantNameFont},
    {"hero_tagline", &RestaurantBrandingSettings::heroTagline},
    {"business_address", &RestaurantBrandingSettings::businessAddress},
    {"phone_number", &RestaurantBrandingSettings::phoneNumber},
    {"whatsapp", &RestaurantBrandingSettings::whatsapp},
    {"gstin", &RestaurantBrandingSettings::gstin},
    {"fssai", &RestaurantBrandingSettings::fssai},
    {"upi_id", &RestaurantBrandingSettings::upiId},
};

// Picture columns are told by their "_image" ending and pass through storageImageValue; other
// values go as they are. Comparing and writing both use this form, so a picture that differs only
// before that conversion counts as unchanged.
QString storedValue(const RestaurantBrandingSettings& branding, const StoredColumn& column)
{
    const QString& value = branding.*column.field;
    const QString name = QLatin1String(column.column);
    return name.endsWith(QLatin1String("_image")) ? storageImageValue(value) : value;
}

// Values compared as an audit reader would: white space collapsed, the
// empty markers blank, case ignored.
QString comparable(const QString& text)
{
    // "Blue   CAFE" becomes "blue cafe", so a change of case or inner spacing alone is still saved
    // but doesn't count as an audited change.
    const QString collapsed = text.simplified();
    if (collapsed == QLatin1String("{}") || collapsed == QLatin1String("null"))
        return {};
    return collapsed.toLower();
}

QVariantMap auditedMap(const RestaurantBrandingSettings& branding)
{
    QVariantMap map;
    for (const StoredColumn& column : kAuditedColumns)
        map.insert(QLatin1String(column.column), branding.*column.field);
    return map;
}

// Builds a partial row: on a conflict, columns left out keep their value in the database, so two
// saves of different fields don't overwrite each other. With no columns the row still carries the
// id and a new updated_at.
Row brandingPatch(const QString& restaurantId, const RestaurantBrandingSettings& next, const QStringList& columns)
{
    Row row{{QStringLiteral("restaurant_id"), restaurantId}};
    for (const StoredColumn& column : kStoredColumns) {
        if (columns.contains(QLatin1String(column.column)))
            row.insert(QLatin1String(column.column), storedValue(next, column));
    }
    row.insert(QStringLiteral("updated_at"), clock().nowUtc().toString(Qt::ISODateWithMs));
    return row;
}

void recordAudit(const SettingsFrame& tab, const RestaurantSummary& restaurant, const BrandingAuditEntry& entry)
{
    AuditLogDetails details;
    // Image entries carry no old or new data; for them the details stay unset instead of being
    // given empty maps.
    if (!entry.oldData.isEmpty())
        details.oldData = entry.oldData;
    if (!entry.newData.isEmpty())
        details.newData = entry.newData;
    runDetached(kobuWriteAuditLog(tab.access(), entry.action, entry.entityLabel, entry.entityType, restaurant, entry.summary, details),
                kBrandingTag);
}

} // namespace

// Built once and kept for the life of the program, so the pointers handed out by brandingFormField
// stay valid. These are the text inputs; the font and the pictures enter brandingFromForm
// separately.
const QList<BrandingFormField>& brandingFormFields()
{
    static const QList<BrandingFormField> fields {
        {QStringLiteral("Restaurant Name"), QStringLiteral("restaurant_name"), &RestaurantBrandingSettings::restaurantName, 1},
        {QStringLiteral("Hero Tagline"), QStringLiteral("hero_tagline"), &RestaurantBrandingSettings::heroTagline, 1},
        {QStringLiteral("Hero Description"), QStringLiteral("hero_description"), &RestaurantBrandingSettings::heroDescription, 3},
        {QStringLiteral("UPI ID"), QStringLiteral("upi_id"), &RestaurantBrandingSettings::upiId, 1},
        {QStringLiteral("Business Address"), QStringLiteral("business_address"), &RestaurantBrandingSettings::businessAddress, 3},
        {QStringLiteral("GSTIN"), QStringLiteral("gstin"), &RestaurantBrandingSettings::gstin, 1},
        {QStringLiteral("FSSAI"), QStringLiteral("fssai"), &RestaurantBrandingSettings::fssai, 1},
        {QStringLiteral("Instagram"), QStringLiteral("instagram"), &RestaurantBrandingSettings::instagram, 1},
        {QStringLiteral("Email"), QStringLiteral("email"), &RestaurantBrandingSettings::email, 1},
        {QStringLiteral("Phone Number"), QStringLiteral("phone_number"), &RestaurantBrandingSettings::phoneNumber, 1},
        {QStringLiteral("WhatsApp"), QStringLiteral("whatsapp"), &RestaurantBrandingSettings::whatsapp, 1},
        {QStringLiteral("Google Maps Link"), QStringLiteral("google_maps"), &RestaurantBrandingSettings::googleMaps, 1},
        {QStringLiteral("Apple Maps Link"), QStringLiteral("apple_maps"), &RestaurantBrandingSettings::appleMaps, 1},
        {QStringLiteral("X Link"), QStringLiteral("x_link"), &RestaurantBrandingSettings::xLink, 1},
    };
    return fields;
}

const BrandingFormField* brandingFormField(const QString& column)
{
    for (const BrandingFormField& field : brandingFormFields()) {
        if (field.column == column)
            return &field;
    }
    return nullptr;
}

QStringList changedBrandingColumns(const RestaurantBrandingSettings& before, const RestaurantBrandingSettings& after)
{
    QStringList columns;
    for (const StoredColumn& column : kStoredColumns) {
        if (storedValue(before, column) != storedValue(after, column))
            columns << QLatin1String(column.column);
    }
    return columns;
}

// Decides which entries a finished save leaves. A changed UPI ID gets an entry of its own, and the
// other audited fields share one that carries all nine values. An ordinary save with no audited
// change still gets the shared entry, while a picture save doesn't, since its caller records an
// image entry. A new name and a new UPI ID together give two entries.
QList<BrandingAuditEntry> brandingSaveAuditEntries(const RestaurantBrandingSettings& before,
                                                   const RestaurantBrandingSettings& after, const QString& successMessage)
{
    QList<BrandingAuditEntry> entries;
    const bool upiChanged = before.upiId.trimmed() != after.upiId.trimmed();
    bool fieldsChanged = false;
    for (const StoredColumn& column : kAuditedColumns) {
        if (QLatin1String(column.column) != QLatin1String("upi_id")
            && comparable(before.*column.field) != comparable(after.*column.field))
            fieldsChanged = true;
    }
    // Picture saves are recognised by the end of their message, so the wording built in
    // uploadBrandingImage and removeBrandingImage must keep these endings; otherwise each would
    // also log a general update.
    const bool imageMessage = successMessage.endsWith(QLatin1String("uploaded.")) || successMessage.endsWith(QLatin1String("removed."));
    if (upiChanged) {
        entries << BrandingAuditEntry{QStringLiteral("settings.branding.upi_updated"), QStringLiteral("branding"), QStringLiteral("UPI ID"),
                                      QStringLiteral("UPI ID changed in Branding."),
                                      QVariantMap{{QStringLiteral("upi_id"), before.upiId}},
                                      QVariantMap{{QStringLiteral("upi_id"), after.upiId}}};
    }
    if (fieldsChanged || (!upiChanged && !imageMessage)) {
        entries << BrandingAuditEntry{QStringLiteral("settings.branding.updated"), QStringLiteral("branding"), QStringLiteral("Branding"),
                                      successMessage, auditedMap(before), auditedMap(after)};
    }
    return entries;
}

BrandingAuditEntry brandingImageAuditEntry(const QString& kindKey, bool uploaded)
{
    const QString label = brandingImageKind(kindKey).value_or(BrandingImageKind{}).label;
    return BrandingAuditEntry{uploaded ? QStringLiteral("settings.branding.image_uploaded") : QStringLiteral("settings.branding.image_removed"),
                              QStringLiteral("branding_image"), label,
                              label + (uploaded ? QStringLiteral(" image uploaded.") : QStringLiteral(" image removed.")),
                              {}, {}};
}

// The name must match the font list exactly after trimming; one that isn't listed is drawn in
// Roboto. The saved option itself isn't altered.
QString settingsFontFamilyForOption(const QString& option)
{
    const QString trimmed = option.trimmed();
    return kobuBrandingFontNames().contains(trimmed) ? trimmed : QStringLiteral("Roboto");
}

QString settingsFontLabelForOption(const QString& option)
{
    const QString trimmed = option.trimmed();
    return trimmed == QLatin1String("Home Video Regular") ? QStringLiteral("Home Video Regular (All Caps)") : trimmed;
}

SettingsBrandingWork::SettingsBrandingWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

void SettingsBrandingWork::restaurantChanged()
{
    // Uploads of the restaurant left behind no longer show here. When they end,
    // uploadBrandingImage sees the other id and leaves the new flags alone.
    m_uploading.clear();
}

const RestaurantBrandingSettings& SettingsBrandingWork::branding() const
{
    return frame().values().branding;
}

const RestaurantBrandingSettings& SettingsBrandingWork::form() const
{
    return frame().values().brandingFields;
}

// Keeps the text untrimmed, so a space typed between two words isn't lost; brandingFromForm trims
// at save time. A column without a form field is ignored.
void SettingsBrandingWork::setFormText(const QString& column, const QString& text)
{
    // Typing redraws nothing but the previews, which read the form.
    if (const BrandingFormField* field = brandingFormField(column)) {
        frame().values().brandingFields.*field->field = text;
        emit formEdited();
    }
}

QString SettingsBrandingWork::restaurantNameFont() const
{
    return form().restaurantNameFont;
}

void SettingsBrandingWork::setRestaurantNameFont(const QString& font)
{
    if (font.isEmpty())
        return;
    frame().values().brandingFields.restaurantNameFont = font;
    emit formEdited();
    emit changed();
}

QString SettingsBrandingWork::activeRestaurantNameFontFamily() const
{
    return settingsFontFamilyForOption(restaurantNameFont());
}

// Starts from the stored branding so that members with no input keep their values, then lays the
// trimmed form over it. A picture left unset in images keeps the stored one, while one set to an
// empty string clears it. Since the form text is always included, a picture upload also saves
// pending text edits.
RestaurantBrandingSettings SettingsBrandingWork::brandingFromForm(const Images& images) const
{
    RestaurantBrandingSettings next = branding();
    for (const BrandingFormField& field : brandingFormFields())
        next.*field.field = (form().*field.field).trimmed();
    next.restaurantNameFont = restaurantNameFont();
    next.bannerImage = images.banner.value_or(branding().bannerImage);
    next.logoImage = images.logo.value_or(branding().logoImage);
    next.billLogoImage = images.billLogo.value_or(branding().billLogoImage);
    next.cancelOverridePasscode.clear();
    return next;
}

void SettingsBrandingWork::setUploading(const QString& kindKey, bool uploading)
{
    if (uploading)
        m_uploading.insert(kindKey);
    else
        m_uploading.remove(kindKey);
    emit changed();
}

// Writes the columns that differ and returns whether the row was stored. The parameters are taken
// by value because a coroutine's reference parameters could dangle once it suspends. Errors thrown
// by the write are caught and shown here, so callers need only the result.
QCoro::Task<bool> SettingsBrandingWork::saveBranding(std::optional<RestaurantBrandingSettings> next, QString successMessage,
                                                     QString failurePrefix)
{
    QPointer<SettingsBrandingWork> self(this);
    SettingsFrame& tab = frame();
    // A copy, not a reference: the stored branding can change during the write, and the audit must
    // compare with the state the columns were worked out from.
    const RestaurantBrandingSettings before = branding();
    RestaurantBrandingSettings after = next.value_or(brandingFromForm());
    after.bannerImage = storageImageValue(after.bannerImage);
    after.logoImage = storageImageValue(after.logoImage);
    after.billLogoImage = storageImageValue(after.billLogoImage);
    after.cancelOverridePasscode.clear();
    const QStringList columns = changedBrandingColumns(before, after);
    const RestaurantSummary restaurant = tab.restaurant();
    const QString restaurantId = restaurant.id;
    SettingsBusyScope busy(tab);
    try {
        Rows rows;
        rows.append(brandingPatch(restaurantId, after, columns));
        Query write = backend().from(QStringLiteral("restaurant_branding"));
        write.select(QStringLiteral("restaurant_id"));
        // The id column decides between insert and update, so a restaurant's first save creates
        // its row. The selected id comes back as the sign that a row was written.
        const Rows written = co_await write.upsert(rows, QStringLiteral("restaurant_id"));
        // The tab may show another restaurant by now: its branding stays,
        // and this one's change is audited under this one.
        if (!self || tab.restaurant().id != restaurantId) {
            if (self && !written.isEmpty()) {
                for (const BrandingAuditEntry& entry : brandingSaveAuditEntries(before, after, successMessage))
                    recordAudit(tab, restaurant, entry);
            }
            co_return !written.isEmpty();
        }
        if (written.isEmpty())
            throw BackendError(QStringLiteral("The branding was not stored."));
        // Only what this save wrote replaces the stored values, so a save
        // that finished meanwhile (another picture) keeps its own change.
        RestaurantBrandingSettings& stored = tab.values().branding;
        // The rest of "after" holds values from before the write; copying it whole would undo the
        // other save.
        for (const StoredColumn& column : kStoredColumns) {
            if (columns.contains(QLatin1String(column.column)))
                stored.*column.field = after.*column.field;
        }
        tab.values().applyBrandingToFields(stored);
        emit formEdited();
        emit changed();
        for (const BrandingAuditEntry& entry : brandingSaveAuditEntries(before, after, successMessage))
            recordAudit(tab, restaurant, entry);
        tab.showSnack(successMessage);
        co_return true;
    } catch (const std::exception& error) {
        // The failure belongs to a restaurant no longer on show, or the tool is gone, so no
        // message appears.
        if (!self || tab.restaurant().id != restaurantId)
            co_return false;
        tab.showSnack(failurePrefix + cleanSupabaseErrorText(error), true);
    }
    co_return false;
}

// Picks, compresses and uploads one picture, then saves its address. The flag is set before the
// picker opens, so a second request for the same kind returns at once, while other kinds may run
// alongside. Errors from the picker, the compression or the upload end in the handler below; a
// failed save shows its own message and returns false.
QCoro::Task<> SettingsBrandingWork::uploadBrandingImage(QString kindKey)
{
    QPointer<SettingsBrandingWork> self(this);
    const std::optional<BrandingImageKind> kind = brandingImageKind(kindKey);
    if (!kind || isUploading(kindKey))
        co_return;
    SettingsFrame& tab = frame();
    const RestaurantSummary restaurant = tab.restaurant();
    const QString restaurantId = restaurant.id;
    setUploading(kindKey, true);
    try {
        const std::optional<KobuPickedImageBytes> picked = co_await kobuPickImageBytesForPlatform(QStringLiteral("Select branding image"));
        // Without a picked file, or after a switch, nothing is uploaded and control falls through
        // to the flag reset.
        if (self && picked && tab.restaurant().id == restaurantId) {
            const CompressedBrandingImage image = compressBrandingImage(picked->bytes, picked->name, *kind);
            const QString path = brandingImagePath(restaurantId, *kind, clock().nowUtc().toMSecsSinceEpoch(), image.extension);
            UploadOptions options;
            options.contentType = image.contentType;
            // A long cache time fits because the path contains the upload's millisecond: a
            // replaced picture gets a new address, so an old cached copy isn't shown for it.
            options.cacheControl = QStringLiteral("31536000");
            options.upsert = true;
            co_await backend().storage().upload(kBucket, path, image.bytes, options);
            // A picture picked for one restaurant never lands on another.
            if (self && tab.restaurant().id == restaurantId) {
                tab.showSnack(brandingUploadSizeNotice(image.originalByteCount, image.bytes.size()));
                const QString url = backend().storage().publicUrl(kBucket, path);
                // The other pictures come from the stored branding as it is
                // now, after any upload that finished meanwhile.
                Images images;
                if (kindKey == QLatin1String("banner"))
                    images.banner = url;
                else if (kindKey == QLatin1String("logo"))
                    images.logo = url;
                else
                    images.billLogo = url;
                const bool saved = co_await saveBranding(brandingFromForm(images), kind->label + QStringLiteral(" uploaded."));
                // Stored is stored: on record under its own restaurant, also
                // when the tab shows another one by now.
                if (self && saved)
                    recordAudit(tab, restaurant, brandingImageAuditEntry(kindKey, true));
            }
        }
    } catch (const std::exception& error) {
        if (self && tab.restaurant().id == restaurantId)
            tab.showSnack(QStringLiteral("Image upload failed: ") + cleanSupabaseErrorText(error), true);
    }
    // Only this picture's upload ended; another may still be running. After
    // a switch the flags are the other restaurant's.
    if (self && tab.restaurant().id == restaurantId)
        setUploading(kindKey, false);
}

// Clears one picture through the usual save. Only the column is emptied; the file in the bucket
// isn't deleted here.
QCoro::Task<> SettingsBrandingWork::removeBrandingImage(QString kindKey)
{
    QPointer<SettingsBrandingWork> self(this);
    const std::optional<BrandingImageKind> kind = brandingImageKind(kindKey);
    if (!kind)
        co_return;
    Images images;
    // An empty string held in the optional still counts as a value, so value_or picks it; an unset
    // optional would keep the stored picture.
    if (kindKey == QLatin1String("banner"))
        images.banner = QString();
    else if (kindKey == QLatin1String("logo"))
        images.logo = QString();
    else
        images.billLogo = QString();
    SettingsFrame& tab = frame();
    const RestaurantSummary restaurant = tab.restaurant();
    const bool saved = co_await saveBranding(brandingFromForm(images), kind->label + QStringLiteral(" removed."));
    // The restaurant was copied before the save, so the entry goes under the right one even after
    // a switch.
    if (self && saved)
        recordAudit(tab, restaurant, brandingImageAuditEntry(kindKey, false));
}

SettingsToolDescriptor brandingToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("branding");
    // The check reads access and restaurant from the frame it is given, so the answer follows the
    // state at the time of asking, not when the descriptor was built.
    tool.cards = {{6, settings_card::branding, [](const SettingsFrame& frame) {
                       return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("branding"));
                   }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsBrandingWork(frame); };
    return tool;
}

} // namespace kobu
