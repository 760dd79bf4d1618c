// The Win32-only host code run where it belongs (under Wine in the tests):
// a few checks with their cases, and the spooler job on demand.
//   kobu-windows-checks                          runs the checks; "N passed, N failed"
//   kobu-windows-checks --send-raw-job NAME FILE  one RAW job of FILE's bytes to NAME
// A child started with KOBU_PRINT_ARGUMENTS set prints its arguments instead.
#include "host/windows/host_process.h"
#include "host/windows/raw_print_job.h"
#include "host/windows/wide_text.h"
#include "tests/host/window_geometry_cases.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace kobu;

// check() raises these tallies and wmain reads them: both go into the closing line, and one
// failure is enough to make the exit code 1.
int passed = 0;
int failed = 0;

// Counts one result and prints its line. The detail appears only on a failure, so callers can pass
// what they got every time: "ok name" when it holds, "FAIL name: detail" when it does not.
void check(const std::string& name, bool ok, const std::string& detail = {})
{
    // The conditional yields the counter itself, not a copy, so the increment lands on the chosen
    // one.
    ++(ok ? passed : failed);
    std::printf("%s %s%s%s\n", ok ? "ok" : "FAIL", name.c_str(), ok || detail.empty() ? "" : ": ", ok ? "" : detail.c_str());
}

// Two lowercase digits per byte, so text of any content crosses a pipe or console as plain ASCII:
// the UTF-8 for é becomes "c3a9".
std::string hex(const std::string& text)
{
    std::string out;
    char byte[4];
    // Taken as unsigned, or a byte above 0x7f would sign-extend and print as ffffffc3, which
    // byte[4] would cut short.
    for (const unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        out += byte;
    }
    return out;
}

// Undoes hex(): "4361" gives "Ca". The condition i + 1 < size leaves an odd last digit out, and
// std::stoi throws on text that does not begin with a hex digit.
std::string fromHex(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

std::string quoted(const std::vector<std::string>& texts)
{
    // The opening bracket makes the size 1, so a larger size means an item came before and a comma
    // is due. Empty texts stay visible: {"", "last"} becomes ["", "last"].
    std::string out = "[";
    for (const std::string& text : texts)
        out += (out.size() > 1 ? ", \"" : "\"") + text + "\"";
    return out + "]";
}

void checkWideText()
{
    // wchar_t is 16 bits on Windows, so a character beyond U+FFFF takes two units. D83D and DE00
    // combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is f0 9f 98 80 in UTF-8.
    const struct {
        const char* name;
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {"empty", L"", ""},
        {"accents and a symbol", L"Caf\u00e9 \u2615", "Caf\xc3\xa9 \xe2\x98\x95"},
        {"a pair outside the basic plane", std::wstring {wchar_t(0xD83D), wchar_t(0xDE00)}, "\xf0\x9f\x98\x80"},
        // An unpaired surrogate converts to nothing, as invalid UTF-8 does on Linux.
        {"a lone high surrogate", std::wstring {L'a', wchar_t(0xD800), L'b'}, ""},
        {"a lone low surrogate", std::wstring {wchar_t(0xDC00)}, ""},
    };
    for (const auto& c : cases) {
        const std::string got = Utf8FromWide(c.wide);
        check(std::string("Utf8FromWide: ") + c.name, got == c.utf8, hex(got));
    }
    // A null pointer must count as empty text and not be read.
    check("Utf8FromWideArg: no text", Utf8FromWideArg(nullptr).empty());
}

// Starts this program again with the command line given and reads the
// arguments it saw, one hex line each.
std::vector<std::string> argumentsSeenBy(std::wstring commandLine)
{
    std::vector<std::string> seen;
    // TRUE makes both pipe ends inheritable; the child needs the write end as its standard output.
    SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return {"<no pipe>"};
    // The read end stays with the parent, so the child holds no stray handle to it.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    STARTUPINFOW start {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION child {};
    // With no environment block passed, the child gets a copy of this process's variables. This
    // one makes wmain print its arguments; without it the child would run the checks and start
    // children of its own.
    SetEnvironmentVariableW(L"KOBU_PRINT_ARGUMENTS", L"1");
    // The program comes from self, so "kobu.exe" in the command line serves only as argument zero.
    // CreateProcessW may write into the command line buffer, which is why the function takes its
    // own copy of the string.
    const BOOL started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
    SetEnvironmentVariableW(L"KOBU_PRINT_ARGUMENTS", nullptr);
    // The parent's write handle has to go before the reading starts. While it is open the pipe has
    // a writer, and ReadFile would wait forever after the child has exited.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return {"<not started>"};
    }
    std::string output;
    char buffer[4096];
    DWORD count = 0;
    // Ends when ReadFile fails because the last writer has closed the pipe. Reading comes before
    // the wait below, since a child blocked on a full pipe would never exit.
    while (ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) && count > 0)
        output.append(buffer, count);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    CloseHandle(readEnd);
    std::size_t start_at = 0;
    while (start_at < output.size()) {
        // Without a final newline, end is npos and the substr takes the rest of the output.
        const std::size_t end = output.find('\n', start_at);
        std::string line = output.substr(start_at, end - start_at);
        // Standard output in text mode writes "\n" as "\r\n" on Windows.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        seen.push_back(fromHex(line.substr(1))); // each line starts with '>' so an empty argument shows
        start_at = end == std::string::npos ? output.size() : end + 1;
    }
    return seen;
}

