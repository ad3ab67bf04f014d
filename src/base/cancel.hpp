// A caller's request to stop a run before it ends: how a front end that embeds the
// core (the R and Python packages) makes an interrupt stop a long run.
#pragma once

#include <atomic>

#include "base/errors.hpp"

namespace zelk {

// The contract, for a front end: it owns one std::atomic<bool>, false at the start,
// hands its address in RunOptions::cancel, and may set it to true from any thread
// at any time. The run reads it between its stages and at the start of every item
// of its long passes (a roll call, a legislator, a window, a block of pair sums), so
// it stops within one item's work of the request, however many threads it runs on.
// It stops by throwing RunInterrupted; runZelk writes "zelk: the run was interrupted"
// on the error stream and returns exitInterrupted, leaves the report sinks flushed
// where the run stood, and fills neither RunResults nor RunCapture. The run itself
// never calls back into the front end: a front end whose interpreter may only be
// entered from one thread runs runZelk on another thread and watches for the
// interrupt on its own. The flag is only read, never written, and does not enter
// any computation: a run that is not stopped gives the same figures with or without
// it. A front end that reuses its flag clears it before the next run.
class CancelFlag {
  public:
    CancelFlag() = default;
    explicit CancelFlag(const std::atomic<bool>* flag) : flag_(flag) {}
    bool requested() const { return flag_ && flag_->load(std::memory_order_relaxed); }
    // Throws RunInterrupted once the caller has asked the run to stop.
    void poll() const {
        if (requested()) throw RunInterrupted();
    }

  private:
    const std::atomic<bool>* flag_ = nullptr;
};

}  // namespace zelk
