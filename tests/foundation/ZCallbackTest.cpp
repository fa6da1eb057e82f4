#include "foundation/ZCallback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZString.h"

namespace {

using Log = std::vector<std::string>;

// Writes its calls to a shared log, may act during a call, and reports its
// destruction.
class Listener : public ZObject {
 public:
  static constexpr char kClassName[] = "Listener";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Listener, ZObject>(this, name); }

  Listener(std::string name, Log* log, bool* destroyed = nullptr)
      : m_name(std::move(name)), m_log(log), m_destroyed(destroyed) {}
  ~Listener() override {
    if (m_destroyed) *m_destroyed = true;
  }

  void onEvent(ZObject* sender, int32_t value) {
    m_log->push_back(m_name + " " + nameOf(sender) + " " + std::to_string(value));
    if (m_action) m_action();
  }
  void onEventWithContext(ZString* context, ZObject* sender, int32_t value) {
    m_log->push_back(m_name + " " + context->utf8String() + " " + nameOf(sender) + " " + std::to_string(value));
  }
  void onPing() { m_log->push_back(m_name); }

  static std::string nameOf(ZObject* object) {
    Listener* listener = zCastBorrowed<Listener>(object);
    return listener ? listener->m_name : std::string("-");
  }

  std::string m_name;
  Log* m_log;
  bool* m_destroyed;
  std::function<void()> m_action;
};

// Counts calls from any thread.
class Counter : public ZObject {
 public:
  static constexpr char kClassName[] = "Counter";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Counter, ZObject>(this, name); }

  void onEvent(ZObject*, int32_t) { m_calls.fetch_add(1, std::memory_order_relaxed); }

  std::atomic<int64_t> m_calls{0};
};

// A platform target: an object of no foundation class, known by its address.
struct Screen {
  Log log;
};

using Events = ZCallback<ZObject*, int32_t>;

TEST(ZCallbackTest, FiresEveryEntryInOrderOfAddition) {
  Log log;
  auto sender = zNew<Listener>("sender", &log);
  auto first = zNew<Listener>("first", &log);
  auto third = zNew<Listener>("third", &log);
  auto context = ZString::createWithUTF8String("ctx");
  Screen screen;

  Events events;
  events.addMethod(first.get(), &Listener::onEvent);
  events.addSelector(&screen, [&log](ZObject* from, int32_t value) {
    log.push_back("screen " + Listener::nameOf(from) + " " + std::to_string(value));
  });
  events.addMethod(third.get(), &Listener::onEventWithContext, context.get());
  EXPECT_EQ(events.count(), 3u);

  events.fire(sender.get(), 5);
  events.fire(sender.get(), 6);
  EXPECT_EQ(log, (Log{"first sender 5", "screen sender 5", "third ctx sender 5", "first sender 6", "screen sender 6",
                      "third ctx sender 6"}));
}

TEST(ZCallbackTest, ListWithoutArguments) {
  Log log;
  auto listener = zNew<Listener>("listener", &log);
  Screen screen;
  ZCallback<> changed;
  changed.fire();
  EXPECT_TRUE(log.empty());

  changed.addMethod(listener.get(), &Listener::onPing);
  changed.addSelector(&screen, [&log] { log.push_back("screen"); });
  changed.fire();
  EXPECT_EQ(log, (Log{"listener", "screen"}));
}

TEST(ZCallbackTest, MethodEntriesHoldTheirTargetWhileListedPlatformEntriesDoNot) {
  Log log;
  auto target = zNew<Listener>("target", &log);
  auto platformTarget = zNew<Listener>("platform", &log);
  const int32_t count = target->retainCount();
  const int32_t platformCount = platformTarget->retainCount();
  {
    Events events;
    events.addMethod(target.get(), &Listener::onEvent);
    events.addMethod(target.get(), &Listener::onEvent);
    EXPECT_EQ(target->retainCount(), count + 2);
    events.addSelector(platformTarget.get(), [](ZObject*, int32_t) {});
    EXPECT_EQ(platformTarget->retainCount(), platformCount);

    events.removeTarget(target.get());
    EXPECT_EQ(target->retainCount(), count);
    EXPECT_EQ(events.count(), 1u);

    events.addMethod(target.get(), &Listener::onEvent);
    events.removeAllListeners();
    EXPECT_EQ(target->retainCount(), count);
    EXPECT_EQ(events.count(), 0u);
    events.fire(nullptr, 1);
    EXPECT_TRUE(log.empty());

    events.addMethod(target.get(), &Listener::onEvent);
    EXPECT_EQ(target->retainCount(), count + 1);
  }
  // Destroying the list released the last entry's target.
  EXPECT_EQ(target->retainCount(), count);
}

TEST(ZCallbackTest, ListedEntryKeepsItsTargetAlive) {
  Log log;
  bool destroyed = false;
  {
    Events events;
    events.addMethod(zNew<Listener>("only listed", &log, &destroyed).get(), &Listener::onEvent);
    EXPECT_FALSE(destroyed);
    events.fire(nullptr, 1);
  }
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(log, Log{"only listed - 1"});
}

