#pragma once
// The state of one virtual connection: where it stands, the bytes that came
// for it and, while it listens, the connections offered to it. The dispatcher's
// reader thread fills it; the virtual socket on it reads and waits on it.
//
// Bytes that arrived before a channel failed or closed are still handed out;
// the failure or the end comes after them.

#include <cstdint>

#include "foundation/ZByteRingBuffer.h"
#include "foundation/ZMutex.h"
#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"

// Channel states.
inline constexpr int32_t kZSocketVirtualNew = 0;
inline constexpr int32_t kZSocketVirtualConnecting = 1;
inline constexpr int32_t kZSocketVirtualConnected = 2;
inline constexpr int32_t kZSocketVirtualClosed = 3;
inline constexpr int32_t kZSocketVirtualListening = 4;
inline constexpr int32_t kZSocketVirtualFailed = 5;

class ZSocketHandleVirtual : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSocketHandleVirtual";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketHandleVirtual, ZObject>(this, name); }

  // The most a channel buffers before the reader waits for its reader.
  static constexpr uint64_t kReceiveBufferSize = 131072;

  static ZSmartPtr<ZSocketHandleVirtual> create();

  // To connecting only from new; to connected from new or connecting; to
  // listening from new; to closed or failed from anywhere, keeping the code.
  // 0, or -1 with nothing changed.
  int32_t setState(int32_t state, int32_t code);
  int32_t state() const;
  int32_t resultCode() const;
  // Whether the channel was connected at some point.
  bool wasConnected() const;

  uint16_t localNumber() const;
  void setLocalNumber(uint16_t number);
  uint16_t remoteNumber() const;
  void setRemoteNumber(uint16_t number);
  uint16_t wireChannel() const;
  void setWireChannel(uint16_t channel);
  // -1 (the largest count) for no limit.
  void setBacklog(uint64_t backlog);

  // Queues an open of the peer's channel when the channel listens and its
  // backlog has room; false otherwise.
  bool offer(uint16_t openerChannel);
  // The oldest offered channel: true and its number, or false when none waits.
  bool takeOffer(uint16_t* openerChannel);
  // Every offered channel, taken out.
  void takeAllOffers(ZTRawArray<uint16_t>* openers);

  // On the reader thread: puts all the bytes in, waiting for room as often as
  // needed. 0 (also when the channel closed or failed meanwhile: the rest is
  // dropped), or -3 when the socket on the channel was cancelled.
  int32_t deliver(const uint8_t* bytes, uint64_t length);
  // Non-blocking: 0 with up to capacity buffered bytes; when none, the failure
  // code, -103 closed, -102 otherwise.
  int32_t receive(void* buffer, uint64_t capacity, uint64_t* length);
  // 0 once bytes (or, listening, an offer) are there; the failure code, -103
  // closed with nothing left, -102 when the time ran out, -1 new or
  // connecting, -3 cancelled. Negative seconds wait without limit.
  int32_t waitReadable(double seconds);
  // 0 connected, -101 still connecting when the time ran out, the failure
  // code, -1 any other state, -3 cancelled.
  int32_t waitForConnect(double seconds);

  // Drops what is buffered and lets go of the buffer's storage, for a channel
  // nobody will read any more.
  void discardReceived();

  // Ends every wait on the channel with -3, for good.
  void cancel();
  bool isCancelled() const;

 private:
  ZSocketHandleVirtual();

  int32_t readableLocked() const;

  mutable ZMutexInline m_mutex;
  ZSmartPtr<ZCondition> m_stateChanged;
  ZSmartPtr<ZCondition> m_spaceFreed;
  int32_t m_state = kZSocketVirtualNew;
  int32_t m_code = 0;
  bool m_wasConnected = false;
  ZByteRingBuffer m_received;
  ZTRawArray<uint16_t> m_offered{ZTRawArray<uint16_t>::kGrowable};
  uint64_t m_backlog = UINT64_MAX;
  uint16_t m_localNumber = 0;
  uint16_t m_remoteNumber = 0;
  bool m_cancelled = false;
  uint16_t m_wireChannel = 0;
};
