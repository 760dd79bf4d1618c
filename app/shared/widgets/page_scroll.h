#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kobu {

// Makes `scroll` fill `page` edge to edge: frameless, its content following
// the page's width.
void fillWithScrollArea(QWidget* page, QScrollArea* scroll);

// As fillWithScrollArea, with the scroll area showing the widget of
// `column` for good and never scrolling sideways: a column without margins
// or spacing, ending in a stretch so that what it holds sits at the top.
// Moving a widget in or out of a scroll area restyles every widget on the
// way, so views change what the column holds instead.
void fillWithScrolledColumn(QWidget* page, QScrollArea* scroll, QVBoxLayout* column);

} // namespace kobu
