#pragma once

class QDialog;
class QVBoxLayout;

namespace kobu {

// A dialog's body in a frameless scroll area that takes the free height of
// `outer`, so long forms fit small screens. Returns the body's column (its
// parent widget is the body); the column has no margins but `rightMargin`,
// kept clear of the scroll bar.
QVBoxLayout* addDialogScrollBody(QDialog* dialog, QVBoxLayout* outer, int spacing, int rightMargin = 0);

} // namespace kobu
