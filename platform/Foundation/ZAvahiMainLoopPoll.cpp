#include "platform/Foundation/ZAvahiMainLoopPoll.h"

#include <sys/time.h>

#include <algorithm>

#include "foundation/ZSelector.h"

struct AvahiWatch {
  ZAvahiMainLoopPoll* poll;
  int fd;
  AvahiWatchEvent events;
  AvahiWatchEvent happened;
  AvahiWatchCallback callback;
  void* userdata;
};

struct AvahiTimeout {
  AvahiTimeoutCallback callback;
  void* userdata;
  ZSmartPtr<ZTimer> timer;
};

struct ZAvahiMainLoopPoll::Descriptor {
  ZSmartPtr<ZFileHandlePosix> handle;
  ZSmartPtr<ZRunLoopSourceListener> listener;
  bool reading = false;
  bool writing = false;
  std::vector<std::shared_ptr<AvahiWatch>> watches;
};

namespace {

void armTimeout(AvahiTimeout* timeout, const struct timeval* tv) {
  if (timeout->timer) timeout->timer->invalidate();
  timeout->timer = nullptr;
  if (!tv) return;
  timeval now{};
  gettimeofday(&now, nullptr);
  const double delay = std::max(0.0, static_cast<double>(tv->tv_sec - now.tv_sec) + (tv->tv_usec - now.tv_usec) / 1e6);
  // The timer's target is the timeout record, which timeoutFree invalidates
  // before it goes.
  timeout->timer =
      ZTimer::create(ZSelectorMethod<void(ZTimer*)>::createPlatform(timeout,
                                                                    [timeout](ZTimer* fired) {
                                                                      if (fired != timeout->timer.get()) return;
                                                                      timeout->timer = nullptr;
                                                                      timeout->callback(timeout, timeout->userdata);
                                                                    })
                         .get(),
                     false, nullptr, delay);
}

}  // namespace

ZAvahiMainLoopPoll::ZAvahiMainLoopPoll()
    : m_api{this, &watchNew, &watchUpdate, &watchGetEvents, &watchFree, &timeoutNew, &timeoutUpdate, &timeoutFree} {}

ZAvahiMainLoopPoll::~ZAvahiMainLoopPoll() {
  for (auto& [fd, descriptor] : m_descriptors) {
    ZRunLoop* loop = ZRunLoop::mainLoop();
    if (descriptor->reading) loop->removeSource(descriptor->handle.get(), kZRunLoopModeRead);
    if (descriptor->writing) loop->removeSource(descriptor->handle.get(), kZRunLoopModeWrite);
  }
}

AvahiWatch* ZAvahiMainLoopPoll::watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events,
                                         AvahiWatchCallback callback, void* userdata) {
  auto* poll = static_cast<ZAvahiMainLoopPoll*>(api->userdata);
  std::unique_ptr<Descriptor>& descriptor = poll->m_descriptors[fd];
  if (!descriptor) {
    descriptor = std::make_unique<Descriptor>();
    descriptor->handle = ZFileHandlePosix::createWithDescriptor(fd, false);
    descriptor->listener = ZRunLoopSourceListener::createPlatform(
        poll, [poll, fd](MRunLoopSource*, int32_t happened) { poll->dispatch(fd, happened); });
  }
  auto watch = std::make_shared<AvahiWatch>(AvahiWatch{poll, fd, events, AvahiWatchEvent(0), callback, userdata});
  descriptor->watches.push_back(watch);
  poll->updateSources(fd);
  return watch.get();
}

void ZAvahiMainLoopPoll::watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
  watch->events = events;
  watch->poll->updateSources(watch->fd);
}

AvahiWatchEvent ZAvahiMainLoopPoll::watchGetEvents(AvahiWatch* watch) { return watch->happened; }

void ZAvahiMainLoopPoll::watchFree(AvahiWatch* watch) {
  ZAvahiMainLoopPoll* poll = watch->poll;
  const int fd = watch->fd;
  auto found = poll->m_descriptors.find(fd);
  if (found == poll->m_descriptors.end()) return;
  std::vector<std::shared_ptr<AvahiWatch>>& watches = found->second->watches;
  watches.erase(std::remove_if(watches.begin(), watches.end(),
                               [watch](const std::shared_ptr<AvahiWatch>& each) { return each.get() == watch; }),
                watches.end());
  poll->updateSources(fd);
}

AvahiTimeout* ZAvahiMainLoopPoll::timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback,
                                             void* userdata) {
  auto* timeout = new AvahiTimeout{callback, userdata, nullptr};
  armTimeout(timeout, tv);
  return timeout;
}

void ZAvahiMainLoopPoll::timeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv) { armTimeout(timeout, tv); }

void ZAvahiMainLoopPoll::timeoutFree(AvahiTimeout* timeout) {
  if (timeout->timer) timeout->timer->invalidate();
  delete timeout;
}

void ZAvahiMainLoopPoll::updateSources(int fd) {
  auto found = m_descriptors.find(fd);
  if (found == m_descriptors.end()) return;
  Descriptor& descriptor = *found->second;
  bool reading = false;
  bool writing = false;
  for (const std::shared_ptr<AvahiWatch>& watch : descriptor.watches) {
    reading = reading || (watch->events & (AVAHI_WATCH_IN | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP)) != 0;
    writing = writing || (watch->events & AVAHI_WATCH_OUT) != 0;
  }
  ZRunLoop* loop = ZRunLoop::mainLoop();
  const auto apply = [&](bool wanted, bool& registered, int32_t mode) {
    if (wanted == registered) return;
    if (wanted) {
      registered = loop->addSource(descriptor.handle.get(), descriptor.listener.get(), mode, "Avahi") >= 0;
    } else {
      loop->removeSource(descriptor.handle.get(), mode);
      registered = false;
    }
  };
  apply(reading, descriptor.reading, kZRunLoopModeRead);
  apply(writing, descriptor.writing, kZRunLoopModeWrite);
  if (descriptor.watches.empty() && !descriptor.reading && !descriptor.writing) m_descriptors.erase(found);
}

void ZAvahiMainLoopPoll::dispatch(int fd, int32_t happened) {
  auto found = m_descriptors.find(fd);
  if (found == m_descriptors.end()) return;
  int events = 0;
  if (happened & kZRunLoopEventReadable) events |= AVAHI_WATCH_IN;
  if (happened & kZRunLoopEventWritable) events |= AVAHI_WATCH_OUT;
  if (happened & kZRunLoopEventError) events |= AVAHI_WATCH_ERR;
  if (happened & kZRunLoopEventEndOfStream) events |= AVAHI_WATCH_HUP | AVAHI_WATCH_IN;
  // A callback may free any watch, this one included: walk a copy, and skip
  // those freed on the way.
  const std::vector<std::shared_ptr<AvahiWatch>> watches = found->second->watches;
  for (const std::shared_ptr<AvahiWatch>& watch : watches) {
    auto current = m_descriptors.find(fd);
    if (current == m_descriptors.end()) return;
    const auto& live = current->second->watches;
    if (std::find(live.begin(), live.end(), watch) == live.end()) continue;
    const int mine = events & (watch->events | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP);
    if (mine == 0) continue;
    watch->happened = AvahiWatchEvent(mine);
    watch->callback(watch.get(), fd, AvahiWatchEvent(mine), watch->userdata);
  }
}
