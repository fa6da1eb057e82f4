#pragma once
// The two stream kinds every byte of the application moves through, the
// interfaces some streams add, and the memory output stream.
//
// The result-code contract every input stream keeps:
//   read (buffer, size, out count): 0 with 1 to size bytes delivered (a read
//     never waits for the whole size); -102 with count 0 when nothing is there
//     now; -103 at the end of the stream; any other negative code on failure.
//     End of stream is delivered with a count of 0.
//   waitForDataWithTimeout (seconds): 0 as soon as a read would not give -102;
//     -102 when the time-out passed first; -103 at the end; -3 when the stream
//     was cancelled while waiting (a cancel wakes the wait); 0 seconds polls.
//   cancel: final; wakes any wait and makes later waits and reads fail.
// An output stream's write (bytes, length) gives 0 when every byte was
// accepted and a negative code otherwise.
//
// Each stream guards its fields with its own recursive mutex. The operations
// supplied here call the subclass's primitives without holding it, so a cancel
// from another thread reaches a wait in progress.

#include <atomic>
#include <cstdint>

#include "foundation/MCancellable.h"
#include "foundation/MRunLoopSource.h"
#include "foundation/ZData.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"

class ZRunLoop;
class ZSocket;
class ZOutputStream;

// Time-out every stream starts with, in seconds.
inline constexpr double kZStreamDefaultTimeout = 60.0;

class ZStream : public ZObject, public MCancellable {
 public:
  static constexpr char kClassName[] = "ZStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZStream, ZObject, MCancellable>(this, name); }

 protected:
  ZStream() = default;
};

class ZInputStream : public ZStream, public MRunLoopSourcePoll {
 public:
  static constexpr char kClassName[] = "ZInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZInputStream, ZStream, MRunLoopSourcePoll>(this, name); }

  // Readiness for a run loop that polls the stream: 1 readable, 0 nothing yet,
  // 8 end of stream, 4 error (also for a mode without the read bit).
  int32_t pollEvents(int32_t mode) override;
  virtual void setTimeout(double seconds);
  // Waits with the stored time-out.
  virtual int32_t waitForData();
  virtual int32_t waitForDataWithTimeout(double seconds) = 0;
  virtual int32_t read(void* buffer, uint64_t size, uint64_t* count) = 0;
  // Reads exactly size bytes, waiting for more as long as the stream keeps its
  // time-out: -2 when a wait timed out and more than the time-out has passed
  // since the call began, -3 when the stream was cancelled during a wait (the
  // total is then left untouched), otherwise the first failing code (-103 with
  // the bytes that came with it counted). The total, when asked for, receives
  // what was read.
  virtual int32_t readFully(void* buffer, uint64_t size, uint64_t* total);
  // The same, bounded as a whole: each wait gets only the time left before
  // the deadline (a reading of ZClock::monotonic), so a peer that sends a
  // byte now and then cannot stretch the read; -2 once the deadline has
  // passed with bytes still missing.
  int32_t readFullyBefore(double deadline, void* buffer, uint64_t size, uint64_t* total);
  // waitForDataWithTimeout with the time left before the deadline: -2 when
  // none is left.
  int32_t waitForDataBefore(double deadline);
  // Sets the cancelled flag, for good.
  void cancel() override;
  // Everything up to the end of the stream; null on any other failure (what
  // was read so far is dropped).
  virtual ZSmartPtr<ZMutableData> readToEnd();
  // What a run loop watches for this stream; null when the stream has nothing
  // better than being polled through pollEvents.
  virtual ZSmartPtr<MRunLoopSource> runLoopSource() { return nullptr; }

  uint64_t totalBytesRead() const { return m_totalBytesRead.load(std::memory_order_relaxed); }
  double timeout() const;

 protected:
  ZInputStream() = default;

  bool isCancelled() const;
  // For implementations: counts the bytes a successful read delivered. A
  // counter of its own, not under the mutex: decoders read a few bytes at a
  // time, and a lock per read would cost more than the read.
  void addBytesRead(uint64_t count) { m_totalBytesRead.fetch_add(count, std::memory_order_relaxed); }

