#pragma once
// A "direct-tcpip" channel of an SSH session and the stream pair over it.
//
// The channel serialises every libssh2 call on it with its own mutex, so its
// input stream and its output stream may run on different threads. It keeps
// its session (and so the session's socket) alive.
//
// The input stream reads up to 32 KiB per call and keeps at least 256 KiB of
// receive window open, adding 1 MiB at a time. Its wait returns 0 once data is
// buffered, -103 at the channel's end, -102 when the time-out passed, -3 when
// it was cancelled meanwhile. The output stream's write returns when every
// byte went out: -2 after 120 seconds without progress, -3 once cancelled.
// Cancelling the output stream cancels the socket and so ends the whole SSH
// connection; cancelling the input stream only stops its own waits.
//
// Both streams expect their session in non-blocking mode.

#include <cstdint>

#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "network/ZSocket.h"

typedef struct _LIBSSH2_CHANNEL LIBSSH2_CHANNEL;

class ZSSHSession;

class ZSSHChannel : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSSHChannel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSHChannel, ZObject>(this, name); }

  // Takes ownership of the libssh2 channel.
  static ZSmartPtr<ZSSHChannel> create(LIBSSH2_CHANNEL* channel, ZSSHSession* session);

  // The receive window that remains.
  uint64_t readWindow();
  // Opens the receive window further; libssh2's result.
  int adjustReceiveWindow(uint64_t bytes);
  // libssh2's results: a count, 0, or a negative libssh2 code.
  int64_t read(void* buffer, uint64_t length);
  int64_t write(const void* bytes, uint64_t length);
  // -103 when the server has ended the channel, 0 when not, else a mapped code.
  int32_t checkEOF();
  // Waits up to the time for the socket to be ready in the direction libssh2
  // last blocked on (reading while a window is closed, writing while the
  // socket is full): 0 ready, -102/-101 nothing within the time, -3 cancelled,
  // or the socket's failure.
  int32_t waitForSocket(double seconds);

  // Whether libssh2's last would-block waited for the server (a closed
  // window) rather than for room in the socket.
  bool isBlockedOnServer();

  ZSocket* socket() const { return m_socket.get(); }

 private:
  ZSSHChannel(LIBSSH2_CHANNEL* channel, ZSSHSession* session);
  ~ZSSHChannel() override;

  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZSSHSession> m_session;
  LIBSSH2_CHANNEL* m_channel;
  ZMutexInline m_mutex;
};

class ZSSHInputStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "ZSSHInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSHInputStream, ZInputStream>(this, name); }

  static constexpr uint64_t kBufferSize = 32768;
  static constexpr uint64_t kMinimumWindow = 262144;
  static constexpr uint64_t kWindowStep = 1048576;

  static ZSmartPtr<ZSSHInputStream> create(ZSSHChannel* channel);

  int32_t waitForDataWithTimeout(double seconds) override;
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  // The shared SSH socket: its readiness, not this channel's.
  ZSmartPtr<MRunLoopSource> runLoopSource() override;

 private:
  explicit ZSSHInputStream(ZSSHChannel* channel);

  // Keeps the receive window open: 0, or -101 when the adjustment would block.
  int32_t ensureWindow();

  ZSmartPtr<ZSSHChannel> m_channel;
  ZSmartPtr<ZSocket> m_socket;
  uint8_t m_buffer[kBufferSize];
  uint64_t m_buffered = 0;
};

class ZSSHOutputStream : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "ZSSHOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSHOutputStream, ZOutputStream>(this, name); }

  // How long a write waits without progress before giving up.
  static constexpr double kWriteTimeout = 120.0;

  static ZSmartPtr<ZSSHOutputStream> create(ZSSHChannel* channel);

  // Writes what the channel takes now: 0 with the count, -101 when nothing
  // could go, or a mapped failure.
  int32_t writeSome(const void* bytes, uint64_t length, uint64_t* count);
  int32_t write(const void* bytes, uint64_t length) override;
  void cancel() override;

 private:
  explicit ZSSHOutputStream(ZSSHChannel* channel);

  ZSmartPtr<ZSSHChannel> m_channel;
  ZSmartPtr<ZSocket> m_socket;
};
