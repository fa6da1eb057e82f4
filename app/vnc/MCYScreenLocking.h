#pragma once
// Locking the remote screen of a server that can: whether it can, whether
// the lock state is known, and the request to lock or unlock with a message
// for the person at the remote screen. The operations come from the main
// thread; the event fires on the session thread when the server reports a
// new state.

#include <cstdint>

#include "app/connection/CYEventList.h"
#include "foundation/ZObject.h"

class ZString;

class MCYScreenLocking : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYScreenLocking";
  using InterfaceParent = MObject;

  using LockEvent = CYEventList<MCYScreenLocking*, bool>;

  virtual bool supportsScreenLocking() = 0;
  // True once the server reported its lock state and no change is pending.
  virtual bool isLockStateKnown() = 0;
  // -1 when the server cannot lock its screen; otherwise 0 or the write's
  // result. Outside a running session the request waits for the server's
  // next report of its lock state.
  virtual int32_t setScreenLocked(bool locked, ZString* message) = 0;
  virtual bool isScreenLocked() = 0;

  // The server's lock state (true: locked).
  LockEvent& screenLockStateChanged() { return m_screenLockStateChanged; }

 protected:
  void removeScreenLockingListeners() { m_screenLockStateChanged.removeAllListeners(); }

 private:
  LockEvent m_screenLockStateChanged;
};
