#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "TemporaryFolder.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFSChangeNotificator.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZString.h"
#include "foundation/ZThread.h"
#include "platform/CoreServices/ZFSChangeNotificatorInotify.h"
#include "platform/Foundation/ZMainLoop.h"

namespace {

using file_test::str;
using file_test::textOf;
using file_test::writeFile;

// Generous: the machine may be busy with other builds.
constexpr double kPatience = 10.0;
// How long a test waits for a call that must not come; a late call can only
// make such a test pass wrongly, never fail wrongly.
constexpr double kQuietPeriod = 0.3;

int openDescriptorCount() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder)) ++count;
    closedir(folder);
  }
  return count;
}

// Records the calls it gets, in one log shared by several listeners.
class Listener : public ZObject {
 public:
  static constexpr char kClassName[] = "FSChangeTestListener";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Listener, ZObject>(this, name); }

  struct Call {
    std::string listener;
    ZFSChangeNotificator* notifier;
    std::string path;
    std::thread::id thread;
  };

  Listener(std::vector<Call>* log, std::string name, std::function<void()> then = {})
      : m_log(log), m_name(std::move(name)), m_then(std::move(then)) {}

  void changed(ZFSChangeNotificator* notifier, ZString* path) {
    m_log->push_back({m_name, notifier, textOf(path), std::this_thread::get_id()});
    if (m_then) m_then();
  }

 private:
  std::vector<Call>* m_log;
  std::string m_name;
  std::function<void()> m_then;
};

class ZFSChangeNotificatorTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.valid());
    std::filesystem::create_directory(m_folder.path("watched"));
    writeFile(m_folder.path("watched/present.txt"), "present");
    writeFile(m_folder.path("source.txt"), "a key file");
    m_notifier = ZFSChangeNotificator::create();
    ASSERT_TRUE(m_notifier);
    m_notifier->setPath(str(watched()).get());
    m_listener = zNew<Listener>(&m_calls, "first");
    m_notifier->listeners().addMethod(m_listener.get(), &Listener::changed);
    // Anything a turn of the loop still had from an earlier test is done.
    m_loop->runFor(0);
    m_descriptors = openDescriptorCount();
    m_sources = m_loop->sourceCount();
  }

  std::string watched() const { return m_folder.path("watched"); }
  bool waitForCalls(size_t count) {
    return m_loop->runUntil([&] { return m_calls.size() >= count; }, kPatience);
  }
  void expectNothingLeftOpen() {
    EXPECT_EQ(openDescriptorCount(), m_descriptors);
    EXPECT_EQ(m_loop->sourceCount(), m_sources);
  }

  file_test::TemporaryFolder m_folder;
  ZMainLoop* m_loop = ZMainLoop::main();
  ZSmartPtr<ZFSChangeNotificator> m_notifier;
  std::vector<Listener::Call> m_calls;
  ZSmartPtr<Listener> m_listener;
  int m_descriptors = 0;
  int64_t m_sources = 0;
};

TEST_F(ZFSChangeNotificatorTest, TheRegistryMakesTheInotifyNotifier) {
  EXPECT_NE(zCast<ZFSChangeNotificatorInotify>(m_notifier), nullptr);
}

TEST_F(ZFSChangeNotificatorTest, AFileCopiedIntoTheFolderReachesEveryListenerInOrder) {
  ZSmartPtr<Listener> second = zNew<Listener>(&m_calls, "second");
  m_notifier->listeners().addMethod(second.get(), &Listener::changed);
  ASSERT_EQ(m_notifier->start(), 0);
  std::filesystem::copy_file(m_folder.path("source.txt"), m_folder.path("watched/copied.txt"));
  ASSERT_TRUE(waitForCalls(2));
  // Several changes may come as one call, but every call reaches both.
  ASSERT_EQ(m_calls.size() % 2, 0u);
  for (size_t index = 0; index < m_calls.size(); ++index) {
    const Listener::Call& call = m_calls[index];
    EXPECT_EQ(call.listener, index % 2 == 0 ? "first" : "second");
    EXPECT_EQ(call.notifier, m_notifier.get());
    EXPECT_EQ(call.path, watched());
    EXPECT_EQ(call.thread, std::this_thread::get_id());
  }
  m_notifier->stop();
  expectNothingLeftOpen();
}

