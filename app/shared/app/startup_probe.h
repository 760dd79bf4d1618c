#pragma once

namespace kobu {

// How long the start takes, step by step, for the start-up benchmark. With
// KOBU_STARTUP_PROBE set, the program prints each step's time since main()
// began on one line when the first screen has been drawn, then quits;
// without it these calls do nothing.
bool startupProbeEnabled();
void markStartup(const char* step);
// The first screen a user meets (the login page, or what a restored
// session opens) has painted for the first time.
void startupScreenPainted(const char* screen);

} // namespace kobu
