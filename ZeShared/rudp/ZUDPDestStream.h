#pragma once
// The output stream of one channel of a reliable UDP connection: the
// application writes into a ring, the connection's sender takes segments out
// of it. A write never blocks and never writes partly; writers that want to
// stay within the ring's capacity ask hasSpace or wait until the buffered
// bytes drop below a limit.

#include <cstdint>

#include "foundation/ZByteRingBuffer.h"
#include "foundation/ZMutex.h"
#include "foundation/ZStream.h"

class ZUDPDestStream : public ZOutputStream,
                       public MOutputStreamBufferInfo,
                       public MOutputStreamFlush,
                       public MStreamPriority {
 public:
  static constexpr char kClassName[] = "ZUDPDestStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZUDPDestStream, ZOutputStream, MOutputStreamBufferInfo, MOutputStreamFlush, MStreamPriority>(
        this, name);
  }

  // Priority of a new stream; streams of kHighPriority and above are served
  // first.
  static constexpr int32_t kDefaultPriority = 5;
  static constexpr int32_t kHighPriority = 9;

  // senderWake is signalled after every write, space whenever bytes are taken
  // and on cancel. The ring starts with room for capacity bytes. Null when
  // the ring cannot be had.
  static ZSmartPtr<ZUDPDestStream> create(ZCondition* senderWake, ZCondition* space, uint64_t channel,
                                          uint64_t capacity);

  // Appends every byte (the ring grows as needed) and wakes the sender. 0, or
  // the ring's failure for a length it cannot hold (nothing appended).
  int32_t write(const void* bytes, uint64_t length) override;
  // Stops waking the sender and wakes everyone waiting for space. Later
  // writes still land in the ring.
  void cancel() override;
  // Waits until the sender has taken every byte: 0, or -3 when the stream is
  // cancelled with bytes left.
  int32_t flush() override;
  void setPriority(int32_t priority) override;
  int32_t priority() override;
  int64_t bufferedBytes() override;
  int32_t waitUntilBufferedBelow(uint64_t limit, int64_t timeoutMicroseconds) override;

  // The sender's side: moves up to maximum bytes into destination.
  void take(void* destination, uint64_t maximum, uint64_t* count);
  uint64_t channel() const { return m_channel; }
  // 0 while fewer bytes are buffered than the capacity the stream was made
  // with, -101 when that much is waiting.
  int32_t hasSpace();

 private:
  ZUDPDestStream(ZCondition* senderWake, ZCondition* space, uint64_t channel, uint64_t capacity);

  static constexpr double kFlushPollSeconds = 0.01;

  ZByteRingBuffer m_ring;
  ZSmartPtr<ZCondition> m_senderWake;
  ZSmartPtr<ZCondition> m_space;
  uint64_t m_channel;
  int32_t m_priority = kDefaultPriority;
  // The ring grows past it on a large write, so back-pressure is measured
  // against the capacity asked for, not the ring's current size.
  uint64_t m_capacity;
};
