#include "qt_event_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace qv {

void QtEventPump::processEvents(uint32_t maxWaitMs) {
  if (!QAbstractEventDispatcher::instance()) {
    // No event loop on this thread: nothing can arrive through it, so only let time pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(maxWaitMs));
    return;
  }
  if (maxWaitMs == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // The timer only bounds the wait; any other event (bytes on a port, a click) ends it sooner.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  deadline.start(static_cast<int>(std::min<uint32_t>(maxWaitMs, INT32_MAX)));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace qv
