// Datagrams of any kind from any source fed to reliable UDP sockets through
// a UDP socket in memory, read by the sockets' own receiver thread. The
// first input byte picks a connected client or a listener with one accepted
// connection, both with the peer at one address; the rest is a run of
// datagrams, each from the peer or from one of three other addresses (the
// peer's host on another port, another host on the peer's port, an IPv6
// address), shaped as connect, accept, refuse, close, skip, ack or data, or
// raw bytes. Whatever comes from elsewhere, the established connection stays
// connected to its peer and the listener keeps listening; only the peer may
// close its connection.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ZClock.h"
#include "fuzz/FuzzBytes.h"
#include "rudp/ZSocketZUDP.h"
#include "tests/rudp/RUDPMemorySocket.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> controlDatagram(uint8_t type, bool withWindow) {
  std::vector<uint8_t> datagram = {type};
  datagram.insert(datagram.end(), kZUDPMagic, kZUDPMagic + sizeof kZUDPMagic);
  datagram.insert(datagram.end(), {0, 1, 0});
  if (withWindow) datagram.insert(datagram.end(), {0, 0x10, 0, 0});
  return datagram;
}

// One datagram shaped by the input: a well-formed control packet of a type
// it picks, possibly with a byte changed, or a header of another type with
// a few bytes after it, or raw bytes.
std::vector<uint8_t> datagramFrom(FuzzBytes* input) {
  const uint8_t shape = input->byte();
  std::vector<uint8_t> datagram;
  switch (shape % 4) {
    case 0:
    case 1: {
      static const uint8_t types[] = {kZUDPPacketConnect, kZUDPPacketAccept, kZUDPPacketRefuse, kZUDPPacketClose};
      const uint8_t type = types[(shape >> 2) % 4];
      datagram = controlDatagram(type, type == kZUDPPacketConnect || type == kZUDPPacketAccept);
      if (shape & 0x40) datagram[input->byte() % datagram.size()] = input->byte();
      break;
    }
    case 2: {
      static const uint8_t types[] = {kZUDPPacketData, kZUDPPacketAck, kZUDPPacketSkip, kZUDPPacketSingleMessage};
      datagram.push_back(types[(shape >> 2) % 4]);
      const uint32_t length = 4 + input->byte() % 24;
      for (uint32_t at = 0; at < length; ++at) datagram.push_back(input->byte());
      if (datagram[0] == kZUDPPacketSkip) datagram.resize(kZUDPSkipSize);
      break;
    }
    default: {
      const uint32_t length = input->byte() % 40;
      for (uint32_t at = 0; at < length; ++at) datagram.push_back(input->byte());
      break;
    }
  }
  return datagram;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes input(data, size);
  const bool listening = input.byte() & 1;
  const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  const ZSmartPtr<ZSocketEndpoint> local = ZSocketEndpoint::createIPv4(0x0a000009, 4000);
  static const uint8_t kIPv6[16] = {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const ZSmartPtr<ZSocketEndpoint> sources[] = {
      ZSocketEndpoint::createIPv4(0x0a000001, 5000), ZSocketEndpoint::createIPv4(0x0a000001, 5001),
      ZSocketEndpoint::createIPv4(0x0a000002, 5000), ZSocketEndpoint::createIPv6(kIPv6, 5000)};
  ZSocketEndpoint* peer = sources[0].get();
  const ZSmartPtr<rudp_test::MemoryDatagramSocket> udp(new rudp_test::MemoryDatagramSocket(local.get()));
  const auto deliver = [&](const std::vector<uint8_t>& datagram, ZSocketEndpoint* source) {
    udp->queue(datagram.data(), datagram.size(), source);
    check(udp->waitUntilTaken());
  };

  ZSmartPtr<ZSocketZUDP> listener;
  ZSmartPtr<ZSocketZUDP> established;
  if (listening) {
    listener = ZSocketZUDP::create(udp.get(), clock.get());
    check(listener->listen(3) == 0);
    deliver(controlDatagram(kZUDPPacketConnect, true), peer);
    ZSmartPtr<ZSocket> accepted;
    check(listener->accept(&accepted) == 0);
    established = zCast<ZSocketZUDP>(accepted);
  } else {
    established = ZSocketZUDP::create(udp.get(), clock.get());
    check(established->connect(peer) == kZResultInProgress);
    deliver(controlDatagram(kZUDPPacketAccept, true), peer);
  }
  check(established && established->state() == ZSocketZUDP::kStateConnected);

  bool fromPeer = false;
  while (!input.empty()) {
    const uint8_t from = input.byte() % 4;
    fromPeer = fromPeer || from == 0;
    deliver(datagramFrom(&input), sources[from].get());
    if (!fromPeer) {
      check(established->state() == ZSocketZUDP::kStateConnected);
      check(established->remoteEndpoint()->isEqual(peer));
    }
    if (listener) check(listener->state() == ZSocketZUDP::kStateListening);
  }

  // Every connection is closed by its peer first, so none lingers to tell
  // it; then everything goes.
  for (const auto& source : sources) deliver(controlDatagram(kZUDPPacketClose, false), source.get());
  if (listener) {
    ZSmartPtr<ZSocket> pending;
    while (listener->accept(&pending) == 0) pending->cancel();
    listener->cancel();
  }
  established->cancel();
  return 0;
}
