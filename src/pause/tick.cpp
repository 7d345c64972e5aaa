/*
 * Runs step_ on its own thread once per period. The destructor sets stopping_ under the lock and
 * wakes the condition variable, which ends the wait at once, then joins the thread.
 */
#include "pause/tick.hpp"

#include <pthread.h>

namespace lumeira::pause {

Tick::~Tick() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Tick::start() {
  thread_ = std::thread([this] {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "pause-tick");
#endif
    std::unique_lock guard(lock_);
    while (!stopping_) {
      if (wake_.wait_for(guard, period_, [this] { return stopping_; })) break;
      guard.unlock();
      step_();
      guard.lock();
    }
  });
}

}  // namespace lumeira::pause
