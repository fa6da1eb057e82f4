#pragma once
// An input stream over another (normally a socket stream) for protocols that
// open with an HTTP exchange and then carry other data on the same
// connection: a CONNECT tunnel through a proxy, a WebSocket after its upgrade.
//
// start reads one message head from the source asynchronously on a run loop,
// 8 KiB at a time, and tells the head listeners when it is complete (0) or
// when reading failed (a negative code). From then on the stream serves what
// follows the head: the bytes that arrived together with it first, in order,
// then the source's. Calling start again instead lets the parser take the
// body; the message listeners hear when the whole message is complete.
//
// Result codes the head listeners get: 0 head complete; -103 the source ended
// first (also a body cut short); -3 the stream was cancelled; the parser's -1
// malformed, -602 a line or the head over its cap, -603 a length out of
// range; any other failure of the source's read. After a failure nothing more
// is read. The message listeners get 0 when the request or response record
// was made from the complete message, -1 when not (a request without a
// usable URL).
//
// Threads: reads, parsing and every listener call run on the run loop's
// thread, and start is called there. The stream's user may read, wait and
// cancel from any other thread; a cancel ends a read in progress with -3 on
// the run loop even when the source's wake-up is lost with its socket.
//
// The stream is kept by its owner, which calls stop when it abandons the
// stream; an asynchronous read holds the stream until it completes or stops.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZData.h"
#include "foundation/ZInputStreamAsyncReader.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStream.h"
#include "http/ZHTTPMessage.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResponse.h"

class ZHTTPMessageInputStream : public ZInputStream, public MStreamSocketInfo {
 public:
  static constexpr char kClassName[] = "ZHTTPMessageInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZHTTPMessageInputStream, ZInputStream, MStreamSocketInfo>(this, name);
  }

  // Called with (stream, result code) on the run loop's thread.
  using Listeners = ZCallback<ZHTTPMessageInputStream*, int32_t>;

  // The size of each asynchronous read.
  static constexpr uint64_t kReadSize = 8192;

  // Reads requests when readsRequests is set, else responses. Null without a
  // source.
  static ZSmartPtr<ZHTTPMessageInputStream> create(ZInputStream* source, bool readsRequests);

  // Begins reading the next message on the run loop: its head, or, called
  // again after the head, the rest of it. Bytes kept from the previous message
  // are parsed first. A message whose head already ended it is reported to
  // the message listeners at once.
  void start(ZRunLoop* runLoop);
  // Ends a read in progress without calling any listener.
  void stop();

  // The response of the current message once its head is complete, else that
  // of the last one; the same object on every call. Null before any head and
  // for a stream reading requests.
  ZSmartPtr<ZHTTPResponse> response();
  // The last complete request; null before one.
  ZSmartPtr<ZHTTPRequest> request();

  Listeners& headListeners() { return m_onHead; }
  Listeners& messageListeners() { return m_onMessage; }

  // 0 at once while bytes are kept; otherwise the source's wait.
  int32_t waitForDataWithTimeout(double seconds) override;
  // Kept bytes first, then the source's; -3 after cancel.
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  // Cancels the source too, and ends a read in progress with -3.
  void cancel() override;
  ZSmartPtr<MRunLoopSource> runLoopSource() override;
  // The socket under the source, or null.
  ZSmartPtr<ZSocket> socket() override;

 private:
  ZHTTPMessageInputStream(ZInputStream* source, bool readsRequests);
  ~ZHTTPMessageInputStream() override;

  // On the run loop's thread.
  void readMore();
  void onReadComplete(int32_t result);
  void onCancelled();
  // Feeds bytes to the parser and keeps what it did not take: 0 or the
  // parser's failure.
  int32_t feed(const uint8_t* bytes, uint64_t length);
  void advance();
  void fail(int32_t result);

  uint64_t pendingLength() const { return m_pending->length() - m_pendingOffset; }

  const bool m_readsRequests;
  const ZSmartPtr<ZInputStream> m_source;
  ZSmartPtr<ZHTTPMessage> m_message;
  bool m_waitingForHead = true;
  // Bytes read from the source and not taken by the parser, from
  // m_pendingOffset on; guarded by the mutex.
  ZSmartPtr<ZMutableData> m_pending;
  uint64_t m_pendingOffset = 0;
  ZSmartPtr<ZHTTPRequest> m_request;
  ZSmartPtr<ZHTTPResponse> m_response;
  ZSmartPtr<ZRunLoop> m_runLoop;
  // Whether an asynchronous read is under way; guarded by the mutex, since a
  // cancel from another thread looks at it.
  bool m_reading = false;
  // The stream itself while a read is under way: an owner that lets go of the
  // stream without stop must not leave the read's completion without its
  // target.
  ZSmartPtr<ZHTTPMessageInputStream> m_readHold;
  uint8_t m_readBuffer[kReadSize];
  uint64_t m_readCount = 0;
  const ZSmartPtr<ZInputStreamAsyncReader> m_reader;
  ZSmartPtr<ZInputStreamReadCompletion> m_readCompletion;
  Listeners m_onHead;
  Listeners m_onMessage;
};
