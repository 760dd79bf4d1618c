#pragma once

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>

// Long documents share their work between threads; short ones stay on the
// calling thread.
namespace kobu {

// The most threads a document may use; 0 leaves it to the machine. Tests
// pin it to compare a document made on one thread with one made on several.
inline std::atomic<int>& pdfThreadLimit()
{
    static std::atomic<int> limit {0};
    return limit;
}

// Threads for this many independent pieces of a document.
inline int pdfThreadsFor(size_t pieces)
{
    const int limit = pdfThreadLimit();
    const int threads = pieces < 8 ? 1 : std::clamp(QThread::idealThreadCount() - 1, 1, 6);
    return limit > 0 ? std::min(threads, limit) : threads;
}

// Runs work(slot, index) for every index below count on `threads` threads,
// the calling one among them. A slot (0 .. threads - 1) stays on one thread,
// so whatever it indexes is used by one thread at a time. The first failure
// stops the rest and is thrown here.
template <typename Work>
void pdfParallelFor(int threads, size_t count, Work&& work)
{
    std::atomic<size_t> next {0};
    std::atomic<bool> failed {false};
    std::mutex errorMutex;
    std::exception_ptr error;
    const auto run = [&](int slot) {
        try {
            for (size_t i = next++; i < count && !failed; i = next++)
                work(slot, i);
        } catch (...) {
            const std::lock_guard lock(errorMutex);
            if (!error)
                error = std::current_exception();
            failed = true;
        }
    };
    if (threads > 1) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads - 1);
        for (int slot = 1; slot < threads; ++slot)
            pool.start([&run, slot] { run(slot); });
        run(0);
        pool.waitForDone();
    } else {
        run(0);
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace kobu
