#include "network/ZSocketAddressResolver.h"

#include <mutex>

#include "network/ZNetworkResults.h"

namespace {

constexpr char kThreadName[] = "ZSocketAddressResolver";

}  // namespace

// --- Host name to addresses.

ZSocketAddressResolver::ZSocketAddressResolver() : m_finished(ZCondition::create()) {}

// The worker holds the resolver while it runs, so the last reference goes
// either here after the worker ended or on the worker itself.
ZSocketAddressResolver::~ZSocketAddressResolver() = default;

ZSmartPtr<ZArray> ZSocketAddressResolver::resolve(const ZString* host) {
  std::unique_lock lock(m_mutex);
  // A listener asking again on the worker would wait for itself: it gets the
  // result it is being told about.
  if (m_running && m_thread && ZThread::current() == m_thread) return m_result;
  if (startLocked(host) != 0) return nullptr;
  while (m_running && !m_cancelled) m_finished->waitWithTimeout(m_mutex, -1);
  // A later call starts a thread of its own; a cancelled lookup finishes on
  // its own, holding the resolver.
  m_thread = nullptr;
  return m_result;
}

int32_t ZSocketAddressResolver::resolveAsync(const ZString* host) {
  std::lock_guard lock(m_mutex);
  return startLocked(host) == 0 ? 0 : kZResultFail;
}

void ZSocketAddressResolver::cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
  m_finished->broadcast();
}

int32_t ZSocketAddressResolver::startLocked(const ZString* host) {
  m_host = host ? ZSmartPtr<ZString>(host->stringByTrimmingWhitespace()) : nullptr;
  // A cancelled resolver stays silent: a new lookup could deliver nothing.
  if (m_cancelled || m_running) return 0;
  m_running = true;
  m_thread = ZThread::create(ZSelectorMethod<void()>::create(this, &ZSocketAddressResolver::runWorker).get(),
                             kThreadName, true);
  m_thread->start();
  return 0;
}

void ZSocketAddressResolver::runWorker() {
  std::unique_lock lock(m_mutex);
  const ZSmartPtr<ZString> host = m_host;
  lock.unlock();
  ZSmartPtr<ZArray> result = resolveNow(host.get());
  lock.lock();
  m_result = result;
  if (!m_cancelled && m_listeners.count() > 0) {
    lock.unlock();
    m_listeners.fire(this, host.get(), result.get());
    lock.lock();
  }
  m_running = false;
  m_finished->broadcast();
}

ZSmartPtr<ZSocketAddress> ZSocketAddressResolver::addressFromTable(const ZString* host, const ZDictionary* table) {
  if (!host || !table) return nullptr;
  const ZSmartPtr<ZString> key = host->stringByTrimmingWhitespace();
  const ZSmartPtr<ZArray> texts = table->objectForKeyAs<ZArray>(key.get());
  if (!texts || texts->count() == 0) return nullptr;
  const ZSmartPtr<ZString> first = texts->objectAtIndexAs<ZString>(0);
  return ZSocketAddress::createWithString(first.get());
}

// --- Address to host name.

ZSocketHostResolver::ZSocketHostResolver(ZSocketAddress* address) : m_address(address) {}

ZSocketHostResolver::~ZSocketHostResolver() = default;

void ZSocketHostResolver::start() {
  std::lock_guard lock(m_mutex);
  if (m_thread) return;
  m_thread =
      ZThread::create(ZSelectorMethod<void()>::create(this, &ZSocketHostResolver::runWorker).get(), kThreadName, true);
  m_thread->start();
}

void ZSocketHostResolver::cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
}

void ZSocketHostResolver::runWorker() {
  const ZSmartPtr<ZString> name = resolveNow(m_address.get());
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return;
  }
  m_listeners.fire(this, m_address.get(), name.get());
}
