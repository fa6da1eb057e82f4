#pragma once
// What a transport with several channels offers the session above it: channel
// bytes and whole messages to read (MMultichannelSource), one output stream per
// channel and messages to send (MMultichannelDest), and the figures the session
// paces itself by (MNetworkRateInfo).

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"

// One sample of a connection's rate figures.
struct ZNetworkRate {
  // Smoothed round-trip time in microseconds; 0 before the first sample.
  uint64_t m_roundTripMicroseconds;
  // Congestion window per smoothed round trip; 0 before the first sample.
  uint64_t m_bytesPerSecond;
  // Bytes written to the channel streams and not yet sent.
  uint64_t m_bufferedBytes;
  // When the sample was taken, monotonic clock in microseconds.
  uint64_t m_timeMicroseconds;
};

class MMultichannelSource : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MMultichannelSource";
  using InterfaceParent = MObject;

  // Up to length stream bytes in order. With a channel slot the read stays in
  // one channel and reports it; without one the channels follow each other.
  // 0 with the count, -102 when nothing is ready, or the connection's failure.
  virtual int32_t readStream(uint64_t* channel, void* buffer, uint64_t length, uint64_t* bytesRead) = 0;
  // One complete message and its stream id; reserved is always 0. 0, or -102.
  virtual int32_t readMessage(uint16_t* streamID, uint32_t* reserved, ZSmartPtr<ZMutableData>* message) = 0;
};

class MMultichannelDest : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MMultichannelDest";
  using InterfaceParent = MObject;

  // The output stream of the channel (the same one on every call), or null
  // when the connection has no sender.
  virtual ZSmartPtr<ZOutputStream> createStream(uint64_t channel) = 0;
  // Queues one message; the time budget is advisory.
  virtual int32_t sendMessage(uint16_t streamID, const void* bytes, uint64_t length, double timeBudget) = 0;
};

class MNetworkRateInfo : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MNetworkRateInfo";
  using InterfaceParent = MObject;

  virtual ZNetworkRate rateInfo() = 0;
};
