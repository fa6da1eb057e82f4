#pragma once
// The output stream a protocol thread writes through so that it never stalls
// on a slow network: bytes are copied into a fixed ring and a writer thread of
// its own ("ZDestStreamingBuffer") drains them into the destination stream.
// Producers block only while the ring is full.
//
// The first failure of the destination is kept: it ends the writer, wakes every
// producer, is reported once to the write-error listeners (on the writer
// thread, no lock of the buffer held) and is the answer of every later write,
// flush and waitForSpace. A cancel is final the same way, with -3.

#include <atomic>
#include <cstdint>

#include "foundation/ZByteRingBuffer.h"
#include "foundation/ZCallback.h"
#include "foundation/ZMutex.h"
#include "foundation/ZStream.h"
#include "foundation/ZThread.h"

// The ring of a buffered output stream.
class MDestStreamBuffer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MDestStreamBuffer";
  using InterfaceParent = MObject;

  virtual uint64_t bufferSize() = 0;
  virtual uint64_t freeSpace() = 0;
};

class ZDestStreamingBuffer : public ZOutputStream, public MDestStreamBuffer, public MOutputStreamFlush {
 public:
  static constexpr char kClassName[] = "ZDestStreamingBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZDestStreamingBuffer, ZOutputStream, MDestStreamBuffer, MOutputStreamFlush>(this, name);
  }

  // Called with (buffer, failure) once, when the destination fails.
  using Listeners = ZCallback<ZDestStreamingBuffer*, int32_t>;

  // The ring holds the capacity raised to a power of two, at least 8, and
  // never grows. The writer thread runs at once. Null when the ring or the
  // thread cannot be had.
  static ZSmartPtr<ZDestStreamingBuffer> create(ZOutputStream* destination, uint64_t capacity);

  // Copies everything into the ring, waiting for room as often as needed. 0,
  // or the stored failure (-3 after cancel); bytes already copied when it
  // came stay unsent.
  int32_t write(const void* bytes, uint64_t length) override;
  // Cancels the destination and ends the writer thread; only the first call
  // of a healthy buffer does anything.
  void cancel() override;
  uint64_t freeSpace() override;
  uint64_t bufferSize() override;
  // Waits until the destination has taken every byte: 0, or the stored
  // failure once the buffer failed or was cancelled.
  int32_t flush() override;

  // Replaces the destination (null: bytes wait in the ring until one is set).
  void setDestination(ZOutputStream* destination);
  // 0 when the ring has room for that many bytes, waiting at most once for the
  // time given (none for 0 or less); -101 when it still has not; the stored
  // failure once there is one.
  int32_t waitForSpace(uint64_t bytes, double seconds);

  Listeners& writeErrorListeners() { return m_listeners; }

  void destroy() override;

 private:
  explicit ZDestStreamingBuffer(ZOutputStream* destination);
  ~ZDestStreamingBuffer() override;

  // The writer thread's body.
  void writerBody();
  void runWriter();
  // Under the ring mutex: marks the buffer cancelled, cancels the destination
  // and wakes everyone waiting.
  void stopLocked();

  ZMutexInline m_ringMutex;
  ZSmartPtr<ZCondition> m_dataAvailable;
  int32_t m_error = 0;
  ZSmartPtr<ZCondition> m_space;
  ZSmartPtr<ZOutputStream> m_destination;
  ZByteRingBuffer m_ring;
  // Does not hold the buffer: dropping the last reference cancels it.
  ZSmartPtr<ZThread> m_writer;
  Listeners m_listeners;
  std::atomic<bool> m_destroying{false};
  // Set and read on the writer thread only.
  bool m_freeWhenWriterEnds = false;
};