TEST(ZCallbackTest, RemoveTargetRemovesEveryEntryOfItKeepingTheOrder) {
  Log log;
  auto a = zNew<Listener>("a", &log);
  auto b = zNew<Listener>("b", &log);
  auto c = zNew<Listener>("c", &log);
  Screen screen;
  Screen absent;
  Events events;
  events.addMethod(a.get(), &Listener::onEvent);
  events.addMethod(b.get(), &Listener::onEvent);
  events.addSelector(&screen, [&log](ZObject*, int32_t value) { log.push_back("screen " + std::to_string(value)); });
  events.addMethod(a.get(), &Listener::onEvent);
  events.addMethod(c.get(), &Listener::onEvent);
  events.addMethod(b.get(), &Listener::onEvent);

  events.removeTarget(a.get());
  events.removeTarget(&absent);
  events.removeTarget(nullptr);
  EXPECT_EQ(events.count(), 4u);
  events.fire(nullptr, 1);

  events.removeTarget(&screen);
  events.fire(nullptr, 2);
  EXPECT_EQ(log, (Log{"b - 1", "screen 1", "c - 1", "b - 1", "b - 2", "c - 2", "b - 2"}));
}

TEST(ZCallbackTest, SenderAndArgumentsOutliveAListenerThatDropsThem) {
  Log log;
  bool senderDestroyed = false;
  ZSmartPtr<Listener> sender = zNew<Listener>("sender", &log, &senderDestroyed);
  ZSmartPtr<ZString> text = ZString::createWithUTF8String("hello");
  Screen dropper;
  Screen reader;

  ZCallback<ZObject*, ZString*> events;
  events.addSelector(&dropper, [&](ZObject*, ZString*) {
    sender = nullptr;
    text = nullptr;
  });
  events.addSelector(&reader, [&log](ZObject* from, ZString* value) {
    log.push_back(Listener::nameOf(from) + " " + value->utf8String());
  });
  events.fire(sender.get(), text.get());

  EXPECT_EQ(log, Log{"sender hello"});
  EXPECT_TRUE(senderDestroyed);
}

TEST(ZCallbackTest, SmartPointerArguments) {
  Log log;
  auto sender = zNew<Listener>("sender", &log);
  auto text = ZString::createWithUTF8String("text");
  Screen screen;
  ZCallback<ZSmartPtr<Listener>, ZSmartPtr<ZString>> events;
  events.addSelector(&screen, [&log](const ZSmartPtr<Listener>& from, const ZSmartPtr<ZString>& value) {
    log.push_back(from->m_name + " " + value->utf8String());
  });
  events.fire(sender, text);
  EXPECT_EQ(log, Log{"sender text"});
}

TEST(ZCallbackTest, ListenerRemovingItselfKeepsItsTargetUntilTheFiringEnds) {
  Log log;
  bool destroyed = false;
  Events events;
  {
    auto self = zNew<Listener>("self", &log, &destroyed);
    Listener* raw = self.get();
    self->m_action = [&events, &log, &destroyed, raw] {
      events.removeTarget(raw);
      // Still usable: the firing holds it although the list let it go.
      log.push_back(raw->m_name + (destroyed ? " destroyed" : " alive"));
    };
    events.addMethod(raw, &Listener::onEvent);
  }
  events.fire(nullptr, 1);
  EXPECT_EQ(log, (Log{"self - 1", "self alive"}));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(events.count(), 0u);
}

