#pragma once
// A network scanner that a test drives: it counts the operations asked of
// it and fires its three lists when the test says, on whatever thread the
// test calls from, as the stage scanners do from their worker threads. One
// made with bonjour set answers casts to the Bonjour scanner's class name, so
// the union and the computer lists treat it as Bonjour.

#include <atomic>

#include "app/discovery/ZNetScanner.h"
#include "foundation/ZArray.h"

namespace test_doubles {

class ScriptedNetScanner : public ZNetScanner {
 public:
  static constexpr char kClassName[] = "ScriptedNetScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    if (m_bonjour && name == kBonjourClassName) return this;
    return zCastChain<ScriptedNetScanner, ZNetScanner>(this, name);
  }

  static ZSmartPtr<ScriptedNetScanner> create(bool bonjour = false) {
    return ZSmartPtr<ScriptedNetScanner>(new ScriptedNetScanner(bonjour));
  }

  bool isAvailable() const override { return m_available; }
  void start() override {
    ++m_starts;
    m_scanning = true;
  }
  bool isScanning() const override { return m_scanning; }
  void stop() override {
    ++m_stops;
    m_scanning = false;
  }
  void refresh() override { ++m_refreshes; }

  void fireStarted() { m_startedCallback.fire(this); }
  void fireUpdated(ZArray* servers) { m_updatedCallback.fire(this, servers); }
  void fireFinished() {
    m_scanning = false;
    m_finishedCallback.fire(this);
  }

  void setAvailable(bool available) { m_available = available; }
  void setScanning(bool scanning) { m_scanning = scanning; }
  int starts() const { return m_starts; }
  int stops() const { return m_stops; }
  int refreshes() const { return m_refreshes; }

 private:
  explicit ScriptedNetScanner(bool bonjour) : m_bonjour(bonjour) {}

  const bool m_bonjour;
  std::atomic<bool> m_available{true};
  std::atomic<bool> m_scanning{false};
  std::atomic<int> m_starts{0};
  std::atomic<int> m_stops{0};
  std::atomic<int> m_refreshes{0};
};

}  // namespace test_doubles
