#pragma once

#include "app/shared/widgets/card_frame.h"

#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace kobu {

class KobuSharpSvgIcon;

// The app icon breathing over its halo while something loads; the word
// "Kobu" stands in when the icon cannot be read.
class KobuLoadingAppIcon : public QWidget {
    Q_OBJECT
public:
    explicit KobuLoadingAppIcon(QWidget* parent = nullptr);
    bool usesFallback() const { return m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_image;
    QVariantAnimation* m_pulse;
};

// A centred card with the loading icon, a title and a message.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    SplashScreen(const QString& title, const QString& message, QWidget* parent = nullptr);
    QString title() const;
    QString message() const;
    void setTexts(const QString& title, const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_message;
};

// A centred card that explains why the workspace cannot open, with "Retry"
// and "Logout".
class ErrorPage : public QWidget {
    Q_OBJECT
public:
    ErrorPage(const QString& title, const QString& message, std::function<void()> onRetry,
        std::function<void()> onSignOut, QWidget* parent = nullptr);
    QString title() const;
    QString message() const;
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* logoutButton() const { return m_logout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_retry;
    QPushButton* m_logout;
};

} // namespace kobu
