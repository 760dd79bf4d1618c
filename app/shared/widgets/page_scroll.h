#pragma once

class QScrollArea;
class QWidget;

namespace kobu {

// Makes `scroll` fill `page` edge to edge: frameless, its content following
// the page's width.
void fillWithScrollArea(QWidget* page, QScrollArea* scroll);

} // namespace kobu
