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
#include <optional>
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

// What a job of the core and the R thread that waits for it share. It lives on the
// heap, held by the job's thread as long as that runs, so that a job left to stop by
// itself (answeringDetachable) still has it.
struct JobControl {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int value = 0;
    std::exception_ptr failure;
};

// Starts job(&control->cancel) on a thread of its own, which keeps `control` and the
// job alive and records the job's value or exception; where no thread can be started
// the job runs here, without interrupts, and the thread returned is not joinable.
template <class Job>
std::thread startJob(std::shared_ptr<JobControl> control, Job job) {
    auto work = [control, job] {
        try {
            control->value = job(&control->cancel);
        } catch (...) {
            control->failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(control->mutex);
        control->done = true;
        control->finished.notify_all();
    };
    try {
        return std::thread(work);
    } catch (const std::system_error&) {
        work();
        return std::thread();
    }
}

// Waits for the job, looking for an interrupt every 50 ms. The first interrupt sets
// the stop flag and `interrupted`; then it waits until the job is done, or for at
// most `grace` when one is given. Returns whether the job is done.
inline bool waitAnswering(JobControl& c, bool& interrupted,
                          std::optional<std::chrono::milliseconds> grace) {
    std::unique_lock<std::mutex> lock(c.mutex);
    while (!c.done) {
        c.finished.wait_for(lock, std::chrono::milliseconds(50));
        if (c.done) break;
        lock.unlock();
        const bool now = !interrupted && interruptPending();
        lock.lock();
        if (!now) continue;
        interrupted = true;
        c.cancel = true;
        if (grace) {
            c.finished.wait_for(lock, *grace, [&] { return c.done; });
            break;
        }
    }
    return c.done;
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
    auto control = std::make_shared<JobControl>();
    std::thread worker =
        startJob(control, [&job](std::atomic<bool>* cancel) { return job(cancel); });
    if (worker.joinable()) {
        waitAnswering(*control, interrupted, std::nullopt);
        worker.join();
    }
    if (control->failure && !interrupted) std::rethrow_exception(control->failure);
    return control->value;
}

// Like answering, for a job whose every table lives in `state` (on the heap, kept
// alive by the job's thread as long as it runs): after an interrupt it waits at
// most a second for the job to reach its next stop point, and otherwise hands the
// interrupt back at once and leaves the thread to stop by itself and free the state
// (the core cannot stop inside one LAPACK call, such as the start's decomposition of
// the legislators' table, which takes seconds on the largest tables).
template <class State, class Job>
int answeringDetachable(std::shared_ptr<State> state, Job job, bool& interrupted) {
    auto control = std::make_shared<JobControl>();
    std::thread worker =
        startJob(control, [state, job](std::atomic<bool>* cancel) { return job(*state, cancel); });
    if (worker.joinable()) {
        if (waitAnswering(*control, interrupted, std::chrono::seconds(1))) {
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
