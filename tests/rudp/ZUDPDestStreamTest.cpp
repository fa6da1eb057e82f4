#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/ZMutex.h"
#include "foundation/ZThread.h"
#include "rudp/ZUDPDestStream.h"

namespace {

class ZUDPDestStreamTest : public ::testing::Test {
 protected:
  std::string take(uint64_t maximum) {
    std::string out(maximum, '\0');
    uint64_t count = 99;
    m_stream->take(out.data(), maximum, &count);
    return out.substr(0, count);
  }

  ZSmartPtr<ZCondition> m_wake = ZCondition::create();
  ZSmartPtr<ZCondition> m_space = ZCondition::create();
  ZSmartPtr<ZUDPDestStream> m_stream = ZUDPDestStream::create(m_wake.get(), m_space.get(), 3, 16);
};

TEST_F(ZUDPDestStreamTest, AnswersItsInterfaces) {
  ASSERT_TRUE(m_stream);
  for (ZClassName name : {ZUDPDestStream::kClassName, ZOutputStream::kClassName, ZStream::kClassName,
                          MCancellable::kClassName, MObject::kClassName, MOutputStreamBufferInfo::kClassName,
                          MOutputStreamFlush::kClassName, MStreamPriority::kClassName})
    EXPECT_NE(m_stream->castTo(name), nullptr) << name;
  EXPECT_EQ(m_stream->channel(), 3u);
  EXPECT_EQ(m_stream->priority(), 5);
  zCast<MStreamPriority>(m_stream)->setPriority(9);
  EXPECT_EQ(m_stream->priority(), 9);
}

TEST_F(ZUDPDestStreamTest, WritesWholeAndTakesInOrder) {
  EXPECT_EQ(m_stream->write("0123456789", 10), 0);
  EXPECT_EQ(m_stream->hasSpace(), 0);
  EXPECT_EQ(m_stream->write("abcdefghij", 10), 0) << "never partial, never blocking";
  EXPECT_EQ(m_stream->bufferedBytes(), 20);
  EXPECT_EQ(m_stream->hasSpace(), -101);
  EXPECT_EQ(take(7), "0123456");
  EXPECT_EQ(m_stream->hasSpace(), 0);
  EXPECT_EQ(take(100), "789abcdefghij");
  EXPECT_EQ(take(100), "");
  EXPECT_EQ(m_stream->totalBytesWritten(), 20u);
}

TEST_F(ZUDPDestStreamTest, FlushWaitsForTheSender) {
  EXPECT_EQ(m_stream->flush(), 0) << "empty: at once";
  m_stream->write("abc", 3);
  std::thread sender([this] {
    ZThread::sleep(0.05);
    take(3);
  });
  EXPECT_EQ(m_stream->flush(), 0);
  sender.join();
  EXPECT_EQ(m_stream->bufferedBytes(), 0);
}

TEST_F(ZUDPDestStreamTest, CancelEndsFlushAndWaits) {
  m_stream->write("abc", 3);
  std::thread canceller([this] {
    ZThread::sleep(0.05);
    m_stream->cancel();
  });
  EXPECT_EQ(m_stream->flush(), -3);
  canceller.join();
  EXPECT_EQ(m_stream->write("d", 1), 0) << "bytes still land after cancel";
  EXPECT_EQ(m_stream->bufferedBytes(), 4);
}

TEST_F(ZUDPDestStreamTest, WaitUntilBufferedBelow) {
  m_stream->write("0123456789", 10);
  EXPECT_EQ(m_stream->waitUntilBufferedBelow(10, 0), 0);
  EXPECT_EQ(m_stream->waitUntilBufferedBelow(4, 1000), -101);
  std::thread sender([this] {
    ZThread::sleep(0.05);
    take(8);
  });
  // Woken by the take long before the time-out.
  EXPECT_EQ(m_stream->waitUntilBufferedBelow(4, 30000000), 0);
  sender.join();
}

TEST_F(ZUDPDestStreamTest, WriteWakesTheSender) {
  ZMutexInline mutex;
  std::atomic<bool> woken{false};
  std::thread sender([&] {
    std::lock_guard lock(mutex);
    while (m_stream->bufferedBytes() == 0) m_wake->waitWithTimeout(mutex, 30);
    woken = true;
  });
  ZThread::sleep(0.05);
  {
    std::lock_guard lock(mutex);
    m_stream->write("x", 1);
  }
  sender.join();
  EXPECT_TRUE(woken);
}

}  // namespace
