#pragma once

#include "app/shared/widgets/themed_widget.h"

#include <QImage>
#include <QPointer>

class QNetworkReply;
class QVariantAnimation;

namespace kobu {

class KobuSpinner;

enum class KobuImageFit { Cover, Contain };

// A picture from the network. Downloaded images are kept in a process-wide
// in-memory cache keyed by URL; inline data images are never decoded here.
class ImageSmart : public KobuThemedWidget {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed, InlineData };

    ImageSmart(const QString& url, KobuImageFit fit = KobuImageFit::Cover, QWidget* parent = nullptr);
    ~ImageSmart() override;

    State state() const { return m_state; }
    QString url() const { return m_url; }
    QImage image() const { return m_image; }
    // Rounds the drawn picture's corners (for tiles that clip their content).
    void setClipRadius(double radius);

    static void clearCache();

signals:
    void stateChanged(kobu::ImageSmart::State state);

protected:
    void applyTheme() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void onFinished(QNetworkReply* reply);
    void setState(State state);

    QString m_url;
    KobuImageFit m_fit;
    State m_state = State::Loading;
    QImage m_image;
    double m_clipRadius = 0;
    double m_opacity = 1;
    QPointer<QNetworkReply> m_reply;
    KobuSpinner* m_spinner = nullptr;
    QVariantAnimation* m_fade;
};

// A 112 by 72 tile with the item's picture, or "No image".
class ImagePreviewBox : public KobuThemedWidget {
    Q_OBJECT
public:
    explicit ImagePreviewBox(const QString& imageUrl, QWidget* parent = nullptr);
    ImageSmart* imageWidget() const { return m_image; }
    QString placeholderText() const;

protected:
    void applyTheme() override;
    void paintEvent(QPaintEvent* event) override;

private:
    ImageSmart* m_image = nullptr;
};

// An 86 by 86 tile with the customer's logo, or "Logo"; the same in both themes.
class CustomerLogoBox : public QWidget {
    Q_OBJECT
public:
    explicit CustomerLogoBox(const QString& imageUrl, QWidget* parent = nullptr);
    ImageSmart* imageWidget() const { return m_image; }
    QString placeholderText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageSmart* m_image = nullptr;
};

} // namespace kobu
