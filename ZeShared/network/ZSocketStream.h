#pragma once
// The foundation's streams over a connected socket: what every protocol reads
// and writes. Both sides expose the socket through MStreamSocketInfo, which is
// how the socket under a chain of streams (TLS, proxies) is found.
//
// Reads and writes may run on different threads: each stream guards its own
// fields, the socket guards itself, and no wait holds a stream's mutex, so a
// cancel from any thread ends a wait within one poll.

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStream.h"
#include "network/ZSocket.h"

class ZSocketInputStream : public ZInputStream, public MStreamSocketInfo {
 public:
  static constexpr char kClassName[] = "ZSocketInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZSocketInputStream, ZInputStream, MStreamSocketInfo>(this, name);
  }

  // Over the socket (retained); with a null socket every operation answers -1.
  static ZSmartPtr<ZSocketInputStream> create(ZSocket* socket);

  // The socket's read wait: 0, -102 nothing in time, -103 the peer hung up,
  // -3 cancelled, -120 the socket is closed; -1 after cancel.
  int32_t waitForDataWithTimeout(double seconds) override;
  // One non-blocking receive. The count is written only for 0 or more.
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  // read into the segments in turn (ZSocket::receiveSegments), in one receive
  // where the socket can.
  int32_t readSegments(const ZSocketSegment* segments, uint64_t count, uint64_t* received);
  // Cancels and lets go of the socket: a wait in progress gives -3, later
  // reads and waits -1.
  void cancel() override;
  // The socket as a run-loop source, or null after cancel.
  ZSmartPtr<MRunLoopSource> runLoopSource() override;
  ZSmartPtr<ZSocket> socket() override;

 private:
  explicit ZSocketInputStream(ZSocket* socket) : m_socket(socket) {}
  ~ZSocketInputStream() override;

  // Every read: `receive` moves the bytes from the socket (under the mutex),
  // then they are counted; the count is written only for 0 or more.
  template <typename Receive>
  int32_t readWith(uint64_t* count, Receive receive);

  ZMutexInline m_socketMutex;
  ZSmartPtr<ZSocket> m_socket;
};

class ZSocketOutputStream : public ZOutputStream, public MOutputStreamAsyncWrite, public MStreamSocketInfo {
 public:
  static constexpr char kClassName[] = "ZSocketOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZSocketOutputStream, ZOutputStream, MOutputStreamAsyncWrite, MStreamSocketInfo>(this, name);
  }

  // Over the socket (retained); with a null socket every operation answers -1.
  static ZSmartPtr<ZSocketOutputStream> create(ZSocket* socket);

  // Sends everything, waiting for room as often as needed. The time-out counts
  // per stall: -2 only when not one byte could move for the whole time-out.
  // -3 when cancelled during a wait; socket failures pass through.
  int32_t write(const void* bytes, uint64_t length) override;
  // Closes the socket; the stream keeps it until destroyed.
  void cancel() override;
  ZSmartPtr<ZSocket> socket() override;
  // Appends the bytes to the pending ones and sends them as the socket turns
  // writable on the run loop. Calls made before the completion merge into one
  // write with the last completion given.
  int32_t writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                     ZOutputStreamAsyncCompletion* completion) override;
  // Drops the completion; pending bytes go out with the next writeAsync.
  void cancelAsyncWrite() override;

  // The socket's description.
  ZSmartPtr<ZString> description() const override;

 private:
  explicit ZSocketOutputStream(ZSocket* socket) : m_socket(socket) {}
  ~ZSocketOutputStream() override;

  void writeEvent(MRunLoopSource* source, int32_t events);

  mutable ZMutexInline m_socketMutex;
  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZMutableData> m_pending;
  ZSmartPtr<ZOutputStreamAsyncCompletion> m_completion;
  ZSmartPtr<ZRunLoop> m_loop;
};
