#pragma once
// Datagrams on a UDP socket driven by a run loop: each datagram received goes
// to the delegate on the loop's thread, as long as the delegate keeps asking
// for more; a datagram that cannot go out at once goes when the socket turns
// writable.

#include <cstdint>
#include <mutex>

#include "foundation/ZData.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"

class ZIOUDPStream;

// Invoked with (stream, sender, datagram, 0) for each datagram (an empty one
// included), and with (stream, null, null, code) when receiving failed.
using ZIOUDPDatagramDelegate = ZSelectorMethod<void(ZIOUDPStream*, ZSocketEndpoint*, ZMutableData*, int32_t)>;
// Invoked with (stream, result) for a datagram that had to wait.
using ZIOUDPSendCompletion = ZSelectorMethod<void(ZIOUDPStream*, int32_t)>;

class ZIOUDPStream : public ZObject {
 public:
  static constexpr char kClassName[] = "ZIOUDPStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZIOUDPStream, ZObject>(this, name); }

  // Largest datagram received whole; the rest of a longer one is lost.
  static constexpr uint64_t kReceiveCapacity = 2'048;

  // Null for a null socket.
  static ZSmartPtr<ZIOUDPStream> create(ZSocket* socket);

  // Asks for the next datagram; the first call registers the socket with the
  // loop, which the stream keeps. A delegate that wants more calls it again
  // from its call. -5 without a loop or delegate, else the registration's
  // result.
  int32_t startReading(ZRunLoop* loop, ZIOUDPDatagramDelegate* delegate);
  // No more datagrams.
  void stopReading();
  // Sends at once when the socket takes it and returns the result; the
  // completion is then not used. When the socket cannot take it now (-101,
  // returned), the datagram is kept and sent as soon as the socket is
  // writable, and the completion gets that result. One datagram waits at a
  // time: another one meanwhile is refused with -110, as is a waiting one when
  // there is no loop (startReading never called).
  int32_t sendTo(const void* bytes, uint64_t length, ZSocketEndpoint* destination, ZIOUDPSendCompletion* completion);
  // Drops a waiting datagram; its completion is not called.
  void stopWriting();

 private:
  explicit ZIOUDPStream(ZSocket* socket);
  ~ZIOUDPStream() override;

  // On the loop's thread.
  void readable(MRunLoopSource* source, int32_t events);
  void writable(MRunLoopSource* source, int32_t events);

  // These run under the mutex.
  void unregisterReading();
  void unregisterWriting();
  MRunLoopSource* source() const { return zCastBorrowed<MRunLoopSource>(m_socket.get()); }

  ZMutexInline m_mutex;
  ZSmartPtr<ZRunLoop> m_loop;
  const ZSmartPtr<ZSocket> m_socket;
  const ZSmartPtr<ZMutableData> m_buffer;
  ZSmartPtr<ZIOUDPDatagramDelegate> m_delegate;
  const ZSmartPtr<ZRunLoopSourceListener> m_readListener;
  const ZSmartPtr<ZRunLoopSourceListener> m_writeListener;
  bool m_readRegistered = false;
  bool m_moreWanted = false;
  bool m_writeRegistered = false;
  ZSmartPtr<ZMutableData> m_pending;
  ZSmartPtr<ZSocketEndpoint> m_destination;
  ZSmartPtr<ZIOUDPSendCompletion> m_completion;
};
