#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZDictionary.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddressResolverPosix.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> texts(const ZArray* addresses) {
  std::vector<std::string> found;
  if (!addresses) return found;
  for (uint64_t index = 0; index < addresses->count(); ++index)
    found.push_back(zUTF8(addresses->objectAtIndexAs<ZSocketAddress>(index)->stringValue().get()));
  return found;
}

// Records what the listeners were told, from whichever thread.
class ResolutionRecorder : public ZObject {
 public:
  static constexpr char kClassName[] = "ResolutionRecorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ResolutionRecorder, ZObject>(this, name); }

  static ZSmartPtr<ResolutionRecorder> create() { return zNew<ResolutionRecorder>(); }

  void resolved(ZSocketAddressResolver* resolver, ZString* host, ZArray* addresses) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(m_mutex);
    m_calls.push_back({zUTF8(host), texts(addresses), name});
    m_changed.notify_all();
  }
  void named(ZSocketHostResolver* resolver, ZSocketAddress* address, ZString* name) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back({zUTF8(address->stringValue().get()), {zUTF8(name)}, ""});
    m_changed.notify_all();
  }

  struct Call {
    std::string host;
    std::vector<std::string> addresses;
    std::string thread;
  };
  bool waitForCalls(size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_calls.size() >= count; });
  }
  std::vector<Call> calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Call> m_calls;
};

// A resolver whose lookup waits until the test lets it finish, so cancelling
// during a lookup can be shown without a slow name server.
class GatedResolver : public ZSocketAddressResolver {
 public:
  static constexpr char kClassName[] = "GatedResolver";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<GatedResolver, ZSocketAddressResolver>(this, name); }

  static ZSmartPtr<GatedResolver> create() { return ZSmartPtr<GatedResolver>(new GatedResolver()); }

  ZSmartPtr<ZArray> resolveNow(const ZString* host) override {
    std::unique_lock lock(m_mutex);
    ++m_lookups;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_open; });
    return ZArray::createWithObjects(ZSocketAddress::createWithString(zString("192.0.2.7").get()));
  }
  void open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  bool waitForLookups(int count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_lookups >= count; });
  }
  int lookups() {
    std::lock_guard lock(m_mutex);
    return m_lookups;
  }

 private:
  GatedResolver() = default;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  int m_lookups = 0;
};

