#pragma once
// What the tests of main-thread execution share: a fixture that pumps the main
// loop on the test's thread with a manual clock, and an object that records
// the calls it gets and where it was destroyed.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZClock.h"
#include "platform/Foundation/ZMainLoop.h"

// Runs the main loop until the condition holds or the seconds pass.
template <class Condition>
bool runMainLoopUntil(Condition condition, double seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ZMainLoop::main()->runFor(0.02);
  }
  return true;
}

class Tracked : public ZObject {
 public:
  static constexpr char kClassName[] = "Tracked";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Tracked, ZObject>(this, name); }

  struct Record {
    std::vector<std::string> calls;
    bool destroyed = false;
    std::thread::id destroyedOn;
    std::vector<std::thread::id> calledOn;
  };

  Tracked(Record* record, std::string name) : m_record(record), m_name(std::move(name)) {}
  ~Tracked() override {
    m_record->destroyed = true;
    m_record->destroyedOn = std::this_thread::get_id();
  }

  void call() { called(m_name); }
  void callWith(int32_t value) { called(m_name + " " + std::to_string(value)); }
  void called(const std::string& text) {
    m_record->calls.push_back(text);
    m_record->calledOn.push_back(std::this_thread::get_id());
  }

 private:
  Record* m_record;
  std::string m_name;
};

// Delays and timers run on a manual clock: the test moves it and pumps the
// loop. Real waits stay short.
class MainThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock = ZManualClock::create();
    m_loop->setClock(m_clock.get());
  }
  void TearDown() override { m_loop->setClock(nullptr); }

  // Moves the clock and runs one turn.
  void advance(double seconds) {
    m_clock->advance(seconds);
    m_loop->runFor(0);
  }

  ZMainLoop* m_loop = ZMainLoop::main();
  ZSmartPtr<ZManualClock> m_clock;
  const std::thread::id m_mainThread = std::this_thread::get_id();
};
