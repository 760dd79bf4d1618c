/*
 * Builds a scroll area with a column layout inside it and adds it to a dialog's outer layout.
 */
#include "app/shared/widgets/dialog_scroll_body.h"

#include <QDialog>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kobu {

QVBoxLayout* addDialogScrollBody(QDialog* dialog, QVBoxLayout* outer, int spacing, int rightMargin)
{
    auto* scroll = new QScrollArea(dialog);
    // Makes the body follow the width of the scroll area; otherwise it would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, rightMargin, 0);
    column->setSpacing(spacing);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    return column;
}

} // namespace kobu
