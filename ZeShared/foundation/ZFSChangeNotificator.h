#pragma once
// Watches one path, in practice a folder, and tells its listeners when the
// watched item is written to: for a folder, when an entry is added, removed or
// renamed. A screen that lists a folder uses it to reload while files arrive.
//
//   ZSmartPtr<ZFSChangeNotificator> notifier = ZFSChangeNotificator::create();
//   notifier->setPath(folder);
//   notifier->listeners().addMethod(this, &Picker::folderChanged);
//   notifier->start();
//
// Events reach the listeners on the thread that called start, through its run
// loop, and only while that loop runs; several changes in a row may come as
// one call. Start, stop, and the last release belong on that thread too. The
// listener list itself may be changed from any thread.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"

class ZString;

class ZFSChangeNotificator : public ZObject {
 public:
  static constexpr char kClassName[] = "ZFSChangeNotificator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZFSChangeNotificator, ZObject>(this, name); }

  // Called with the notifier and the path being watched.
  using Listeners = ZCallback<ZFSChangeNotificator*, ZString*>;

  // A new notifier of the registered implementation, with no path, no
  // listeners and not watching; null when none is registered.
  static ZSmartPtr<ZFSChangeNotificator> create();

  // Replaces the path; a watch already running keeps its path until the next
  // start.
  void setPath(const ZString* path);
  ZSmartPtr<ZString> path() const;
  Listeners& listeners() { return m_listeners; }

  // Starts watching the path on the calling thread's run loop: 0 once
  // watching (also when it was already), else the failure, with nothing left
  // open: -506 for a path that does not exist, -5 for no path, -120 when the
  // calling thread has no run loop.
  virtual int32_t start() = 0;
  // Ends the watch; no listener is called afterwards. Nothing when idle.
  virtual void stop() = 0;

 protected:
  ZFSChangeNotificator() = default;
  ~ZFSChangeNotificator() override;

 private:
  mutable ZMutexInline m_mutex;
  ZSmartPtr<ZString> m_path;
  Listeners m_listeners;
};
