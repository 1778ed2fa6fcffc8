// The worker threads of the parallel update run and of the device search. Each device's upgrade,
// or each port's probe, is a job on a thread of its own with its own event loop; a job talks back
// to the controller's thread only through Post (its progress, its end) and Call (a question to
// the user).
#pragma once

#include <functional>

namespace qv {

class UpgradeWorkers {
 public:
  virtual ~UpgradeWorkers() = default;
  // Starts job on a new thread with its own event loop and returns at once.
  virtual void Start(std::function<void()> job) = 0;
  // From any thread: fn runs on the controller's thread when it next serves its events; what
  // one thread posts runs in the order posted.
  virtual void Post(std::function<void()> fn) = 0;
  // From a worker thread: runs fn on the controller's thread and returns once it has run.
  virtual void Call(const std::function<void()>& fn) = 0;
  // On the controller's thread, once every job has ended: ends and releases the threads.
  virtual void JoinAll() = 0;
};

}  // namespace qv
