#pragma once
// Many socket-like connections multiplexed over one pair of byte streams. Each
// connection is a ZSocketVirtual on a ZSocketHandleVirtual; a reader thread
// ("ZSocketDispatcherVirtualReader") reads frames from the input stream and
// routes them by channel, and frames go out through a ZDestStreamingBuffer
// over the output stream.
//
// Every frame is a 5-byte header, then the payload:
//   type (1 byte), channel (2 bytes, little-endian), payload length (2 bytes,
//   little-endian), payload.
// Types: 0 open (payload: the target port, 2 bytes little-endian), 1 accepted,
// 2 refused, 3 data (1 to 65,531 bytes), 4 close, 5 abort. The connecting side
// numbers a channel from its counter (the first is 1); both directions use
// that number. A listening socket is known by the port its bind gave it.
//
// A frame for a channel that was closed or failed here is dropped: the peer may
// have sent it before it heard of the close. A frame that makes no sense for
// one channel fails that channel only: an abort names the one channel it is
// about, a data frame longer than 65,531 bytes fails its channel with -4, a
// frame of an unknown type is skipped whole and fails its channel with -1.
// What ends the carrier (a read failure, a short open frame, a failed write)
// fails every channel. A channel whose buffer is full holds up the reader, and
// with it every channel, until its socket takes bytes out.
//
// The reader thread and the output buffer hold the dispatcher until close,
// which lets it go.
//
// Channels are numbered by the connecting side alone, so the two sides must
// not both connect over one dispatcher pair: their numbers would meet.

#include <atomic>
#include <cstdint>
#include <optional>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "foundation/ZThread.h"
#include "network/ZDestStreamingBuffer.h"
#include "network/ZSocketHandleVirtual.h"

class ZSocketVirtual;

// Frame types.
inline constexpr uint8_t kZVirtualFrameOpen = 0;
inline constexpr uint8_t kZVirtualFrameAccepted = 1;
inline constexpr uint8_t kZVirtualFrameRefused = 2;
inline constexpr uint8_t kZVirtualFrameData = 3;
inline constexpr uint8_t kZVirtualFrameClose = 4;
inline constexpr uint8_t kZVirtualFrameAbort = 5;

class ZSocketDispatcherVirtual : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSocketDispatcherVirtual";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketDispatcherVirtual, ZObject>(this, name); }

  static constexpr uint64_t kHeaderSize = 5;
  static constexpr uint64_t kMaximumData = 65531;
  static constexpr uint64_t kOutputBufferSize = 131072;
  // What data frames leave free in the output buffer, so that the answers the
  // reader writes never wait for the network.
  static constexpr uint64_t kReservedSpace = 65541;

  // Over the two streams (retained); null when the output buffer cannot be
  // had.
  static ZSmartPtr<ZSocketDispatcherVirtual> create(ZInputStream* input, ZOutputStream* output);

  // Starts the reader thread, once.
  void start();
  // A new socket on a new channel; null once the dispatcher is closed.
  ZSmartPtr<ZSocketVirtual> createSocket();
  // Once: cancels both streams and the reader, fails every channel with -3.
  // Later frame writes answer -103.
  void close();
  bool isClosed() const;

 private:
  friend class ZSocketVirtual;

  ZSocketDispatcherVirtual(ZInputStream* input, ZDestStreamingBuffer* output);

  // For the sockets.
  int32_t bindHandle(ZSocketHandleVirtual* handle, uint16_t port);
  int32_t connectHandle(ZSocketHandleVirtual* handle, uint16_t port);
  int32_t sendData(ZSocketHandleVirtual* handle, const void* bytes, uint64_t length, uint64_t* sent);
  int32_t acceptOn(ZSocketHandleVirtual* listening, ZSmartPtr<ZSocketHandleVirtual>* accepted);
  // The socket on the handle goes: tells the peer and lets go of the channel.
  void releaseHandle(ZSocketHandleVirtual* handle);
  // The output buffer's answer: 0 when kReservedSpace bytes are free, -101
  // when not in time, -103 closed, or its failure.
  int32_t waitForSpace(double seconds);

  // Writes one whole frame: 0, -103 once closed, or the output's failure.
  int32_t writeFrame(uint8_t type, uint16_t channel, const void* payload, uint16_t length);
  void readerBody();
  void readFrames();
  // Exactly one header; a time-out between frames or within one only waits
  // longer, so no byte is lost to it.
  int32_t readHeader(uint8_t* header);
  // 0 to go on, a negative code that fails every channel, 1 to end quietly.
  int32_t handleFrame(uint8_t type, uint16_t channel, const uint8_t* payload, uint64_t length);
  // One step per frame type; each gives the frame that answers, if any.
  std::optional<uint8_t> takeOpen(uint16_t channel, uint16_t port);
  std::optional<uint8_t> takeConnectAnswer(uint16_t channel, bool accepted);
  std::optional<uint8_t> takeData(uint16_t channel, const uint8_t* payload, uint64_t length);
  void takeClose(uint16_t channel);
  void takeAbort(uint16_t channel);
  void takeUnknown(uint8_t type, uint16_t channel);
  // What is known here of a wire channel none of whose sockets is in the
  // state a frame needs.
  struct DeadChannel {
    // Some socket on it was closed or failed here.
    bool m_dead = false;
    // Some socket on it was closed here while still connecting.
    bool m_connectingClosed = false;
  };
  DeadChannel deadChannelLocked(uint16_t channel) const;
  void failAll(int32_t code);
  void outputFailed(ZDestStreamingBuffer* buffer, int32_t code);
  // Under m_mutex: the first channel on that wire channel in that state, or
  // with state -1 the first in any state; null when none.
  ZSocketHandleVirtual* findLocked(uint16_t channel, int32_t state) const;
  // Under m_mutex: where the handle sits in the channel list.
  uint64_t indexOfLocked(const ZSocketHandleVirtual* handle) const;

  mutable ZMutexInline m_mutex;
  ZSmartPtr<ZInputStream> m_input;
  ZSmartPtr<ZDestStreamingBuffer> m_output;
  ZSmartPtr<ZThread> m_reader;
  ZSmartPtr<ZMutableArray> m_channels;
  ZSmartPtr<ZMutableData> m_payload;
  uint16_t m_channelCounter = 0;
  std::atomic<bool> m_closed{false};
  // Held for each whole frame, so frames never interleave; never while
  // m_mutex is held.
  ZMutexInline m_frameMutex;
};
