#pragma once

#include "app/shared/widgets/themed_widget.h"

#include <QComboBox>
#include <QVariant>

#include <functional>

class QLabel;

namespace kobu {

class KobuSharpSvgIcon;

struct KobuDropdownItem {
    QVariant value;
    QString label;
};

struct KobuDropdownOptions {
    QString labelText;
    QWidget* label = nullptr; // shown instead of labelText when given
    // The closed field's text for a value (the menu keeps the item labels).
    std::function<QString(const QVariant&)> selectedItemBuilder;
    bool isExpanded = true;
    double menuMaxHeight = 330;
};

// A combo box that can draw its closed text differently from its entries.
class KobuDropdownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<QString(const QVariant&)> selectedItemBuilder;
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The wheel scrolls the page under a closed field; it never picks an entry.
    void wheelEvent(QWheelEvent* event) override;
};

// A selection field in the application's style.
class KobuDropdownFormField : public KobuThemedWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QVariant&)>;

    KobuDropdownFormField(const QVariant& value, const QList<KobuDropdownItem>& items,
        OnChanged onChanged, const KobuDropdownOptions& options = {}, QWidget* parent = nullptr);

    KobuDropdownComboBox* comboBox() const { return m_combo; }
    QVariant value() const;

protected:
    void applyTheme() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeArrow();

    OnChanged m_onChanged;
    KobuDropdownOptions m_options;
    QLabel* m_labelText = nullptr;
    KobuDropdownComboBox* m_combo;
    KobuSharpSvgIcon* m_arrow = nullptr;
};

} // namespace kobu
