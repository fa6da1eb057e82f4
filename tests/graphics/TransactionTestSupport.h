#pragma once
// What the transaction tests share: engine objects that record what the store
// applies to them, and a fixture that runs the engine clock and the main loop
// on one manual clock, so a test moves time by exact steps and pumps the loop
// for the posted commit.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLObject.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLSceneObject.h"
#include "tests/foundation/MainThreadTestSupport.h"

namespace transaction_test {

// Keeps every committed value by key and the order they came in.
class Recorder : public ZGLObject {
 public:
  static constexpr char kClassName[] = "Recorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Recorder, ZGLObject>(this, name); }

  explicit Recorder(std::vector<std::string>* log = nullptr) : m_log(log) {}

  bool setPropertyValue(ZObject* value, int32_t key) override {
    applied.emplace_back(key, ZSmartPtr<ZObject>(value));
    values[key].reset(value);
    if (m_log) m_log->push_back("set " + std::to_string(key));
    return true;
  }
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override {
    const auto found = values.find(key);
    return found == values.end() ? nullptr : found->second;
  }

  // The applied values of one key as floats (NaN for a non-number).
  std::vector<float> numbers(int32_t key) const {
    std::vector<float> result;
    for (const auto& [appliedKey, value] : applied) {
      if (appliedKey != key) continue;
      const ZNumber* number = zCastBorrowed<ZNumber>(value.get());
      result.push_back(number ? number->floatValue() : __builtin_nanf(""));
    }
    return result;
  }

  std::vector<std::pair<int32_t, ZSmartPtr<ZObject>>> applied;
  std::map<int32_t, ZSmartPtr<ZObject>> values;

 private:
  std::vector<std::string>* m_log;
};

// A scene node whose key 1 replaces its committed children.
class TestNode : public ZGLSceneObject {
 public:
  static constexpr char kClassName[] = "TestNode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TestNode, ZGLSceneObject>(this, name); }

  bool setPropertyValue(ZObject* value, int32_t key) override {
    if (key != kKeyChildren) return ZGLSceneObject::setPropertyValue(value, key);
    const ZArray* list = zCastBorrowed<ZArray>(value);
    if (!list) return true;
    for (uint64_t i = 0; i < children()->count(); ++i)
      zCastBorrowed<ZGLSceneObject>(children()->objectAtIndexNoRetain(i))->setParent(nullptr);
    children()->removeAllObjects();
    for (uint64_t i = 0; i < list->count(); ++i) {
      auto* child = zCastBorrowed<ZGLSceneObject>(list->objectAtIndexNoRetain(i));
      child->setParent(this);
      children()->addObject(child);
    }
    return true;
  }
  void layout() override { ++layouts; }

  int layouts = 0;
};

// Hears every ended animation.
class Listener : public ZObject {
 public:
  static constexpr char kClassName[] = "Listener";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Listener, ZObject>(this, name); }

  void heard(ZGLObject* object, int32_t key) { calls.emplace_back(object, key); }

  std::vector<std::pair<ZGLObject*, int32_t>> calls;
};

// Writes its name into a log when it goes.
class Resource : public ZObject {
 public:
  static constexpr char kClassName[] = "Resource";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Resource, ZObject>(this, name); }

  explicit Resource(std::vector<std::string>* log) : m_log(log) {}
  ~Resource() override { m_log->push_back("released"); }

 private:
  std::vector<std::string>* m_log;
};

inline ZSmartPtr<ZNumber> number(float value) { return ZNumber::numberWithFloat(value); }

class TransactionTest : public MainThreadTest {
 protected:
  void SetUp() override {
    MainThreadTest::SetUp();
    ZGLEngineClock::setClock(m_clock.get());
    m_manager = ZGLRenderManager::create();
  }
  void TearDown() override {
    m_manager->shutdown();
    // Lets a posted commit run, and let go of the manager, before the next test.
    m_loop->runFor(0);
    m_manager = nullptr;
    ZGLEngineClock::setClock(nullptr);
    MainThreadTest::TearDown();
  }

  template <class T, class... Args>
  ZSmartPtr<T> attached(Args&&... args) {
    ZSmartPtr<T> object = zNew<T>(std::forward<Args>(args)...);
    object->attach(m_manager.get());
    return object;
  }

  // One turn of the main loop, which runs a posted commit.
  void turn() { m_loop->runFor(0); }
  // One frame step, after moving the engine clock on.
  void frame(double seconds = 0) {
    m_clock->advance(seconds);
    m_manager->advanceTransactions();
  }
  // The commit calls posted and not yet run: each holds the manager.
  int32_t postedCommits() const { return m_manager->retainCount() - m_baseRetainCount; }
  // Taken once every object of the test is attached.
  void notePostedBaseline() { m_baseRetainCount = m_manager->retainCount(); }

  ZSmartPtr<ZGLRenderManager> m_manager;
  int32_t m_baseRetainCount = 0;
};

}  // namespace transaction_test
