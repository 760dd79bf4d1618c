/*
 * Draws the live previews of branding values: the header a customer sees, and the top of a printed
 * bill. Both take a BrandingPreviewValues through setValues; the customer header keeps it and
 * paints by hand, while the bill header pours it into labels and a logo tile. Pictures load
 * asynchronously through ImageSmart, whose stateChanged signal triggers a repaint or swaps the
 * fallback text for the picture. Only http and https values are loaded, so other values leave the
 * fallback or the plain background. Widgets that listen to a picture disconnect from it in their
 * destructors.
 */
#include "app/features/settings/ui/branding_previews.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/row_values.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

constexpr double kPreviewBaseWidth = 448;
constexpr int kPreviewMaxWidth = 448;

// Centres the scaled image on the box. Cover may return a rectangle larger than the box: a
// 1000x500 image in a 448x269 box becomes 538x269, so the caller has to clip. Contain stays
// inside: the same image in a 100x100 box becomes 100x50.
QRect fitted(const QSize& image, const QRect& box, KobuImageFit fit)
{
    // An image without width or height has no ratio to keep, so the box itself is returned.
    if (image.isEmpty())
        return box;
    const QSize scaled = image.scaled(box.size(), fit == KobuImageFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRect(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
}

// The chosen family goes first and the default font's family second, so text still renders when
// the chosen one is not installed or lacks a glyph. An empty family leaves the default font
// untouched.
QFont previewFont(const QString& family, double pixels, int weight)
{
    QFont font = kobuWindowsFont(weight, pixels);
    if (!family.isEmpty())
        font.setFamilies({family, font.family()});
    return font;
}

} // namespace

bool isSettingsWebImage(const QString& image)
{
    const QString text = image.trimmed();
    // Returning here avoids a lower-case copy of inline picture data, which can be very long.
    if (text.isEmpty() || isBase64DataImage(text))
        return false;
    const QString lower = text.toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

SettingsImagePreview::SettingsImagePreview(const QString& image, const QString& fallback, KobuImageFit fit, QWidget* parent)
    : QWidget(parent)
    , m_fallback(new QLabel(fallback, this))
{
    m_fallback->setAlignment(Qt::AlignCenter);
    m_fallback->setWordWrap(true);
    kobuStyleLabel(m_fallback, kobuWindowsFont(700, 12), TextTone::Muted);
    if (isSettingsWebImage(image)) {
        m_image = new ImageSmart(image.trimmed(), fit, this);
        connect(m_image, &ImageSmart::stateChanged, this, &SettingsImagePreview::follow);
    }
    // Sets the first visibility by hand, because without a web picture no signal is connected that
    // would do it.
    follow();
}

// The picture is a child widget, so it is deleted by the QWidget destructor, after this class's
// own part is gone and follow() must no longer run.
SettingsImagePreview::~SettingsImagePreview()
{
    // A picture still loading says it failed as it goes; nobody listens now.
    if (m_image)
        disconnect(m_image, nullptr, this, nullptr);
}

bool SettingsImagePreview::showsImage() const
{
    return m_image && m_image->state() == ImageSmart::State::Loaded;
}

// Keeps exactly one of the two children visible when a picture exists; with no picture the
// fallback stays on.
void SettingsImagePreview::follow()
{
    const bool loaded = showsImage();
    if (m_image)
        m_image->setVisible(loaded);
    m_fallback->setVisible(!loaded);
}

// There is no layout here: both children fill the whole widget and overlap, which works because
// follow() shows one at a time.
void SettingsImagePreview::resizeEvent(QResizeEvent* event)
{
    m_fallback->setGeometry(rect());
    if (m_image)
        m_image->setGeometry(rect());
    QWidget::resizeEvent(event);
}

// The ratio is width divided by height and must not be zero, since heightForWidth divides by it.
SettingsAspectBox::SettingsAspectBox(double ratio, QWidget* parent)
    : QWidget(parent)
    , m_ratio(ratio)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// With a ratio of 1.6, a width of 240 gives 150.
int SettingsAspectBox::heightForWidth(int width) const
{
    return static_cast<int>(std::lround(width / m_ratio));
}

QSize SettingsAspectBox::sizeHint() const
{
    return QSize(240, heightForWidth(240));
}

// The box becomes the content's parent and so its owner; content must not be null. Qt hides a
// widget when its parent changes, so content added while the box is already on screen needs a
// show() from the caller.
void SettingsAspectBox::setContent(QWidget* content)
{
    m_content = content;
    content->setParent(this);
    content->setGeometry(rect());
}

void SettingsAspectBox::resizeEvent(QResizeEvent* event)
{
    if (m_content)
        m_content->setGeometry(rect());
    QWidget::resizeEvent(event);
}

// Values are tested as given, without trimming, so a caller passes them trimmed or a lone space
// counts as filled. With "A1", "" and "x@y" the result is "GSTIN: A1 - UPI: x@y"; with all three
// empty it is an empty string.
QString brandingBillIdLine(const QString& gstin, const QString& fssai, const QString& upiId)
{
    QStringList parts;
    if (!gstin.isEmpty())
        parts << QStringLiteral("GSTIN: ") + gstin;
    if (!fssai.isEmpty())
        parts << QStringLiteral("FSSAI: ") + fssai;
    if (!upiId.isEmpty())
        parts << QStringLiteral("UPI: ") + upiId;
    return parts.join(QStringLiteral(" - "));
}

// " 12 Main St \n\nPune" gives "12 Main St" and "Pune". An empty address splits into one empty
// piece, which is skipped, so the list comes back empty.
QStringList brandingAddressLines(const QString& address)
{
    QStringList lines;
    for (const QString& line : address.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

CustomerHeaderPreview::CustomerHeaderPreview(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customerHeaderPreview"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(kPreviewMaxWidth);
}

// The holders are QPointers and may be null, hence the check. Disconnecting stops pictures that
// are deleted later, as children, from calling update() on a widget being torn down.
CustomerHeaderPreview::~CustomerHeaderPreview()
{
    for (ImageSmart* picture : {m_banner.data(), m_logo.data()}) {
        if (picture)
            disconnect(picture, nullptr, this, nullptr);
    }
}

// The width is capped first: 300 gives 180, while 448 and 600 both give 269 (268.8 rounded).
int CustomerHeaderPreview::heightForWidth(int width) const
{
    return static_cast<int>(std::lround(std::min(width, kPreviewMaxWidth) * 3.0 / 5.0));
}

QSize CustomerHeaderPreview::sizeHint() const
{
    return QSize(kPreviewMaxWidth, heightForWidth(kPreviewMaxWidth));
}

// Keeps the current picture when the trimmed address is unchanged, so editing a text field does
// not start a new load. Otherwise the old picture is dropped, and a non-web value leaves the
// holder null.
ImageSmart* CustomerHeaderPreview::pictureFor(QPointer<ImageSmart>& holder, const QString& url)
{
    const QString wanted = isSettingsWebImage(url) ? url.trimmed() : QString();
    if (holder && holder->url() == wanted)
        return holder;
    if (holder)
        holder->deleteLater();
    // deleteLater() postpones the deletion, and a QPointer clears itself only then; clearing it
    // now keeps paintEvent from drawing the old picture.
    holder = nullptr;
    if (wanted.isEmpty())
        return nullptr;
    // Loaded out of sight; the preview paints what it holds.
    holder = new ImageSmart(wanted, KobuImageFit::Cover, this);
    // An explicitly hidden child stays hidden when its parent is shown, so it never covers the
    // painted header.
    holder->hide();
    connect(holder, &ImageSmart::stateChanged, this, qOverload<>(&QWidget::update));
    return holder;
}

void CustomerHeaderPreview::setValues(const BrandingPreviewValues& values)
{
    m_values = values;
    pictureFor(m_banner, values.bannerImage);
    pictureFor(m_logo, values.logoImage);
    // Text changes raise no picture signal, so the repaint is requested here.
    update();
}

// Falls back to fallbackName, which may be blank too, so the result can be empty.
QString CustomerHeaderPreview::shownName() const
{
    const QString name = m_values.restaurantName.trimmed();
    return name.isEmpty() ? m_values.fallbackName.trimmed() : name;
}

QString CustomerHeaderPreview::shownTagline() const
{
    const QString tagline = m_values.heroTagline.trimmed();
    return tagline.isEmpty() ? QStringLiteral("QR Table Ordering") : tagline;
}

QString CustomerHeaderPreview::shownDescription() const
{
    const QString description = m_values.heroDescription.trimmed();
    return description.isEmpty() ? QStringLiteral("Browse the menu, add your items, and place your order easily.") : description;
}

// Paints from back to front: background, banner, dark veil, logo, then the text with y as a
// running top edge that each block moves down.
void CustomerHeaderPreview::paintEvent(QPaintEvent*)
{
    // Fixed customer-page colours: the header looks the same in both themes.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int width = std::min(this->width(), kPreviewMaxWidth);
    const QRect box((this->width() - width) / 2, 0, width, heightForWidth(width));
    // Every measure below is given for a 448-pixel header and multiplied by s. At 224 wide s is
    // 0.5, so the 30-pixel name is drawn at 15.
    const double s = width / kPreviewBaseWidth;
    QPainterPath clip;
    clip.addRoundedRect(box, 16 * s, 16 * s);
    // Rounds the corners and cuts off the parts of a covering banner that reach past the box.
    painter.setClipPath(clip);
    painter.fillRect(box, QColor(0xFF18181B));
    if (m_banner && m_banner->state() == ImageSmart::State::Loaded) {
        const QImage image = m_banner->image();
        painter.drawImage(fitted(image.size(), box, KobuImageFit::Cover), image);
    }
    // A black layer of about 45% (115 of 255) keeps light text readable over a bright banner. The
    // logo is drawn afterwards and is not dimmed.
    painter.fillRect(box, QColor(0, 0, 0, 115));

    // Goes by the stored value and not by the loading state, so the text does not shift sideways
    // when the logo arrives.
    const bool hasLogo = !m_values.logoImage.trimmed().isEmpty();
    if (hasLogo && m_logo && m_logo->state() == ImageSmart::State::Loaded) {
        const QRect logoBox(box.right() - int(12 * s) - int(100 * s), box.top() + int(12 * s), int(100 * s), int(100 * s));
        const QImage image = m_logo->image();
        painter.drawImage(fitted(image.size(), logoBox, KobuImageFit::Contain), image);
    }

    const double left = box.left() + 20 * s;
    // 124 is the 100-pixel logo plus a 12-pixel margin on each side. At full width the text then
    // ends at 447 - 124 = 323, against 427 without a logo.
    const double right = box.right() - (hasLogo ? 124 : 20) * s;
    double y = box.top() + 32 * s;
    const double textWidth = std::max(10.0, right - left);
    const QString family = m_values.fontFamily;

    QFont tagFont = previewFont(QString(), 14 * s, 400);
    painter.setFont(tagFont);
    painter.setPen(QColor(0xFFD4D4D8));
    const QFontMetricsF tagMetrics(tagFont);
    painter.drawText(QRectF(left, y, textWidth, tagMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                     tagMetrics.elidedText(shownTagline(), Qt::ElideRight, textWidth));
    y += tagMetrics.height() + 4 * s;

    QFont nameFont = previewFont(family, 30 * s, 700);
    painter.setFont(nameFont);
    painter.setPen(Qt::white);
    const QFontMetricsF nameMetrics(nameFont);
    const double nameLine = nameMetrics.height() * 1.12;
    const QRectF nameBox = nameMetrics.boundingRect(QRectF(left, y, textWidth, nameLine * 2), Qt::TextWordWrap, shownName());
    // The measured box can be taller than the limit passed in, so a long name is capped here at
    // two line heights. A short name uses only its own height and the description moves up.
    const double nameHeight = std::min(nameBox.height(), nameLine * 2);
    painter.drawText(QRectF(left, y, textWidth, nameHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shownName());
    y += nameHeight + 8 * s;

    QFont bodyFont = previewFont(QString(), 14 * s, 400);
    painter.setFont(bodyFont);
    painter.setPen(QColor(0xFFE4E4E7));
    const QFontMetricsF bodyMetrics(bodyFont);
    const double descriptionWidth = std::min(textWidth, 220 * s);
    // Two lines are reserved whatever the length, so the pills do not move as the description
    // changes.
    const double descriptionHeight = bodyMetrics.height() * 2;
    painter.drawText(QRectF(left, y, descriptionWidth, descriptionHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     shownDescription());
    y += descriptionHeight + 16 * s;

    // The two pills of the customer page.
    const auto pill = [&](double x, const QString& text, const QColor& fill, const QColor& ink, int weight) {
        // Sizes the pill from its text, with 16 pixels of padding at each side and 8 above and
        // below, before scaling. It reads the current y and returns its right edge, from which the
        // next pill is placed.
        QFont font = previewFont(QString(), 14 * s, weight);
        const QFontMetricsF metrics(font);
        const QRectF rect(x, y, metrics.horizontalAdvance(text) + 32 * s, metrics.height() + 16 * s);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(rect, Qt::AlignCenter, text);
        return rect.right();
    };
    const double after = pill(left, QStringLiteral("Not assigned"), QColor(255, 255, 255, 38), Qt::white, 400);
    pill(after + 8 * s, QStringLiteral("Online"), QColor(0xFFDCFCE7), QColor(0xFF166534), 600);
}

BillHeaderPreview::BillHeaderPreview(QWidget* parent)
    : KobuThemedWidget(parent)
    , m_logoBox(new QWidget(this))
    , m_name(new QLabel(this))
    , m_address(new QLabel(this))
    , m_ids(new QLabel(this))
{
    setObjectName(QStringLiteral("billHeaderPreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    // The box has no layout, so its fixed size must match the 80x80 tile that applyTheme places in
    // it.
    m_logoBox->setFixedSize(80, 80);
    column->addWidget(m_logoBox, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    for (QLabel* label : {m_name, m_address, m_ids}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }
    column->addWidget(m_name);
    column->addSpacing(8);
    column->addWidget(m_address);
    column->addSpacing(8);
    column->addWidget(m_ids);
    refreshTheme();
}

// applyTheme fills in the texts as well as the colours, so it serves for new values and theme
// changes alike.
void BillHeaderPreview::setValues(const BrandingPreviewValues& values)
{
    m_values = values;
    applyTheme();
}

QString BillHeaderPreview::nameText() const
{
    return m_name->text();
}

// isHidden() reads the label's own flag, so the answer holds even while the preview is not on
// screen.
QString BillHeaderPreview::idLineText() const
{
    return m_ids->isHidden() ? QString() : m_ids->text();
}

// Without the hidden check, an empty address would split into a list holding one empty string.
QStringList BillHeaderPreview::addressTexts() const
{
    return m_address->isHidden() ? QStringList() : m_address->text().split(QLatin1Char('\n'));
}

void BillHeaderPreview::applyTheme()
{
    const QString name = m_values.restaurantName.trimmed();
    m_name->setText(name.isEmpty() ? QStringLiteral("Restaurant Name") : name);
    QFont nameFont = previewFont(m_values.fontFamily, 18, 900);
    kobuStyleLabel(m_name, nameFont, TextTone::Strong);
    const QStringList lines = brandingAddressLines(m_values.businessAddress);
    m_address->setText(lines.join(QLatin1Char('\n')));
    m_address->setVisible(!lines.isEmpty());
    kobuStyleLabel(m_address, kobuWindowsFont(600, 11), TextTone::Body);
    const QString ids = brandingBillIdLine(m_values.gstin.trimmed(), m_values.fssai.trimmed(), m_values.upiId.trimmed());
    m_ids->setText(ids);
    m_ids->setVisible(!ids.isEmpty());
    kobuStyleLabel(m_ids, kobuWindowsFont(700, 11), TextTone::Body);

    // The logo tile is rebuilt only when its picture changes.
    const QString logo = m_values.billLogoImage.trimmed();
    // The theme flag is part of the key, so switching between light and dark also rebuilds the
    // tile.
    const QString key = logo + QLatin1Char('|') + QString::number(kobuIsDark(this));
    // Leaving early keeps the loaded logo while other fields change, so any code that must run on
    // each call belongs above this point.
    if (key == m_shownLogo && !m_logoBox->children().isEmpty())
        return;
    m_shownLogo = key;
    qDeleteAll(m_logoBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* tile = new QFrame(m_logoBox);
    tile->setObjectName(QStringLiteral("billLogoTile"));
    tile->setGeometry(0, 0, 80, 80);
    // The bill is paper: light grey in both themes.
    tile->setStyleSheet(logo.isEmpty() ? QStringLiteral("QFrame#billLogoTile { background: #F4F4F5; border: 1px solid #D4D4D8; border-radius: 12px; }")
                                       : QStringLiteral("QFrame#billLogoTile { background: #F4F4F5; border-radius: 12px; }"));
    auto* inner = new SettingsImagePreview(logo.isEmpty() ? QString() : logo, QStringLiteral("Bill Logo"), KobuImageFit::Contain, tile);
    // Replaces the themed colour set by the preview's constructor, since the tile stays light grey
    // in the dark theme too.
    inner->fallbackLabel()->setStyleSheet(QStringLiteral("color: #52525B;"));
    inner->setGeometry(8, 8, 64, 64);
    // Children added to a widget that is already visible stay hidden until shown.
    tile->show();
    inner->show();
}

} // namespace kobu
