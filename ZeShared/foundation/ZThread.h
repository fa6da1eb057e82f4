#pragma once
// The foundation's threads: a named operating-system thread that runs one
// bound call, is cancelled cooperatively, tells its cancel listeners, and is
// joined.
//
//   ZSmartPtr<ZThread> thread = ZThread::create(
//       ZSelectorMethod<void()>::create(this, &Session::run).get(), "RFBConnection", true);
//   thread->start();
//   ... the body loops until ZThread::current()->isCancelled() ...
//   thread->cancel();
//   thread->join();
//
// Cancelling sets a flag that stays set, stops the run loop the thread keeps
// in its dictionary under kZThreadRunLoopKey (so a thread blocked in its loop
// returns), and calls the cancel listeners: typically the blocking streams
// and sockets the thread reads, so that their waits end.
//
// The running body holds its own reference to the thread object, so the
// object always outlives its body. Whoever drops the last reference decides
// what becomes of the operating-system thread: on the thread itself it is
// detached, on any other thread it is joined (by then the body has ended).
//
// The main thread is not a ZThread: it is recorded when the program starts.
// The same start-up step ignores SIGPIPE for the whole process, so a write to
// a closed socket or pipe fails with EPIPE instead of ending the program.

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/MCancellable.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"

class ZMutableDictionary;
class ZSelector;
class ZString;

// The dictionary key under which a thread's run loop registers itself, so a
// cancel stops it.
extern ZString* const kZThreadRunLoopKey;

class ZThread : public ZObject, public MCancellable {
 public:
  static constexpr char kClassName[] = "ZThread";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZThread, ZObject, MCancellable>(this, name); }

  // A new thread, not started, that will invoke the target. With
  // keepTargetAlive, the object the target is bound to is held from start
  // until the body returns. The name is copied.
  static ZSmartPtr<ZThread> create(ZSelector* target, const char* name, bool keepTargetAlive);

  // The ZThread running the calling code; null on threads not started by one
  // (the main thread among them).
  static ZSmartPtr<ZThread> current();
  // The whole name of the current ZThread, or "Main" when there is none.
  // Valid while the calling thread runs.
  static const char* currentName();
  static pthread_t currentSystemThread();
  static bool isMainThread();
  // Sleeps that many seconds, the whole time even when a signal interrupts
  // it; a negative or NaN time returns at once.
  static void sleep(double seconds);

  virtual ZSmartPtr<ZSelector> target() = 0;
  // 0 asks for real-time scheduling at the highest priority, any other value
  // for normal scheduling; 1, the initial setting, leaves the thread as
  // created. 0, -1 when the system refuses, -7 when not supported.
  virtual int32_t setPriority(int32_t value);
  virtual void setTarget(ZSelector* target) = 0;
  // Starts the thread once; later calls do nothing. A thread the system
  // refuses to create stays unstarted and is logged.
  virtual void start() = 0;
  // The whole name, as given at creation.
  virtual const char* name() const;
  // Names the calling operating-system thread; the stored name stays.
  virtual void setCurrentThreadName(const char* name);
  ZSmartPtr<ZMutableDictionary> threadDictionary();
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  // Waits for the body to end. Returns at once when the thread was never
  // started, was joined before, or when called from the thread itself.
  virtual void join() = 0;
  // Listeners are retained while listed; one added twice is called twice and
  // removed one entry at a time.
  void addCancelListener(MCancellable* listener);
  void removeCancelListener(MCancellable* listener);
  void cancel() override;
  bool isCancelled() const;

 protected:
  explicit ZThread(const char* name);
  ~ZThread() override;

  mutable ZMutexInline m_mutex;

 private:
  ZSmartPtr<ZMutableDictionary> m_dictionary;
  bool m_cancelled = false;
  const std::string m_name;
  std::vector<ZSmartPtr<MCancellable>> m_cancelListeners;
};

// The name the operating system can show: at most 15 bytes, cut back to the
// start of a UTF-8 character.
std::string zSystemThreadName(const char* name);
