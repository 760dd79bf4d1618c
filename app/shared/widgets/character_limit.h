#pragma once

class QLineEdit;

namespace kobu {

// Limits the field to this many characters counted as Unicode code points
// (a character outside the basic plane is one, not two UTF-16 units). At the
// limit typing is refused; a longer paste keeps its first characters.
void limitCharacters(QLineEdit* field, int maxCharacters);

} // namespace kobu
