#pragma once

// How a benchmark of screens starts, as the program does: the application
// with the features' parts installed, and the run's scale read from its
// command line.
#include "app/ui/application_parts.h"
#include "bench/bench_support.h"

#include <QApplication>

namespace kobu::bench {

// Runs before the application member exists.
struct OffscreenByDefault {
    OffscreenByDefault() { useOffscreenByDefault(); }
};

struct ScreenBench : private OffscreenByDefault {
    ScreenBench(int& argc, char** argv)
        : application(argc, argv)
        , scale(benchScale(argc, argv))
    {
        installApplicationParts();
    }

    QApplication application;
    const int scale;
};

} // namespace kobu::bench
