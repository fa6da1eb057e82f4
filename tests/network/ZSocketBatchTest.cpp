// The batch datagram calls of the system's sockets: one call moves many
// datagrams, a short batch reports what there was, a datagram longer than its
// buffer is cut as the single call cuts it, and failures come back as the
// single calls give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/ZSocket.h"
#include "tests/network/SocketTestSupport.h"

namespace {

class SocketBatchTest : public EachFamily {
 protected:
  void SetUp() override {
    m_receiver = loopbackEndpoint(GetParam(), 0)->createBoundUDPSocket();
    m_sender = loopbackEndpoint(GetParam(), 0)->createBoundUDPSocket();
    ASSERT_TRUE(m_receiver && m_sender);
    m_to = m_receiver->localEndpoint();
  }

  // Sends the texts as one batch; the count sent.
  uint64_t sendAll(const std::vector<std::string>& texts) {
    std::vector<ZSocketDatagramOut> batch(texts.size());
    for (uint64_t index = 0; index < texts.size(); ++index)
      batch[index] = {texts[index].data(), texts[index].size(), m_to.get()};
    uint64_t sent = 0;
    EXPECT_EQ(m_sender->sendBatch(batch.data(), batch.size(), &sent), 0);
    return sent;
  }

  // Slots of `capacity` bytes each.
  struct Slots {
    Slots(uint64_t count, uint64_t capacity) : m_bytes(count * capacity), m_batch(count) {
      for (uint64_t index = 0; index < count; ++index) {
        m_batch[index].m_buffer = m_bytes.data() + index * capacity;
        m_batch[index].m_capacity = capacity;
      }
    }
    std::string text(uint64_t index) const {
      return std::string(static_cast<const char*>(m_batch[index].m_buffer), m_batch[index].m_length);
    }
    std::vector<char> m_bytes;
    std::vector<ZSocketDatagramIn> m_batch;
  };

  ZSmartPtr<ZSocket> m_receiver;
  ZSmartPtr<ZSocket> m_sender;
  ZSmartPtr<ZSocketEndpoint> m_to;
};

INSTANTIATE_TEST_SUITE_P(Families, SocketBatchTest, ::testing::Values(kZSocketFamilyIPv4, kZSocketFamilyIPv6),
                         familyTestName);

TEST_P(SocketBatchTest, AShortBatchGivesWhatArrivedInOrderWithItsSenders) {
  const std::vector<std::string> texts = {"one", "", "three", std::string(1200, 'x')};
  ASSERT_EQ(sendAll(texts), texts.size());
  EXPECT_EQ(m_sender->totalBytesWritten(), 3u + 5u + 1200u);
  ASSERT_EQ(m_receiver->waitReadable(5), 0);
  Slots slots(8, 2048);
  uint64_t received = 0;
  ASSERT_EQ(m_receiver->receiveBatch(slots.m_batch.data(), slots.m_batch.size(), &received), 0);
  ASSERT_EQ(received, texts.size());
  for (uint64_t index = 0; index < texts.size(); ++index) {
    EXPECT_EQ(slots.text(index), texts[index]) << index;
    ASSERT_TRUE(slots.m_batch[index].m_sender);
    EXPECT_TRUE(slots.m_batch[index].m_sender->isEqual(m_sender->localEndpoint().get()));
  }
  EXPECT_EQ(m_receiver->totalBytesRead(), 3u + 5u + 1200u);
  // Nothing more: the single call's answer, with a count of 0.
  EXPECT_EQ(m_receiver->receiveBatch(slots.m_batch.data(), slots.m_batch.size(), &received), -102);
  EXPECT_EQ(received, 0u);
}

TEST_P(SocketBatchTest, BatchesLongerThanOneSystemCallTakeGoWhole) {
  std::vector<std::string> texts;
  for (int index = 0; index < 150; ++index) texts.push_back("datagram " + std::to_string(index));
  ASSERT_EQ(sendAll(texts), texts.size());
  ASSERT_EQ(m_receiver->waitReadable(5), 0);
  Slots slots(texts.size(), 64);
  uint64_t received = 0;
  ASSERT_EQ(m_receiver->receiveBatch(slots.m_batch.data(), slots.m_batch.size(), &received), 0);
  ASSERT_EQ(received, texts.size());
  for (uint64_t index = 0; index < texts.size(); ++index) EXPECT_EQ(slots.text(index), texts[index]);
}

TEST_P(SocketBatchTest, ADatagramLongerThanItsBufferIsCutAsTheSingleCallCutsIt) {
  const std::string longer(100, 'a');
  ASSERT_EQ(sendAll({longer, "after", longer}), 3u);
  ASSERT_EQ(m_receiver->waitReadable(5), 0);
  Slots slots(2, 10);
  uint64_t received = 0;
  ASSERT_EQ(m_receiver->receiveBatch(slots.m_batch.data(), 2, &received), 0);
  ASSERT_EQ(received, 2u);
  EXPECT_EQ(slots.text(0), longer.substr(0, 10));
  // The rest of the long one is gone; the next datagram is whole.
  EXPECT_EQ(slots.text(1), "after");
  char buffer[10];
  uint64_t length = 0;
  ASSERT_EQ(m_receiver->receiveBytes(buffer, sizeof buffer, &length, nullptr), 0);
  EXPECT_EQ(std::string(buffer, length), longer.substr(0, 10));
}

TEST_P(SocketBatchTest, AClosedSocketAnswersAsTheSingleCallsDo) {
  m_receiver->cancel();
  m_sender->cancel();
  Slots slots(4, 64);
  uint64_t received = 7;
  EXPECT_EQ(m_receiver->receiveBatch(slots.m_batch.data(), 4, &received), -120);
  EXPECT_EQ(received, 0u);
  const ZSocketDatagramOut out = {"x", 1, m_to.get()};
  uint64_t sent = 7;
  EXPECT_EQ(m_sender->sendBatch(&out, 1, &sent), -120);
  EXPECT_EQ(sent, 0u);
}

TEST_P(SocketBatchTest, ADestinationOfAnotherFamilyFailsTheBatchAtIt) {
  const ZSmartPtr<ZSocketEndpoint> elsewhere =
      loopbackEndpoint(GetParam() == kZSocketFamilyIPv4 ? kZSocketFamilyIPv6 : kZSocketFamilyIPv4, 9);
  const ZSocketDatagramOut batch[] = {{"first", 5, m_to.get()}, {"second", 6, elsewhere.get()}};
  uint64_t sent = 0;
  // The first goes; the failure comes back when the second is tried alone.
  EXPECT_EQ(m_sender->sendBatch(batch, 2, &sent), 0);
  EXPECT_EQ(sent, 1u);
  uint64_t single = 0;
  const int32_t alone = m_sender->sendBytes("second", 6, &single, elsewhere.get());
  ASSERT_NE(alone, 0);
  EXPECT_EQ(m_sender->sendBatch(batch + 1, 1, &sent), alone);
  EXPECT_EQ(sent, 0u);
}

}  // namespace
