#pragma once

#include "app/shared/widgets/card_frame.h"

class QLabel;
class QVariantAnimation;

namespace kobu {

class KobuCollapsible;
class KobuSharpSvgIcon;

// A card whose header tap opens and closes its body.
class MobileSection : public KobuCardFrame {
    Q_OBJECT
public:
    MobileSection(const QString& title, const QString& subtitle, QWidget* child, bool initiallyOpen = false,
        bool pressableHeader = false, bool chevronStyle = false, QWidget* parent = nullptr);

    bool isOpen() const { return m_open; }
    QWidget* header() const { return m_header; }
    KobuCollapsible* body() const { return m_body; }
    KobuSharpSvgIcon* turningIcon() const { return m_icon; }
    // The icon's turn when fully open: a quarter for the chevron, a half for the arrow.
    double openTurns() const { return m_chevronStyle ? 0.25 : 0.5; }
    void toggle();

protected:
    void applyTheme() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_open;
    bool m_chevronStyle;
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_subtitle;
    KobuSharpSvgIcon* m_icon;
    KobuCollapsible* m_body;
    QVariantAnimation* m_turn;
};

} // namespace kobu
