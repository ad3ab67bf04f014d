// Work of the core done while R keeps answering interrupts.
#pragma once

#include <R_ext/Utils.h>
#include <Rinternals.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace zelk_r {

// R_CheckUserInterrupt jumps out of its caller when an interrupt is pending; inside
// R_ToplevelExec the jump ends there, and the pending interrupt shows as FALSE.
inline void checkInterrupt(void*) {
    R_CheckUserInterrupt();
}

inline bool interruptPending() {
    return R_ToplevelExec(checkInterrupt, nullptr) == FALSE;
}

// Runs job(cancel) on a thread of its own while this thread, R's, looks for an
// interrupt every 50 ms. An interrupt sets the stop flag, which the job hands to the
// core (RunOptions::cancel: read before every item of the long passes) and reads
// between its own steps; `interrupted` tells the caller, once the job has stopped, to
// hand the interrupt back to R. The job never calls R. Where no thread can be
// started the job runs here, without interrupts. Returns the job's value; an
// exception of the job is rethrown here.
template <class Job>
int answering(Job&& job, bool& interrupted) {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int value = 0;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            value = job(&cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
    };
    std::thread worker;
    try {
        worker = std::thread(work);
    } catch (const std::system_error&) {
        work();
    }
    if (worker.joinable()) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done) {
            finished.wait_for(lock, std::chrono::milliseconds(50));
            if (done) break;
            lock.unlock();
            if (!interrupted && interruptPending()) {
                interrupted = true;
                cancel = true;
            }
            lock.lock();
        }
        lock.unlock();
        worker.join();
    }
    if (failure && !interrupted) std::rethrow_exception(failure);
    return value;
}

// Like answering, for a job whose every table lives in `state` (on the heap, kept
// alive by the job's thread as long as it runs): after an interrupt it waits at
// most a second for the job to reach its next stop point, and otherwise hands the
// interrupt back at once and leaves the thread to stop by itself and free the state
// (the core cannot stop inside one LAPACK call, such as the start's decomposition of
// the legislators' table, which takes seconds on the largest tables).
template <class State, class Job>
int answeringDetachable(std::shared_ptr<State> state, Job job, bool& interrupted) {
    struct Control {
        std::atomic<bool> cancel{false};
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        int value = 0;
        std::exception_ptr failure;
    };
    auto control = std::make_shared<Control>();
    auto work = [control, state, job] {
        try {
            control->value = job(*state, &control->cancel);
        } catch (...) {
            control->failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(control->mutex);
        control->done = true;
        control->finished.notify_all();
    };
    std::thread worker;
    try {
        worker = std::thread(work);
    } catch (const std::system_error&) {
        work();
    }
    if (worker.joinable()) {
        std::unique_lock<std::mutex> lock(control->mutex);
        while (!control->done) {
            control->finished.wait_for(lock, std::chrono::milliseconds(50));
            if (control->done) break;
            lock.unlock();
            if (interruptPending()) {
                interrupted = true;
                control->cancel = true;
                lock.lock();
                control->finished.wait_for(lock, std::chrono::seconds(1),
                                           [&] { return control->done; });
                break;
            }
            lock.lock();
        }
        const bool done = control->done;
        lock.unlock();
        if (done) {
            worker.join();
        } else {
            worker.detach();
        }
    }
    if (interrupted) return 0;
    if (control->failure) std::rethrow_exception(control->failure);
    return control->value;
}

}  // namespace zelk_r
