#pragma once

#include <QString>

namespace kobu {

// How long a copied temporary password may stay on the clipboard.
inline constexpr int kSecretClipboardMs = 60000;

// Puts the text on the system clipboard and takes it off again after
// kSecretClipboardMs (on the platform clock), unless something else was
// copied meanwhile. The clearing outlives the screen that copied.
void copySecretToClipboard(const QString& text);

} // namespace kobu
