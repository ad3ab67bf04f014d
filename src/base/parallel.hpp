#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace zelk {

// The cores this process may run on: its affinity mask (so a run under taskset
// counts the cores it was given), else what the system reports; at least 1. Every
// default thread count of the program and the packages is this.
unsigned usableCores();

// The number of workers for a requested count: 0 means one per usable core, and a
// larger request is capped there (more threads than cores only share them; the
// results are the same for any count). Never less than 1.
unsigned workerCount(unsigned requested);

// Where the parallel parts of a run say, once, that the system would not start all
// the threads they were given (a process limit, memory). Each part then goes on
// with the threads it could start, which changes no result; the caller's thread
// always works, so a part never waits for a thread that does not exist. Safe to
// call from any thread; the line goes to `warnings` (the run's error stream) once.
class ThreadNotice {
  public:
    explicit ThreadNotice(std::ostream* warnings = nullptr) : warnings_(warnings) {}
    void fewer(unsigned wanted, unsigned started);

  private:
    std::ostream* warnings_;
    std::once_flag said_;
};

// Runs body(item, worker) for every item in [0, count) on at most `workers` threads,
// worker in [0, workers) naming the thread (the caller's thread is worker 0), so a
// body can use the worker's own workspace. Items are handed out in ascending order,
// so when bodies throw, every item below the lowest one that threw has been
// started; that lowest item's exception is rethrown once all workers have stopped,
// as one thread running the items in order would have thrown it. A body must write
// only its item's own slots; whatever the items produce for shared totals or
// report lines is combined by the caller afterwards in item order, so the result is
// the same for any worker count, and also when the system starts fewer threads
// than `workers` (said through `notice` when given).
template <class Body>
void forEachItem(int count, unsigned workers, Body&& body, ThreadNotice* notice = nullptr) {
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
        for (unsigned w = 1; w < used; ++w) {
            try {
                threads.emplace_back(work, w);
            } catch (const std::system_error&) {
                if (notice) notice->fewer(used, w);
                break;
            }
        }
        work(0);
    }
    if (error) std::rethrow_exception(error);
}

// Worker threads kept for a whole run, for parts that share out many small jobs (a
// few milliseconds each), where starting threads per job would cost more than the
// job. forEach has forEachItem's contract; items are handed out in ascending chunks
// and a worker finishes the chunk it holds, so the lowest item that throws decides.
// When the system starts fewer threads than asked, the pool is the threads started
// and the caller's (size() says how many), said through `notice` when given.
class WorkerPool {
  public:
    explicit WorkerPool(unsigned workers, ThreadNotice* notice = nullptr);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    unsigned size() const { return workers_; }

    template <class Body>
    void forEach(int count, Body&& body) {
        if (count <= 0) return;
        if (workers_ <= 1 || count == 1) {
            for (int item = 0; item < count; ++item) body(item, 0u);
            return;
        }
        using Plain = std::remove_reference_t<Body>;
        run(
            count,
            [](void* b, int item, unsigned worker) { (*static_cast<Plain*>(b))(item, worker); },
            const_cast<void*>(static_cast<const void*>(&body)));
    }

  private:
    using Trampoline = void (*)(void*, int, unsigned);
    void run(int count, Trampoline fn, void* body);
    void work(unsigned worker);
    void loop(unsigned worker);

    unsigned workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    uint64_t generation_ = 0;
    bool quit_ = false;
    unsigned busy_ = 0;
    Trampoline fn_ = nullptr;
    void* body_ = nullptr;
    int count_ = 0, chunk_ = 1;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
    int failedItem_ = 0;
    std::exception_ptr error_;
    std::vector<std::jthread> threads_;  // last: started once the rest is set
};

}  // namespace zelk
