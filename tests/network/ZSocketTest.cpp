#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "foundation/ZWaitHandle.h"
#include "network/ZSocketPosix.h"
#include "network/ZSocketStream.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/network/NamespaceTestSupport.h"
#include "tests/network/SocketTestSupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Records the completions the main loop delivers.
class CompletionRecorder : public ZObject {
 public:
  static constexpr char kClassName[] = "CompletionRecorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CompletionRecorder, ZObject>(this, name); }

  static ZSmartPtr<CompletionRecorder> create() { return zNew<CompletionRecorder>(); }

  void connected(ZSocket* socket, int32_t result) { m_results.push_back(result); }
  void accepted(ZServerSocket* server, int32_t result, ZSocket* socket) {
    m_results.push_back(result);
    m_accepted.emplace_back(socket);
  }

  std::vector<int32_t> m_results;
  std::vector<ZSmartPtr<ZSocket>> m_accepted;
};

bool pumpUntil(const std::function<bool()>& done) { return ZMainLoop::main()->runUntil(done, 10); }

// A socket that implements only the primitives.
class Bare : public ZSocket {
 public:
  int32_t bind(const ZSocketEndpoint*) override { return 0; }
  int32_t connect(const ZSocketEndpoint*) override { return -101; }
  int32_t receive(void*, uint64_t, uint64_t*, ZSmartPtr<ZSocketEndpoint>*) override { return -102; }
  int32_t send(const void*, uint64_t, uint64_t*, const ZSocketEndpoint*) override { return -101; }
  int32_t waitForConnect(double) override { return -101; }
  int32_t waitReadable(double) override { return -102; }
  int32_t waitWritable(double) override { return -101; }
  int32_t waitReady(double, bool*, bool*) override { return -101; }
  ZSmartPtr<ZSocketEndpoint> localEndpoint() override { return nullptr; }
  ZSmartPtr<ZSocketEndpoint> remoteEndpoint() override { return nullptr; }
  void cancel() override {}
  int32_t nativeDescriptor() override { return 12; }
};

// A bare socket whose receives give the script's bytes, each receive no more
// than its room; what does not fit stays for the next. A step with a code
// other than 0 gives that code and no bytes once; the end of the stream
// stays.
class ScriptedReceiver : public Bare {
 public:
  explicit ScriptedReceiver(std::vector<ScriptedRead> script) : m_script(std::move(script)) {}

  int32_t receive(void* buffer, uint64_t capacity, uint64_t* length, ZSmartPtr<ZSocketEndpoint>*) override {
    *length = 0;
    if (m_next == m_script.size()) return -103;
    ScriptedRead& step = m_script[m_next];
    if (step.result != 0) {
      if (step.result != -103) ++m_next;
      return step.result;
    }
    *length = std::min<uint64_t>(capacity, step.bytes.size());
    std::memcpy(buffer, step.bytes.data(), *length);
    step.bytes.erase(0, *length);
    if (step.bytes.empty()) ++m_next;
    return 0;
  }

 private:
  std::vector<ScriptedRead> m_script;
  size_t m_next = 0;
};

class SocketTest : public EachFamily {};

INSTANTIATE_TEST_SUITE_P(Families, SocketTest, ::testing::Values(kZSocketFamilyIPv4, kZSocketFamilyIPv6),
                         familyTestName);

TEST_P(SocketTest, ConnectedSocketsMoveBytesAndCountThem) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  uint64_t count = 0;
  EXPECT_EQ(pair.client->send("hello", 5, &count, nullptr), 0);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(pair.server->waitReadable(5), 0);
  char buffer[16];
  EXPECT_EQ(pair.server->receive(buffer, sizeof buffer, &count, nullptr), 0);
  EXPECT_EQ(std::string(buffer, count), "hello");
  EXPECT_EQ(pair.client->totalBytesWritten(), 5u);
  EXPECT_EQ(pair.server->totalBytesRead(), 5u);
  // Each side knows the other.
  EXPECT_TRUE(pair.server->remoteEndpoint()->isEqual(pair.client->localEndpoint().get()));
  EXPECT_TRUE(pair.client->remoteEndpoint()->isEqual(pair.server->localEndpoint().get()));
  const std::string described = zUTF8(pair.client->description().get());
  EXPECT_EQ(described.rfind("<ZSocketPosix[tr 0 tw 5][peer ", 0), 0u) << described;
  EXPECT_NE(described.find("[name "), std::string::npos) << described;
  EXPECT_NE(described.find("[wp 0]>"), std::string::npos) << described;
}