TEST(ZSocketAddressResolver, ResolvesAtOnceOnTheCallingThread) {
  const ZSmartPtr<ZSocketAddressResolverPosix> resolver = ZSocketAddressResolverPosix::create();
  EXPECT_EQ(texts(resolver->resolveNow(zString("127.0.0.1").get()).get()), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(texts(resolver->resolveNow(zString("::1").get()).get()), std::vector<std::string>{"::0001"});
  EXPECT_EQ(texts(resolver->resolveNow(zString("[::1]").get()).get()), std::vector<std::string>{"::0001"});
  const std::vector<std::string> local = texts(resolver->resolveNow(zString("localhost").get()).get());
  ASSERT_FALSE(local.empty());
  for (const std::string& found : local) EXPECT_TRUE(found == "127.0.0.1" || found == "::0001") << found;
}

TEST(ZSocketAddressResolver, NothingFoundIsNull) {
  const ZSmartPtr<ZSocketAddressResolverPosix> resolver = ZSocketAddressResolverPosix::create();
  EXPECT_FALSE(resolver->resolveNow(nullptr));
  EXPECT_FALSE(resolver->resolveNow(zString("").get()));
  EXPECT_FALSE(ZSocketAddressResolver::resolveFirst(nullptr));
}

// Names that are neither numeric nor in the hosts file would go to a name
// server, so only those two kinds are looked up here.
TEST(ZSocketAddressResolver, ResolveFirstGivesTheFirstAddress) {
  const ZSmartPtr<ZSocketAddress> first = ZSocketAddressResolver::resolveFirst(zString("::1").get());
  ASSERT_TRUE(first);
  EXPECT_EQ(zUTF8(first->stringValue().get()), "::0001");
}

TEST(ZSocketAddressResolver, ResolvesOnAWorkerWhileTheCallerWaits) {
  const ZSmartPtr<ZSocketAddressResolverPosix> resolver = ZSocketAddressResolverPosix::create();
  const ZSmartPtr<ResolutionRecorder> recorder = ResolutionRecorder::create();
  resolver->listeners().addMethod(recorder.get(), &ResolutionRecorder::resolved);
  EXPECT_EQ(texts(resolver->resolve(zString("  ::1 \n").get()).get()), std::vector<std::string>{"::0001"});
  ASSERT_TRUE(recorder->waitForCalls(1));
  const auto calls = recorder->calls();
  EXPECT_EQ(calls[0].host, "::1") << "the host is trimmed";
  EXPECT_EQ(calls[0].addresses, std::vector<std::string>{"::0001"});
  EXPECT_EQ(calls[0].thread, "ZSocketAddressR") << "the system keeps 15 bytes of the name";
  // A later call starts a thread of its own.
  EXPECT_EQ(texts(resolver->resolve(zString("127.0.0.1").get()).get()), std::vector<std::string>{"127.0.0.1"});
}

TEST(ZSocketAddressResolver, ResolvesAsynchronously) {
  const ZSmartPtr<ZSocketAddressResolverPosix> resolver = ZSocketAddressResolverPosix::create();
  const ZSmartPtr<ResolutionRecorder> recorder = ResolutionRecorder::create();
  resolver->listeners().addMethod(recorder.get(), &ResolutionRecorder::resolved);
  EXPECT_EQ(resolver->resolveAsync(zString("127.0.0.1").get()), 0);
  ASSERT_TRUE(recorder->waitForCalls(1));
  EXPECT_EQ(recorder->calls()[0].addresses, std::vector<std::string>{"127.0.0.1"});
}

TEST(ZSocketAddressResolver, ACancelEndsAWaitingResolveAtOnce) {
  const ZSmartPtr<GatedResolver> resolver = GatedResolver::create();
  std::thread canceller([&] {
    resolver->waitForLookups(1);
    resolver->cancel();
  });
  EXPECT_FALSE(resolver->resolve(zString("host").get())) << "a fresh resolver has no stored result";
  canceller.join();
  resolver->open();
}

TEST(ZSocketAddressResolver, ACancelledAsynchronousLookupNeverCallsItsListeners) {
  const ZSmartPtr<GatedResolver> resolver = GatedResolver::create();
  const ZSmartPtr<ResolutionRecorder> recorder = ResolutionRecorder::create();
  resolver->listeners().addMethod(recorder.get(), &ResolutionRecorder::resolved);
  ASSERT_EQ(resolver->resolveAsync(zString("host").get()), 0);
  ASSERT_TRUE(resolver->waitForLookups(1));
  resolver->cancel();
  resolver->open();
  // The lookup succeeds afterwards; the listener stays silent, and the
  // cancelled resolver starts nothing new.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(recorder->calls().empty());
  EXPECT_EQ(resolver->resolveAsync(zString("host").get()), 0);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(resolver->lookups(), 1);
  EXPECT_TRUE(recorder->calls().empty());
}

TEST(ZSocketAddressResolver, OneRunningLookupServesCallsThatArriveMeanwhile) {
  const ZSmartPtr<GatedResolver> resolver = GatedResolver::create();
  const ZSmartPtr<ResolutionRecorder> recorder = ResolutionRecorder::create();
  resolver->listeners().addMethod(recorder.get(), &ResolutionRecorder::resolved);
  ASSERT_EQ(resolver->resolveAsync(zString("first").get()), 0);
  ASSERT_TRUE(resolver->waitForLookups(1));
  std::thread opener([&] {
    std::this_thread::sleep_for(50ms);
    resolver->open();
  });
  EXPECT_EQ(texts(resolver->resolve(zString("second").get()).get()), std::vector<std::string>{"192.0.2.7"});
  opener.join();
  EXPECT_EQ(resolver->lookups(), 1);
  ASSERT_TRUE(recorder->waitForCalls(1));
  EXPECT_EQ(recorder->calls()[0].host, "first");
}

TEST(ZSocketAddressResolver, AResolverDroppedDuringItsLookupFinishesSafely) {
  ZSmartPtr<GatedResolver> resolver = GatedResolver::create();
  GatedResolver* gate = resolver.get();
  ASSERT_EQ(resolver->resolveAsync(zString("host").get()), 0);
  ASSERT_TRUE(resolver->waitForLookups(1));
  resolver->cancel();
  // The worker holds the last reference now; it frees the resolver itself.
  resolver = nullptr;
  gate->open();
  std::this_thread::sleep_for(50ms);
}

// Asks the resolver again from inside its own listener.
class AskingAgain : public ZObject {
 public:
  static constexpr char kClassName[] = "AskingAgain";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<AskingAgain, ZObject>(this, name); }

  void resolved(ZSocketAddressResolver* resolver, ZString* host, ZArray* addresses) {
    m_again = texts(resolver->resolve(host).get());
    m_done = true;
  }

  std::vector<std::string> m_again;
  std::atomic<bool> m_done{false};
};

