#pragma once

#include "app/shared/app/settings_tool.h"
#include "app/shared/utils/typed_number.h"

#include <optional>

namespace kobu {

// A charge as its field shows it: empty for 0 or less, a whole number
// without decimals (within 0.001), else up to two decimals.
QString settingsMoneyInputText(double amount);

// The Pre-assigned Charges tool: the restaurant's one row of order charges
// (packaging per item, delivery) and the GST-in-bill switch with its CGST /
// SGST split, which the bills apply.
class SettingsOrderChargeWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsOrderChargeWork(SettingsFrame& frame);

    QCoro::Task<> load() override;
    void restaurantChanged() override;

    const QString& packagingText() const { return m_packaging; }
    const QString& deliveryText() const { return m_delivery; }
    const QString& cgstText() const { return m_cgst; }
    const QString& sgstText() const { return m_sgst; }
    bool gstBillEnabled() const { return m_gstBillEnabled; }
    // Typing redraws the split line and the examples.
    void setPackagingText(const QString& text);
    void setDeliveryText(const QString& text);
    void setCgstText(const QString& text);
    void setSgstText(const QString& text);
    void setGstBillEnabled(bool enabled);

    // "Current split: CGST 50% • SGST 50%"
    QString splitLine() const;
    // The pickup (3 items) and delivery examples' amounts and caption.
    QString pickupExampleAmount() const;
    QString pickupExampleCaption() const;
    QString deliveryExampleAmount() const;

    // The refusal of a field that does not read (naming it) or of a split
    // that is not the whole GST, at its field: "packaging", "delivery",
    // "cgst" or "sgst"; none when the fields may be saved.
    std::optional<TypedFieldRefusal> inputRefusal() const;
    // Messages for every outcome; never throws.
    QCoro::Task<> saveOrderChargeSettings();

signals:
    // A refusal for the panel to show at its field.
    void fieldRefused(const QString& field, const QString& message);

private:
    void setDefaults();

    QString m_packaging;
    QString m_delivery;
    QString m_cgst;
    QString m_sgst;
    bool m_gstBillEnabled = false;
};

SettingsToolDescriptor orderChargeToolDescriptor();

} // namespace kobu
