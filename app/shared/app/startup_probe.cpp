/*
 * Collects step timings in one process-wide record and prints them once, when the first screen
 * reports its paint. After that report further marks are ignored.
 */
#include "app/shared/app/startup_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <string>

namespace kobu {

namespace {

struct Probe {
    bool enabled = qEnvironmentVariableIsSet("KOBU_STARTUP_PROBE");
    bool reported = false;
    QElapsedTimer clock;
    std::string steps;

    Probe() { clock.start(); }
};

Probe& probe()
{
    // Built on the first call to any of these functions, which is when the clock starts, so an
    // early call is needed for meaningful times.
    static Probe instance;
    return instance;
}

} // namespace

bool startupProbeEnabled()
{
    return probe().enabled;
}

void markStartup(const char* step)
{
    Probe& p = probe();
    if (!p.enabled || p.reported)
        return;
    char line[96];
    std::snprintf(line, sizeof line, " %s=%.1fms", step, p.clock.nsecsElapsed() / 1e6);
    p.steps += line;
}

void startupScreenPainted(const char* screen)
{
    Probe& p = probe();
    if (!p.enabled || p.reported)
        return;
    // Must come before `reported` is set, or markStartup() would drop this last step.
    markStartup(screen);
    p.reported = true;
    std::printf("kobu-startup:%s\n", p.steps.c_str());
    std::fflush(stdout);
    // Queued, so the caller finishes its painting before the event loop quits.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

} // namespace kobu
