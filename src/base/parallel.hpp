#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zelk {

// The number of workers a pass uses for a requested count: 0 means one per core this
// process may run on (its affinity mask, so a run under taskset counts the cores it
// was given); never less than 1.
unsigned workerCount(unsigned requested);

// Runs body(item, worker) for every item in [0, count) on at most `workers` threads,
// worker in [0, workers) naming the thread (the caller's thread is worker 0), so a
// body can use the worker's own workspace. Items are handed out in ascending order,
// so when bodies throw, every item below the lowest one that threw has been
// started; that lowest item's exception is rethrown once all workers have stopped,
// as one thread running the items in order would have thrown it. A body must write
// only its item's own slots; whatever the items produce for shared totals or
// report lines is combined by the caller afterwards in item order, so the result is
// the same for any worker count.
template <class Body>
void forEachItem(int count, unsigned workers, Body&& body) {
    if (count <= 0) return;
    const unsigned used = std::min<unsigned>(std::max(workers, 1u), static_cast<unsigned>(count));
    if (used == 1) {
        for (int item = 0; item < count; ++item) body(item, 0u);
        return;
    }
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex failure;
    int failedItem = count;
    std::exception_ptr error;
    auto work = [&](unsigned worker) {
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) return;
            const int item = next.fetch_add(1, std::memory_order_relaxed);
            if (item >= count) return;
            try {
                body(item, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failure);
                if (item < failedItem) {
                    failedItem = item;
                    error = std::current_exception();
                }
                stop.store(true, std::memory_order_relaxed);
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(used - 1);
        for (unsigned w = 1; w < used; ++w) threads.emplace_back(work, w);
        work(0);
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace zelk
