#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rudp/ZUDPCC.h"
#include "rudp/ZUDPPacket.h"

namespace {

enum class Step { Ack, Loss, PeerWindow, ResetWindow, ResetAccumulator, Encrypted };

struct Row {
  Step step;
  int64_t a;
  int64_t b;
  int64_t cwnd;
  int64_t ssthresh;
};

// Runs the steps on a controller made for (window, packet size) and checks the
// window and threshold after each.
void run(ZUDPCC* cc, const std::vector<Row>& rows) {
  int line = 0;
  for (const Row& row : rows) {
    ++line;
    switch (row.step) {
      case Step::Ack: cc->onAck(row.a, row.b); break;
      case Step::Loss: cc->onLoss(row.a); break;
      case Step::PeerWindow: cc->setPeerWindow(row.a); break;
      case Step::ResetWindow: cc->resetWindow(); break;
      case Step::ResetAccumulator: cc->resetAccumulator(); break;
      case Step::Encrypted: cc->setEncrypted(row.a != 0); break;
    }
    EXPECT_EQ(cc->cwnd(), row.cwnd) << "step " << line;
    EXPECT_EQ(cc->ssthresh(), row.ssthresh) << "step " << line;
  }
}

// Slow start with a full window up to exactly the target.
void growTo(ZUDPCC* cc, int64_t target) {
  while (cc->cwnd() < target) cc->onAck(std::min(target - cc->cwnd(), cc->cwnd()), cc->cwnd());
}

ZSmartPtr<ZUDPCC> controller() {
  return ZUDPCC::create(static_cast<int64_t>(kZUDPReceiveWindow), static_cast<int64_t>(kZUDPMaximumPacketSize));
}

TEST(ZUDPCC, StartsWithFourSegmentsAndHalfThePeerWindow) {
  ZSmartPtr<ZUDPCC> cc = controller();
  EXPECT_EQ(cc->cwnd(), 5464);
  EXPECT_EQ(cc->ssthresh(), 524288);
  EXPECT_EQ(cc->segment(), 1366);
  EXPECT_EQ(ZUDPCC::create(1001, 1372)->ssthresh(), 500);
  ZSmartPtr<MZUDPCC> interface = zCast<MZUDPCC>(cc);
  ASSERT_TRUE(interface);
  EXPECT_EQ(interface->cwnd(), 5464);
}

TEST(ZUDPCC, SlowStartGrowsOnlyAWindowInUse) {
  ZSmartPtr<ZUDPCC> cc = controller();
  run(cc.get(), {
                    {Step::Ack, 1366, 0, 5464, 524288},     // window not in use
                    {Step::Ack, 1366, 4098, 6830, 524288},  // 1,366 + 4,098 reaches 5,464
                    {Step::Ack, 1366, 5464, 8196, 524288},
                    {Step::Ack, 8196, 0, 16392, 524288},
                    {Step::ResetWindow, 0, 0, 5464, 524288},
                });
}

TEST(ZUDPCC, CongestionAvoidanceGrowsOneSegmentPerWindow) {
  ZSmartPtr<ZUDPCC> cc = controller();
  // Up to 600,000 in slow start, then a threshold of 500,000.
  growTo(cc.get(), 600000);
  ASSERT_EQ(cc->cwnd(), 600000);
  run(cc.get(), {
                    {Step::PeerWindow, 1000000, 0, 600000, 500000},
                    {Step::Ack, 200000, 400000, 600000, 500000},
                    {Step::Ack, 200000, 400000, 600000, 500000},
                    {Step::Ack, 250000, 400000, 601366, 500000},  // 650,000 acknowledged: one segment
                    {Step::Ack, 551366, 0, 601366, 500000},       // 601,366 reached but the window was not full
                    {Step::Ack, 1, 601365, 602732, 500000},       // 50,000 + 551,366 + 1 carried over
                    {Step::ResetAccumulator, 0, 0, 602732, 500000},
                    {Step::Ack, 602731, 1, 602732, 500000},  // the carried bytes are gone
                    {Step::Ack, 1, 602731, 604098, 500000},
                });
}

TEST(ZUDPCC, LossCutsTheWindowDownToFourSegments) {
  ZSmartPtr<ZUDPCC> cc = controller();
  growTo(cc.get(), 100000);
  ASSERT_EQ(cc->cwnd(), 100000);
  run(cc.get(), {
                    {Step::Loss, 20, 0, 50000, 50000},
                    {Step::PeerWindow, 200000, 0, 50000, 100000},
                    {Step::Ack, 50000, 0, 100000, 100000},
                    {Step::Loss, 21, 0, 25000, 25000},
                    {Step::Loss, 3, 0, 12500, 12500},
                    {Step::Loss, 3, 0, 6250, 6250},
                    {Step::Loss, 3, 0, 5464, 5464},  // the floor of four segments
                    {Step::Loss, 100, 0, 5464, 5464},
                });
}

TEST(ZUDPCC, PeerWindowChoosesThePhase) {
  ZSmartPtr<ZUDPCC> cc = controller();
  run(cc.get(), {
                    {Step::PeerWindow, 0, 0, 5464, 0},
                    {Step::Ack, 5463, 0, 5464, 0},  // avoidance: accumulating
                    {Step::Ack, 1, 5464, 6830, 0},  // one window accumulated
                    {Step::PeerWindow, 1, 0, 6830, 0},
                    {Step::PeerWindow, 3, 0, 6830, 1},
                });
}

TEST(ZUDPCC, EncryptedSegmentsAreWholeBlocksLessThePrefix) {
  ZSmartPtr<ZUDPCC> cc = controller();
  run(cc.get(), {
                    {Step::Encrypted, 1, 0, 5464, 524288},  // the window keeps its size
                    {Step::ResetWindow, 0, 0, 5428, 524288},
                    {Step::Loss, 1, 0, 5428, 5428},
                    {Step::Encrypted, 0, 0, 5428, 5428},
                    {Step::ResetWindow, 0, 0, 5464, 5428},
                });
  cc->setEncrypted(true);
  EXPECT_EQ(cc->segment(), 1357);
}

}  // namespace
