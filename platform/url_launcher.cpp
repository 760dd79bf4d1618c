/*
 * Hands links to the desktop's own handler through one function-local object, unless a replacement
 * pointer is set, which every later urlLauncher() call then returns.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QUrl>

namespace kobu {

namespace {

class DesktopUrlLauncher : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

UrlLauncher* g_replacement = nullptr;

} // namespace

UrlLauncher& urlLauncher()
{
    static DesktopUrlLauncher desktop;
    return g_replacement ? *g_replacement : desktop;
}

void setUrlLauncher(UrlLauncher* launcher)
{
    g_replacement = launcher;
}

} // namespace kobu
