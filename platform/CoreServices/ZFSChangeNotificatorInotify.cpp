#include "platform/CoreServices/ZFSChangeNotificatorInotify.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZThread.h"

namespace {

ZClassRegistration<ZFSChangeNotificatorInotify> s_registration(ZFSChangeNotificator::kClassName);

// Entries of a watched folder appearing, going or being renamed, and writes to
// the watched item itself (a file).
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY;

// The loop that delivers to the calling thread: the one its ZThread keeps in
// its dictionary, or the main loop on the main thread; null otherwise.
ZSmartPtr<ZRunLoop> currentRunLoop() {
  if (ZSmartPtr<ZThread> thread = ZThread::current()) {
    return zCast<ZRunLoop>(thread->threadDictionary()->objectForKey(kZThreadRunLoopKey));
  }
  return ZThread::isMainThread() ? ZSmartPtr<ZRunLoop>(ZRunLoop::mainLoop()) : nullptr;
}

}  // namespace

ZSmartPtr<ZFSChangeNotificatorInotify> ZFSChangeNotificatorInotify::create() {
  return ZSmartPtr<ZFSChangeNotificatorInotify>(new ZFSChangeNotificatorInotify());
}

ZFSChangeNotificatorInotify::~ZFSChangeNotificatorInotify() { stop(); }

int32_t ZFSChangeNotificatorInotify::start() {
  if (m_handle) return 0;
  ZSmartPtr<ZString> path = this->path();
  std::string bytes;
  if (!zFileSystemPath(path.get(), &bytes)) return kZResultInvalidArguments;
  ZSmartPtr<ZRunLoop> loop = currentRunLoop();
  if (!loop) return kZResultNotReady;

  const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor < 0) return zResultFromErrno();
  if (inotify_add_watch(descriptor, bytes.c_str(), kWatchMask) < 0) {
    const int32_t result = zResultFromErrno();
    ::close(descriptor);
    return result;
  }
  ZSmartPtr<ZFileHandlePosix> handle = ZFileHandlePosix::createWithDescriptor(descriptor, true);
  ZSmartPtr<ZRunLoopSourceListener> listener =
      ZRunLoopSourceListener::create(this, &ZFSChangeNotificatorInotify::handleEvent);
  const int32_t added = loop->addSource(handle.get(), listener.get(), kZRunLoopModeRead, "ZFSChangeNotificator");
  if (added < 0) {
    handle->close();
    return added;
  }
  m_handle = std::move(handle);
  m_loop = std::move(loop);
  m_listener = std::move(listener);
  m_watchedPath = std::move(path);
  return 0;
}

void ZFSChangeNotificatorInotify::stop() {
  if (!m_handle) return;
  m_loop->removeSource(m_handle.get(), kZRunLoopModeRead);
  // Closed here, not when the loop lets go of the handle: nothing stays open
  // once stop returns.
  m_handle->close();
  m_handle = nullptr;
  m_loop = nullptr;
  m_listener = nullptr;
  m_watchedPath = nullptr;
}

void ZFSChangeNotificatorInotify::handleEvent(MRunLoopSource* source, int32_t events) {
  // A listener may drop the last other reference, or stop the watch.
  ZSmartPtr<ZFSChangeNotificatorInotify> self(this);
  if (!m_handle || source != static_cast<MRunLoopSource*>(m_handle.get())) return;
  if (!drainEvents()) return;
  ZSmartPtr<ZString> path = m_watchedPath;
  listeners().fire(this, path.get());
}

bool ZFSChangeNotificatorInotify::drainEvents() {
  alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
  bool changed = false;
  for (;;) {
    int64_t count = 0;
    // Fails once nothing is left (the descriptor does not block); the loop
    // reports the descriptor again while anything is pending.
    if (m_handle->read(buffer, sizeof(buffer), &count) < 0) return changed;
    for (int64_t offset = 0; offset + static_cast<int64_t>(sizeof(inotify_event)) <= count;) {
      inotify_event event;
      std::memcpy(&event, buffer + offset, sizeof(event));
      offset += static_cast<int64_t>(sizeof(inotify_event) + event.len);
      // A write names an entry when it happened inside a watched folder.
      if (event.mask & IN_MODIFY) {
        if (event.len == 0) changed = true;
      } else if (event.mask & (kWatchMask | IN_Q_OVERFLOW)) {
        // After an overflow nobody knows what changed, so it counts as one.
        changed = true;
      }
    }
  }
}
