#pragma once

#include "app/shared/widgets/image_smart.h"
#include "app/shared/widgets/themed_widget.h"

#include <QPointer>

class QLabel;

namespace kobu {

// Whether a stored picture value is a web address the previews may load.
bool isSettingsWebImage(const QString& image);

// A picture or, for an empty, inline or non-web value and while it loads
// or after it failed, the fallback text.
class SettingsImagePreview : public QWidget {
    Q_OBJECT
public:
    SettingsImagePreview(const QString& image, const QString& fallback, KobuImageFit fit, QWidget* parent = nullptr);
    ~SettingsImagePreview() override;
    bool showsImage() const;
    QLabel* fallbackLabel() const { return m_fallback; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    ImageSmart* m_image = nullptr;
    QLabel* m_fallback;
};

// A box that keeps a width-to-height ratio inside a layout.
class SettingsAspectBox : public QWidget {
    Q_OBJECT
public:
    SettingsAspectBox(double ratio, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    void setContent(QWidget* content);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double m_ratio;
    QWidget* m_content = nullptr;
};

// What the previews show, taken from the form and the stored pictures.
struct BrandingPreviewValues {
    QString restaurantName;
    QString fallbackName;
    QString heroTagline;
    QString heroDescription;
    QString bannerImage;
    QString logoImage;
    QString billLogoImage;
    QString businessAddress;
    QString gstin;
    QString fssai;
    QString upiId;
    QString fontFamily;
};

// The bill's "GSTIN: ... - FSSAI: ... - UPI: ..." line of the non-empty ones.
QString brandingBillIdLine(const QString& gstin, const QString& fssai, const QString& upiId);
// The address's non-blank lines, trimmed.
QStringList brandingAddressLines(const QString& address);

// The customer page's header, scaled to the box (5:3, at most 448 wide).
class CustomerHeaderPreview : public QWidget {
    Q_OBJECT
public:
    explicit CustomerHeaderPreview(QWidget* parent = nullptr);
    ~CustomerHeaderPreview() override;
    void setValues(const BrandingPreviewValues& values);
    QString shownName() const;
    QString shownTagline() const;
    QString shownDescription() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageSmart* pictureFor(QPointer<ImageSmart>& holder, const QString& url);

    BrandingPreviewValues m_values;
    QPointer<ImageSmart> m_banner;
    QPointer<ImageSmart> m_logo;
};

// The top of a bill: the bill logo, the name, the address and the IDs.
class BillHeaderPreview : public KobuThemedWidget {
    Q_OBJECT
public:
    explicit BillHeaderPreview(QWidget* parent = nullptr);
    void setValues(const BrandingPreviewValues& values);
    QString nameText() const;
    QString idLineText() const;
    QStringList addressTexts() const;

protected:
    void applyTheme() override;

private:
    BrandingPreviewValues m_values;
    QWidget* m_logoBox;
    QString m_shownLogo;
    QLabel* m_name;
    QLabel* m_address;
    QLabel* m_ids;
};

} // namespace kobu