// The expected lists leave out argument zero. An argument that cannot be converted becomes empty
// but keeps its place, so in the last case "last" is still the third.
void checkCommandLine()
{
    const struct {
        const char* name;
        std::wstring commandLine;
        std::vector<std::string> arguments;
    } cases[] = {
        {"none", L"kobu.exe", {}},
        {"two", L"kobu.exe --kiosk \"Caf\u00e9 \u2615\"", {"--kiosk", "Caf\xc3\xa9 \xe2\x98\x95"}},
        {"not convertible", std::wstring(L"kobu.exe a") + wchar_t(0xD800) + L"b \"\" last", {"", "", "last"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> seen = argumentsSeenBy(c.commandLine);
        check(std::string("CommandLineArgumentsUtf8: ") + c.name, seen == c.arguments, quoted(seen));
    }
}

void checkWindowGeometry()
{
    for (const test::WindowGeometryCase& c : test::windowGeometryCases) {
        // Sizes are scaled from 96 DPI and cut, not rounded: x is 80 at 96 DPI, 80 * 110 / 96 =
        // 91.67 at 110, and 91 is expected.
        const WindowRect got = hostWindowRectForDpi(c.dpi);
        check("window at " + std::to_string(c.dpi) + " DPI", got == c.device,
              std::to_string(got.x) + "," + std::to_string(got.y) + " " + std::to_string(got.width) + "x" + std::to_string(got.height));
    }
}

void checkProcessPreparation()
{
    PrepareHostProcess();
    const DPI_AWARENESS awareness = GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext());
    // Either level will do, since an older system may offer no per-monitor awareness.
    check("DPI aware once prepared", awareness == DPI_AWARENESS_PER_MONITOR_AWARE || awareness == DPI_AWARENESS_SYSTEM_AWARE,
          std::to_string(int(awareness)));
    // A second single-threaded initialisation of the thread is a no-op.
    const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE says this thread already had COM in the same mode. S_OK would mean nobody had
    // initialised it, and an error that it sits in another kind of apartment.
    check("COM is a single-threaded apartment", again == S_FALSE, std::to_string(long(again)));
    // S_FALSE also counts as a success that needs its own CoUninitialize, before FinishHostProcess
    // closes the preparation.
    if (SUCCEEDED(again))
        CoUninitialize();
    FinishHostProcess();
}

bool hasOuterBlanks(const std::string& text)
{
    const std::string blanks = " \t\r\n";
    // The empty test comes first because front() and back() are undefined on an empty string.
    return !text.empty() && (blanks.find(text.front()) != std::string::npos || blanks.find(text.back()) != std::string::npos);
}

void checkErrorTexts()
{
    check("WindowsErrorText: no error", WindowsErrorText(0) == "Unknown Windows printer error.", WindowsErrorText(0));
    const std::string invalidName = WindowsErrorText(ERROR_INVALID_PRINTER_NAME);
    // The wording depends on the system and its language, so only its presence, its trimming and
    // its difference from the fallback are checked.
    check("WindowsErrorText: the system's words, trimmed",
          !invalidName.empty() && invalidName != "Windows printer error." && !hasOuterBlanks(invalidName), invalidName);
    // A code the system has no text for (the customer bit set).
    const std::string unknown = WindowsErrorText(0x2000FFFFul);
    check("WindowsErrorText: no text falls back", unknown == "Windows printer error.", unknown);
}

// The child's side of argumentsSeenBy: one line per argument, in hex so that no newline or accent
// inside an argument can break the line format.
int printArguments()
{
    for (const std::string& argument : CommandLineArgumentsUtf8())
        std::printf(">%s\n", hex(argument).c_str());
    return 0;
}

int sendRawJob(const wchar_t* printer, const wchar_t* path)
{
    // Binary mode keeps the runtime from changing line ends or stopping at a 0x1A byte inside the
    // job.
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string error;
    if (!SendRawPrintJob(printer, bytes, &error)) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    std::printf("sent %u bytes\n", static_cast<unsigned>(bytes.size()));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // With no buffer the call returns the size needed, terminator included: 2 for "1", and 0 when
    // the variable is not set. This is asked before the arguments are looked at, because in the
    // child they are test data.
    if (GetEnvironmentVariableW(L"KOBU_PRINT_ARGUMENTS", nullptr, 0) > 0)
        return printArguments();
    // Four counts the program itself, the flag, the printer and the path.
    if (argc == 4 && std::wstring(argv[1]) == L"--send-raw-job")
        return sendRawJob(argv[2], argv[3]);
    checkWideText();
    checkCommandLine();
    checkWindowGeometry();
    checkErrorTexts();
    checkProcessPreparation();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
