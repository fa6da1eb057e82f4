#pragma once
// The abstract socket every connection, datagram exchange and listener goes
// through. ZSocket fixes the operations, supplies defaults for the optional
// ones, counts the bytes moved and builds the timed and run-loop-driven
// connect on the primitive ones; ZServerSocket adds listening and accepting.
// ZSocketPosix (the system's sockets) and the virtual and reliable-UDP sockets
// implement them.
//
// Sockets never block in a system call: reads give -102 and writes -101 when
// they would, and the caller waits with one of the waits, which a cancel from
// any thread ends with -3. Results are result codes: -120 no descriptor
// (creation failed, cancelled or closed), -101 in progress or would block (also
// the time-out of the connect, write and ready waits), -102 nothing to read
// (also the time-out of the read wait), -103 the peer closed, -2 a connect or
// accept that did not finish in time, -3 cancelled, -104 refused, -105 host
// unreachable, -106 reset, -109 broken pipe, -100 address in use.
//
// Completions of the asynchronous operations run on the run loop's thread,
// without the socket's mutex held.

#include <cstdint>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZString.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocketEndpoint.h"

// Socket kinds.
inline constexpr int32_t kZSocketKindTCP = 0;
inline constexpr int32_t kZSocketKindUDP = 1;
inline constexpr int32_t kZSocketKindICMP = 2;

class ZServerSocket;
class ZSocket;
class ZWaitHandle;

// One datagram of a batch received: the buffer and its capacity going in;
// the length read and the sender (reused when already set) coming out.
struct ZSocketDatagramIn {
  void* m_buffer = nullptr;
  uint64_t m_capacity = 0;
  uint64_t m_length = 0;
  ZSmartPtr<ZSocketEndpoint> m_sender;
};

// One datagram of a batch sent; a null destination sends to the connected
// peer.
struct ZSocketDatagramOut {
  const void* m_bytes = nullptr;
  uint64_t m_length = 0;
  const ZSocketEndpoint* m_to = nullptr;
};

// A stretch of memory that a scattered receive fills, in order with the
// other segments.
struct ZSocketSegment {
  void* m_bytes = nullptr;
  uint64_t m_length = 0;
};

// Called with (socket, result): 0 connected, or the failure.
using ZSocketConnectCompletion = ZSelectorMethod<void(ZSocket*, int32_t)>;
// Called with (server socket, result, accepted socket or null).
using ZSocketAcceptCompletion = ZSelectorMethod<void(ZServerSocket*, int32_t, ZSocket*)>;

