// The connection's event lists: inline delivery to the system's own objects,
// posted delivery to screens with retained copies, emptying during a firing,
// nothing after a stop; and random binding, firing and removal checked
// against a model.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/connection/CYEventList.h"
#include "app/connection/CYRemoteConnection.h"
#include "graphics2d/ZBitmap.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/connection/ConnectionTestSupport.h"

namespace {

using namespace connection_test;

// Pumps the main loop until everything posted so far has run: posted calls
// run in order, so a marker posted last runs last.
void drainMainLoop() {
  std::atomic<bool> reached{false};
  ZSmartPtr<ZSelector> marker = ZSelectorMethod<void()>::createPlatform(&reached, [&reached] { reached = true; });
  ZRunLoop::perform(marker.get(), nullptr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!reached && std::chrono::steady_clock::now() < end) ZMainLoop::main()->runFor(0);
  ASSERT_TRUE(reached.load());
}

// Records every call it gets, with the thread it ran on.
class Recorder final : public ZObject {
 public:
  static constexpr char kClassName[] = "EventRecorder";
  ZClassName className() const override { return kClassName; }

  template <class... Args>
  void on(CYRemoteConnection* sender, Args...) {
    std::lock_guard lock(m_mutex);
    m_senders.push_back(sender);
    m_threads.push_back(std::this_thread::get_id());
  }
  size_t count() {
    std::lock_guard lock(m_mutex);
    return m_senders.size();
  }
  std::thread::id thread(size_t index) {
    std::lock_guard lock(m_mutex);
    return m_threads.at(index);
  }

