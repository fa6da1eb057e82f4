#pragma once
// ZThread over POSIX threads.

#include <pthread.h>

#include <cstdint>

#include "foundation/ZThread.h"

class ZThreadPosix : public ZThread {
 public:
  static constexpr char kClassName[] = "ZThreadPosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZThreadPosix, ZThread>(this, name); }

  ZThreadPosix(ZSelector* target, const char* name, bool keepTargetAlive);

  ZSmartPtr<ZSelector> target() override;
  int32_t setPriority(int32_t value) override;
  void setTarget(ZSelector* target) override;
  void start() override;
  void setCurrentThreadName(const char* name) override;
  void join() override;

 private:
  // What the new thread starts with: its own references to the thread object
  // and to the target as it was at start.
  struct Launch;

  ~ZThreadPosix() override;

  static void* entry(void* argument);
  // Run by the thread itself once its body has returned.
  void detachUnlessJoined();
  int32_t applyPriority(int32_t value);

  pthread_t m_handle{};
  ZSmartPtr<ZSelector> m_target;
  const bool m_keepTargetAlive;
  bool m_started = false;
  bool m_detachedOrJoined = false;
  int32_t m_priority = 1;
};
