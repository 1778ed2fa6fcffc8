/*
 * Gives each job a QThread of its own and routes Post and Call through home_, whose thread must
 * run its event loop for them to arrive. A finished job's thread stays in threads_ until JoinAll.
 */
#include "qt_upgrade_workers.h"

#include <QMetaObject>

namespace qv {

QtUpgradeWorkers::~QtUpgradeWorkers() {
  JoinAll();
}

void QtUpgradeWorkers::Start(std::function<void()> job) {
  Thread t{std::make_unique<QThread>(), std::make_unique<QObject>()};
  t.context->moveToThread(t.thread.get());
  t.thread->start();
  QMetaObject::invokeMethod(t.context.get(), std::move(job), Qt::QueuedConnection);
  threads_.push_back(std::move(t));
}

void QtUpgradeWorkers::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(&home_, std::move(fn), Qt::QueuedConnection);
}

void QtUpgradeWorkers::Call(const std::function<void()>& fn) {
  // Blocks until fn has run. Calling it on home_'s own thread would deadlock.
  QMetaObject::invokeMethod(&home_, fn, Qt::BlockingQueuedConnection);
}

void QtUpgradeWorkers::JoinAll() {
  for (Thread& t : threads_) {
    // A running job is not interrupted: quit() takes effect once it returns to the event loop.
    t.thread->quit();
    t.thread->wait();
    t.context.reset();  // its thread has ended: nothing can deliver to it any more
  }
  threads_.clear();
}

}  // namespace qv
