#include "foundation/ZThread.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <limits>
#include <mutex>

#include "foundation/ZDictionary.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZString.h"
#include "foundation/ZThreadPosix.h"

ZString* const kZThreadRunLoopKey = ZString::createWithUTF8String("--runloop--").detach();

namespace {

// Static initializers run on the main thread, so the first call, made at the
// latest by the start-up step below, records it.
pthread_t mainThread() {
  static const pthread_t thread = pthread_self();
  return thread;
}

struct ProcessStart {
  ProcessStart() {
    mainThread();
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  }
};
const ProcessStart s_processStart;

}  // namespace

std::string zSystemThreadName(const char* name) {
  constexpr size_t kLongest = 15;
  std::string cut = name ? name : "";
  if (cut.size() <= kLongest) return cut;
  size_t length = kLongest;
  // Continuation bytes (10xxxxxx) belong to the character before them.
  while (length > 0 && (static_cast<unsigned char>(cut[length]) & 0xC0) == 0x80) --length;
  cut.resize(length);
  return cut;
}

ZSmartPtr<ZThread> ZThread::create(ZSelector* target, const char* name, bool keepTargetAlive) {
  return ZSmartPtr<ZThread>(new ZThreadPosix(target, name, keepTargetAlive));
}

ZThread::ZThread(const char* name) : m_dictionary(ZMutableDictionary::create()), m_name(name ? name : "") {}

ZThread::~ZThread() = default;

bool ZThread::isMainThread() { return pthread_equal(pthread_self(), mainThread()) != 0; }

pthread_t ZThread::currentSystemThread() { return pthread_self(); }

const char* ZThread::currentName() {
  ZSmartPtr<ZThread> thread = current();
  // The running body holds the thread, so the name outlives this reference.
  return thread ? thread->name() : "Main";
}

void ZThread::sleep(double seconds) {
  if (!(seconds > 0)) return;
  constexpr double kLongest = static_cast<double>(std::numeric_limits<time_t>::max());
  timespec remaining;
  if (seconds >= kLongest) {
    remaining = {std::numeric_limits<time_t>::max(), 0};
  } else {
    const double whole = std::trunc(seconds);
    remaining = {static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
  }
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

int32_t ZThread::setPriority(int32_t) { return kZResultNotImplemented; }

const char* ZThread::name() const {
  std::lock_guard lock(m_mutex);
  return m_name.c_str();
}

void ZThread::setCurrentThreadName(const char*) {}

ZSmartPtr<ZMutableDictionary> ZThread::threadDictionary() {
  std::lock_guard lock(m_mutex);
  return m_dictionary;
}

void ZThread::addCancelListener(MCancellable* listener) {
  if (!listener) return;
  std::lock_guard lock(m_mutex);
  m_cancelListeners.emplace_back(listener);
}

void ZThread::removeCancelListener(MCancellable* listener) {
  ZSmartPtr<MCancellable> removed;
  std::lock_guard lock(m_mutex);
  for (auto entry = m_cancelListeners.begin(); entry != m_cancelListeners.end(); ++entry) {
    if (entry->get() == listener) {
      // Released after the mutex, in case the listener's last reference goes.
      removed = std::move(*entry);
      m_cancelListeners.erase(entry);
      break;
    }
  }
}

void ZThread::cancel() {
  ZSmartPtr<ZRunLoop> loop;
  std::vector<ZSmartPtr<MCancellable>> listeners;
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    loop = zCast<ZRunLoop>(m_dictionary->objectForKey(kZThreadRunLoopKey));
    listeners = m_cancelListeners;
  }
  if (loop) loop->stop();
  for (const ZSmartPtr<MCancellable>& listener : listeners) listener->cancel();
}

bool ZThread::isCancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}
