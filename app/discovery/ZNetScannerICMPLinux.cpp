#include "app/discovery/ZNetScannerICMPLinux.h"

#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"

static ZClassRegistration<ZNetScannerICMPLinux> s_registration(ZNetScannerICMP::kClassName);

ZNetScannerICMPLinux::ZNetScannerICMPLinux() : m_query(ZICMPQueryLinux::create()) {}

ZNetScannerICMPLinux::~ZNetScannerICMPLinux() = default;

void ZNetScannerICMPLinux::start() {
  std::lock_guard lock(m_mutex);
  if (m_thread || !m_query) return;
  m_lastSent.clear();
  m_thread = ZThread::create(ZSelectorMethod<void()>::create(this, &ZNetScannerICMPLinux::sweep).get(),
                             "ZNetScannerICMPApple", true);
  m_thread->start();
}

// The worker may be inside a listener that waits for its owner, or waiting
// for the sweep's lock itself: endWorker joins it with the lock released.
void ZNetScannerICMPLinux::stop() { endWorker(&m_thread, nullptr); }

void ZNetScannerICMPLinux::sweep() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    const PassEnd end = runPass(lock);
    if (end == PassEnd::kCancelled || workerCancelled()) return;
    if (end == PassEnd::kDone) break;
    if (end == PassEnd::kWaiting) {
      lock.unlock();
      pause(kIdlePause);
      lock.lock();
    }
  }
  if (m_scanFinishedCallback.count() > 0) {
    lock.unlock();
    m_scanFinishedCallback.fire(this);
    lock.lock();
  }
}

ZNetScannerICMPLinux::PassEnd ZNetScannerICMPLinux::runPass(std::unique_lock<ZMutexInline>& lock) {
  if (workerCancelled()) return PassEnd::kCancelled;
  bool progress = false;
  bool waiting = false;
  const ZSmartPtr<ZArray> targets = m_targets;
  for (uint64_t index = 0; targets && index < targets->count(); ++index) {
    if (workerCancelled()) return PassEnd::kCancelled;
    if (ZNetScannerServer* record = zCastBorrowed<ZNetScannerServer>(targets->objectAtIndexNoRetain(index)))
      progress |= pingIfDue(record, &waiting);
    if (!takeReply(lock, &progress)) return PassEnd::kCancelled;
  }
  if (progress) return PassEnd::kProgress;
  return waiting ? PassEnd::kWaiting : PassEnd::kDone;
}

bool ZNetScannerICMPLinux::pingIfDue(ZNetScannerServer* record, bool* waiting) {
  const ZSmartPtr<ZSocketAddress> address = record->firstAddress();
  if (!address) {
    if (record->isResolvable()) *waiting = true;
    return false;
  }
  if (record->pingReplied() || record->pingCount() >= kMaxRequests) return false;
  const double now = this->now();
  const auto sent = m_lastSent.find(record);
  // A record this sweep has not sent to yet goes by what an earlier sweep
  // noted on it.
  const bool due = sent != m_lastSent.end()
                       ? now - sent->second > kRequestInterval
                       : ZDate::timeIntervalSinceReferenceDate() - record->lastPingTime() > kRequestInterval;
  if (!due) {
    *waiting = true;
    return false;
  }
  record->notePing();
  m_lastSent[record] = now;
  // A failed send still counts: a host that cannot be reached gets its three
  // attempts and is then given up.
  m_query->sendEchoRequest(address->ipv4Address());
  return true;
}

bool ZNetScannerICMPLinux::takeReply(std::unique_lock<ZMutexInline>& lock, bool* progress) {
  uint32_t sender = 0;
  if (m_query->receiveReply(&sender) != 0 || m_serverFoundCallback.count() == 0) return true;
  const ZSmartPtr<ZNetScannerServer> record = findTargetByAddress(ZSocketAddress::createIPv4(sender).get());
  if (!record || record->pingReplied()) return true;
  record->setPingReplied();
  lock.unlock();
  m_serverFoundCallback.fire(this, record.get());
  lock.lock();
  if (workerCancelled()) return false;
  *progress = true;
  return true;
}
