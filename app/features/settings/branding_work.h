#pragma once

#include "app/shared/app/settings_tool.h"
#include "app/shared/models/restaurant_branding_settings.h"

#include <QSet>
#include <QVariantMap>

namespace kobu {

// One text field of the branding form.
struct BrandingFormField {
    QString label;
    QString column;
    QString RestaurantBrandingSettings::*field;
    int lines = 1;
};
// The fourteen fields, in the form's order.
const QList<BrandingFormField>& brandingFormFields();
const BrandingFormField* brandingFormField(const QString& column);

// An audit entry a branding action records.
struct BrandingAuditEntry {
    QString action;
    QString entityType;
    QString entityLabel;
    QString summary;
    QVariantMap oldData;
    QVariantMap newData;
    bool operator==(const BrandingAuditEntry&) const = default;
};

// What a successful save records: the UPI entry when the UPI ID changed,
// and the branding entry when a compared field changed, or when the save
// was neither a UPI change nor an image upload or removal.
QList<BrandingAuditEntry> brandingSaveAuditEntries(const RestaurantBrandingSettings& before,
                                                   const RestaurantBrandingSettings& after, const QString& successMessage);
BrandingAuditEntry brandingImageAuditEntry(const QString& kindKey, bool uploaded);

// The columns whose stored values differ between the two records (the
// passcode is never among them: it changes only through its procedure).
QStringList changedBrandingColumns(const RestaurantBrandingSettings& before, const RestaurantBrandingSettings& after);

// The branding page: the form kept in the frame's fields, the font choice,
// the save and the three pictures.
class SettingsBrandingWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsBrandingWork(SettingsFrame& frame);
    // Uploads for the previous restaurant end without touching this one.
    void restaurantChanged() override;

    // The stored branding, and the form's texts.
    const RestaurantBrandingSettings& branding() const;
    const RestaurantBrandingSettings& form() const;
    void setFormText(const QString& column, const QString& text);
    QString restaurantNameFont() const;
    void setRestaurantNameFont(const QString& font);
    // The family both previews draw the name in.
    QString activeRestaurantNameFontFamily() const;

    // The form's trimmed texts and font over the stored branding; the
    // pictures are the stored ones unless given.
    struct Images {
        std::optional<QString> banner;
        std::optional<QString> logo;
        std::optional<QString> billLogo;
    };
    RestaurantBrandingSettings brandingFromForm(const Images& images = {}) const;

    bool isUploading(const QString& kindKey) const { return m_uploading.contains(kindKey); }

    // Writes the columns that differ from the stored branding, then records
    // the audit entries. Reports its own failure, after failurePrefix; true
    // when it stored, also when the tab shows another restaurant by then
    // (it shows nothing then).
    QCoro::Task<bool> saveBranding(std::optional<RestaurantBrandingSettings> next = std::nullopt,
                                   QString successMessage = QStringLiteral("Branding saved."),
                                   QString failurePrefix = QStringLiteral("Could not save branding: "));
    // Pick, shrink, upload and point the branding at one picture.
    QCoro::Task<> uploadBrandingImage(QString kindKey);
    QCoro::Task<> removeBrandingImage(QString kindKey);

signals:
    // A form text or the font changed; the previews follow.
    void formEdited();

private:
    void setUploading(const QString& kindKey, bool uploading);
    QSet<QString> m_uploading;
};

// "Roboto" for a font outside the offered list.
QString settingsFontFamilyForOption(const QString& option);
QString settingsFontLabelForOption(const QString& option);

SettingsToolDescriptor brandingToolDescriptor();

} // namespace kobu
