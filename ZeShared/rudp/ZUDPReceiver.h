#pragma once
// The reading half of the reliable UDP sockets that share one UDP socket: a
// thread that reads every datagram, decodes it and hands it to the socket
// whose peer sent it, or to the listening socket when no socket knows the
// sender. Malformed datagrams, empty ones and packets nobody takes are
// dropped without an answer.
//
// Sockets are registered without being retained: each removes itself before
// it goes. Dispatch runs with the receiver's mutex and then the socket's held,
// so a socket never calls into its receiver while holding its own mutex: the
// first socket is given at creation, a connection the listener accepts is
// registered by the dispatch that made it, and the rest happens unlocked.

#include <cstdint>
#include <vector>

#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZThread.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "rudp/ZUDPPacket.h"

class ZSocketZUDP;

class ZUDPReceiver : public ZObject {
 public:
  static constexpr char kClassName[] = "ZUDPReceiver";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZUDPReceiver, ZObject>(this, name); }

  // How long one wait for a datagram lasts before the thread looks whether it
  // was cancelled.
  static constexpr double kReadWaitSeconds = 60;
  // Datagrams read in one call, after which the readers of the sockets they
  // went to are woken.
  static constexpr uint64_t kDatagramsPerBatch = 32;

  // Packets from peers no connection knows go to listener.
  static ZSmartPtr<ZUDPReceiver> createListening(ZSocket* socket, ZSocketZUDP* listener);
  // Packets from peer go to connection.
  static ZSmartPtr<ZUDPReceiver> createConnecting(ZSocket* socket, ZSocketZUDP* connection, ZSocketEndpoint* peer);

  // Starts the thread, once.
  void start();
  // Packets from unknown peers are dropped from now on.
  void removeListener();
  void removeSocket(ZSocketZUDP* socket);

 private:
  explicit ZUDPReceiver(ZSocket* socket);
  // Cancels the UDP socket and the thread and waits for it.
  ~ZUDPReceiver() override;

  void run();
  void dispatch(ZUDPPacket* packet, ZSocketEndpoint* source);
  // Wakes the readers of the sockets the last datagrams went to.
  void wakeTouched();
  // A read failure ends every connection over the socket.
  void failAll(int32_t result);

  struct Entry {
    ZSocketZUDP* socket;
    ZSocketEndpoint* peer;
  };

  ZMutexInline m_mutex;
  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZThread> m_thread;
  ZSocketZUDP* m_listener = nullptr;
  std::vector<Entry> m_sockets;
  std::vector<ZSocketZUDP*> m_touched;
};
