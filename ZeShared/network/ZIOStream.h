#pragma once
// Streams driven by a run loop, so one loop thread serves many connections
// without blocking:
//
//   ZIOStream       reads an exact number of bytes (or hands them over block by
//                   block) and writes asynchronously, over an input and an
//                   output stream;
//   ZIOPlistStream  a message stream over a ZIOStream: each message is its
//                   length N (unsigned 32-bit, little-endian) followed by N
//                   bytes of one binary property list; N = 0 carries no object.
//
// Every handler and completion runs on the loop's thread, without the stream's
// mutex. Reads always happen there: bytes that are already waiting are read
// through a call posted to the loop, never inside the caller. Calls may come
// from any thread, but a stream has one owner that does not overlap them.
//
// A registration does not keep its stream alive: the owner keeps it while a
// read or write is pending, and closes or drops it on the loop's thread.

#include <cstdint>
#include <mutex>

#include "foundation/ZData.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStream.h"

class ZIOStream;
class ZIOPlistStream;
class ZSocket;

// Invoked with (stream, data or null, result).
using ZIOStreamReadHandler = ZSelectorMethod<void(ZIOStream*, ZMutableData*, int32_t)>;
// Invoked with (stream, result).
using ZIOStreamWriteCompletion = ZSelectorMethod<void(ZIOStream*, int32_t)>;
// Invoked with (plist stream, object or null, result).
using ZIOPlistMessageHandler = ZSelectorMethod<void(ZIOPlistStream*, ZObject*, int32_t)>;
// Invoked with (plist stream, result).
using ZIOPlistSendCompletion = ZSelectorMethod<void(ZIOPlistStream*, int32_t)>;

class ZIOStream : public ZObject {
 public:
  static constexpr char kClassName[] = "ZIOStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZIOStream, ZObject>(this, name); }

  // The one buffer every read goes into starts this large; a chunk is at most
  // this large.
  static constexpr uint64_t kBufferCapacity = 32'768;

  // Over the input and output streams of a connected socket; null for a null
  // loop or socket.
  static ZSmartPtr<ZIOStream> create(ZRunLoop* loop, ZSocket* socket, const char* name);
  // Over the given streams (the output one must write asynchronously for
  // writeBytes); null for a null loop or input stream. The name labels the
  // loop registration ("ZIOStream" when null) and is not copied.
  static ZSmartPtr<ZIOStream> createWithStreams(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output,
                                                const char* name);

  // Reads count more bytes. Without a chunk handler the handler gets the
  // stream's buffer holding exactly the wanted bytes and 0; with one, every
  // block read goes to the chunk handler (stream, buffer, 0) and the handler
  // gets (stream, null, 0) at the end. A failure goes to the handler as
  // (stream, null, code): -103 at the end of the stream, -1 for an error
  // reported by the loop, else the read's code. Called while a read is
  // outstanding, it asks for more and replaces the handlers.
  void readBytes(int64_t count, ZIOStreamReadHandler* handler, ZIOStreamReadHandler* chunkHandler);
  // Hands the bytes (copied) to the output stream's asynchronous write; the
  // completion gets the write's result. A write the output stream refuses at
  // once returns its code and the completion is not called.
  int32_t writeBytes(const void* bytes, uint64_t length, ZIOStreamWriteCompletion* completion);
  // Stops reading and writing and drops the handlers; the streams stay open. A
  // later readBytes starts afresh.
  void close();
  // The socket under the input stream, or null.
  ZSmartPtr<ZSocket> socket();

 private:
  ZIOStream(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output, const char* name);
  ~ZIOStream() override;

  // On the loop's thread.
  void deferredRead();
  void readReady(MRunLoopSource* source, int32_t events);
  void writeDone(ZOutputStream* stream, int32_t result);
  // Reads until nothing is wanted or nothing is there, and reports the end or
  // a failure; waits for readiness otherwise.
  void readAvailable(std::unique_lock<ZMutexInline>& lock);
  // Hands the outcome to the handler taken away, without the mutex.
  void finishRead(std::unique_lock<ZMutexInline>& lock, ZMutableData* data, int32_t result);

