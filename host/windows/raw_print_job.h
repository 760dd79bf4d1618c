#pragma once

#include <string>
#include <vector>

namespace kobu {

// Sends the bytes to the installed printer as one RAW spooler job
// ("Kobu ESC/POS Receipt", one page, one write). On failure (the document's
// end refused included) answers false and, when `error` is given, puts the
// reason there (UTF-8); the printer handle is closed either way and a short
// write is never retried.
bool SendRawPrintJob(const std::wstring& printerName, const std::vector<unsigned char>& bytes, std::string* error);

// The system's readable text for an error code, trimmed, as UTF-8.
std::string WindowsErrorText(unsigned long code);

} // namespace kobu