TEST_P(SocketTest, NothingToReadAndAClosedPeerAreToldApart) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  char buffer[8];
  uint64_t count = 99;
  EXPECT_EQ(pair.server->receive(buffer, sizeof buffer, &count, nullptr), -102);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(pair.server->waitReadable(0.05), -102);
  ASSERT_EQ(pair.client->send("z", 1, &count, nullptr), 0);
  ASSERT_EQ(pair.server->waitReadable(5), 0);
  EXPECT_EQ(pair.server->receive(buffer, 0, &count, nullptr), 0) << "no room to read into is not the end";
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(pair.server->receive(buffer, sizeof buffer, &count, nullptr), 0);
  EXPECT_EQ(count, 1u);
  pair.client->cancel();
  EXPECT_EQ(pair.server->waitReadable(5), 0);
  count = 99;
  EXPECT_EQ(pair.server->receive(buffer, sizeof buffer, &count, nullptr), -103);
  EXPECT_EQ(count, 0u);
}

// A scattered receive fills its segments in turn, each to its length before
// the next, takes no more than they hold, and tells nothing-yet and the end
// apart as receive does.
TEST_P(SocketTest, SegmentsAreFilledInTurnByOneReceive) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  char first[3] = {}, second[4] = {}, third[5] = {};
  const ZSocketSegment segments[] = {{first, 3}, {second, 4}, {third, 5}};
  uint64_t count = 99;
  EXPECT_EQ(pair.server->receiveSegments(segments, 3, &count), -102);
  EXPECT_EQ(count, 0u);
  const std::string sent = "abcdefghijklmn";
  ASSERT_EQ(pair.client->send(sent.data(), sent.size(), &count, nullptr), 0);
  ASSERT_EQ(pair.server->waitReadable(5), 0);
  // One send on loopback arrives whole: the segments take 12 of its bytes.
  ASSERT_EQ(pair.server->receiveSegments(segments, 3, &count), 0);
  EXPECT_EQ(count, 12u);
  EXPECT_EQ(std::string(first, 3) + std::string(second, 4) + std::string(third, 5), sent.substr(0, 12));
  char tail[8] = {};
  const ZSocketSegment last[] = {{tail, sizeof tail}};
  ASSERT_EQ(pair.server->receiveSegments(last, 1, &count), 0);
  EXPECT_EQ(std::string(tail, count), "mn");
  pair.client->cancel();
  EXPECT_EQ(pair.server->waitReadable(5), 0);
  count = 99;
  EXPECT_EQ(pair.server->receiveSegments(last, 1, &count), -103);
  EXPECT_EQ(count, 0u);
}

TEST_P(SocketTest, ARefusedPortIsRefusedByTheBlockingConnect) {
  const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(GetParam());
  EXPECT_EQ(socket->connectWithTimeout(loopbackEndpoint(GetParam(), closedPort(GetParam())).get(), 5), -104);
}

TEST_P(SocketTest, ARefusedPortIsRefusedByTheAsynchronousConnect) {
  const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(GetParam());
  const ZSmartPtr<CompletionRecorder> recorder = CompletionRecorder::create();
  const auto completion = ZSocketConnectCompletion::create(recorder.get(), &CompletionRecorder::connected);
  const int32_t started = socket->connectAsync(
      ZMainLoop::main(), loopbackEndpoint(GetParam(), closedPort(GetParam())).get(), completion.get(), nullptr);
  if (started == -104) return;  // Refused before the connect could be under way.
  ASSERT_EQ(started, -101);
  ASSERT_TRUE(pumpUntil([&] { return !recorder->m_results.empty(); }));
  EXPECT_EQ(recorder->m_results, std::vector<int32_t>{-104});
}

TEST_P(SocketTest, AnAsynchronousConnectCompletesOnTheLoop) {
  ZSmartPtr<ZSocketEndpoint> endpoint;
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(GetParam(), &endpoint);
  const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(GetParam());
  const ZSmartPtr<CompletionRecorder> recorder = CompletionRecorder::create();
  const auto completion = ZSocketConnectCompletion::create(recorder.get(), &CompletionRecorder::connected);
  const int32_t started = socket->connectAsync(ZMainLoop::main(), endpoint.get(), completion.get(), "test connect");
  if (started == 0) return;
  ASSERT_EQ(started, -101);
  ASSERT_TRUE(pumpUntil([&] { return !recorder->m_results.empty(); }));
  EXPECT_EQ(recorder->m_results, std::vector<int32_t>{0});
  EXPECT_EQ(ZMainLoop::main()->sourceCount(), 0) << "the registration is gone";
}

