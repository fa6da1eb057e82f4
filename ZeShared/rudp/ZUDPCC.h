#pragma once
// The congestion controller of one reliable UDP connection, window-based in
// the manner of TCP Reno: slow start grows the window by the bytes
// acknowledged, congestion avoidance by one segment per window's worth of
// acknowledged bytes; a loss halves it (quarters it after a heavy loss) and a
// retransmission time-out drops it to four segments. The window only grows
// while it is in use. No timers, no lock: the sender calls it under its own.

#include <cstdint>

#include "foundation/ZObject.h"

class MZUDPCC : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MZUDPCC";
  using InterfaceParent = MObject;

  // Segments shrink to whole cipher blocks when the payloads are encrypted.
  virtual void setEncrypted(bool encrypted) = 0;
  // The slow-start threshold becomes half the peer's window.
  virtual void setPeerWindow(int64_t window) = 0;
  // After a retransmission time-out: four segments, threshold kept.
  virtual void resetWindow() = 0;
  // An ack without loss: acknowledged bytes and the bytes still in flight.
  virtual void onAck(int64_t acknowledged, int64_t inFlight) = 0;
  // An ack that declared lost packets for the first time.
  virtual void onLoss(int64_t lost) = 0;
  virtual int64_t cwnd() = 0;
  virtual int64_t ssthresh() = 0;
  // When a loss recovery ends.
  virtual void resetAccumulator() = 0;
};

class ZUDPCC : public ZObject, public MZUDPCC {
 public:
  static constexpr char kClassName[] = "ZUDPCC";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZUDPCC, ZObject, MZUDPCC>(this, name); }

  // Four segments of a packet of maximumPacketSize, threshold half the peer's
  // window.
  static ZSmartPtr<ZUDPCC> create(int64_t peerWindow, int64_t maximumPacketSize);

  void setEncrypted(bool encrypted) override { m_encrypted = encrypted; }
  void setPeerWindow(int64_t window) override { m_ssthresh = window / 2; }
  void resetWindow() override { m_cwnd = kMinimumSegments * segment(); }
  void onAck(int64_t acknowledged, int64_t inFlight) override;
  void onLoss(int64_t lost) override;
  int64_t cwnd() override { return m_cwnd; }
  int64_t ssthresh() override { return m_ssthresh; }
  void resetAccumulator() override { m_accumulator = 0; }

  // The payload of one full data packet.
  int64_t segment() const;

 private:
  static constexpr int64_t kMinimumSegments = 4;
  // More losses than this in one ack cut the window to a quarter.
  static constexpr int64_t kHeavyLoss = 20;

  ZUDPCC(int64_t peerWindow, int64_t maximumPacketSize);

  int64_t m_maximumPacketSize;
  int64_t m_accumulator = 0;
  int64_t m_cwnd;
  int64_t m_ssthresh;
  bool m_encrypted = false;
};
