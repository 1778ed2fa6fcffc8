/*
 * Runs each job on a QThread of its own and carries functions back to the thread home_ lives on.
 * Post queues a function and wakes that thread with an event, on which RunPosted empties the queue
 * in order; Call is a Post that waits until the function has run.
 */
#include "qt_upgrade_workers.h"

#include <QCoreApplication>
#include <QEvent>
#include <condition_variable>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace qv {

namespace {

// A thread's end is seen through QThread::wait, which synchronises inside Qt where
// ThreadSanitizer cannot see: the job's end is told to it.
#if defined(__SANITIZE_THREAD__)
void Ended(QThread* thread) {
  __tsan_release(thread);
}
void SeenEnded(QThread* thread) {
  __tsan_acquire(thread);
}
#else
void Ended(QThread*) {}
void SeenEnded(QThread*) {}
#endif

// Runs the job given before the thread starts; its waits serve the thread's events.
class JobThread final : public QThread {
 public:
  explicit JobThread(std::function<void()> job) : job_(std::move(job)) {}

 private:
  void run() override {
    job_();
    Ended(this);
  }

  std::function<void()> job_;
};

}  // namespace

QtUpgradeWorkers::~QtUpgradeWorkers() {
  JoinAll();
}

bool QtUpgradeWorkers::Home::event(QEvent* e) {
  owner_.RunPosted();
  return QObject::event(e);
}

void QtUpgradeWorkers::Start(std::function<void()> job) {
  threads_.push_back(std::make_unique<JobThread>(std::move(job)));
  threads_.back()->start();
}

void QtUpgradeWorkers::Post(std::function<void()> fn) {
  {
    const std::scoped_lock lock(postedLock_);
    posted_.push_back(std::move(fn));
  }
  QCoreApplication::postEvent(&home_, new QEvent(QEvent::User));
}

void QtUpgradeWorkers::RunPosted() {
  for (;;) {
    std::function<void()> next;
    {
      const std::scoped_lock lock(postedLock_);
      if (posted_.empty()) return;
      next = std::move(posted_.front());
      posted_.pop_front();
    }
    // Run without the lock, so the function may itself call Post.
    next();
  }
}

void QtUpgradeWorkers::Call(const std::function<void()>& fn) {
  std::mutex doneLock;
  std::condition_variable doneChanged;
  bool done = false;
  Post([&] {
    fn();
    // The lock is held while notifying: Call cannot return and destroy the mutex and condition
    // variable on its stack until this function has let go. Call must not be used on the thread of
    // home_, which would wait for itself.
    const std::scoped_lock lock(doneLock);
    done = true;
    doneChanged.notify_one();
  });
  std::unique_lock lock(doneLock);
  doneChanged.wait(lock, [&done] { return done; });
}

void QtUpgradeWorkers::JoinAll() {
  for (const auto& thread : threads_) {
    thread->wait();
    SeenEnded(thread.get());
  }
  threads_.clear();
}

}  // namespace qv