TEST(ZSocketAddressResolver, AListenerAskingAgainGetsTheResultAtHand) {
  const ZSmartPtr<ZSocketAddressResolverPosix> resolver = ZSocketAddressResolverPosix::create();
  const ZSmartPtr<AskingAgain> listener = zNew<AskingAgain>();
  resolver->listeners().addMethod(listener.get(), &AskingAgain::resolved);
  ASSERT_EQ(resolver->resolveAsync(zString("127.0.0.1").get()), 0);
  for (int i = 0; i < 1000 && !listener->m_done; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(listener->m_done);
  EXPECT_EQ(listener->m_again, std::vector<std::string>{"127.0.0.1"});
}

TEST(ZSocketAddressResolver, AddressFromATableOfSeenNames) {
  const ZSmartPtr<ZDictionary> table = ZDictionary::createWithObjectsAndKeys(
      ZArray::createWithObjects(zString("192.168.7.9"), zString("10.0.0.1")), zString("printer"), ZArray::create(),
      zString("empty"), ZArray::createWithObjects(zString("not-an-address")), zString("named"));
  const ZSmartPtr<ZSocketAddress> found =
      ZSocketAddressResolver::addressFromTable(zString(" printer\t").get(), table.get());
  ASSERT_TRUE(found);
  EXPECT_EQ(zUTF8(found->stringValue().get()), "192.168.7.9");
  for (const char* missing : {"empty", "named", "absent"})
    EXPECT_FALSE(ZSocketAddressResolver::addressFromTable(zString(missing).get(), table.get())) << missing;
  EXPECT_FALSE(ZSocketAddressResolver::addressFromTable(nullptr, table.get()));
  EXPECT_FALSE(ZSocketAddressResolver::addressFromTable(zString("printer").get(), nullptr));
}

TEST(ZSocketHostResolver, NamesALoopbackAddressOnAWorker) {
  const ZSmartPtr<ZSocketHostResolverPosix> resolver =
      ZSocketHostResolverPosix::create(ZSocketAddress::createWithString(zString("127.0.0.1").get()).get());
  ASSERT_TRUE(resolver);
  const ZSmartPtr<ResolutionRecorder> recorder = ResolutionRecorder::create();
  resolver->listeners().addMethod(recorder.get(), &ResolutionRecorder::named);
  resolver->start();
  resolver->start();
  ASSERT_TRUE(recorder->waitForCalls(1));
  std::this_thread::sleep_for(50ms);
  const auto calls = recorder->calls();
  ASSERT_EQ(calls.size(), 1u) << "a host resolver runs once";
  EXPECT_EQ(calls[0].host, "127.0.0.1");
  EXPECT_EQ(calls[0].addresses, std::vector<std::string>{"localhost"});
}

TEST(ZSocketHostResolver, NeedsAnAddress) {
  EXPECT_FALSE(ZSocketHostResolverPosix::create(nullptr));
  const ZSmartPtr<ZSocketHostResolverPosix> resolver =
      ZSocketHostResolverPosix::create(ZSocketAddress::createWithString(zString("127.0.0.1").get()).get());
  EXPECT_FALSE(resolver->resolveNow(nullptr));
}

}  // namespace
