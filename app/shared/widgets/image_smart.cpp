/*
 * Shows a picture from a URL, and frames it in two fixed-size tiles that fall back to a short text
 * when no URL is given. load settles inline data, cached pictures and unusable URLs at once;
 * otherwise it starts a download, and onFinished decodes, caches and fades in the result.
 * paintEvent chooses what to draw from m_state, so a change of state needs a repaint. The cache is
 * shared by all pictures and keyed by the trimmed URL.
 */
#include "app/shared/widgets/image_smart.h"

#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/card_frame.h"
#include "app/shared/widgets/centred_text.h"
#include "app/shared/widgets/spinner.h"

#include <QCache>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kobu {

namespace {

// Pictures shown in lists are small; 64 MB of decoded images is plenty.
constexpr int kCacheKilobytes = 64 * 1024;
// Larger downloads are refused rather than decoded on the UI thread.
constexpr qint64 kMaxImageBytes = 15 * 1024 * 1024;

QCache<QString, QImage>& imageCache()
{
    static QCache<QString, QImage> cache(kCacheKilobytes);
    return cache;
}

QNetworkAccessManager& network()
{
    // The manager belongs to the application object and goes with it; the QPointer then turns null
    // instead of dangling.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QRectF fittedRect(const QSizeF& image, const QRectF& box, KobuImageFit fit)
{
    // A 200x100 picture in a 100x100 box stays 200x100 under Cover, starting at x -50 with its
    // sides outside, and becomes 100x50 at y 25 under Contain.
    QSizeF size = image.scaled(box.size(),
        fit == KobuImageFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
        size.width(), size.height());
}

} // namespace

ImageSmart::ImageSmart(const QString& url, KobuImageFit fit, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_url(url.trimmed())
    , m_fit(fit)
    , m_fade(new QVariantAnimation(this))
{
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(120);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    load();
    refreshTheme();
}

ImageSmart::~ImageSmart()
{
    // Aborting emits finished, so onFinished still runs here, while the members exist, and the
    // reply gets its deleteLater.
    if (m_reply)
        m_reply->abort();
}

void ImageSmart::clearCache() { imageCache().clear(); }

void ImageSmart::setClipRadius(double radius)
{
    m_clipRadius = radius;
    update();
}

void ImageSmart::setState(State state)
{
    m_state = state;
    if (m_spinner)
        m_spinner->setVisible(state == State::Loading);
    update();
    emit stateChanged(state);
}

void ImageSmart::load()
{
    // Called from the constructor, before anyone can connect to stateChanged: the outcomes known
    // at once go straight into m_state, and no signal tells of them. Inline data is not decoded;
    // paintEvent writes a text in its place.
    if (isBase64DataImage(m_url)) {
        m_state = State::InlineData;
        return;
    }
    if (QImage* cached = imageCache().object(m_url)) {
        // Copied out, since the cache owns the object and may delete it on a later insert.
        m_image = *cached;
        m_state = State::Loaded;
        return;
    }
    m_spinner = new KobuSpinner(18, 2, this);
    const QUrl url(m_url);
    // A relative address such as "pictures/a.png" parses as valid but has no scheme, so it fails
    // here without a request.
    if (!url.isValid() || url.scheme().isEmpty()) {
        m_state = State::Failed;
        m_spinner->hide();
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    m_reply = network().get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        // The total is -1 while the size is unknown, so the bytes received are checked as well. An
        // abort ends in onFinished as an error and shows the failed state.
        if (received > kMaxImageBytes || total > kMaxImageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    // The reply outlives this widget only until abort() in the destructor.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void ImageSmart::onFinished(QNetworkReply* reply)
{
    m_reply = nullptr;
    // Replies without an HTTP status, as for a local file, read as 0 and are let through; a 404 is
    // not.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300)))
        image.loadFromData(reply->readAll());
    // Refused replies and data that cannot be decoded both leave the image null and end here.
    if (image.isNull()) {
        setState(State::Failed);
        return;
    }
    m_image = image;
    // The cost is in kilobytes, like the cache's limit: 40000 bytes count as 39, and a tiny
    // picture as 1 so that it is not free. The cache owns the new image and deletes it at once if
    // it is too large to keep, so the pointer must not be used afterwards.
    imageCache().insert(m_url, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    m_opacity = 0;
    m_fade->start();
    setState(State::Loaded);
}

void ImageSmart::applyTheme()
{
    if (m_spinner)
        m_spinner->setColor(kobuPrimary(this));
}

void ImageSmart::resizeEvent(QResizeEvent* event)
{
    KobuThemedWidget::resizeEvent(event);
    // No spinner exists when load found the picture in the cache or met inline data. No layout
    // holds it, so it is centred by hand.
    if (m_spinner)
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void ImageSmart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (m_state) {
    case State::Loading:
        return;
    case State::InlineData:
        painter.setFont(kobuWindowsFont(800, 10));
        painter.setPen(kobuTextMuted(this));
        painter.drawText(QRectF(rect()).adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
            QStringLiteral("Image unavailable"));
        return;
    case State::Failed: {
        const QPixmap icon = kobuSvgPixmap(kKobuIconBrokenImage, QSizeF(24, 24), kobuTextMuted(this),
            devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), icon);
        return;
    }
    case State::Loaded:
        break;
    }
    if (m_clipRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(rect(), m_clipRadius, m_clipRadius);
        painter.setClipPath(clip);
    }
    painter.setOpacity(m_opacity);
    painter.drawImage(fittedRect(m_image.size(), rect(), m_fit), m_image);
}

namespace {

// Puts the picture inside the tile's 1-pixel border, its corners following
// the tile's.
ImageSmart* tileImage(QWidget* tile, const QString& imageUrl, KobuImageFit fit, double radius)
{
    // The null result is what the tiles test to decide on their placeholder.
    if (imageUrl.trimmed().isEmpty())
        return nullptr;
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* image = new ImageSmart(imageUrl, fit, tile);
    // The picture lies 1 pixel inside the tile, so a tile radius of 16 needs 15 here for the
    // curves to run parallel.
    image->setClipRadius(radius - 1);
    layout->addWidget(image);
    return image;
}

void paintPlaceholder(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
    const QColor& color)
{
    painter.setFont(font);
    painter.setPen(color);
    kobuDrawCentredText(painter, rect, text);
}

} // namespace

ImagePreviewBox::ImagePreviewBox(const QString& imageUrl, QWidget* parent)
    : KobuThemedWidget(parent)
{
    setFixedSize(112, 72);
    m_image = tileImage(this, imageUrl, KobuImageFit::Cover, 16);
    refreshTheme();
}

QString ImagePreviewBox::placeholderText() const
{
    // Depends on whether a URL was given, not on whether it loaded: a failed download still has
    // its ImageSmart, which draws the broken-image icon.
    return m_image ? QString() : QStringLiteral("No image");
}

// Nothing to store: paintEvent asks for the theme's colours each time.
void ImagePreviewBox::applyTheme() { }

void ImagePreviewBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    kobuPaintRoundedCard(painter, rect(), kobuSurfaceMuted(this), kobuBorder(this), 16);
    if (!m_image)
        paintPlaceholder(painter, rect(), placeholderText(), kobuWindowsFont(700, 11), kobuTextMuted(this));
}

CustomerLogoBox::CustomerLogoBox(const QString& imageUrl, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(86, 86);
    // Contain keeps the whole logo in view, with the tile's fill showing beside it where the
    // shapes differ.
    m_image = tileImage(this, imageUrl, KobuImageFit::Contain, 22);
}

QString CustomerLogoBox::placeholderText() const
{
    return m_image ? QString() : QStringLiteral("Logo");
}

void CustomerLogoBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fixed colours, unlike the preview box: this tile looks the same in every theme.
    kobuPaintRoundedCard(painter, rect(), kobuArgb(0xFFE5E7EB), kobuArgb(0xFFD4D4D8), 22);
    if (!m_image)
        paintPlaceholder(painter, rect(), placeholderText(), kobuWindowsFont(800), kobuArgb(0xFF55555F));
}

} // namespace kobu
