// A bound on calls that come back only because the image settles: a blur or
// sharpen given a pass count far beyond what it could run in full. If such a
// call has not returned in time, the process ends at once with a message
// that names the call, instead of the test running on until CTest's timeout
// stops it without saying why. No test framework here: the fuzz target
// shares the calls that use it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "gfxeffects.h"
#include "support/portability.h"

namespace gfxtest {

// Pass counts up to this run in full well within the bound on the images
// the tests use, even on a path that never notices a settled image; beyond
// it a call finishes only by settling.
inline constexpr int kPassesRunInFull = 1000;

// Generous for the slowest build (sanitizers, or an emulated processor) on
// small images, and still far short of CTest's timeout.
inline constexpr std::chrono::seconds kSettleLimit{20};

// Watches one call from a thread of its own for the lifetime of the object.
class SettleDeadline {
public:
  SettleDeadline(std::string call, std::chrono::seconds limit = kSettleLimit)
      : call_(std::move(call)), limit_(limit), watcher_([this] { watch(); }) {}
  ~SettleDeadline() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      returned_ = true;
    }
    wake_.notify_one();
    watcher_.join();
  }
  SettleDeadline(const SettleDeadline&) = delete;
  SettleDeadline& operator=(const SettleDeadline&) = delete;

private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, limit_, [this] { return returned_; })) return;
    std::fprintf(stderr,
                 "%s has not returned after %lld s: the image never settles, or its settling goes "
                 "unnoticed\n",
                 call_.c_str(), static_cast<long long>(limit_.count()));
    std::fflush(nullptr);
    std::_Exit(1);
  }

  const std::string call_;
  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool returned_ = false;
  std::thread watcher_;  // last: it starts once the rest is in place
};

// Runs filter(passes), under the bound when the count is more than could
// run in full (and a thread can watch it).
inline void runPasses(void(GFXEFFECTS_CALL* filter)(int32_t), int32_t passes, const char* exportName) {
  if (passes <= kPassesRunInFull || !threadsAvailable()) {
    filter(passes);
    return;
  }
  const SettleDeadline deadline(std::string(exportName) + "(" + std::to_string(passes) + ")");
  filter(passes);
}

}  // namespace gfxtest