TEST_P(SocketTest, AnArmedAcceptArmsOnceAndDeliversOneConnection) {
  ZSmartPtr<ZSocketEndpoint> endpoint;
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(GetParam(), &endpoint);
  const ZSmartPtr<CompletionRecorder> recorder = CompletionRecorder::create();
  const auto completion = ZSocketAcceptCompletion::create(recorder.get(), &CompletionRecorder::accepted);
  EXPECT_EQ(listener->acceptAsync(ZMainLoop::main(), completion.get(), nullptr), 0);
  EXPECT_EQ(listener->acceptAsync(ZMainLoop::main(), completion.get(), nullptr), 0);
  const ZSmartPtr<ZSocket> first = ZSocket::createTCP(GetParam());
  const ZSmartPtr<ZSocket> second = ZSocket::createTCP(GetParam());
  first->connect(endpoint.get());
  second->connect(endpoint.get());
  ASSERT_TRUE(pumpUntil([&] { return !recorder->m_results.empty(); }));
  ZMainLoop::main()->runFor(0.1);
  EXPECT_EQ(recorder->m_results, std::vector<int32_t>{0});
  ASSERT_TRUE(recorder->m_accepted[0]);
  EXPECT_TRUE(recorder->m_accepted[0]->remoteEndpoint());
  // Re-arming takes the next one.
  EXPECT_EQ(listener->acceptAsync(ZMainLoop::main(), completion.get(), nullptr), 0);
  ASSERT_TRUE(pumpUntil([&] { return recorder->m_results.size() == 2; }));
  listener->cancelAcceptAsync();
}

TEST_P(SocketTest, ACancelFromAnotherThreadEndsAWaitWithCancelled) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  const Clock::time_point start = Clock::now();
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    pair.server->cancel();
  });
  EXPECT_EQ(pair.server->waitReadable(30), -3);
  canceller.join();
  EXPECT_LT(secondsSince(start), 5);
  // Cancelling is final: no descriptor is left.
  char buffer[4];
  uint64_t count = 0;
  EXPECT_EQ(pair.server->waitReadable(30), -120);
  EXPECT_EQ(pair.server->receive(buffer, sizeof buffer, &count, nullptr), -120);
  EXPECT_EQ(pair.server->send("x", 1, &count, nullptr), -120);
  EXPECT_EQ(pair.server->nativeDescriptor(), -1);
}

// A read wait that a wait handle also ends: readable bytes, a signal (one
// already given, or one from another thread during a wait that would
// otherwise last), both at once, or neither; a cancel still ends it with -3.
TEST_P(SocketTest, AReadWaitAlsoEndsWhenItsHandleIsSignalled) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  ZSmartPtr<ZWaitHandle> handle = ZWaitHandle::create();
  ASSERT_TRUE(handle);
  bool signalled = true;
  EXPECT_EQ(pair.server->waitReadableOrSignalled(0.05, handle.get(), &signalled), -102);
  EXPECT_FALSE(signalled);

  handle->signal();
  EXPECT_EQ(pair.server->waitReadableOrSignalled(30, handle.get(), &signalled), 0);
  EXPECT_TRUE(signalled);
  handle->reset();

  std::thread signaller([&] {
    std::this_thread::sleep_for(50ms);
    handle->signal();
  });
  EXPECT_EQ(pair.server->waitReadableOrSignalled(30, handle.get(), &signalled), 0);
  signaller.join();
  EXPECT_TRUE(signalled);
  handle->reset();

  uint64_t count = 0;
  ASSERT_EQ(pair.client->send("z", 1, &count, nullptr), 0);
  EXPECT_EQ(pair.server->waitReadableOrSignalled(30, handle.get(), &signalled), 0);
  EXPECT_FALSE(signalled) << "bytes to read, no signal";
  handle->signal();
  EXPECT_EQ(pair.server->waitReadableOrSignalled(30, handle.get(), &signalled), 0);
  EXPECT_TRUE(signalled) << "both: the signal is told";
  handle->reset();
  char byte = 0;
  ASSERT_EQ(pair.server->receive(&byte, 1, &count, nullptr), 0);

  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    pair.server->cancel();
  });
  EXPECT_EQ(pair.server->waitReadableOrSignalled(30, handle.get(), &signalled), -3);
  canceller.join();
}

