#include "host/windows/host_process.h"

#include "host/windows/wide_text.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <ios>

namespace kobu {

namespace {

// Points a standard stream at the console; when that fails its descriptor
// becomes a copy of the standard output's.
void reopenOnConsole(FILE* stream, int descriptor)
{
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), descriptor);
}

// A GUI program starts without standard streams, so output written after
// attaching to the parent's console would be lost; streams the parent
// redirected (to a file or a pipe) stay where they are.
void bindUnsetStreamsToConsole()
{
    if (_fileno(stdout) < 0)
        reopenOnConsole(stdout, 1);
    if (_fileno(stderr) < 0)
        reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio(true);
}

} // namespace

void OpenDebugConsole()
{
    if (!AllocConsole())
        return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio(true);
}

void PrepareHostProcess()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        bindUnsetStreamsToConsole();
    else if (IsDebuggerPresent())
        OpenDebugConsole();

    if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetProcessDPIAware();

    // Already initialised, or in another mode, changes nothing the window needs.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)com;
}

void FinishHostProcess()
{
    CoUninitialize();
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8FromWideArg(split[i]));
    LocalFree(split);
    return arguments;
}

} // namespace kobu
