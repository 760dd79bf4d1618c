#pragma once

namespace kobu {

// Labels draw their text as it was typed: a customer or item name such as
// "<b>x</b>" shows those characters, never markup. Every label left to
// guess (Qt::AutoText) becomes Qt::PlainText before it is first drawn; a
// label that draws fixed markup of its own says Qt::RichText and escapes
// whatever stored text goes into it. Installed once for the whole
// application (the first themed widget does it), so every screen, dialog
// and tooltip follows it.
void installPlainTextLabels();

} // namespace kobu
