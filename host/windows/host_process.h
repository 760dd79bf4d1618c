#pragma once

#include <string>
#include <vector>

namespace kobu {

// Readies the process before the UI starts: the parent's console (or a new
// one under a debugger), per-monitor DPI awareness version 2 (system
// awareness where refused) and COM as a single-threaded apartment.
void PrepareHostProcess();
// Releases COM once the message loop has ended.
void FinishHostProcess();

// Gives a process started under a debugger without a console one of its own.
void OpenDebugConsole();

// The process's arguments without the program name, as UTF-8; one that
// cannot be converted is an empty string.
std::vector<std::string> CommandLineArgumentsUtf8();

} // namespace kobu