 private:
  std::mutex m_mutex;
  std::vector<CYRemoteConnection*> m_senders;
  std::vector<std::thread::id> m_threads;
};

// Empties the list it is given when it is called.
struct Emptier final : ZObject {
  static constexpr char kClassName[] = "Emptier";
  ZClassName className() const override { return kClassName; }
  CYRemoteConnection::PlainEvent* list = nullptr;
  int calls = 0;
  void on(CYRemoteConnection*) {
    ++calls;
    list->removeAllListeners();
  }
};

// A model test's own object, recording what it hears.
struct Own final : ZObject {
  static constexpr char kClassName[] = "ModelTarget";
  ZClassName className() const override { return kClassName; }
  int id = 0;
  std::vector<std::pair<int, int32_t>>* heard = nullptr;
  void on(CYRemoteConnection*, int32_t value) { heard->push_back({id, value}); }
};

ZSmartPtr<ZBitmap> cursorBitmap(int64_t width, int64_t height) {
  ZSmartPtr<ZBitmap> bitmap = ZBitmap::createPlatform(kZBitmapFormatBGRA32, nullptr);
  bitmap->resize(width, height);
  return bitmap;
}

ZSmartPtr<CYRemoteConnection> newConnection() {
  ZSmartPtr<RFBServerSettings> settings = settingsFor(RFBServerSettings::kConnectionTypeVNC);
  return CYRemoteConnection::createForSettings(
      CYRemoteConnectionInitArgs::create(settings.get(), nullptr, nullptr, nullptr, nullptr, 0, nullptr).get());
}

// Each of the thirteen lists: how to bind both kinds of listener to it and
// how to fire it.
struct ListCase {
  const char* name;
  std::function<void(CYRemoteConnection*, Recorder*, std::atomic<int>*)> bind;
  std::function<void(CYRemoteConnection*)> fire;
};

template <class List, class... Args>
ListCase listCase(const char* name, List& (CYRemoteConnection::*list)(), Args... args) {
  return ListCase{
      name,
      [list](CYRemoteConnection* connection, Recorder* recorder, std::atomic<int>* screenCalls) {
        (connection->*list)().addMethod(recorder, &Recorder::on<Args...>);
        (connection->*list)().addScreen(screenCalls, [screenCalls](CYRemoteConnection*, Args...) { ++*screenCalls; });
      },
      [list, args...](CYRemoteConnection* connection) { (connection->*list)().fire(connection, args...); }};
}

std::vector<ListCase> allLists() {
  static ZSmartPtr<ZBitmap> cursor = cursorBitmap(4, 4);
  return {
      listCase("error", &CYRemoteConnection::error, ZResultValue(-1502)),
      listCase("authResult", &CYRemoteConnection::authResult, ZResultValue(0)),
      listCase("framebufferProgress", &CYRemoteConnection::framebufferProgress, int32_t{50}),
      listCase("didValidateFramebuffer", &CYRemoteConnection::didValidateFramebuffer),
      listCase("didChangeDisplayConfig", &CYRemoteConnection::didChangeDisplayConfig, ZIntSize{1024, 768}),
      listCase("didChangePointerPosition", &CYRemoteConnection::didChangePointerPosition, ZIntPoint{3, 4}),
      listCase("didUpdateCursorBitmap", &CYRemoteConnection::didUpdateCursorBitmap, cursor.get(), ZIntPoint{1, 1},
               2.0),
      listCase("cursorStateChanged", &CYRemoteConnection::cursorStateChanged, true),
      listCase("settingsChanged", &CYRemoteConnection::settingsChanged),
      listCase("didReceiveBell", &CYRemoteConnection::didReceiveBell),
      listCase("willReconnect", &CYRemoteConnection::willReconnect, static_cast<ZString*>(nullptr)),
      listCase("didReconnect", &CYRemoteConnection::didReconnect),
      listCase("fileClientReady", &CYRemoteConnection::fileClientReady),
  };
}

// A new connection with both kinds of listener on one list.
struct Listening {
  explicit Listening(const ListCase& list) : connection(newConnection()), recorder(new Recorder()) {
    list.bind(connection.get(), recorder.get(), &screenCalls);
  }
  ZSmartPtr<CYRemoteConnection> connection;
  ZSmartPtr<Recorder> recorder;
  std::atomic<int> screenCalls{0};
};

TEST(CYEventList, OwnObjectsRunOnTheFiringThreadScreensLaterOnTheMainLoop) {
  for (const ListCase& list : allLists()) {
    Listening listening(list);
    CYRemoteConnection* connection = listening.connection.get();
    Recorder* recorder = listening.recorder.get();
    std::atomic<int>& screenCalls = listening.screenCalls;
    std::thread::id firing;
    std::thread session([&] {
      firing = std::this_thread::get_id();
      list.fire(connection);
    });
    session.join();
    ASSERT_EQ(recorder->count(), 1u) << list.name;
    EXPECT_EQ(recorder->thread(0), firing) << list.name;
    EXPECT_EQ(screenCalls.load(), 0) << list.name << ": a screen hears nothing before the main loop runs";
    drainMainLoop();
    EXPECT_EQ(screenCalls.load(), 1) << list.name;
    connection->stop();
  }
}

// The posted call holds the sender and the arguments: the screen gets them
// whole even when everybody else let go meanwhile.
TEST(CYEventList, APostedCallKeepsTheSenderAndItsArgumentsAlive) {
  ZSmartPtr<CYRemoteConnection> connection = newConnection();
  std::string seenClass;
  int64_t seenWidth = 0;
  connection->didUpdateCursorBitmap().addScreen(
      &seenClass, [&](CYRemoteConnection* sender, ZBitmap* bitmap, ZIntPoint, double) {
        seenClass = sender->className();
        seenWidth = bitmap ? bitmap->size().width : -1;
      });
  {
    ZSmartPtr<ZBitmap> cursor = cursorBitmap(7, 5);
    connection->didUpdateCursorBitmap().fire(connection.get(), cursor.get(), ZIntPoint{0, 0}, 1.0);
  }
  CYRemoteConnection* raw = connection.detach();
  ZObject::release(raw);  // the last reference but the posted call's
  drainMainLoop();
  EXPECT_EQ(seenClass, kVNCName);
  EXPECT_EQ(seenWidth, 7);
}

TEST(CYEventList, AListenerThatEmptiesItsListEndsTheFiring) {
  ZSmartPtr<CYRemoteConnection> connection = newConnection();
  ZSmartPtr<Recorder> later(new Recorder());
  int first = 0;
  connection->didReceiveBell().addScreen(&first, [](CYRemoteConnection*) {});
  // An inline listener of the system's own: a platform target, called in
  // place, that empties the list.
  CYRemoteConnection::PlainEvent& bell = connection->didReceiveBell();
  bell.removeAllListeners();
  ZSmartPtr<Emptier> emptier(new Emptier());
  emptier->list = &bell;
  bell.addMethod(emptier.get(), &Emptier::on);
  bell.addMethod(later.get(), &Recorder::on<>);
  bell.fire(connection.get());
  EXPECT_EQ(emptier->calls, 1);
  EXPECT_EQ(later->count(), 0u);
  EXPECT_EQ(bell.count(), 0u);
  bell.fire(connection.get());
  EXPECT_EQ(emptier->calls, 1);
  connection->stop();
}

// Firing an empty list holds nothing and calls nothing.
TEST(CYEventList, AnEmptyListRetainsNothing) {
  ZSmartPtr<CYRemoteConnection> connection = newConnection();
  const int32_t before = connection->retainCount();
  connection->error().fire(connection.get(), ZResultValue(-1));
  EXPECT_EQ(connection->retainCount(), before);
  connection->stop();
}

// After stop no listener of any list hears anything, not even a call fired
// just before and still waiting for the main loop.
TEST(CYEventList, NothingArrivesAfterStop) {
  for (const ListCase& list : allLists()) {
    Listening listening(list);
    CYRemoteConnection* connection = listening.connection.get();
    Recorder* recorder = listening.recorder.get();
    std::atomic<int>& screenCalls = listening.screenCalls;
    list.fire(connection);  // posted, not yet delivered
    EXPECT_EQ(recorder->count(), 1u) << list.name;
    connection->stop();
    list.fire(connection);
    drainMainLoop();
    EXPECT_EQ(recorder->count(), 1u) << list.name;
    EXPECT_EQ(screenCalls.load(), 0) << list.name;
  }
}

// Random sequences of binding (own object or screen), removing one target,
// removing everything and firing, against a model of what each listener
// must hear, and when.
TEST(CYEventList, RandomSequencesMatchTheModel) {
  std::mt19937 random(20261219);
  constexpr int kTargets = 4;
  for (int round = 0; round < 200; ++round) {
    ZSmartPtr<CYRemoteConnection> connection = newConnection();
    CYRemoteConnection::ProgressEvent& list = connection->framebufferProgress();
    std::vector<std::pair<int, int32_t>> heard;  // (target, value), in order
    std::vector<std::pair<int, int32_t>> expected;
    std::vector<ZSmartPtr<Own>> owns;
    int screenIds[kTargets];
    for (int id = 0; id < kTargets; ++id) {
      ZSmartPtr<Own> own(new Own());
      own->id = id;
      own->heard = &heard;
      owns.push_back(own);
      screenIds[id] = kTargets + id;
    }
    // The model: listed entries in order (target, is screen, serial), and
    // posted calls waiting for the main loop (serial, target, value).
    struct Entry {
      int target;
      bool screen;
      int serial;
    };
    std::vector<Entry> listed;
    std::vector<std::tuple<int, int, int32_t>> pending;
    int serial = 0;
    auto isListed = [&](int wanted) {
      for (const Entry& entry : listed)
        if (entry.serial == wanted) return true;
      return false;
    };
    for (int step = 0; step < 40; ++step) {
      const int action = static_cast<int>(random() % 6);
      const int target = static_cast<int>(random() % kTargets);
      if (action == 0) {
        list.addMethod(owns[target].get(), &Own::on);
        listed.push_back({target, false, serial++});
      } else if (action == 1) {
        const int id = screenIds[target];
        list.addScreen(&screenIds[target], [&heard, id](CYRemoteConnection*, int32_t value) {
          heard.push_back({id, value});
        });
        listed.push_back({id, true, serial++});
      } else if (action == 2) {
        const bool screen = random() % 2;
        if (screen) {
          list.removeTarget(&screenIds[target]);
        } else {
          list.removeTarget(owns[target].get());
        }
        const int id = screen ? screenIds[target] : target;
        std::erase_if(listed, [&](const Entry& entry) { return entry.target == id; });
      } else if (action == 3 && random() % 4 == 0) {
        list.removeAllListeners();
        listed.clear();
      } else if (action == 4) {
        const int32_t value = static_cast<int32_t>(step);
        list.fire(connection.get(), value);
        for (const Entry& entry : listed) {
          if (entry.screen) {
            pending.emplace_back(entry.serial, entry.target, value);
          } else {
            expected.push_back({entry.target, value});
          }
        }
      } else {
        drainMainLoop();
        for (const auto& [entrySerial, id, value] : pending)
          if (isListed(entrySerial)) expected.push_back({id, value});
        pending.clear();
      }
      ASSERT_EQ(heard, expected) << "round " << round << " step " << step;
      ASSERT_EQ(list.count(), listed.size());
    }
    connection->stop();
    drainMainLoop();
    ASSERT_EQ(heard, expected) << "round " << round << " after stop";
  }
}

}  // namespace
