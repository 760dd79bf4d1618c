#pragma once

#include "app/features/settings/qr_generator_work.h"

#include <QByteArray>
#include <QObject>
#include <QWidget>

namespace kobu {

// One rendering of a poster to PNG: pending until finished() is emitted.
class QrPosterPreviewRender : public QObject {
    Q_OBJECT
public:
    enum class Status { Pending, Done, Failed };
    Status status() const { return m_status; }
    const QByteArray& png() const { return m_png; }

signals:
    void finished();

private:
    friend QrPosterPreviewRender* buildQrPosterPreviewPng(const SettingsQrItem&, const QString&, const QString&,
                                                          const QString&);
    Status m_status = Status::Pending;
    QByteArray m_png;
};

// The poster's first page at 144 dpi, from the process-wide cache: a key
// renders once, and every later request gets the same rendering, failed
// ones included. Entries are never dropped.
QrPosterPreviewRender* buildQrPosterPreviewPng(const SettingsQrItem& item, const QString& restaurantName,
                                               const QString& tableLabel, const QString& logoAddress);

// A QR code in a bordered box: the outside service's image when one is
// configured, else drawn here; the QR icon when the image cannot be had.
class SettingsQrImage : public QWidget {
    Q_OBJECT
public:
    SettingsQrImage(const SettingsQrItem& item, int iconSize, double padding, double radius, QWidget* parent = nullptr);
    bool hasImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override { return {160, 160}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_iconSize;
    double m_padding;
    double m_radius;
};

// The poster drawn on screen, in the A5 proportions, regular or compact.
class QrPosterA5Preview : public QWidget {
    Q_OBJECT
public:
    QrPosterA5Preview(const SettingsQrItem& item, const QString& restaurantName, const QString& tableLabel,
                      const QString& logoAddress, bool compact, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qRound(width * 210.0 / 148.0); }
    QSize sizeHint() const override { return {270, heightForWidth(270)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsQrItem m_item;
    QString m_name;
    QString m_label;
    bool m_compact;
    QImage m_qr;
    QImage m_logo;
    bool m_hasLogo;
};

// The rendered poster image, a spinner while it renders, the compact drawn
// poster when the rendering failed.
class QrPosterImagePreview : public QWidget {
    Q_OBJECT
public:
    QrPosterImagePreview(const SettingsQrItem& item, const QString& restaurantName, const QString& tableLabel,
                         const QString& logoAddress, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qRound(width * 210.0 / 148.0); }
    QSize sizeHint() const override { return {148, 210}; }
    QrPosterPreviewRender* render() const { return m_render; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    SettingsQrItem m_item;
    QString m_name;
    QString m_label;
    QString m_logo;
    QrPosterPreviewRender* m_render;
    QImage m_png;
    QWidget* m_spinner = nullptr;
    QWidget* m_fallback = nullptr;
};

} // namespace kobu
