#pragma once

namespace kobu {

// Makes the system's file and print dialogs the default file picker, file
// saver and document share of the process. The program calls it once at start.
void installDesktopDialogs();

} // namespace kobu
