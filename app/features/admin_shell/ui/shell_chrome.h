#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace kobu {

// A square icon button of the top bar and the app bar; its label is its
// tooltip and accessible name.
class ShellCommandButton : public QAbstractButton {
    Q_OBJECT
public:
    ShellCommandButton(const QString& label, const QString& iconPath, QWidget* parent = nullptr);
    // Turns the icon to this many whole turns (the refresh button).
    void spinTo(int turns);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconPath;
    QVariantAnimation* m_spin;
};

// The wide layout's left column: brand, restaurant, the tabs, a note.
class WindowsAdminSidebar : public QWidget {
    Q_OBJECT
public:
    using OnTap = std::function<void(int tabIndex)>;

    explicit WindowsAdminSidebar(OnTap onTap, QWidget* parent = nullptr);

    void setContent(const QString& restaurantName, const QString& profileLabel, int currentTab,
        const QList<int>& visibleIndexes);
    QString restaurantName() const;
    QList<QAbstractButton*> navButtons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnTap m_onTap;
    QLabel* m_restaurant;
    QLabel* m_profile;
    QWidget* m_nav;
    QList<QAbstractButton*> m_buttons;
    QList<int> m_indexes;
    QVariantAnimation* m_highlight;
};

} // namespace kobu
