#include "rudp/ZUDPCC.h"

#include <algorithm>

#include "rudp/ZUDPPacket.h"
#include "security/ZAESCryptor.h"

ZSmartPtr<ZUDPCC> ZUDPCC::create(int64_t peerWindow, int64_t maximumPacketSize) {
  return ZSmartPtr<ZUDPCC>(new ZUDPCC(peerWindow, maximumPacketSize));
}

ZUDPCC::ZUDPCC(int64_t peerWindow, int64_t maximumPacketSize)
    : m_maximumPacketSize(maximumPacketSize),
      m_cwnd(kMinimumSegments * (maximumPacketSize - static_cast<int64_t>(kZUDPDataHeaderSize))),
      m_ssthresh(peerWindow / 2) {}

int64_t ZUDPCC::segment() const {
  const int64_t plain = m_maximumPacketSize - static_cast<int64_t>(kZUDPDataHeaderSize);
  // An encrypted payload carries a 3-byte prefix inside whole 16-byte blocks.
  return m_encrypted ? plain / static_cast<int64_t>(kZAESBlockSize) * static_cast<int64_t>(kZAESBlockSize) - 3 : plain;
}

void ZUDPCC::onAck(int64_t acknowledged, int64_t inFlight) {
  // Grow only a window that was in use.
  const bool windowFull = acknowledged + inFlight >= m_cwnd;
  if (m_cwnd > m_ssthresh) {
    m_accumulator += acknowledged;
    if (windowFull && m_accumulator >= m_cwnd) {
      m_accumulator -= m_cwnd;
      m_cwnd += segment();
    }
  } else if (windowFull) {
    m_cwnd += acknowledged;
  }
}

void ZUDPCC::onLoss(int64_t lost) {
  const int64_t reduced = lost <= kHeavyLoss ? m_cwnd / 2 : m_cwnd / 4;
  m_cwnd = std::max(reduced, kMinimumSegments * segment());
  m_ssthresh = m_cwnd;
  m_accumulator = 0;
}