  mutable ZMutexInline m_mutex;
  bool m_cancelled = false;
  double m_timeout = kZStreamDefaultTimeout;
  std::atomic<uint64_t> m_totalBytesRead{0};

 private:
  // readFully's loop; a negative deadline gives readFully's own rule.
  int32_t readFullyUntil(double deadline, void* buffer, uint64_t size, uint64_t* total);
};

class ZOutputStream : public ZStream {
 public:
  static constexpr char kClassName[] = "ZOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZOutputStream, ZStream>(this, name); }

  virtual int32_t write(const void* bytes, uint64_t length) = 0;
  // Sets the cancelled flag, for good.
  void cancel() override;
  virtual void setTimeout(double seconds);

  uint64_t totalBytesWritten() const;

 protected:
  ZOutputStream() = default;

  // The base never reads these two itself; implementations honour them.
  double timeout() const;
  bool isCancelled() const;
  void addBytesWritten(uint64_t count);

  mutable ZMutexInline m_mutex;
  bool m_cancelled = false;
  uint64_t m_totalBytesWritten = 0;
  double m_timeout = kZStreamDefaultTimeout;
};

// An output stream that buffers and sends on request.
class MOutputStreamFlush : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MOutputStreamFlush";
  using InterfaceParent = MObject;

  virtual int32_t flush() = 0;
};

// An output stream that holds written bytes until something drains them, and
// lets writers wait for it to catch up.
class MOutputStreamBufferInfo : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MOutputStreamBufferInfo";
  using InterfaceParent = MObject;

  // Bytes written and not yet taken.
  virtual int64_t bufferedBytes() = 0;
  // When more than limit bytes are buffered, waits up to the time given for
  // some to be taken. 0 when at most limit bytes are buffered afterwards,
  // else -101.
  virtual int32_t waitUntilBufferedBelow(uint64_t limit, int64_t timeoutMicroseconds) = 0;
};

// An output stream among several that share one link; the higher priority is
// served first.
class MStreamPriority : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MStreamPriority";
  using InterfaceParent = MObject;

  virtual void setPriority(int32_t priority) = 0;
  virtual int32_t priority() = 0;
};

// Invoked on the run loop's thread with the stream and the write's result.
using ZOutputStreamAsyncCompletion = ZSelectorMethod<void(ZOutputStream*, int32_t)>;

// An output stream that can write without blocking, driven by a run loop.
class MOutputStreamAsyncWrite : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MOutputStreamAsyncWrite";
  using InterfaceParent = MObject;

  // Takes the bytes at once and writes them when the destination is writable.
  virtual int32_t writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                             ZOutputStreamAsyncCompletion* completion) = 0;
  // Stops waiting and drops the completion without calling it.
  virtual void cancelAsyncWrite() = 0;
};

// How the socket under a chain of streams (TLS, proxies) is found.
class MStreamSocketInfo : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MStreamSocketInfo";
  using InterfaceParent = MObject;

  virtual ZSmartPtr<ZSocket> socket() = 0;
};

// A stream layered on another (a decrypting or encrypting layer): the link
// code follows down a chain of streams to find what lies beneath.
class MSubstreamInfo : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MSubstreamInfo";
  using InterfaceParent = MObject;

  // The stream beneath this one.
  virtual ZSmartPtr<ZStream> substream() = 0;
};

class MStreamSeeking : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MStreamSeeking";
  using InterfaceParent = MObject;

  virtual int32_t seek(int64_t offset) = 0;
  virtual int64_t position() = 0;
  virtual int64_t length() = 0;
};

// Appends everything written to a mutable data. It neither counts the bytes nor
// looks at the cancelled flag.
class ZDataOutputStream : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "ZDataOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDataOutputStream, ZOutputStream>(this, name); }

  // Null for a null data.
  static ZSmartPtr<ZDataOutputStream> create(ZMutableData* data);

  // 0, or the data's failure to grow (nothing appended then).
  int32_t write(const void* bytes, uint64_t length) override;

 private:
  explicit ZDataOutputStream(ZMutableData* data);
  ~ZDataOutputStream() override;

  ZSmartPtr<ZMutableData> m_data;
};
