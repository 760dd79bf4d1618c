#pragma once

class QVBoxLayout;
class QWidget;

namespace kobu {

// Takes a page's content off its layout at once and deletes it later: it
// may hold the control whose signal led to the rebuild. Null does nothing.
void retirePageContent(QVBoxLayout* layout, QWidget* content);

} // namespace kobu
