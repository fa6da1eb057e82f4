#pragma once
// The change notifier over inotify: one inotify descriptor per watch, held by
// a file handle that is registered as a read source on the starting thread's
// run loop. The watch reports entries created, deleted or moved in or out of
// a folder, and writes to the watched item itself; writes inside files of a
// watched folder are not changes of the folder.

#include <cstdint>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZFSChangeNotificator.h"
#include "foundation/ZRunLoop.h"

template <class T>
class ZClassRegistration;
class ZFileHandlePosix;

class ZFSChangeNotificatorInotify final : public ZFSChangeNotificator {
 public:
  static constexpr char kClassName[] = "ZFSChangeNotificatorInotify";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZFSChangeNotificatorInotify, ZFSChangeNotificator>(this, name);
  }

  static ZSmartPtr<ZFSChangeNotificatorInotify> create();

  int32_t start() override;
  void stop() override;

 private:
  friend class ZClassRegistration<ZFSChangeNotificatorInotify>;
  ZFSChangeNotificatorInotify() = default;
  ~ZFSChangeNotificatorInotify() override;

  // Run-loop callback on the starting thread.
  void handleEvent(MRunLoopSource* source, int32_t events);
  // Reads every pending event; whether one of them is a change of the watched
  // item.
  bool drainEvents();

  // Null while idle; closing it ends the watch.
  ZSmartPtr<ZFileHandlePosix> m_handle;
  ZSmartPtr<ZRunLoop> m_loop;
  ZSmartPtr<ZRunLoopSourceListener> m_listener;
  // The path as started, which the listeners get even after setPath.
  ZSmartPtr<ZString> m_watchedPath;
};
