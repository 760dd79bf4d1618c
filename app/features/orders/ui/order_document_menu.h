#pragma once

#include "app/shared/theme/ui/press_motion.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace kobu {

enum class OrderPdfDocumentType;
enum class DailyClosingReportAction;

using OrderDocumentKindCallback = std::function<void(OrderPdfDocumentType)>;
using OrderDocumentKindFilter = std::function<bool(OrderPdfDocumentType)>;

// A square icon button whose popup lists the document kinds for one action
// (print or share). Without a callback, or disabled, it is faded and stays shut.
// It is its button's press motion itself: a list card holds two of them, and
// every widget more costs each card its styling.
class OrderDocumentMenuButton : public KobuPressMotion {
    Q_OBJECT
public:
    OrderDocumentMenuButton(const QString& label, const QString& glyph, bool enabled, OrderDocumentKindCallback onSelected,
                            OrderDocumentKindFilter kindFilter = {}, QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    // Faded and shut while not available (another action running).
    void setAvailable(bool enabled);
    QString label() const { return m_label; }
    QToolButton* button() const { return m_button; }
    // The entries the popup lists, in order ("KOT", "Receipt").
    QStringList entryLabels() const;
    // Chooses an entry as a click in the popup would; false when not listed.
    bool choose(const QString& entry);

private:
    QMenu* ensureMenu();

    QString m_label;
    OrderDocumentKindCallback m_onSelected;
    QList<OrderPdfDocumentType> m_kinds;
    bool m_active = false;
    QToolButton* m_button;
    QMenu* m_menu = nullptr;
};

// The "Daily Closing Report" pill of the orders header: a popup with Print
// and Share. Disabled, it is faded and stays shut.
class DailyClosingReportMenuButton : public QWidget {
    Q_OBJECT
public:
    DailyClosingReportMenuButton(bool enabled, std::function<void(DailyClosingReportAction)> onSelected,
                                 QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    QToolButton* button() const { return m_button; }
    QMenu* menu() const { return m_menu; }
    // Chooses "Print" or "Share" as a click in the popup would.
    bool choose(const QString& entry);

private:
    bool m_active = false;
    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
};

// Glyphs of the two uses.
inline constexpr char16_t kOrderPrintGlyph[] = u"\u2399";
inline constexpr char16_t kOrderShareGlyph[] = u"\u21EA";

} // namespace kobu