  // These two run under the mutex.
  int32_t registerReading();
  void unregisterReading();

  ZMutexInline m_mutex;
  const ZSmartPtr<ZInputStream> m_input;
  const ZSmartPtr<ZOutputStream> m_output;
  MOutputStreamAsyncWrite* const m_asyncWrite;
  const char* const m_name;
  const ZSmartPtr<ZRunLoop> m_loop;
  ZSmartPtr<ZIOStreamReadHandler> m_handler;
  ZSmartPtr<ZIOStreamReadHandler> m_chunkHandler;
  ZSmartPtr<ZIOStreamWriteCompletion> m_writeCompletion;
  const ZSmartPtr<ZRunLoopSourceListener> m_readListener;
  const ZSmartPtr<ZOutputStreamAsyncCompletion> m_writeDone;
  int64_t m_wanted = 0;
  ZSmartPtr<ZMutableData> m_buffer;
  // The source registered for reading, while it is.
  ZSmartPtr<MRunLoopSource> m_readSource;
  // A failure found before reading could start (the loop refused the
  // registration): the next deferred read reports it.
  int32_t m_pendingFailure = 0;
  bool m_writePending = false;
};

class ZIOPlistStream : public ZObject, public MStreamSocketInfo {
 public:
  static constexpr char kClassName[] = "ZIOPlistStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZIOPlistStream, ZObject, MStreamSocketInfo>(this, name); }

  // Longest message a new stream accepts: a peer's length field alone never
  // makes it allocate more.
  static constexpr int64_t kDefaultMaximumMessageLength = int64_t{16} << 20;

  // Null for a null loop or input stream.
  static ZSmartPtr<ZIOPlistStream> create(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output, const char* name);

  // Reads exactly one message; the handler gets (stream, object, 0), or
  // (stream, null, -1) for a body that is no property list (the stream stays
  // usable), or (stream, null, code) when reading failed. A length above the
  // maximum is refused with -1 before anything is allocated for it; a failed
  // length read closes the underlying stream first.
  void setMessageHandler(ZIOPlistMessageHandler* handler);
  // Frames and writes one message; null sends the four zero bytes. The
  // completion gets the write's result, or -1 for an object the property-list
  // writer refuses (nothing is sent then).
  void sendMessage(ZObject* object, ZIOPlistSendCompletion* completion);
  void close();
  // 0: no limit.
  int64_t maximumMessageLength() const;
  void setMaximumMessageLength(int64_t length);
  ZSmartPtr<ZSocket> socket() override;

 private:
  ZIOPlistStream(ZRunLoop* loop, ZIOStream* stream);
  ~ZIOPlistStream() override;

  // On the loop's thread.
  void lengthRead(ZIOStream* stream, ZMutableData* data, int32_t result);
  void bodyRead(ZIOStream* stream, ZMutableData* data, int32_t result);
  void writeDone(ZIOStream* stream, int32_t result);
  // Reports a send that never started, on the loop's thread.
  void sendFailed(ZIOPlistSendCompletion* completion, int32_t result);
  void completeSend(ZIOPlistSendCompletion* completion, int32_t result);
  void deliver(ZObject* object, int32_t result);

  mutable ZMutexInline m_mutex;
  const ZSmartPtr<ZRunLoop> m_loop;
  const ZSmartPtr<ZIOStream> m_stream;
  int64_t m_maximumLength = kDefaultMaximumMessageLength;
  const ZSmartPtr<ZIOStreamReadHandler> m_lengthRead;
  const ZSmartPtr<ZIOStreamReadHandler> m_bodyRead;
  const ZSmartPtr<ZIOStreamWriteCompletion> m_writeDone;
  ZSmartPtr<ZIOPlistMessageHandler> m_handler;
  ZSmartPtr<ZIOPlistSendCompletion> m_completion;
};
