/*
 * Finds how many cores the process may use and keeps a pool of threads that share out numbered
 * jobs. A run publishes its job under the mutex, raises the generation count and wakes the
 * threads; they and the caller then draw chunks of items from one atomic counter. The caller
 * returns only after the last thread has reported itself idle, and then rethrows the exception of
 * the lowest item that failed.
 */
#include "base/parallel.hpp"

#include <sched.h>

namespace zelk {

unsigned usableCores() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int cores = CPU_COUNT(&mask);
        if (cores > 0) return static_cast<unsigned>(cores);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

unsigned workerCount(unsigned requested) {
    const unsigned cores = usableCores();
    return requested > 0 ? std::min(requested, cores) : cores;
}

void ThreadNotice::fewer(unsigned wanted, unsigned started) {
    std::call_once(said_, [&] {
        if (warnings_ == nullptr) return;
        *warnings_ << "zelk: warning: the system started " << started << " of the " << wanted
                   << " threads asked for; the run goes on with " << started
                   << " (the results are the same on any number)\n";
    });
}

WorkerPool::WorkerPool(unsigned workers, ThreadNotice* notice) : workers_(std::max(workers, 1u)) {
    threads_.reserve(workers_ - 1);
    for (unsigned w = 1; w < workers_; ++w) {
        try {
            threads_.emplace_back([this, w] { loop(w); });
        } catch (const std::system_error&) {
            // The threads started wait for work; the pool is they and the caller.
            if (notice) notice->fewer(workers_, w);
            // Later runs set busy_ from this number, so it must match the threads that exist;
            // otherwise the caller would wait for a report that never comes.
            workers_ = w;
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // joins
}

void WorkerPool::run(int count, Trampoline fn, void* body) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = fn;
        body_ = body;
        count_ = count;
        // About eight chunks per worker: 1000 items on 4 workers give 1000 / 32 = 31 per chunk,
        // and 20 items give 0, raised to 1 so that the counter still advances.
        chunk_ = std::max(1, count / static_cast<int>(8 * workers_));
        next_.store(0, std::memory_order_relaxed);
        stop_.store(false, std::memory_order_relaxed);
        failedItem_ = count;
        error_ = nullptr;
        busy_ = workers_ - 1;
        ++generation_;
    }
    wake_.notify_all();
    work(0);
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The body belongs to the caller, so no thread may still be using it when this returns.
        done_.wait(lock, [this] { return busy_ == 0; });
        error = error_;
        error_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

void WorkerPool::work(unsigned worker) {
    for (;;) {
        if (stop_.load(std::memory_order_relaxed)) return;
        const int first = next_.fetch_add(chunk_, std::memory_order_relaxed);
        if (first >= count_) return;
        const int end = std::min(count_, first + chunk_);
        for (int item = first; item < end; ++item) {
            try {
                fn_(body_, item, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                // Chunks run side by side, so a higher item may fail first; the lower one replaces
                // it.
                if (item < failedItem_) {
                    failedItem_ = item;
                    error_ = std::current_exception();
                }
                stop_.store(true, std::memory_order_relaxed);
            }
        }
    }
}

void WorkerPool::loop(unsigned worker) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing generations lets a thread that gets here after the notify still find the
            // job.
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
        }
        work(worker);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }
}

}  // namespace zelk
