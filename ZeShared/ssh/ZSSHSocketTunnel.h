#pragma once
// An SSH tunnel offered as a local TCP port: a listening socket whose
// connections are forwarded, one at a time, through a "direct-tcpip" channel
// of an authenticated session to a fixed target. One thread, named
// "SSHSocketTunnel", accepts and pumps both directions through two 256 KiB
// buffers: large enough that each wake-up moves many of libssh2's 32 KiB
// packets, so the thread's time goes to the cipher rather than to polls and
// system calls that find nothing.
//
// Only the user running this process may use the port: a connection from
// any other local user is closed before a channel is opened for it.
//
// The listeners hear the code that ends a connection (-103 when the local
// side or the target closed, an I/O failure) or the whole tunnel (a failed
// wait or accept, a channel the server refused: -2112, -2113, ...). A tunnel
// that reports a refused channel accepts no further connections. Nothing is
// reported after stop. Listeners run on the tunnel's thread.

#include <cstdint>

#include "foundation/ZByteRingBuffer.h"
#include "foundation/ZCallback.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZThread.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "network/ZSocketPoll.h"
#include "ssh/ZSSHChannel.h"
#include "ssh/ZSSHSession.h"

class ZSSHSocketTunnel : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSSHSocketTunnel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSHSocketTunnel, ZObject>(this, name); }

  static constexpr uint64_t kBufferSize = 262144;

  // A tunnel listening on the local endpoint (port 0 lets the system choose);
  // null when it cannot listen there.
  static ZSmartPtr<ZSSHSocketTunnel> create(ZSSHSession* session, ZHostEndpoint* target, ZSocketEndpoint* local);

  // Binds and listens (backlog 2): 0, -1 when no socket could be bound, or
  // the listen's failure. The local endpoint then holds the real port.
  int32_t listen();
  // Add listeners before start.
  ZCallback<int32_t>& listeners() { return m_listeners; }
  // Starts the forwarding thread once; later calls do nothing.
  void start();
  // Ends the forwarding thread, closing the connection in progress, and waits
  // for it; nothing is reported from then on. The listening socket stays
  // open until the tunnel goes.
  void stop();
  ZSmartPtr<ZSocketEndpoint> localEndpoint();

 private:
  ZSSHSocketTunnel(ZSSHSession* session, ZHostEndpoint* target, ZSocketEndpoint* local);
  ~ZSSHSocketTunnel() override;

  void run();
  // Opens the channel for a connection, again every 10 ms while that would
  // block: 0, -3 when stopped meanwhile, or the open's failure.
  int32_t openChannel(std::unique_lock<ZMutexInline>& lock, ZThread* thread, ZSmartPtr<ZSSHChannel>* channel);
  // Pumps both ways until one side ends: 0 when stopped, else the code.
  int32_t relay(std::unique_lock<ZMutexInline>& lock, ZThread* thread, ZSocket* local, ZSSHChannel* channel);

  // One relayed connection: its two ends, what the poll waits for on each,
  // and which side has ended.
  struct RelayedConnection;
  // Tells the poll what each side is waited for: reading where there is room
  // for its bytes, writing where bytes wait for it.
  void watchSides(RelayedConnection& connection);
  // Waits for either side, at most one poll interval, with the mutex
  // released: 0, or the poll's failure.
  int32_t waitForSides(std::unique_lock<ZMutexInline>& lock, RelayedConnection& connection);
  // One round of the four moves, adding the bytes moved: 0, or the code that
  // ends the connection.
  int32_t pump(RelayedConnection& connection, uint64_t* moved);
  // A side has ended and every byte it sent has been passed on.
  bool hasEnded(const RelayedConnection& connection) const;
  // The four moves, each until its side or buffer has nothing more: the
  // downstream buffer to the local connection, the upstream buffer into the
  // channel, the local connection into the upstream buffer, and the channel
  // into the downstream buffer.
  int32_t sendDownstream(RelayedConnection& connection, uint64_t* moved);
  int32_t writeUpstream(RelayedConnection& connection, uint64_t* moved);
  int32_t receiveUpstream(RelayedConnection& connection, uint64_t* moved);
  int32_t readDownstream(RelayedConnection& connection, uint64_t* moved);
  // Tells the listeners, unless the thread was stopped. Called with the mutex
  // held, so a stop either comes first and silences it or waits for it.
  void report(ZThread* thread, int32_t code);

  ZMutexInline m_mutex;
  ZSmartPtr<ZSSHSession> m_session;
  ZSmartPtr<ZSSHChannel> m_channel;
  ZSmartPtr<ZHostEndpoint> m_target;
  ZSmartPtr<ZSocketEndpoint> m_localEndpoint;
  ZSmartPtr<ZThread> m_thread;
  ZSmartPtr<ZServerSocket> m_listener;
  ZByteRingBuffer m_downstream;
  ZByteRingBuffer m_upstream;
  ZCallback<int32_t> m_listeners;
};
