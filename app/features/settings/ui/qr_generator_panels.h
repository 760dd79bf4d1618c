#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QGridLayout;
class QVBoxLayout;

namespace kobu {

class KobuElidedLabel;
class SettingsPageTable;
class SettingsQrGeneratorWork;
class SettingsFrame;

// The Restaurant QR Generator: the restaurant's link, its code and poster,
// with Download QR and Copy Link. Redrawn from the state.
class SettingsRestaurantQrPanel : public QWidget {
    Q_OBJECT
public:
    SettingsRestaurantQrPanel(SettingsFrame& state, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    SettingsFrame& m_state;
    SettingsQrGeneratorWork& m_work;
    QWidget* m_content = nullptr;
    bool m_desktop = false;
};

// The Multi-table QR Generator: table names in, one card per table out.
// The names field is built once so typing keeps its cursor.
class SettingsTableQrPanel : public QWidget {
    Q_OBJECT
public:
    SettingsTableQrPanel(SettingsFrame& state, QWidget* parent = nullptr);
    QPlainTextEdit* namesField() const { return m_names; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void rebuildCards();

    SettingsFrame& m_state;
    SettingsQrGeneratorWork& m_work;
    QPlainTextEdit* m_names;
    KobuElidedLabel* m_count;
    KobuElidedLabel* m_restaurant;
    QVBoxLayout* m_cardsHolder;
    QWidget* m_cards = nullptr;
    bool m_cardsDesktop = false;
};

void registerQrGeneratorWidgets(SettingsPageTable& table);

} // namespace kobu