TEST(ZSocket, ACancelEndsAnAcceptWait) {
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, nullptr);
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    listener->cancel();
  });
  ZSmartPtr<ZSocket> accepted;
  EXPECT_EQ(listener->acceptWithTimeout(30, &accepted), -3);
  canceller.join();
  EXPECT_FALSE(accepted);
  EXPECT_EQ(listener->acceptWithTimeout(0.01, &accepted), -120);
}

TEST(ZSocket, AnAcceptWithoutAConnectionTimesOut) {
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv6, nullptr);
  ZSmartPtr<ZSocket> accepted;
  EXPECT_EQ(listener->acceptWithTimeout(0.05, &accepted), -2);
  EXPECT_EQ(listener->accept(&accepted), -1) << "nothing waiting";
}

TEST_P(SocketTest, BufferSizesCountAsSetWhenTheSystemGivesAtLeastWhatWasAsked) {
  const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(GetParam());
  EXPECT_EQ(socket->setReceiveBufferSize(65536), 0);
  EXPECT_GE(socket->receiveBufferSize(), 65536);
  EXPECT_EQ(socket->setSendBufferSize(32768), 0);
  EXPECT_GE(socket->sendBufferSize(), 32768);
}

TEST_P(SocketTest, AnEmptyDatagramIsAnEmptyReadNotTheEnd) {
  const ZSmartPtr<ZSocket> receiver = loopbackEndpoint(GetParam(), 0)->createBoundUDPSocket();
  const ZSmartPtr<ZSocket> sender = loopbackEndpoint(GetParam(), 0)->createBoundUDPSocket();
  ASSERT_TRUE(receiver && sender);
  const ZSmartPtr<ZSocketEndpoint> target = receiver->localEndpoint();
  uint64_t count = 99;
  EXPECT_EQ(sender->send("", 0, &count, target.get()), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(sender->send("datagram", 8, &count, target.get()), 0);
  ASSERT_EQ(receiver->waitReadable(5), 0);
  char buffer[16];
  ZSmartPtr<ZSocketEndpoint> from;
  count = 99;
  EXPECT_EQ(receiver->receive(buffer, sizeof buffer, &count, &from), 0);
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(from);
  EXPECT_TRUE(from->isEqual(sender->localEndpoint().get()));
  ASSERT_EQ(receiver->waitReadable(5), 0);
  EXPECT_EQ(receiver->receive(buffer, sizeof buffer, &count, &from), 0);
  EXPECT_EQ(std::string(buffer, count), "datagram");
}

TEST(ZSocket, ADetachedSocketLeavesItsDescriptorOpen) {
  const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(kZSocketFamilyIPv4);
  const int descriptor = socket->nativeDescriptor();
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(socket->detachDescriptor(), 0);
  socket->cancel();
  EXPECT_NE(fcntl(descriptor, F_GETFD), -1);
  close(descriptor);
}

TEST(ZSocket, CreatesOnlyTheKnownKinds) {
  EXPECT_FALSE(ZSocket::create(kZSocketFamilyIPv6, kZSocketKindICMP, false));
  EXPECT_FALSE(ZSocket::create(kZSocketFamilyNone, kZSocketKindTCP, false));
  EXPECT_FALSE(ZSocket::create(kZSocketFamilyIPv4, 7, false));
  const ZSmartPtr<ZSocket> local = ZSocket::create(kZSocketFamilyLocal, kZSocketKindUDP, false);
  ASSERT_TRUE(local);
  EXPECT_GE(local->nativeDescriptor(), 0);
  EXPECT_TRUE(zCast<ZServerSocket>(local));
  EXPECT_TRUE(zCast<MRunLoopSourceNative>(local));
  EXPECT_EQ(zCast<MRunLoopSourceNative>(local)->nativeDescriptor(), local->nativeDescriptor());
}

TEST(ZSocket, OptionsReadBackWhatWasSet) {
  const ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
  ASSERT_TRUE(pair.server);
  ZSocket* socket = pair.client.get();
  EXPECT_FALSE(socket->keepAlive());
  EXPECT_EQ(socket->setKeepAlive(1), 0);
  EXPECT_TRUE(socket->keepAlive());
  EXPECT_EQ(socket->setKeepAliveIdle(42), 0);
  EXPECT_EQ(socket->keepAliveIdle(), 42);
  EXPECT_EQ(socket->setKeepAliveInterval(7), 0);
  EXPECT_EQ(socket->keepAliveInterval(), 7);
  EXPECT_EQ(socket->setKeepAliveCount(3), 0);
  EXPECT_EQ(socket->keepAliveCount(), 3);
  bool on = true;
  EXPECT_EQ(socket->noDelay(&on), 0);
  EXPECT_FALSE(on);
  EXPECT_EQ(socket->enableNoDelay(), 0);
  EXPECT_EQ(socket->noDelay(&on), 0);
  EXPECT_TRUE(on);
  int32_t ttl = 0;
  EXPECT_EQ(socket->setTTL(9), 0);
  EXPECT_EQ(socket->ttl(&ttl), 0);
  EXPECT_EQ(ttl, 9);
  EXPECT_EQ(socket->setReceiveTimeout(1.5), 0);
  EXPECT_EQ(socket->setSendTimeout(0.25), 0);
  uint64_t count = 0;
  EXPECT_EQ(socket->send("abc", 3, &count, nullptr), 0);
  ASSERT_EQ(pair.server->waitReadable(5), 0);
  EXPECT_EQ(pair.server->bytesAvailable(), 3);
  EXPECT_GE(socket->bytesUnsent(), 0);
  EXPECT_EQ(socket->receiveLowWatermark(), 1);
}

TEST(ZSocket, TheAbstractDefaultsAnswerNotImplemented) {
  const ZSmartPtr<ZSocket> bare(new Bare());
  EXPECT_EQ(bare->connectWithTimeout(loopbackEndpoint(kZSocketFamilyIPv4, 1).get(), 0.01), -2)
      << "a connect still under way when the time is up is a time-out";
  EXPECT_EQ(bare->handle(), 12);
  EXPECT_EQ(bare->setBroadcast(1), -1);
  EXPECT_EQ(bare->setKeepAliveIdle(1), -7);
  EXPECT_EQ(bare->setReceiveBufferSize(1), -1);
  EXPECT_EQ(bare->bytesAvailable(), -1);
  char byte = 0;
  const ZSocketSegment segment{&byte, 1};
  uint64_t count = 99;
  EXPECT_EQ(bare->receiveSegments(&segment, 1, &count), -102) << "the default receives into the first segment";
  bool signalled = false;
  EXPECT_EQ(bare->waitReadableOrSignalled(0.01, nullptr, &signalled), -7) << "no descriptor to watch beside a handle";
  EXPECT_EQ(zUTF8(bare->description().get()), "<ZSocket [total read 0 write 0]>");
}

// Without a scattered receive of its own a socket fills the first segment
// from each receive, no further: a segment that one receive leaves short is
// finished by the next, the bytes that did not fit come with the receive
// after that, and nothing-yet and the end are told apart as receive tells
// them. A socket stream reads and counts the segments the same way.
TEST(ZSocket, TheDefaultScatteredReceiveFillsTheFirstSegmentFromEachReceive) {
  const ZSmartPtr<ZSocket> socket(new ScriptedReceiver({{0, "ab"}, {0, "cdefg"}, {-102, ""}, {0, "hi"}, {-103, ""}}));
  char first[4] = {}, second[5] = {};
  uint64_t count = 99;
  const ZSocketSegment both[] = {{first, 4}, {second, 5}};
  ASSERT_EQ(socket->receiveSegments(both, 2, &count), 0);
  EXPECT_EQ(count, 2u);
  const ZSocketSegment firstsRest[] = {{first + 2, 2}, {second, 5}};
  ASSERT_EQ(socket->receiveSegments(firstsRest, 2, &count), 0);
  EXPECT_EQ(count, 2u) << "no more than the first segment holds";
  EXPECT_EQ(std::string(first, 4), "abcd");
  EXPECT_EQ(std::string(second, 5), std::string(5, '\0'));
  const ZSocketSegment secondOnly[] = {{second, 5}};
  ASSERT_EQ(socket->receiveSegments(secondOnly, 1, &count), 0);
  EXPECT_EQ(count, 3u);
  const ZSocketSegment secondsRest[] = {{second + 3, 2}};
  count = 99;
  EXPECT_EQ(socket->receiveSegments(secondsRest, 1, &count), -102);
  EXPECT_EQ(count, 0u);
  const ZSmartPtr<ZSocketInputStream> stream = ZSocketInputStream::create(socket.get());
  ASSERT_EQ(stream->readSegments(secondsRest, 1, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(second, 5), "efghi");
  EXPECT_EQ(stream->totalBytesRead(), 2u);
  count = 99;
  EXPECT_EQ(socket->receiveSegments(both, 2, &count), -103);
  EXPECT_EQ(count, 0u);
  count = 99;
  EXPECT_EQ(stream->readSegments(both, 2, &count), -103);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(stream->totalBytesRead(), 2u);
  EXPECT_EQ(socket->receiveSegments(both, 0, &count), 0) << "no segments, nothing to receive";
  EXPECT_EQ(count, 0u);
}

// The connect time-out needs an address that drops packets. One exists only
// inside a network namespace made here: a veth pair whose far end answers
// nothing, so no packet ever leaves the test's own namespace.
int connectInsideANamespace() {
  if (const int entered = namespace_test::enterPrivateNetwork(); entered != 0) return entered;
  if (const int added = namespace_test::addSilentNeighbour(); added != 0) return added;
  int failures = 0;
  for (const char* unanswered : {"10.9.0.5", "fd00:9::5"}) {
    const ZSmartPtr<ZSocketEndpoint> endpoint = ZSocketEndpoint::createWithString(zString(unanswered).get(), 5900);
    const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(endpoint->address()->family());
    const Clock::time_point start = Clock::now();
    const int32_t result = socket->connectWithTimeout(endpoint.get(), 0.3);
    const double elapsed = secondsSince(start);
    if (result != -2 || elapsed < 0.29 || elapsed > 5) {
      std::fprintf(stderr, "%s: %d after %.3f s\n", unanswered, result, elapsed);
      ++failures;
    }
  }
  return failures;
}

TEST(ZSocket, AConnectThatGetsNoAnswerTimesOut) { namespace_test::runInChild(connectInsideANamespace, 20); }

TEST(ZSocket, ACancelEndsAConnectWait) {
  namespace_test::runInChild(
      [] {
        // Inside the namespace's own setup, then a connect that would wait long.
        const int setup = connectInsideANamespace();
        if (setup == namespace_test::kNoNamespace || setup == namespace_test::kNoVeth) return setup;
        const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(kZSocketFamilyIPv4);
        std::thread canceller([&] {
          std::this_thread::sleep_for(100ms);
          socket->cancel();
        });
        const Clock::time_point start = Clock::now();
        const int32_t result =
            socket->connectWithTimeout(ZSocketEndpoint::createWithString(zString("10.9.0.6").get(), 5900).get(), 30);
        canceller.join();
        return result == -3 && secondsSince(start) < 5 ? 0 : 1;
      },
      20);
}

TEST(ZSocketEndpoint, DescribesAddressAndPort) {
  EXPECT_EQ(zUTF8(loopbackEndpoint(kZSocketFamilyIPv4, 5900)->description().get()), "127.0.0.1:5900");
  EXPECT_EQ(zUTF8(loopbackEndpoint(kZSocketFamilyIPv6, 22)->description().get()), "::0001:22");
  EXPECT_EQ(zUTF8(ZHostEndpoint::create(zString("example.org").get(), 443)->description().get()), "example.org:443");
  EXPECT_FALSE(ZSocketEndpoint::createWithString(zString("example.org").get(), 80));
}

TEST(ZSocketEndpoint, ComparesAddressesThenPorts) {
  const ZSmartPtr<ZSocketEndpoint> a = loopbackEndpoint(kZSocketFamilyIPv4, 80);
  const ZSmartPtr<ZSocketEndpoint> b = loopbackEndpoint(kZSocketFamilyIPv4, 81);
  EXPECT_EQ(a->compare(b.get()), -1);
  EXPECT_EQ(b->compare(a.get()), 1);
  EXPECT_FALSE(a->isEqual(b.get()));
  b->setPort(80);
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  const ZSmartPtr<ZSocketEndpoint> copy = zCopyAs<ZSocketEndpoint>(a.get());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isEqual(a.get()));
  EXPECT_NE(copy->address(), a->address());
  EXPECT_TRUE(
      ZHostEndpoint::create(zString("h").get(), 1)->isEqual(ZHostEndpoint::create(zString("h").get(), 1).get()));
  EXPECT_FALSE(
      ZHostEndpoint::create(zString("h").get(), 1)->isEqual(ZHostEndpoint::create(zString("h").get(), 2).get()));
}

}  // namespace
