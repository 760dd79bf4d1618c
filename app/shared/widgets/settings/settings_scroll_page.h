#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace kobu {

class KobuScrollPlace;

// A page of the Settings tab: one scrolling column with the page padding.
class SettingsScrollPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScrollPage(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }
    QScrollArea* scrollArea() const { return m_scroll; }
    KobuScrollPlace* place() const { return m_place; }

private:
    QScrollArea* m_scroll;
    KobuScrollPlace* m_place;
    QVBoxLayout* m_column;
};

} // namespace kobu