TEST_F(ZFSChangeNotificatorTest, EntriesAddedRemovedOrRenamedAreChanges) {
  const std::string present = m_folder.path("watched/present.txt");
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"created", [&] { writeFile(m_folder.path("watched/new.txt"), ""); }},
      {"folder made", [&] { std::filesystem::create_directory(m_folder.path("watched/sub")); }},
      {"removed", [&] { std::filesystem::remove(present); }},
      {"renamed", [&] { std::filesystem::rename(present, m_folder.path("watched/renamed.txt")); }},
      {"moved in", [&] { std::filesystem::rename(m_folder.path("source.txt"), m_folder.path("watched/in.txt")); }},
      {"moved out", [&] { std::filesystem::rename(present, m_folder.path("out.txt")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each change starts from the same folder.
    std::filesystem::remove_all(watched());
    std::filesystem::create_directory(watched());
    writeFile(present, "present");
    writeFile(m_folder.path("source.txt"), "a key file");
    m_calls.clear();
    ASSERT_EQ(m_notifier->start(), 0);
    c.change();
    EXPECT_TRUE(waitForCalls(1));
    m_notifier->stop();
  }
  expectNothingLeftOpen();
}

TEST_F(ZFSChangeNotificatorTest, WritingInsideAFileOfTheFolderIsNoChangeOfTheFolder) {
  ASSERT_EQ(m_notifier->start(), 0);
  writeFile(m_folder.path("watched/present.txt"), "written again");
  m_loop->runFor(kQuietPeriod);
  EXPECT_TRUE(m_calls.empty());
  m_notifier->stop();
}

TEST_F(ZFSChangeNotificatorTest, AWatchedFileReportsWritesToIt) {
  m_notifier->setPath(str(m_folder.path("source.txt")).get());
  ASSERT_EQ(m_notifier->start(), 0);
  writeFile(m_folder.path("source.txt"), "rewritten");
  ASSERT_TRUE(waitForCalls(1));
  EXPECT_EQ(m_calls[0].path, m_folder.path("source.txt"));
  m_notifier->stop();
}

TEST_F(ZFSChangeNotificatorTest, AMissingPathGivesNoSuchFileAndLeavesNothingOpen) {
  for (const std::string& path : {m_folder.path("missing"), m_folder.path("missing/below")}) {
    m_notifier->setPath(str(path).get());
    EXPECT_EQ(m_notifier->start(), -506) << path;
    expectNothingLeftOpen();
  }
  // Still idle: stopping does nothing, and the next start may succeed.
  m_notifier->stop();
  m_notifier->setPath(str(watched()).get());
  EXPECT_EQ(m_notifier->start(), 0);
  m_notifier->stop();
  expectNothingLeftOpen();
}

TEST_F(ZFSChangeNotificatorTest, WithoutAPathStartFailsAndOpensNothing) {
  m_notifier->setPath(nullptr);
  EXPECT_EQ(m_notifier->start(), -5);
  expectNothingLeftOpen();
}

TEST_F(ZFSChangeNotificatorTest, ASecondStartWhileWatchingRegistersNothingNew) {
  ASSERT_EQ(m_notifier->start(), 0);
  const int descriptors = openDescriptorCount();
  EXPECT_EQ(m_loop->sourceCount(), m_sources + 1);
  EXPECT_EQ(m_notifier->start(), 0);
  EXPECT_EQ(openDescriptorCount(), descriptors);
  EXPECT_EQ(m_loop->sourceCount(), m_sources + 1);
  m_notifier->stop();
  expectNothingLeftOpen();
}

TEST_F(ZFSChangeNotificatorTest, StopOrReleaseLeavesNothingOpenAndCallsNoListener) {
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "released" : "stopped");
    ZSmartPtr<ZFSChangeNotificator> notifier = ZFSChangeNotificator::create();
    notifier->setPath(str(watched()).get());
    notifier->listeners().addMethod(m_listener.get(), &Listener::changed);
    ASSERT_EQ(notifier->start(), 0);
    EXPECT_GT(openDescriptorCount(), m_descriptors);
    if (release) {
      notifier = nullptr;
    } else {
      notifier->stop();
      // A second stop does nothing.
      notifier->stop();
    }
    expectNothingLeftOpen();
    writeFile(m_folder.path(std::string("watched/after-") + (release ? "release" : "stop")), "");
    m_loop->runFor(kQuietPeriod);
    EXPECT_TRUE(m_calls.empty());
  }
}