class ZSocket : public ZObject, public MRunLoopSource {
 public:
  static constexpr char kClassName[] = "ZSocket";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocket, ZObject, MRunLoopSource>(this, name); }

  // A new system socket of the address kind and socket kind: TCP for IPv4,
  // IPv6 and local; UDP for IPv4 and IPv6; ICMP for IPv4. Null for any other
  // pair. A socket the system refused is still returned (logged) and answers
  // -120 to everything. reuseAddress applies to stream sockets only.
  static ZSmartPtr<ZSocket> create(int32_t family, int32_t kind, bool reuseAddress);
  static ZSmartPtr<ZSocket> createReusable(int32_t family, int32_t kind) { return create(family, kind, true); }
  static ZSmartPtr<ZSocket> createTCP(int32_t family) { return create(family, kZSocketKindTCP, true); }
  static ZSmartPtr<ZSocket> createUDP(int32_t family) { return create(family, kZSocketKindUDP, true); }

  virtual int32_t bind(const ZSocketEndpoint* endpoint) = 0;
  // 0 when connected at once, -101 while the connection is under way.
  virtual int32_t connect(const ZSocketEndpoint* endpoint) = 0;
  // connect, then waitForConnect: -2 when the time ran out, else the outcome
  // (-104 refused, -3 cancelled, ...).
  virtual int32_t connectWithTimeout(const ZSocketEndpoint* endpoint, double seconds);
  // connect; when under way (-101, returned) the completion is called on the
  // run loop's thread with the outcome once the socket turns writable or
  // fails. Any other result of connect, or the run loop's refusal of the
  // socket, is returned and nothing is registered.
  virtual int32_t connectAsync(ZRunLoop* runLoop, const ZSocketEndpoint* endpoint, ZSocketConnectCompletion* completion,
                               const char* label);
  // Drops a pending asynchronous connect; its completion is not called.
  virtual void cancelConnectAsync();

  // Non-blocking. 0 with the count; -102 (count 0) when nothing is there;
  // -103 at the end of a stream. An endpoint slot receives the sender.
  virtual int32_t receive(void* buffer, uint64_t capacity, uint64_t* length, ZSmartPtr<ZSocketEndpoint>* endpoint) = 0;
  // Non-blocking, possibly partial. 0 with the count; -101 (count 0) when the
  // send buffer is full. With an endpoint the bytes go to it.
  virtual int32_t send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint* endpoint) = 0;
  virtual int32_t receiveBytes(void* buffer, uint64_t capacity, uint64_t* length,
                               ZSmartPtr<ZSocketEndpoint>* endpoint) {
    return receive(buffer, capacity, length, endpoint);
  }
  virtual int32_t sendBytes(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint* endpoint) {
    return send(bytes, length, sent, endpoint);
  }
  // Several datagrams in one go, non-blocking, in order. 0 with the count of
  // the first datagrams of the batch that were moved (at least one of a
  // batch that is not empty), or the result the single call gives for the
  // first one (-102 nothing to read, -101 no room, or the failure) with a
  // count of 0. A failure after some moved ends the batch there; one that
  // lasts comes back from the next call. A datagram longer than its buffer
  // is cut to the buffer, as receiveBytes cuts it. The defaults make one call
  // of receiveBytes or sendBytes per datagram.
  virtual int32_t receiveBatch(ZSocketDatagramIn* datagrams, uint64_t count, uint64_t* received);
  // A stream's bytes into the segments in turn, each filled before the next,
  // with receive's results; the count is of all the bytes. The default
  // receives into the first segment only.
  virtual int32_t receiveSegments(const ZSocketSegment* segments, uint64_t count, uint64_t* length);
  virtual int32_t sendBatch(const ZSocketDatagramOut* datagrams, uint64_t count, uint64_t* sent);

  // Waits; negative seconds wait without limit. Time-out codes: -101 for the
  // connect, write and ready waits, -102 for the read wait.
  virtual int32_t waitForConnect(double seconds) = 0;
  virtual int32_t waitReadable(double seconds) = 0;
  virtual int32_t waitWritable(double seconds) = 0;
  virtual int32_t waitReady(double seconds, bool* readable, bool* writable) = 0;
  // waitReadable that also ends when the handle is signalled, so another
  // thread can end it with work for the waiter: 0 when readable or signalled
  // (*signalled tells whether the handle was), -102 when the time ran out.
  // -7 for sockets that have no descriptor to watch beside the handle's.
  virtual int32_t waitReadableOrSignalled(double seconds, ZWaitHandle* handle, bool* signalled) {
    return kZResultNotImplemented;
  }

  virtual ZSmartPtr<ZSocketEndpoint> localEndpoint() = 0;
  virtual ZSmartPtr<ZSocketEndpoint> remoteEndpoint() = 0;

  // Options. Sockets without an option answer -7 (-1 for broadcast and the
  // setters of buffer sizes and keep-alive), getters 0, false or -1.
  virtual int32_t setBroadcast(int32_t on) { return kZResultFail; }
  virtual int32_t setMulticastTTL(int32_t ttl) { return kZResultNotImplemented; }
  // Group and interface in network order.
  virtual int32_t joinMulticastGroup(uint32_t group, uint32_t interface) { return kZResultNotImplemented; }
  virtual int32_t leaveMulticastGroup(uint32_t group, uint32_t interface) { return kZResultNotImplemented; }

  // Final: ends any wait in progress with -3 and closes the socket.
  virtual void cancel() = 0;
  virtual int32_t nativeDescriptor() = 0;
  virtual int32_t handle() { return nativeDescriptor(); }
  virtual uint64_t totalBytesRead() const;
  virtual uint64_t totalBytesWritten() const;

  virtual int32_t receiveBufferSize() { return 0; }
  virtual int32_t setReceiveBufferSize(int32_t size) { return kZResultFail; }
  virtual int32_t sendBufferSize() { return 0; }
  virtual int32_t setSendBufferSize(int32_t size) { return kZResultFail; }
  virtual bool keepAlive() { return false; }
  virtual int32_t setKeepAlive(int32_t on) { return kZResultFail; }
  virtual int32_t keepAliveIdle() { return 0; }
  virtual int32_t setKeepAliveIdle(int32_t seconds) { return kZResultNotImplemented; }
  virtual int32_t keepAliveInterval() { return 0; }
  virtual int32_t setKeepAliveInterval(int32_t seconds) { return kZResultNotImplemented; }
  virtual int32_t keepAliveCount() { return 0; }
  virtual int32_t setKeepAliveCount(int32_t count) { return kZResultNotImplemented; }
  virtual int32_t receiveLowWatermark() { return 0; }
  // How many bytes must have come before a wait for reading ends (at least
  // 1): a large read then wakes once instead of once per segment.
  virtual int32_t setReceiveLowWatermark(int32_t bytes) { return kZResultNotImplemented; }
  virtual int32_t sendLowWatermark() { return 0; }
  // Closing leaves the descriptor open from then on, for another owner.
  virtual int32_t detachDescriptor() { return kZResultNotImplemented; }
  virtual int32_t setBlocking(bool on) { return kZResultNotImplemented; }
  virtual int32_t setReceiveTimeout(double seconds) { return kZResultNotImplemented; }
  virtual int32_t setSendTimeout(double seconds) { return kZResultNotImplemented; }
  virtual int32_t enableNoDelay() { return kZResultNotImplemented; }
  virtual int32_t noDelay(bool* on) { return kZResultNotImplemented; }
  virtual int64_t bytesAvailable() { return -1; }
  virtual int64_t bytesUnsent() { return -1; }
  virtual int32_t setTTL(int32_t ttl) { return kZResultNotImplemented; }
  virtual int32_t ttl(int32_t* ttl) { return kZResultNotImplemented; }

  // "<ZSocket [total read N write N]>".
  ZSmartPtr<ZString> description() const override;

 protected:
  ZSocket() = default;
  ~ZSocket() override;

  // For implementations: counts what a receive or send moved.
  void addBytesRead(uint64_t count);
  void addBytesWritten(uint64_t count);
  // The socket as the run loop knows it.
  MRunLoopSource* runLoopSourceOfSocket() { return static_cast<MRunLoopSource*>(this); }
  // Removes a pending asynchronous connect from its run loop; for the
  // implementation's destructor, while the whole object still stands.
  void dropConnectRegistration();

  mutable ZMutexInline m_mutex;

 private:
  void connectEvent(MRunLoopSource* source, int32_t events);

  uint64_t m_totalBytesRead = 0;
  uint64_t m_totalBytesWritten = 0;
  ZSmartPtr<ZRunLoop> m_connectLoop;
  ZSmartPtr<ZSocketConnectCompletion> m_connectCompletion;
};

