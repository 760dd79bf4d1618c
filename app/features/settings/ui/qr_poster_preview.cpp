/*
 * Shows QR codes and A5 posters in widgets backed by a shared cache of rendered poster images.
 * buildQrPosterPreviewPng() hands out a render object at once and fills it later: a detached
 * coroutine builds the PDF, turns its first page into PNG bytes and emits finished().
 * QrPosterImagePreview follows that signal from spinner to image, or to the painted
 * QrPosterA5Preview when rendering failed. The painted widgets bypass this cache and load their QR
 * picture into a member through loadQrPicture(), repainting when it arrives. Code that resumes
 * after a wait checks a QPointer first, because its target may be gone.
 */
#include "app/features/settings/ui/qr_poster_preview.h"

#include "app/features/settings/qr_poster.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/http_image.h"
#include "app/shared/utils/qr_image.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/themed_widget.h"

#include <QBuffer>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPointer>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QColor kInk(QStringLiteral("#111827"));

// Loads the item's QR picture into the widget's image when it arrives.
template <typename Widget>
void loadQrPicture(Widget* widget, QImage& target, const SettingsQrItem& item)
{
    // With no image address the code is drawn synchronously, so the member is set before the
    // calling constructor returns and no update() is needed.
    if (item.imageUrl.isEmpty()) {
        target = kobuQrCodeImage(item.orderUrl, 0, 600);
        return;
    }
    QPointer<Widget> guard(widget);
    // slot points at a member of the widget, so it may be written only while guard is still set.
    QImage* slot = &target;
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // while captures would die with the lambda object when this function returns, before the fetch
    // resumes.
    auto fetch = [](QPointer<Widget> guard, QImage* slot, QString address) -> QCoro::Task<> {
        const QImage image = co_await fetchHttpImage(address);
        if (!guard)
            co_return;
        *slot = image;
        guard->update();
    };
    runDetached(fetch(guard, slot, item.imageUrl), QStringLiteral("[Kobu QR]"));
}

// Largest 148:210 rectangle that fits the area, centred in it. Full width is tried first, then
// full height if that is too tall: a 300 by 300 area would need a height of 425.7, so it becomes
// about 211.4 by 300.
QRectF a5Rect(const QRectF& area)
{
    double width = area.width();
    double height = width * 210.0 / 148.0;
    if (height > area.height()) {
        height = area.height();
        width = height * 148.0 / 210.0;
    }
    return QRectF(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

void drawIcon(QPainter& painter, const QRectF& box, const QString& asset, int size)
{
    const QPixmap pixmap = toneIcon(asset, size, TextTone::Faint).pixmap(size, size);
    painter.drawPixmap(QPointF(box.center().x() - size / 2.0, box.center().y() - size / 2.0), pixmap);
}

// Reports through finish whether or not the rendering worked, so waiting widgets leave the pending
// state. finish is passed in because the render's fields are private and open only to its friend
// buildQrPosterPreviewPng(). The arguments are taken by value as they must survive the wait.
QCoro::Task<> renderPreview(QPointer<QrPosterPreviewRender> render, SettingsQrItem item, QString name, QString label,
                            QString logo, std::function<void(QrPosterPreviewRender*, bool, QByteArray)> finish)
{
    QByteArray png;
    bool ok = false;
    try {
        const QByteArray pdf = co_await buildQrPosterPdfBytes(item, name, label, logo);
        QTemporaryFile file;
        // The document is loaded by file name, so the bytes must be flushed to disk first; a short
        // write counts as a failure.
        if (file.open() && file.write(pdf) == pdf.size() && file.flush()) {
            // Declared after the temporary file, so it is destroyed first and lets go of the file
            // before that is removed.
            QPdfDocument document;
            if (document.load(file.fileName()) == QPdfDocument::Error::None && document.pageCount() > 0) {
                // Page sizes come in points, 72 to the inch. A page of 420 by 595 points becomes
                // an image of 840 by 1190 pixels.
                const QSizeF points = document.pagePointSize(0);
                // 144 dpi: two pixels per point.
                const QImage page = document.render(0, (points * 2).toSize());
                QBuffer buffer(&png);
                ok = !page.isNull() && buffer.open(QIODevice::WriteOnly) && page.save(&buffer, "PNG");
            }
        }
    } catch (const std::exception&) {
        // The exception stops here and becomes a Failed status, which makes the preview fall back
        // to the painted poster.
        ok = false;
    }
    if (render)
        finish(render, ok, png);
}

} // namespace

QrPosterPreviewRender* buildQrPosterPreviewPng(const SettingsQrItem& item, const QString& restaurantName,
                                               const QString& tableLabel, const QString& logoAddress)
{
    // Lives as long as the process; the pending entry is stored before the
    // rendering starts, so cards sharing a key wait on one rendering.
    static QHash<QString, QrPosterPreviewRender*> cache;
    // The key has to cover everything that changes the poster's look, since a hit returns the
    // earlier rendering without comparing the arguments again.
    const QString key = qrPosterPreviewCacheKey(item, restaurantName, tableLabel, logoAddress);
    if (QrPosterPreviewRender* found = cache.value(key))
        return found;
    // The render has no parent and belongs to the cache. Callers share the pointer and must not
    // delete it.
    auto* render = new QrPosterPreviewRender;
    cache.insert(key, render);
    // Status and bytes are set before the signal, because slots read both as soon as it is
    // emitted.
    const auto finish = [](QrPosterPreviewRender* done, bool ok, QByteArray png) {
        done->m_status = ok ? QrPosterPreviewRender::Status::Done : QrPosterPreviewRender::Status::Failed;
        done->m_png = png;
        emit done->finished();
    };
    runDetached(renderPreview(render, item, restaurantName, tableLabel, logoAddress, finish),
                QStringLiteral("[Kobu QR Poster]"));
    return render;
}

SettingsQrImage::SettingsQrImage(const SettingsQrItem& item, int iconSize, double padding, double radius, QWidget* parent)
    : QWidget(parent)
    , m_iconSize(iconSize)
    , m_padding(padding)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("qrImage"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    loadQrPicture(this, m_image, item);
}

void SettingsQrImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel less than the shorter side leaves half a pixel all round for the border. At 160 by
    // 160 the box runs from 0.5 to 159.5, which puts the 1-pixel pen fully inside the widget.
    const double side = std::min(width(), height()) - 1;
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(kobuBorder(this), 1));
    // The code needs its white paper in both themes to scan.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, m_radius, m_radius);
    if (m_image.isNull()) {
        drawIcon(painter, box, settings_icon::qrCode, m_iconSize);
        return;
    }
    const QRectF inner = box.adjusted(m_padding, m_padding, -m_padding, -m_padding);
    // Smoothing stays off so that scaling keeps the edges between dark and light modules hard.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(inner, m_image);
}

