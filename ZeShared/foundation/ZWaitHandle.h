#pragma once
// Waitable events and waits on several descriptors.
//
// ZWaitHandle is a manual-reset event: signal sets it, reset clears it, and
// every wait returns at once while it is set. Its descriptor turns readable
// while the handle is signalled, so a run loop can watch it as a native
// source. Any thread may signal and reset; wait does not hold the handle's
// mutex while it sleeps, so a signal from another thread wakes it.

#include <cstdint>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"

class ZWaitHandle : public ZObject, public MRunLoopSourceNative {
 public:
  static constexpr char kClassName[] = "ZWaitHandle";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZWaitHandle, ZObject, MRunLoopSourceNative>(this, name); }

  // A new, open, unsignalled handle; null when the system refused a descriptor.
  static ZSmartPtr<ZWaitHandle> create();

  virtual void reset() = 0;
  // 0 when signalled (the signal stays set), -2 when the time ran out, -1 on
  // an error. Negative seconds wait without limit.
  virtual int32_t wait(double seconds) = 0;
  // Signalling a signalled handle changes nothing.
  virtual void signal() = 0;
  // 0, or the result code of the failing system call.
  virtual int32_t open() = 0;

 protected:
  ZWaitHandle() = default;
};

class ZWaitHandlePosix final : public ZWaitHandle {
 public:
  static constexpr char kClassName[] = "ZWaitHandlePosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZWaitHandlePosix, ZWaitHandle>(this, name); }

  void reset() override;
  int32_t wait(double seconds) override;
  void signal() override;
  int32_t open() override;
  int32_t nativeDescriptor() override;

 private:
  friend class ZWaitHandle;
  ZWaitHandlePosix() = default;
  ~ZWaitHandlePosix() override;

  ZMutexInline m_mutex;
  bool m_signalled = false;
  // An eventfd: one descriptor is both ends, there is no pipe to break (no
  // SIGPIPE), and it is non-blocking so a reset never sleeps.
  int32_t m_descriptor = -1;
};

// Waits until one of several descriptors is ready. Handles are 64-bit values
// whose low 32 bits are descriptors; negative descriptors are ignored.
class ZMultipleHandleWait : public ZObject {
 public:
  static constexpr char kClassName[] = "ZMultipleHandleWait";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMultipleHandleWait, ZObject>(this, name); }

  // A new instance of the registered implementation, or null.
  static ZSmartPtr<ZMultipleHandleWait> create();

  // 0 when a read handle is readable or a write handle writable, or at once
  // when no handle names a descriptor; -2 when the time ran out; -1 on an error
  // (a negative time-out, a closed descriptor).
  virtual int32_t waitForHandles(const int64_t* readHandles, uint64_t readCount, const int64_t* writeHandles,
                                 uint64_t writeCount, int64_t timeoutMicroseconds) = 0;

 protected:
  ZMultipleHandleWait() = default;
};

class ZMultipleHandleWaitPosix final : public ZMultipleHandleWait {
 public:
  static constexpr char kClassName[] = "ZMultipleHandleWaitPosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZMultipleHandleWaitPosix, ZMultipleHandleWait>(this, name);
  }

  ZMultipleHandleWaitPosix() = default;

  // poll() rather than select(): select's descriptor sets cannot hold a
  // descriptor at or above FD_SETSIZE and would wait the whole time-out
  // without seeing it.
  int32_t waitForHandles(const int64_t* readHandles, uint64_t readCount, const int64_t* writeHandles,
                         uint64_t writeCount, int64_t timeoutMicroseconds) override;
};
