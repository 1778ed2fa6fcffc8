// The threads of the parallel update run over QThread: each job runs on a thread of its own, with
// the thread's event loop served by the job's waits; Post and Call reach the controller's thread
// through a queue of its own, woken by a Qt event.
#pragma once

#include <QObject>
#include <QThread>
#include <deque>
#include <memory>
#include <mutex>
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
  // Lives on the controller's thread: every event it receives runs what has been posted.
  class Home final : public QObject {
   public:
    explicit Home(QtUpgradeWorkers& owner) : owner_(owner) {}
    bool event(QEvent* e) override;

   private:
    QtUpgradeWorkers& owner_;
  };
  void RunPosted();

  // The hand-overs go through a lock of this program rather than Qt's event queue alone, so that
  // ThreadSanitizer, which cannot see inside Qt, sees them.
  std::mutex postedLock_;
  std::deque<std::function<void()>> posted_;
  Home home_{*this};
  std::vector<std::unique_ptr<QThread>> threads_;
};

}  // namespace qv