class ZServerSocket : public ZSocket {
 public:
  static constexpr char kClassName[] = "ZServerSocket";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZServerSocket, ZSocket>(this, name); }

  virtual int32_t listen(int32_t backlog) = 0;
  // Non-blocking: 0 and the new socket in the slot, or a failure (-1 when no
  // connection is waiting).
  virtual int32_t accept(ZSmartPtr<ZSocket>* socket) = 0;
  // Waits for a connection: -2 when none came in time.
  virtual int32_t acceptWithTimeout(double seconds, ZSmartPtr<ZSocket>* socket);
  // Arms one accept: the completion is called once on the run loop's thread
  // and re-arms itself for the next connection. Arming an armed socket does
  // nothing. 0, or the run loop's refusal of the socket.
  virtual int32_t acceptAsync(ZRunLoop* runLoop, ZSocketAcceptCompletion* completion, const char* label);
  // Disarms; the completion is not called.
  virtual void cancelAcceptAsync();

 protected:
  ZServerSocket() = default;
  ~ZServerSocket() override;

  // Removes an armed accept from its run loop; for the implementation's
  // destructor.
  void dropAcceptRegistration();

 private:
  void acceptEvent(MRunLoopSource* source, int32_t events);

  bool m_acceptArmed = false;
  ZSmartPtr<ZRunLoop> m_acceptLoop;
  ZSmartPtr<ZSocketAcceptCompletion> m_acceptCompletion;
};
