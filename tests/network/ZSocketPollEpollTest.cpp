#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <set>
#include <vector>

#include "IOLoopTestSupport.h"
#include "network/ZSocket.h"
#include "network/ZSocketPoll.h"
#include "network/ZSocketPollEpoll.h"

namespace {

using Items = std::vector<ZSocketPollItem>;

class ZSocketPollEpollTest : public ::testing::Test {
 protected:
  // One wait; the items it gave.
  Items wait(int64_t timeoutMicroseconds = 0, int32_t capacity = 64, int32_t* result = nullptr) {
    Items items(static_cast<size_t>(capacity));
    int32_t count = -1;
    const int32_t code = m_poll->wait(items.data(), capacity, &count, timeoutMicroseconds);
    if (result) *result = code;
    EXPECT_EQ(code, count > 0 ? 0 : -102);
    items.resize(static_cast<size_t>(count));
    return items;
  }
  // The events reported for the source in one wait (0 when none).
  int32_t eventsOf(const Items& items, MRunLoopSourceNative* source, int32_t filter) {
    int32_t events = 0;
    for (const ZSocketPollItem& item : items)
      if (item.source == source && (item.events & filter)) events |= item.events;
    return events;
  }

  ZSmartPtr<ZSocketPoll> m_poll = ZSocketPoll::create();
};

TEST_F(ZSocketPollEpollTest, IsTheRegisteredPollWithWakeUpsAndTimers) {
  ASSERT_TRUE(m_poll);
  EXPECT_STREQ(m_poll->className(), ZSocketPollEpoll::kClassName);
  EXPECT_TRUE(zCastBorrowed<ZSocketPoll>(m_poll.get()));
  EXPECT_TRUE(m_poll->supportsWakeUp());
  EXPECT_TRUE(m_poll->supportsTimers());
  // It takes the system's sockets.
  EXPECT_TRUE(m_poll->canHandle(ZSocket::createTCP(kZSocketFamilyIPv4).get()));
  auto [a, b] = DescriptorSource::pair();
  EXPECT_FALSE(m_poll->canHandle(a.get()));
  EXPECT_FALSE(m_poll->canHandle(m_poll.get()));
}

TEST_F(ZSocketPollEpollTest, ReadAndWriteAreSeparateRegistrations) {
  auto [a, b] = DescriptorSource::pair();
  ASSERT_EQ(m_poll->add(a.get(), kZRunLoopEventWritable), 0);
  Items items = wait();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].source, a.get());
  EXPECT_EQ(items[0].events, kZRunLoopEventWritable);

  // Adding reading leaves writing registered.
  b->send("x");
  ASSERT_EQ(m_poll->add(a.get(), kZRunLoopEventReadable), 0);
  items = wait();
  EXPECT_EQ(eventsOf(items, a.get(), kZRunLoopEventReadable), kZRunLoopEventReadable);
  EXPECT_EQ(eventsOf(items, a.get(), kZRunLoopEventWritable), kZRunLoopEventWritable);

  // Taking writing away leaves reading.
  ASSERT_EQ(m_poll->modify(a.get(), kZRunLoopEventReadable), 0);
  items = wait();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].events, kZRunLoopEventReadable);

  // And the other way round.
  ASSERT_EQ(m_poll->modify(a.get(), kZRunLoopEventWritable), 0);
  items = wait();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].events, kZRunLoopEventWritable);

  EXPECT_EQ(m_poll->remove(a.get()), 0);
  EXPECT_TRUE(wait().empty());
  // Removing what is not registered is no error.
  EXPECT_EQ(m_poll->remove(a.get()), 0);
}

