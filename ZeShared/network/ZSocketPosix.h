#pragma once
// The system's sockets: a non-blocking descriptor that never raises SIGPIPE,
// with a private wake-up pipe so that a cancel from any thread ends a wait in
// progress. Also the run-loop source an I/O loop watches by descriptor.

#include <cstdint>

#include "foundation/MRunLoopSource.h"
#include "network/ZSocket.h"

class ZSocketPosix final : public ZServerSocket, public MRunLoopSourceNative {
 public:
  static constexpr char kClassName[] = "ZSocketPosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZSocketPosix, ZServerSocket, MRunLoopSourceNative>(this, name);
  }

  // A socket of the system's domain, type and protocol (see ZSocket::create).
  static ZSmartPtr<ZSocketPosix> create(int domain, int type, int protocol, bool reuseAddress);

  int32_t bind(const ZSocketEndpoint* endpoint) override;
  int32_t connect(const ZSocketEndpoint* endpoint) override;
  int32_t receive(void* buffer, uint64_t capacity, uint64_t* length, ZSmartPtr<ZSocketEndpoint>* endpoint) override;
  int32_t send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint* endpoint) override;
  // One recvmmsg or sendmmsg for the batch; streams take the defaults.
  int32_t receiveBatch(ZSocketDatagramIn* datagrams, uint64_t count, uint64_t* received) override;
  int32_t sendBatch(const ZSocketDatagramOut* datagrams, uint64_t count, uint64_t* sent) override;
  // One recvmsg over up to kMaxSegments of the segments.
  int32_t receiveSegments(const ZSocketSegment* segments, uint64_t count, uint64_t* length) override;
  static constexpr uint64_t kMaxSegments = 64;
  int32_t waitForConnect(double seconds) override;
  int32_t waitReadable(double seconds) override;
  int32_t waitWritable(double seconds) override;
  int32_t waitReady(double seconds, bool* readable, bool* writable) override;
  int32_t waitReadableOrSignalled(double seconds, ZWaitHandle* handle, bool* signalled) override;
  ZSmartPtr<ZSocketEndpoint> localEndpoint() override;
  ZSmartPtr<ZSocketEndpoint> remoteEndpoint() override;
  int32_t setBroadcast(int32_t on) override;
  int32_t setMulticastTTL(int32_t ttl) override;
  int32_t joinMulticastGroup(uint32_t group, uint32_t interface) override;
  int32_t leaveMulticastGroup(uint32_t group, uint32_t interface) override;
  void cancel() override;
  int32_t nativeDescriptor() override;
  // A cancel meanwhile shuts the connection down at once and leaves the close
  // to the release.
  int32_t holdDescriptor() override;
  void releaseDescriptor(int32_t descriptor) override;
  // The system may round sizes up (Linux doubles them): a size counts as set
  // when the read-back is at least the one asked for.
  int32_t receiveBufferSize() override;
  int32_t setReceiveBufferSize(int32_t size) override;
  int32_t sendBufferSize() override;
  int32_t setSendBufferSize(int32_t size) override;
  bool keepAlive() override;
  int32_t setKeepAlive(int32_t on) override;
  int32_t keepAliveIdle() override;
  int32_t setKeepAliveIdle(int32_t seconds) override;
  int32_t keepAliveInterval() override;
  int32_t setKeepAliveInterval(int32_t seconds) override;
  int32_t keepAliveCount() override;
  int32_t setKeepAliveCount(int32_t count) override;
  int32_t receiveLowWatermark() override;
  int32_t setReceiveLowWatermark(int32_t bytes) override;
  int32_t sendLowWatermark() override;
  int32_t detachDescriptor() override;
  int32_t setBlocking(bool on) override;
  int32_t setReceiveTimeout(double seconds) override;
  int32_t setSendTimeout(double seconds) override;
  int32_t enableNoDelay() override;
  int32_t noDelay(bool* on) override;
  int64_t bytesAvailable() override;
  int64_t bytesUnsent() override;
  int32_t setTTL(int32_t ttl) override;
  int32_t ttl(int32_t* ttl) override;

  int32_t listen(int32_t backlog) override;
  int32_t accept(ZSmartPtr<ZSocket>* socket) override;

  // "<ZSocketPosix[tr N tw N][peer ...][name ...][wp N]>".
  ZSmartPtr<ZString> description() const override;

 private:
  enum class Wait { kConnect, kReadable, kWritable, kReady };

  ZSocketPosix(int32_t descriptor, int32_t protocol);
  ~ZSocketPosix() override;

  // `beside`, unless negative, is a descriptor whose turning readable also
  // ends the wait; *besideReady says whether it did.
  int32_t wait(Wait kind, double seconds, bool* readable, bool* writable, int32_t beside = -1,
               bool* besideReady = nullptr);
  // Every receive: `call` is the system call on the held descriptor (again
  // when interrupted), giving what recv gives; then the result codes and the
  // count of bytes read, for `capacity` bytes of room.
  template <typename SystemCall>
  int32_t receiveWith(uint64_t capacity, uint64_t* length, SystemCall call);
  // The pending failure of the socket (SO_ERROR); -1 when there is none.
  static int32_t socketFailure(int descriptor);
  // Under the mutex: shuts a TCP connection down and closes the descriptor, or
  // leaves the close to the last system call still using it. A detached
  // descriptor is left open.
  void closeLocked();
  int32_t setIntOption(int level, int name, int value);
  // The value, or the fallback when it cannot be read.
  int32_t intOption(int level, int name, int32_t fallback);
  int32_t setBufferSize(int name, int32_t size);
  int32_t setTimeoutOption(int name, double seconds);
  int32_t setMembership(int name, uint32_t group, uint32_t interface);
  int64_t queueLength(unsigned long request);
  bool isDatagram() const { return m_protocol == 17 || m_protocol == 1; }

  int32_t m_descriptor;
  int32_t m_wakeRead = -1;
  int32_t m_wakeWrite = -1;
  ZSmartPtr<ZSocketEndpoint> m_remote;
  bool m_cancelled = false;
  int32_t m_protocol;
  bool m_detached = false;
  // Holds of the descriptor: system calls running on it without the mutex, a
  // poll registering it. A close waits for them, so the number is never
  // reused under them.
  int32_t m_users = 0;
  int32_t m_closeWhenUnused = -1;
};
