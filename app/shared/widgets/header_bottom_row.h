#pragma once

#include "app/shared/widgets/themed_widget.h"

#include <QScrollArea>

namespace kobu {

class KobuSharpSvgIcon;

// An SVG asset of the application in its own colours.
class SafeSvgAssetIcon : public QWidget {
    Q_OBJECT
public:
    SafeSvgAssetIcon(const QString& assetPath, double size, QWidget* parent = nullptr);
    KobuSharpSvgIcon* icon() const { return m_icon; }

private:
    KobuSharpSvgIcon* m_icon;
};

// The action row at the foot of a tab's header card: one row, gaps of 8,
// scrolling sideways when wider than its space.
class KobuMainHeaderBottomRow : public KobuThemedWidget {
    Q_OBJECT
public:
    explicit KobuMainHeaderBottomRow(const QList<QWidget*>& children, QWidget* parent = nullptr);
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void applyTheme() override;

private:
    QScrollArea* m_scroll;
};

} // namespace kobu