QrPosterA5Preview::QrPosterA5Preview(const SettingsQrItem& item, const QString& restaurantName, const QString& tableLabel,
                                     const QString& logoAddress, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_name(restaurantName.trimmed().isEmpty() ? QStringLiteral("Restaurant Menu") : restaurantName.trimmed())
    , m_label(tableLabel.trimmed())
    , m_compact(compact)
    , m_hasLogo(!logoAddress.trimmed().isEmpty())
{
    setObjectName(QStringLiteral("qrPosterA5Preview"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    loadQrPicture(this, m_qr, item);
    if (m_hasLogo) {
        QPointer<QrPosterA5Preview> guard(this);
        auto fetch = [](QPointer<QrPosterA5Preview> guard, QString address) -> QCoro::Task<> {
            const QImage image = co_await fetchHttpImage(address);
            if (guard) {
                guard->m_logo = image;
                guard->update();
            }
        };
        runDetached(fetch(guard, logoAddress.trimmed()), QStringLiteral("[Kobu QR]"));
    }
}

// Paints from top to bottom with y as the running cursor: each block draws at y and then moves it
// on. Only the QR square scales with the card; fonts, gaps and paddings are fixed measures. The
// footer is placed from the bottom edge instead.
void QrPosterA5Preview::paintEvent(QPaintEvent*)
{
    // Regular and compact measures of the drawn poster.
    struct Measures {
        double border, radius, padX, padTop, padBottom, logo, logoPad, logoRadius, logoGap;
        int logoIcon;
        double name, gapA, rule, gapB, cta, ctaSpacing, gapC, description, gapD, qrShare, qrPad, qrBorder, qrRadius;
        int qrIcon;
        double labelGap, label, gapE, gapF, linkPadX, linkPadY, linkRadius, link;
        int linkLines;
        double footerRule, footerGap, footer;
    };
    // The values are matched to the fields by position, so adding or moving a field means changing
    // both tables in the same place.
    static constexpr Measures regular {1.25, 18, 14, 12, 12, 34, 4, 12, 8, 18, 15.5, 11, 1.1, 13, 10.5, 1.15, 6, 8.5, 13,
                                       0.63, 8, 1, 15, 72, 8, 11.5, 9, 5, 8, 6, 10, 7.3, 6, 1, 7, 7.6};
    static constexpr Measures compact {1, 14, 9, 9, 8, 22, 3, 8, 5, 13, 9.4, 7, 0.8, 8, 7.2, 0.75, 4, 6.3, 8,
                                       0.58, 5, 0.8, 10, 42, 5, 8.6, 6, 3, 5, 4, 7, 5.8, 4, 0.7, 4, 5.8};
    const Measures& m = m_compact ? compact : regular;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margins leave room for the border and, at the bottom, for the shadow that is drawn 3
    // pixels lower.
    const QRectF card = a5Rect(QRectF(rect()).adjusted(2, 2, -2, -4));
    if (!m_compact) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 28));
        painter.drawRoundedRect(card.translated(0, 3), m.radius, m.radius);
    }
    painter.setPen(QPen(kInk, m.border));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, m.radius, m.radius);

    const double left = card.left() + m.padX;
    const double width = card.width() - 2 * m.padX;
    double y = card.top() + m.padTop;
    // Draws centred text in at most the given number of lines and moves y down by the lines drawn.
    // Empty text draws nothing and leaves y as it was.
    const auto textBlock = [&](const QString& text, double size, int weight, const QColor& color, int lines,
                               double spacing = 0) {
        QFont font = kobuWindowsFont(weight, size);
        // Spacing is set before the metrics are taken, so the measured widths include it.
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        painter.setFont(font);
        painter.setPen(color);
        const QFontMetricsF metrics(font);
        // Cut to the lines allowed, with an ellipsis on the last.
        QStringList shown;
        QString rest = text;
        while (!rest.isEmpty() && shown.size() < lines) {
            int fit = rest.size();
            // Shortens the line until it fits but keeps at least one character, so the outer loop
            // always moves forward even on a very narrow card.
            while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > width)
                --fit;
            // Lines before the last break after a space where there is one. If "Blue River C" is
            // what fits of "Blue River Cafe", fit drops from 12 to 11, giving "Blue River" and
            // then "Cafe". The last line is left alone, as it is elided from the whole rest.
            if (fit < rest.size() && shown.size() < lines - 1) {
                const int space = rest.left(fit).lastIndexOf(QLatin1Char(' '));
                if (space > 0)
                    fit = space + 1;
            }
            if (shown.size() == lines - 1 && fit < rest.size())
                shown.append(metrics.elidedText(rest, Qt::ElideRight, width));
            else
                shown.append(rest.left(fit).trimmed());
            rest = rest.mid(fit);
        }
        for (const QString& line : shown) {
            painter.drawText(QRectF(left, y, width, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
            y += metrics.height();
        }
    };

    if (m_hasLogo) {
        const QRectF box(card.center().x() - m.logo / 2, y, m.logo, m.logo);
        painter.setPen(QPen(QColor(QStringLiteral("#D4D4D8")), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(box, m.logoRadius, m.logoRadius);
        const QRectF inner = box.adjusted(m.logoPad, m.logoPad, -m.logoPad, -m.logoPad);
        if (m_logo.isNull())
            drawIcon(painter, box, settings_icon::storefront, m.logoIcon);
        else
            painter.drawImage(inner, m_logo.scaled(inner.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        y += m.logo + m.logoGap;
    }
    textBlock(m_name, m.name, 900, kInk, 2);
    y += m.gapA;
    painter.fillRect(QRectF(left, y, width, m.rule), kInk);
    y += m.rule + m.gapB;
    textBlock(QStringLiteral("SCAN TO ORDER"), m.cta, 900, kInk, 1, m.ctaSpacing);
    y += m.gapC;
    textBlock(qrPosterInvitationText(m_item), m.description, m_item.leadsNowhere ? 800 : 500,
              qrPosterNoteColor(m_item, QColor(QStringLiteral("#52525B"))), 2);
    y += m.gapD;
    // A regular card 266 wide has 238 between its paddings, so the code's box is about 150 on a
    // side.
    const double qrSide = width * m.qrShare;
    const QRectF qrBox(card.center().x() - qrSide / 2, y, qrSide, qrSide);
    painter.setPen(QPen(kInk, m.qrBorder));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(qrBox, m.qrRadius, m.qrRadius);
    if (m_qr.isNull())
        drawIcon(painter, qrBox, settings_icon::qrCode, std::min<int>(m.qrIcon, int(qrSide * 0.8)));
    else
        painter.drawImage(qrBox.adjusted(m.qrPad, m.qrPad, -m.qrPad, -m.qrPad), m_qr);
    y += qrSide;
    if (!m_label.isEmpty()) {
        y += m.labelGap;
        textBlock(m_label, m.label, 900, kInk, 2);
    }
    y += m.gapE;
    textBlock(qrPosterLinkIntroText(m_item), m.description, m_item.leadsNowhere ? 800 : 500,
              qrPosterNoteColor(m_item, QColor(QStringLiteral("#71717A"))), 2);
    y += m.gapF;
    QFont linkFont = kobuWindowsFont(800, m.link);
    const QFontMetricsF linkMetrics(linkFont);
    const QRectF linkText(left + m.linkPadX, y + m.linkPadY, width - 2 * m.linkPadX, 0);
    // Measures the wrapped link in a rectangle 1000 high, far more than it needs. Wrapping
    // anywhere matters because an address usually has no spaces to break at.
    const QRectF needed = linkMetrics.boundingRect(QRectF(linkText.left(), linkText.top(), linkText.width(), 1000),
                                                   Qt::AlignHCenter | Qt::TextWrapAnywhere, m_item.orderUrl);
    // The box grows with the link up to linkLines lines; text beyond that is cut off by the clip
    // below.
    const double linkHeight = std::min(needed.height(), linkMetrics.height() * m.linkLines);
    const QRectF linkBox(left, y, width, linkHeight + 2 * m.linkPadY);
    painter.setPen(QPen(QColor(QStringLiteral("#E4E4E7")), 0.8));
    painter.setBrush(QColor(QStringLiteral("#F4F4F5")));
    painter.drawRoundedRect(linkBox, m.linkRadius, m.linkRadius);
    painter.setFont(linkFont);
    painter.setPen(QColor(QStringLiteral("#27272A")));
    painter.save();
    painter.setClipRect(linkBox);
    painter.drawText(QRectF(linkText.left(), linkText.top(), linkText.width(), linkHeight),
                     Qt::AlignHCenter | Qt::TextWrapAnywhere, m_item.orderUrl);
    // Drops the clip again, otherwise the footer would not be painted.
    painter.restore();

    // The footer sits at the bottom of the card.
    const QFont footerFont = kobuWindowsFont(900, m.footer);
    const double footerHeight = QFontMetricsF(footerFont).height();
    double footerY = card.bottom() - m.padBottom - footerHeight;
    painter.fillRect(QRectF(left, footerY - m.footerGap - m.footerRule, width, m.footerRule), QColor(QStringLiteral("#E4E4E7")));
    painter.setFont(footerFont);
    painter.setPen(QColor(QStringLiteral("#71717A")));
    painter.drawText(QRectF(left, footerY, width, footerHeight), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Powered by Kobu"));
}

QrPosterImagePreview::QrPosterImagePreview(const SettingsQrItem& item, const QString& restaurantName,
                                           const QString& tableLabel, const QString& logoAddress, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_name(restaurantName)
    , m_label(tableLabel)
    , m_logo(logoAddress)
    , m_render(buildQrPosterPreviewPng(item, restaurantName, tableLabel, logoAddress))
{
    setObjectName(QStringLiteral("qrPosterImagePreview"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setSizePolicy(policy);
    // Connected before the first follow(). A cached render may already be finished and will not
    // signal again, so the direct call picks up its present status.
    connect(m_render, &QrPosterPreviewRender::finished, this, &QrPosterImagePreview::follow);
    follow();
}

void QrPosterImagePreview::follow()
{
    // A spinner belongs to the pending state only, so it is removed first and made anew if still
    // needed. Deleting null is harmless on the first call.
    delete m_spinner;
    m_spinner = nullptr;
    switch (m_render->status()) {
    case QrPosterPreviewRender::Status::Pending:
        m_spinner = new KobuSpinner(18, 2, this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_spinner->show();
        break;
    case QrPosterPreviewRender::Status::Done:
        m_png = QImage::fromData(m_render->png(), "PNG");
        break;
    case QrPosterPreviewRender::Status::Failed:
        if (!m_fallback) {
            m_fallback = new QrPosterA5Preview(m_item, m_name, m_label, m_logo, true, this);
            m_fallback->show();
        }
        break;
    }
    // New children have no position yet and no resize may follow, so the placement is run by hand.
    // The handler ignores its event, which makes null acceptable.
    resizeEvent(nullptr);
    update();
}

void QrPosterImagePreview::resizeEvent(QResizeEvent*)
{
    const QRectF box = a5Rect(QRectF(rect()));
    // Half of the spinner's size of 18 is taken off to centre it; change both together.
    if (m_spinner)
        m_spinner->move(qRound(box.center().x() - 9), qRound(box.center().y() - 9));
    if (m_fallback)
        m_fallback->setGeometry(box.toAlignedRect());
}

void QrPosterImagePreview::paintEvent(QPaintEvent*)
{
    // The fallback child paints the whole poster itself.
    if (m_fallback)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = a5Rect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath outline;
    outline.addRoundedRect(box, 10, 10);
    // Blank paper stands in while the rendering is pending, and also if the finished bytes cannot
    // be decoded.
    if (m_png.isNull()) {
        painter.setPen(QPen(kobuBorder(this), 1));
        painter.setBrush(Qt::white);
        painter.drawPath(outline);
        return;
    }
    painter.setClipPath(outline);
    painter.drawImage(box, m_png);
}

} // namespace kobu
