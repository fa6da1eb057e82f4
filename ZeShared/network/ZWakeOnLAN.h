#pragma once
// Wakes a sleeping computer on the local network with the Wake-on-LAN magic
// packet for its hardware (MAC) address: six 0xFF bytes, then the address
// sixteen times, in one UDP datagram to port 9. Sent before a direct
// connection to a computer with a remembered hardware address.
//
// ZWakeCellular brings the device's cellular data link up; portable code asks
// the class registry for the platform's implementation.

#include <cstdint>

#include "foundation/ZObject.h"

class ZData;
class ZMutableData;
class ZSocketAddress;

class ZWakeOnLAN : public ZObject {
 public:
  static constexpr char kClassName[] = "ZWakeOnLAN";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZWakeOnLAN, ZObject>(this, name); }

  static constexpr int64_t kPort = 9;
  // The datagram goes out this many times, kInterval seconds apart.
  static constexpr int32_t kSendCount = 10;
  static constexpr double kInterval = 0.01;
  // The longest address whose packet still fits one UDP datagram.
  static constexpr uint64_t kMaximumAddressLength = (65507 - 6) / 16;

  static ZSmartPtr<ZWakeOnLAN> create();

  // A new packet for the address (normally 6 bytes); null for a null or
  // empty address or one longer than kMaximumAddressLength.
  ZSmartPtr<ZMutableData> magicPacket(const ZData* address);

  // Sends the packet kSendCount times to the target (IPv4 or IPv6), or to the
  // IPv4 broadcast address 255.255.255.255 when there is no usable target,
  // from a socket of the destination's address family. Blocks for about
  // 0.1 s. The result of the last send; an earlier failure does not stop
  // the sending. -5 and nothing sent for an address magicPacket refuses; the
  // socket's code and nothing sent when it cannot be opened, bound or (for
  // IPv4) allowed to broadcast. Tests that cannot listen on port 9 name
  // another.
  int32_t wake(const ZData* address, const ZSocketAddress* target, int64_t port = kPort);

 private:
  ZWakeOnLAN() = default;
};

class ZWakeCellular : public ZObject {
 public:
  static constexpr char kClassName[] = "ZWakeCellular";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZWakeCellular, ZObject>(this, name); }

  // A new instance of the platform's implementation; null when none is
  // registered.
  static ZSmartPtr<ZWakeCellular> create();

  virtual void wake() = 0;

 protected:
  ZWakeCellular() = default;
};
