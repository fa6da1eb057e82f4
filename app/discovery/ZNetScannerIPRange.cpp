#include "app/discovery/ZNetScannerIPRange.h"

#include <mutex>

#include "foundation/ZThread.h"

namespace {

// How long a pause on a manual clock really waits: long enough for the
// loopback and namespace peers of a test to answer between passes.
constexpr double kManualClockBreath = 0.0002;

}  // namespace

void ZNetScannerIPRange::setTargets(const ZArray* targets) {
  std::lock_guard lock(m_mutex);
  m_targets.reset(const_cast<ZArray*>(targets));
}

ZSmartPtr<ZNetScannerServer> ZNetScannerIPRange::findTargetByAddress(const ZSocketAddress* address) const {
  std::lock_guard lock(m_mutex);
  if (!m_targets || !address) return nullptr;
  for (uint64_t index = 0; index < m_targets->count(); ++index) {
    const ZSmartPtr<ZNetScannerServer> target = m_targets->objectAtIndexAs<ZNetScannerServer>(index);
    if (!target) continue;
    const ZSmartPtr<ZSocketAddress> first = target->firstAddress();
    if (first && first->isEqual(address)) return target;
  }
  return nullptr;
}

void ZNetScannerIPRange::setClock(ZClock* clock) {
  std::lock_guard lock(m_mutex);
  m_clock.reset(clock ? clock : ZClock::monotonic());
}

bool ZNetScannerIPRange::workerCancelled() {
  const ZSmartPtr<ZThread> current = ZThread::current();
  return current && current->isCancelled();
}

void ZNetScannerIPRange::endWorker(ZSmartPtr<ZThread>* worker, ZSocket* waitedOn) {
  std::unique_lock lock(m_mutex);
  const ZSmartPtr<ZThread> thread = *worker;
  if (!thread) return;
  thread->cancel();
  if (waitedOn) waitedOn->cancel();
  lock.unlock();
  thread->join();
  lock.lock();
  if (*worker == thread) worker->reset();
}

void ZNetScannerIPRange::pause(double seconds) const {
  ZManualClock* manual = manualClock();
  if (!manual) {
    ZThread::sleep(seconds);
    return;
  }
  ZThread::sleep(kManualClockBreath);
  manual->advance(seconds);
}

int32_t ZNetScannerIPRange::waitReadable(ZSocket* socket, double seconds) const {
  ZManualClock* manual = manualClock();
  if (!manual) return socket->waitReadable(seconds);
  const int32_t result = socket->waitReadable(kManualClockBreath);
  if (result == kZResultWouldBlock) manual->advance(seconds);
  return result;
}
