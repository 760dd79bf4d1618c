#pragma once

namespace kobu {

// Hands each frame the parts the features bring: the Settings tab its tools
// and their pages, the shell its tab pages, sign-in the shell and the
// console. Called once at start, before the first screen; calling it again
// changes nothing.
void installApplicationParts();

} // namespace kobu
