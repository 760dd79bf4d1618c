#pragma once

#include "app/shared/widgets/card_frame.h"

class QLabel;
class QVBoxLayout;

namespace kobu {

class KobuSharpSvgIcon;
class KobuSpinner;

// Shown where a list has nothing to show.
class EmptyStateCard : public KobuCardFrame {
    Q_OBJECT
public:
    EmptyStateCard(const QString& title, const QString& message, QWidget* parent = nullptr);

protected:
    void applyTheme() override;

private:
    KobuSharpSvgIcon* m_icon;
    QLabel* m_title;
    QLabel* m_message;
};

class LoadingCard : public KobuCardFrame {
    Q_OBJECT
public:
    explicit LoadingCard(const QString& message, QWidget* parent = nullptr);

protected:
    void applyTheme() override;

private:
    KobuSpinner* m_spinner;
    QLabel* m_message;
};

// An orange notice, the same in both themes.
class WarningCard : public KobuCardFrame {
    Q_OBJECT
public:
    WarningCard(const QString& title, const QString& message, QWidget* parent = nullptr);

protected:
    void applyTheme() override;

private:
    QLabel* m_title;
    QLabel* m_message;
};

class MetricCard : public KobuCardFrame {
    Q_OBJECT
public:
    MetricCard(const QString& label, const QString& value, const QColor& accent, QWidget* parent = nullptr);

    // The value's colour: a near-black accent turns to the primary colour
    // in the dark theme so it stays readable.
    QColor valueColor() const;

protected:
    void applyTheme() override;

private:
    QColor m_accent;
    QLabel* m_label;
    QLabel* m_value;
};

} // namespace kobu
