#include "base/parallel.hpp"

#include <sched.h>

namespace zelk {

unsigned workerCount(unsigned requested) {
    if (requested > 0) return requested;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int cores = CPU_COUNT(&mask);
        if (cores > 0) return static_cast<unsigned>(cores);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

WorkerPool::WorkerPool(unsigned workers) : workers_(std::max(workers, 1u)) {
    threads_.reserve(workers_ - 1);
    for (unsigned w = 1; w < workers_; ++w) threads_.emplace_back([this, w] { loop(w); });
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
