#pragma once
// What the session tests share: a reachability monitor the test reports
// through, the loopback service with its CA as the app's anchor, and the
// main loop on a clock the test moves.

#include <algorithm>
#include <vector>

#include "foundation/ZClock.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/SystemConfiguration/ZNetworkReachability.h"

namespace cloud_session_test {

// Answers what the test last reported; every live monitor hears report().
class ScriptedReachability final : public ZNetworkReachability {
 public:
  static constexpr char kClassName[] = "ScriptedReachability";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ScriptedReachability, ZNetworkReachability>(this, name); }

  ScriptedReachability() { live().push_back(this); }
  ~ScriptedReachability() override { std::erase(live(), this); }

  bool start() override { return true; }
  void stop() override {}
  bool isReachable() override { return reachable(); }

  static void report(bool value) {
    reachable() = value;
    for (ScriptedReachability* monitor : std::vector<ScriptedReachability*>(live())) {
      monitor->m_changeListeners.fire(monitor, value);
    }
  }

 private:
  static std::vector<ScriptedReachability*>& live() {
    static std::vector<ScriptedReachability*> monitors;
    return monitors;
  }
  static bool& reachable() {
    static bool value = true;
    return value;
  }
};

// The main loop's delays run on a clock of the test's while it lives.
class VirtualClock {
 public:
  VirtualClock() : m_clock(ZManualClock::create()) { ZMainLoop::main()->setClock(m_clock.get()); }
  ~VirtualClock() { ZMainLoop::main()->setClock(nullptr); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  // Moves on and runs what fell due.
  void advance(double seconds) {
    m_clock->advance(seconds);
    ZMainLoop::main()->runFor(0);
  }

 private:
  ZSmartPtr<ZManualClock> m_clock;
};

}  // namespace cloud_session_test
