#pragma once

class QLineEdit;

namespace kobu {

// Limits the field to this many characters counted as Unicode code points
// (a character outside the basic plane is one, not two UTF-16 units). At the
// limit typing is refused; a longer paste keeps its first characters.
void limitCharacters(QLineEdit* field, int maxCharacters);
// The same for a one-line name or label, which also leaves out the control
// characters typed or pasted into it (withoutControlCharacters); give the
// store's bound for what it writes (backend/client/text_limits.h).
void keepNameLine(QLineEdit* field, int maxCharacters);

} // namespace kobu
