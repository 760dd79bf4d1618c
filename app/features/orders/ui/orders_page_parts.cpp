/*
 * Builds the two widgets the pages here share, a styled wrapping label and a frameless scroll
 * area. The parent passed in owns what is returned, so callers keep plain pointers.
 */
#include "app/features/orders/ui/orders_page_parts.h"

#include "app/shared/widgets/themed_widget.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

QLabel* styledLabel(const QString& text, int weight, std::optional<double> size, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), tone);
    return label;
}

QScrollArea* addPageScroll(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    // Lets the scroll area stretch its content to the viewport width, so wrapping labels inside
    // reflow when the window resizes.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
    return scroll;
}

} // namespace kobu
