#include "host/windows/raw_print_job.h"

#include "host/trim_whitespace.h"
#include "host/windows/wide_text.h"

#include <windows.h>
#include <winspool.h>

namespace kobu {

namespace {

// Reads the thread's last error at once, before any clean-up call resets it.
void setError(std::string* error, const char* prefix)
{
    if (error)
        *error = prefix + WindowsErrorText(GetLastError());
}

} // namespace

bool SendRawPrintJob(const std::wstring& printerName, const std::vector<unsigned char>& bytes, std::string* error)
{
    // The spooler's signatures take writable strings.
    std::wstring name = printerName;
    wchar_t documentName[] = L"Kobu ESC/POS Receipt";
    wchar_t dataType[] = L"RAW";

    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        setError(error, "Could not open selected Windows printer. ");
        return false;
    }

    DOC_INFO_1W document {};
    document.pDocName = documentName;
    document.pOutputFile = nullptr;
    document.pDatatype = dataType;
    if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&document)) == 0) {
        setError(error, "Could not start Windows raw print job. ");
        ClosePrinter(printer);
        return false;
    }
    if (!StartPagePrinter(printer)) {
        setError(error, "Could not start printer page. ");
        EndDocPrinter(printer);
        ClosePrinter(printer);
        return false;
    }

    // The spooler counts in 32 bits; a longer stream fails the count check.
    const DWORD count = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    const bool accepted = WritePrinter(printer, const_cast<unsigned char*>(bytes.data()), count, &written)
        && static_cast<std::size_t>(written) == bytes.size();
    if (!accepted)
        setError(error, "Windows printer did not accept the full ESC/POS job. ");

    EndPagePrinter(printer);
    // Ending the document hands the job to the printer's queue; a queue that
    // refuses it (a printer disabled and refusing jobs) printed nothing.
    const bool queued = EndDocPrinter(printer) != 0;
    if (accepted && !queued)
        setError(error, "Windows printer did not accept the full ESC/POS job. ");
    ClosePrinter(printer);
    return accepted && queued;
}

std::string WindowsErrorText(unsigned long code)
{
    if (code == 0)
        return "Unknown Windows printer error.";
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer)
        text = Utf8FromWide(TrimWhitespace(std::wstring_view(buffer, length)));
    if (buffer)
        LocalFree(buffer);
    return text.empty() ? std::string("Windows printer error.") : text;
}

} // namespace kobu
