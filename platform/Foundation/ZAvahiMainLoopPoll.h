#pragma once
// The Avahi client library's poll interface over the main loop: descriptor
// watches become main-loop sources (one per descriptor, shared by every
// watch on it, since D-Bus watches reading and writing separately) and
// timeouts become one-shot timers. Main thread only.

#include <avahi-common/watch.h>

#include <map>
#include <memory>
#include <vector>

#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZTimer.h"

class ZAvahiMainLoopPoll {
 public:
  ZAvahiMainLoopPoll();
  ~ZAvahiMainLoopPoll();
  ZAvahiMainLoopPoll(const ZAvahiMainLoopPoll&) = delete;
  ZAvahiMainLoopPoll& operator=(const ZAvahiMainLoopPoll&) = delete;

  const AvahiPoll* api() const { return &m_api; }

 private:
  struct Descriptor;

  static AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                              void* userdata);
  static void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events);
  static AvahiWatchEvent watchGetEvents(AvahiWatch* watch);
  static void watchFree(AvahiWatch* watch);
  static AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback callback,
                                  void* userdata);
  static void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv);
  static void timeoutFree(AvahiTimeout* timeout);

  // Registers the descriptor for the union of its watches' events.
  void updateSources(int fd);
  void dispatch(int fd, int32_t events);

  AvahiPoll m_api;
  std::map<int, std::unique_ptr<Descriptor>> m_descriptors;
};