TEST_F(ZFSChangeNotificatorTest, AListenerMayStopTheWatchOrDropTheLastReference) {
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "released" : "stopped");
    ZSmartPtr<ZFSChangeNotificator> notifier = ZFSChangeNotificator::create();
    notifier->setPath(str(watched()).get());
    std::vector<Listener::Call> calls;
    ZSmartPtr<Listener> listener = zNew<Listener>(&calls, "ending", [&] {
      if (release) {
        notifier = nullptr;
      } else {
        notifier->stop();
      }
    });
    notifier->listeners().addMethod(listener.get(), &Listener::changed);
    ASSERT_EQ(notifier->start(), 0);
    writeFile(m_folder.path(std::string("watched/first-") + (release ? "r" : "s")), "");
    ASSERT_TRUE(m_loop->runUntil([&] { return !calls.empty(); }, kPatience));
    writeFile(m_folder.path(std::string("watched/second-") + (release ? "r" : "s")), "");
    m_loop->runFor(kQuietPeriod);
    EXPECT_EQ(calls.size(), 1u);
    notifier = nullptr;
    expectNothingLeftOpen();
  }
}

TEST_F(ZFSChangeNotificatorTest, ANewPathTakesEffectAtTheNextStart) {
  std::filesystem::create_directory(m_folder.path("other"));
  ASSERT_EQ(m_notifier->start(), 0);
  m_notifier->setPath(str(m_folder.path("other")).get());
  writeFile(m_folder.path("other/ignored.txt"), "");
  m_loop->runFor(kQuietPeriod);
  EXPECT_TRUE(m_calls.empty());
  writeFile(m_folder.path("watched/seen.txt"), "");
  ASSERT_TRUE(waitForCalls(1));
  // The listeners hear of the path being watched.
  EXPECT_EQ(m_calls[0].path, watched());

  m_notifier->stop();
  m_calls.clear();
  ASSERT_EQ(m_notifier->start(), 0);
  writeFile(m_folder.path("other/seen.txt"), "");
  ASSERT_TRUE(waitForCalls(1));
  EXPECT_EQ(m_calls[0].path, m_folder.path("other"));
  m_notifier->stop();
  expectNothingLeftOpen();
}

TEST_F(ZFSChangeNotificatorTest, EventsComeOnTheRunLoopOfTheStartingThread) {
  std::promise<int32_t> started;
  std::atomic<bool> stopped{false};
  std::vector<Listener::Call> calls;
  std::thread::id workerThread;
  ZSmartPtr<ZSelector> body = ZSelectorMethod<void()>::createPlatform(nullptr, [&] {
    workerThread = std::this_thread::get_id();
    ZSmartPtr<ZRunLoop> loop = ZRunLoop::create();
    ZThread::current()->threadDictionary()->setObjectForKey(static_cast<ZObject*>(loop.get()),
                                                            static_cast<ZObject*>(kZThreadRunLoopKey));
    ZSmartPtr<ZFSChangeNotificator> notifier = ZFSChangeNotificator::create();
    notifier->setPath(str(watched()).get());
    ZSmartPtr<Listener> listener = zNew<Listener>(&calls, "worker", [&] { loop->stop(); });
    notifier->listeners().addMethod(listener.get(), &Listener::changed);
    const int32_t result = notifier->start();
    started.set_value(result);
    if (result == 0) loop->run(kPatience);
    notifier->stop();
    ZThread::current()->threadDictionary()->removeObjectForKey(static_cast<ZObject*>(kZThreadRunLoopKey));
    stopped = true;
  });
  ZSmartPtr<ZThread> thread = ZThread::create(body.get(), "FSChangeWorker", false);
  thread->start();
  ASSERT_EQ(started.get_future().get(), 0);
  writeFile(m_folder.path("watched/for-the-worker.txt"), "");
  thread->join();
  EXPECT_TRUE(stopped);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].thread, workerThread);
  EXPECT_EQ(calls[0].path, watched());
  // The main loop never had the watch.
  EXPECT_EQ(m_loop->sourceCount(), m_sources);
  expectNothingLeftOpen();
}

TEST_F(ZFSChangeNotificatorTest, AThreadWithoutARunLoopCannotStart) {
  int32_t result = 0;
  std::thread([&] { result = m_notifier->start(); }).join();
  EXPECT_EQ(result, -120);
  expectNothingLeftOpen();
}

}  // namespace