TEST_F(ZSocketPollEpollTest, TwoSourcesOnOneDescriptorKeepTheirOwnFilters) {
  auto [a, b] = DescriptorSource::pair();
  // A second object watching the same descriptor, as a stream over a socket
  // might; it never closes the descriptor.
  ZSmartPtr<DescriptorSource> writer = DescriptorSource::borrowing(a->nativeDescriptor());
  ASSERT_EQ(m_poll->add(a.get(), kZRunLoopEventReadable), 0);
  ASSERT_EQ(m_poll->add(writer.get(), kZRunLoopEventWritable), 0);
  b->send("x");
  const Items items = wait();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(eventsOf(items, a.get(), kZRunLoopEventReadable), kZRunLoopEventReadable);
  EXPECT_EQ(eventsOf(items, writer.get(), kZRunLoopEventWritable), kZRunLoopEventWritable);
  m_poll->remove(a.get());
}

TEST_F(ZSocketPollEpollTest, AHangUpIsReadableAndEndsOnlyWhenNothingIsLeft) {
  auto [a, b] = DescriptorSource::pair();
  ASSERT_EQ(m_poll->add(a.get(), kZRunLoopEventReadable), 0);
  b->send("last words");
  b->closeDescriptor();
  Items items = wait();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].events, kZRunLoopEventReadable) << "bytes are left: no end yet";
  EXPECT_EQ(a->receive(), "last words");
  items = wait();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].events, kZRunLoopEventReadable | kZRunLoopEventEndOfStream);
}

TEST_F(ZSocketPollEpollTest, AHalfCloseEndsReadingButNotWriting) {
  auto [a, b] = DescriptorSource::pair();
  ASSERT_EQ(m_poll->add(a.get(), kZRunLoopEventReadable | kZRunLoopEventWritable), 0);
  ASSERT_EQ(shutdown(b->nativeDescriptor(), SHUT_WR), 0);
  const Items items = wait();
  EXPECT_EQ(eventsOf(items, a.get(), kZRunLoopEventReadable), kZRunLoopEventReadable | kZRunLoopEventEndOfStream);
  EXPECT_EQ(eventsOf(items, a.get(), kZRunLoopEventWritable), kZRunLoopEventWritable);
}

TEST_F(ZSocketPollEpollTest, AFailedConnectReportsTheErrorBit) {
  // A loopback port nobody listens on: bind one, then close it.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(probe);

  ZSmartPtr<DescriptorSource> client =
      DescriptorSource::create(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int connected = connect(client->nativeDescriptor(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ASSERT_TRUE(connected == 0 || errno == EINPROGRESS || errno == ECONNREFUSED);
  ASSERT_EQ(m_poll->add(client.get(), kZRunLoopEventWritable), 0);
  const Items items = wait(1'000'000);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].events, kZRunLoopEventWritable | kZRunLoopEventError);
}

// A descriptor closed while registered leaves the kernel's set by itself; when
// its number comes back for another socket, nothing of the old registration
// may be reported for the new one.
TEST_F(ZSocketPollEpollTest, AReusedDescriptorNumberStartsClean) {
  auto [old, oldPeer] = DescriptorSource::pair();
  ASSERT_EQ(m_poll->add(old.get(), kZRunLoopEventReadable | kZRunLoopEventWritable), 0);
  const int number = old->nativeDescriptor();
  old->closeDescriptor();

  auto [fresh, freshPeer] = DescriptorSource::pair();
  ASSERT_EQ(fresh->nativeDescriptor(), number) << "the system hands out the lowest free number";
  ASSERT_EQ(m_poll->add(fresh.get(), kZRunLoopEventReadable), 0);
  EXPECT_TRUE(wait().empty()) << "the old write registration is gone";
  freshPeer->send("x");
  const Items items = wait();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].source, fresh.get());
  EXPECT_EQ(items[0].events, kZRunLoopEventReadable);
  // Removing the closed source does not touch the new registration.
  EXPECT_EQ(m_poll->remove(old.get()), 0);
  EXPECT_EQ(wait().size(), 1u);
}

