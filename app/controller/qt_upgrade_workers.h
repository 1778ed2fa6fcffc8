// The threads of the parallel update run over QThread: each job runs in the event loop of a
// thread of its own, and the controller's thread receives Post and Call as queued calls.
#pragma once

#include <QObject>
#include <QThread>
#include <memory>
#include <vector>

#include "upgrade_workers.h"

namespace qv {

class QtUpgradeWorkers final : public UpgradeWorkers {
 public:
  // Created on the controller's thread.
  QtUpgradeWorkers() = default;
  ~QtUpgradeWorkers() override;
  QtUpgradeWorkers(const QtUpgradeWorkers&) = delete;
  QtUpgradeWorkers& operator=(const QtUpgradeWorkers&) = delete;

  void Start(std::function<void()> job) override;
  void Post(std::function<void()> fn) override;
  void Call(const std::function<void()>& fn) override;
  void JoinAll() override;

 private:
  struct Thread {
    std::unique_ptr<QThread> thread;
    std::unique_ptr<QObject> context;  // lives on the thread; the job is queued to it
  };
  QObject home_;  // lives on the controller's thread
  std::vector<Thread> threads_;
};

}  // namespace qv
