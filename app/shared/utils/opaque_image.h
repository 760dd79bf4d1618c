#pragma once

#include <QImage>

namespace kobu {

// The picture laid on white, for JPEG, which has no transparency: its
// see-through parts come out white, not black. A picture without an alpha
// channel comes back as it is.
QImage opaqueOnWhite(QImage image);

} // namespace kobu