TEST_F(ZSocketPollEpollTest, AClosedDescriptorCannotBeAdded) {
  auto [a, b] = DescriptorSource::pair();
  a->closeDescriptor();
  EXPECT_EQ(m_poll->add(a.get(), kZRunLoopEventReadable), -1);
  ZSmartPtr<DescriptorSource> invalid = DescriptorSource::create(1'000'000);
  EXPECT_EQ(m_poll->add(invalid.get(), kZRunLoopEventReadable), -1);
  EXPECT_EQ(m_poll->modify(invalid.get(), kZRunLoopEventReadable), -1);
}

TEST_F(ZSocketPollEpollTest, TwoWakeUpsEndOneWait) {
  m_poll->wakeUp();
  m_poll->wakeUp();
  const auto start = std::chrono::steady_clock::now();
  int32_t result = 0;
  EXPECT_TRUE(wait(10'000'000, 64, &result).empty());
  EXPECT_EQ(result, -102);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Nothing is left over: the next wait sleeps its whole time-out.
  const auto second = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait(50'000).empty());
  EXPECT_GE(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(45));
}

TEST_F(ZSocketPollEpollTest, AWakeUpFromAnotherThreadEndsAWaitInProgress) {
  std::thread waker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_poll->wakeUp();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait(30'000'000).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  waker.join();
}

// However many descriptors are ready, one wait takes at most 64, and the
// waits after it take the others in turn.
TEST_F(ZSocketPollEpollTest, ReadyDescriptorsComeInBatchesOfSixtyFour) {
  std::vector<std::pair<ZSmartPtr<DescriptorSource>, ZSmartPtr<DescriptorSource>>> pairs;
  for (int index = 0; index < 200; ++index) {
    pairs.push_back(DescriptorSource::pair());
    ASSERT_EQ(m_poll->add(pairs.back().first.get(), kZRunLoopEventReadable), 0);
    pairs.back().second->send("x");
  }
  std::set<MRunLoopSourceNative*> seen;
  for (const size_t expected : {64u, 64u, 64u, 8u}) {
    const Items items = wait(0, 200);
    EXPECT_EQ(items.size(), expected);
    for (const ZSocketPollItem& item : items) {
      EXPECT_TRUE(seen.insert(item.source).second);
      // Served: no longer ready.
      static_cast<DescriptorSource*>(item.source)->receive();
    }
  }
  EXPECT_EQ(seen.size(), 200u);
  for (auto& pair : pairs) m_poll->remove(pair.first.get());
}

TEST_F(ZSocketPollEpollTest, TimersReportTheirContext) {
  int oneShot = 0;
  int repeating = 0;
  int64_t first = 0;
  int64_t second = 0;
  ASSERT_EQ(m_poll->addTimer(&first, false, &oneShot, 0.001), 0);
  ASSERT_EQ(m_poll->addTimer(&second, true, &repeating, 0.001), 0);
  EXPECT_NE(first, second);
  int oneShotFirings = 0;
  int repeatingFirings = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (repeatingFirings < 3 && std::chrono::steady_clock::now() < end) {
    for (const ZSocketPollItem& item : wait(20'000)) {
      EXPECT_EQ(item.events, kZRunLoopEventTimer);
      EXPECT_EQ(item.source, nullptr);
      if (item.timerContext == &oneShot) ++oneShotFirings;
      if (item.timerContext == &repeating) ++repeatingFirings;
    }
  }
  EXPECT_EQ(oneShotFirings, 1);
  EXPECT_EQ(repeatingFirings, 3);
  EXPECT_EQ(m_poll->removeTimer(first), -1) << "a one-shot timer is gone once it fired";
  EXPECT_EQ(m_poll->removeTimer(second), 0);
  EXPECT_TRUE(wait(20'000).empty());
}

TEST_F(ZSocketPollEpollTest, AWaitNeedsRoomForItems) {
  int32_t count = 7;
  ZSocketPollItem item;
  EXPECT_EQ(m_poll->wait(&item, 0, &count, 0), -5);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(m_poll->wait(nullptr, 1, &count, 0), -5);
}

}  // namespace
