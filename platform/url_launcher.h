#pragma once

class QUrl;

namespace kobu {

// Opens links (tel:, whatsapp:, https:) with the system's handler. Tests
// install a fake so nothing leaves the machine.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when no application took the link.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The process-wide launcher: the system's one unless replaced.
UrlLauncher& urlLauncher();
// nullptr puts the system's launcher back; the caller keeps ownership.
void setUrlLauncher(UrlLauncher* launcher);

} // namespace kobu