TEST(ZCallbackTest, ChangesDuringAFiring) {
  struct Listeners {
    ZSmartPtr<Listener> a, b, c, d;
    bool refired = false;
  };
  struct Case {
    const char* kind;
    int actor;  // 0 a, 1 b, 2 c
    std::function<void(Events&, Listeners&)> action;
    Log firstFiring;
    Log secondFiring;
  };
  const Case cases[] = {
      {"a listener removes itself",
       1,
       [](Events& e, Listeners& l) { e.removeTarget(l.b.get()); },
       {"a - 1", "b - 1", "c - 1"},
       {"a - 2", "c - 2"}},
      {"a listener removes a later one",
       0,
       [](Events& e, Listeners& l) { e.removeTarget(l.c.get()); },
       {"a - 1", "b - 1"},
       {"a - 2", "b - 2"}},
      {"a listener removes an earlier one",
       2,
       [](Events& e, Listeners& l) { e.removeTarget(l.a.get()); },
       {"a - 1", "b - 1", "c - 1"},
       {"b - 2", "c - 2"}},
      {"a listener adds another",
       0,
       [](Events& e, Listeners& l) { e.addMethod(l.d.get(), &Listener::onEvent); },
       {"a - 1", "b - 1", "c - 1"},
       {"a - 2", "b - 2", "c - 2", "d - 2"}},
      {"a listener removes every listener",
       1,
       [](Events& e, Listeners&) { e.removeAllListeners(); },
       {"a - 1", "b - 1"},
       {}},
      {"a listener fires the list again",
       2,
       [](Events& e, Listeners& l) {
         if (l.refired) return;
         l.refired = true;
         e.fire(nullptr, 9);
       },
       {"a - 1", "b - 1", "c - 1", "a - 9", "b - 9", "c - 9"},
       {"a - 2", "b - 2", "c - 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Log log;
    Listeners listeners{zNew<Listener>("a", &log), zNew<Listener>("b", &log), zNew<Listener>("c", &log),
                        zNew<Listener>("d", &log)};
    Events events;
    events.addMethod(listeners.a.get(), &Listener::onEvent);
    events.addMethod(listeners.b.get(), &Listener::onEvent);
    events.addMethod(listeners.c.get(), &Listener::onEvent);
    Listener* actor[] = {listeners.a.get(), listeners.b.get(), listeners.c.get()};
    actor[c.actor]->m_action = [&] { c.action(events, listeners); };

    events.fire(nullptr, 1);
    EXPECT_EQ(log, c.firstFiring);
    log.clear();
    events.fire(nullptr, 2);
    EXPECT_EQ(log, c.secondFiring);
  }
}

TEST(ZCallbackTest, PlatformTargetFreedByAnEarlierListenerIsNotCalled) {
  Log log;
  auto screen = std::make_unique<Screen>();
  Screen* closing = screen.get();
  Screen closer;
  Events events;
  // Closing a screen removes its entries and frees it, as its teardown would.
  events.addSelector(&closer, [&](ZObject*, int32_t) {
    events.removeTarget(closing);
    screen.reset();
    log.push_back("closed");
  });
  events.addSelector(closing, [closing](ZObject*, int32_t value) { closing->log.push_back(std::to_string(value)); });
  events.fire(nullptr, 1);
  EXPECT_EQ(log, Log{"closed"});
  EXPECT_EQ(events.count(), 1u);
}

TEST(ZCallbackTest, ManyEntriesKeepTheirOrder) {
  Log log;
  std::vector<ZSmartPtr<Listener>> listeners;
  Events events;
  for (int index = 0; index < 20; ++index) {
    listeners.push_back(zNew<Listener>(std::to_string(index), &log));
    events.addMethod(listeners.back().get(), &Listener::onEvent);
  }
  for (int index = 1; index < 20; index += 2) events.removeTarget(listeners[index].get());
  EXPECT_EQ(events.count(), 10u);
  events.fire(nullptr, 0);

  Log expected;
  for (int index = 0; index < 20; index += 2) expected.push_back(std::to_string(index) + " - 0");
  EXPECT_EQ(log, expected);
}

TEST(ZCallbackTest, FiringOnAWorkerWhileTheOwnerChangesTheList) {
  auto sender = zNew<Counter>();
  auto steady = zNew<Counter>();
  Events events;
  events.addMethod(steady.get(), &Counter::onEvent);

  // Nothing made the worker fire before the owner finished its rounds, so
  // under load the two could miss each other altogether. Every so many rounds
  // the owner waits for a firing that began after its previous wait, so the
  // firings are spread over the whole run, whatever the scheduler does.
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) events.fire(sender.get(), 1);
  });
  auto awaitNextFiring = [&] {
    const int64_t seen = steady->m_calls.load();
    while (steady->m_calls.load() <= seen + 1) std::this_thread::yield();
  };
  std::vector<ZSmartPtr<Counter>> passing;
  for (int round = 0; round < 2000; ++round) {
    if (round % 100 == 0) awaitNextFiring();
    passing.push_back(zNew<Counter>());
    events.addMethod(passing.back().get(), &Counter::onEvent);
    events.addMethod(passing.back().get(), &Counter::onEvent);
    events.removeTarget(passing.back().get());
  }
  stop = true;
  worker.join();

  EXPECT_GT(steady->m_calls.load(), 0);
  EXPECT_EQ(events.count(), 1u);
  for (const auto& counter : passing) EXPECT_EQ(counter->retainCount(), 1);
  EXPECT_EQ(sender->retainCount(), 1);
}

TEST(ZCallbackTest, ListenersRunWithTheListUnlocked) {
  using namespace std::chrono_literals;
  auto counter = zNew<Counter>();
  Screen screen;
  Events events;
  std::promise<void> entered;
  std::atomic<bool> added{false};
  bool sawAdded = false;
  // The listener waits for the owner to change the list; were the list locked
  // during the call, the owner would wait for the listener until it gave up.
  events.addSelector(&screen, [&](ZObject*, int32_t) {
    entered.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!added.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    sawAdded = added.load();
  });

  std::thread worker([&] { events.fire(nullptr, 1); });
  entered.get_future().wait();
  events.addMethod(counter.get(), &Counter::onEvent);
  added = true;
  worker.join();

  EXPECT_TRUE(sawAdded);
  EXPECT_EQ(counter->m_calls.load(), 0);  // added during the firing: first called by the next one
}

}  // namespace
