#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "foundation/ZClock.h"
#include "foundation/ZWaitHandle.h"

namespace {

double elapsedSince(double start) { return ZClock::monotonic()->now() - start; }

bool isReadable(int descriptor) {
  pollfd watched{descriptor, POLLIN, 0};
  return poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN);
}

TEST(ZWaitHandleTest, CreatesAnOpenUnsignalledNativeSource) {
  ZSmartPtr<ZWaitHandle> handle = ZWaitHandle::create();
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->className(), ZWaitHandlePosix::kClassName);
  EXPECT_EQ(handle->retainCount(), 1);
  MRunLoopSourceNative* source = zCastBorrowed<MRunLoopSourceNative>(handle.get());
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(zCastBorrowed<MRunLoopSource>(handle.get()));
  EXPECT_GE(source->nativeDescriptor(), 0);
  EXPECT_EQ(handle->open(), 0);
  EXPECT_EQ(handle->nativeDescriptor(), source->nativeDescriptor());
  EXPECT_FALSE(isReadable(handle->nativeDescriptor()));
  EXPECT_EQ(handle->wait(0), -2);
}

TEST(ZWaitHandleTest, StaysSignalledForEveryWaitUntilReset) {
  ZSmartPtr<ZWaitHandle> handle = ZWaitHandle::create();
  handle->signal();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(handle->wait(0), 0);
  EXPECT_EQ(handle->wait(-1), 0);
  EXPECT_TRUE(isReadable(handle->nativeDescriptor()));
  handle->reset();
  EXPECT_EQ(handle->wait(0), -2);
}

TEST(ZWaitHandleTest, SignalSignalResetLeavesItUnsignalled) {
  ZSmartPtr<ZWaitHandle> handle = ZWaitHandle::create();
  handle->signal();
  handle->signal();
  handle->reset();
  EXPECT_FALSE(isReadable(handle->nativeDescriptor()));
  EXPECT_EQ(handle->wait(0), -2);
  // A reset of an unsignalled handle changes nothing, and it signals again.
  handle->reset();
  handle->signal();
  EXPECT_EQ(handle->wait(0), 0);
}

TEST(ZWaitHandleTest, TimedWaitRunsOutNoEarlierThanAsked) {
  ZSmartPtr<ZWaitHandle> handle = ZWaitHandle::create();
  const double start = ZClock::monotonic()->now();
  EXPECT_EQ(handle->wait(0.02), -2);
  EXPECT_GE(elapsedSince(start), 0.02 - 1e-4);
  EXPECT_EQ(handle->wait(0.0004), -2);
}

TEST(ZWaitHandleTest, SignalFromAnotherThreadWakesAWaitWithoutLimit) {
  ZSmartPtr<ZWaitHandle> handle = ZWaitHandle::create();
  std::thread signaller([&] { handle->signal(); });
  EXPECT_EQ(handle->wait(-1), 0);
  signaller.join();
}

class MultipleHandleWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_wait = ZMultipleHandleWait::create();
    ASSERT_TRUE(m_wait);
    ASSERT_EQ(pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    close(m_pipe[0]);
    close(m_pipe[1]);
  }

  int32_t waitForRead(std::initializer_list<int64_t> handles, int64_t microseconds) {
    return m_wait->waitForHandles(handles.begin(), handles.size(), nullptr, 0, microseconds);
  }

  ZSmartPtr<ZMultipleHandleWait> m_wait;
  int m_pipe[2];
};

TEST_F(MultipleHandleWaitTest, ComesFromTheRegistry) {
  EXPECT_EQ(m_wait->className(), ZMultipleHandleWaitPosix::kClassName);
  EXPECT_EQ(m_wait->retainCount(), 1);
}

TEST_F(MultipleHandleWaitTest, ReturnsAtOnceWhenNoHandleNamesADescriptor) {
  const double start = ZClock::monotonic()->now();
  EXPECT_EQ(m_wait->waitForHandles(nullptr, 0, nullptr, 0, 10'000'000), 0);
  EXPECT_EQ(waitForRead({-1, 0xffffffffLL}, 10'000'000), 0);
  EXPECT_LT(elapsedSince(start), 1.0);
}

TEST_F(MultipleHandleWaitTest, ReportsReadyReadAndWriteHandles) {
  ZSmartPtr<ZWaitHandle> first = ZWaitHandle::create();
  ZSmartPtr<ZWaitHandle> second = ZWaitHandle::create();
  EXPECT_EQ(waitForRead({first->nativeDescriptor(), second->nativeDescriptor()}, 10'000), -2);
  second->signal();
  EXPECT_EQ(waitForRead({first->nativeDescriptor(), second->nativeDescriptor()}, 10'000), 0);
  // Only the low 32 bits name the descriptor.
  EXPECT_EQ(waitForRead({(int64_t{7} << 32) | second->nativeDescriptor()}, 0), 0);

  const int64_t writable = m_pipe[1];
  const int64_t unreadable = m_pipe[0];
  EXPECT_EQ(m_wait->waitForHandles(&unreadable, 1, &writable, 1, 10'000), 0);
  // The same descriptor in both lists.
  EXPECT_EQ(m_wait->waitForHandles(&writable, 1, &writable, 1, 10'000), 0);
}

TEST_F(MultipleHandleWaitTest, TimesOutAfterTheMicroseconds) {
  const double start = ZClock::monotonic()->now();
  EXPECT_EQ(waitForRead({m_pipe[0]}, 20'000), -2);
  EXPECT_GE(elapsedSince(start), 0.02 - 1e-4);
}

TEST_F(MultipleHandleWaitTest, WakesWhenAnotherThreadMakesAHandleReady) {
  std::thread writer([&] { ASSERT_EQ(write(m_pipe[1], "x", 1), 1); });
  EXPECT_EQ(waitForRead({m_pipe[0]}, 30'000'000), 0);
  writer.join();
}

TEST_F(MultipleHandleWaitTest, ErrorsForAClosedDescriptorAndANegativeTimeOut) {
  const int descriptor = dup(m_pipe[0]);
  close(descriptor);
  EXPECT_EQ(waitForRead({descriptor}, 10'000), -1);
  EXPECT_EQ(waitForRead({m_pipe[0]}, -1), -1);
}

// Descriptor 0 is waited for like any other instead of counting as "no handle".
TEST_F(MultipleHandleWaitTest, WaitsForDescriptorZero) {
  const int savedInput = dup(0);
  ASSERT_GE(savedInput, 0);
  ASSERT_EQ(dup2(m_pipe[0], 0), 0);
  EXPECT_EQ(waitForRead({0}, 10'000), -2);
  ASSERT_EQ(write(m_pipe[1], "x", 1), 1);
  EXPECT_EQ(waitForRead({0}, 10'000), 0);
  dup2(savedInput, 0);
  close(savedInput);
}

// select() cannot watch these; poll() can.
TEST_F(MultipleHandleWaitTest, WatchesDescriptorsBeyondTheSelectLimit) {
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t wanted = FD_SETSIZE + 16;
  if (limit.rlim_cur < wanted) {
    if (limit.rlim_max < wanted) GTEST_SKIP() << "the descriptor limit is below " << wanted;
    limit.rlim_cur = wanted;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  const int high = fcntl(m_pipe[0], F_DUPFD_CLOEXEC, FD_SETSIZE + 8);
  ASSERT_GE(high, FD_SETSIZE);
  EXPECT_EQ(waitForRead({high}, 10'000), -2);
  ASSERT_EQ(write(m_pipe[1], "x", 1), 1);
  EXPECT_EQ(waitForRead({high}, 10'000), 0);
  close(high);
}

}  // namespace
