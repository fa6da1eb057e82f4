#include "network/ZWakeOnLAN.h"

#include <cstring>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZThread.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocket.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocketEndpoint.h"

namespace {

constexpr uint64_t kSynchronisationLength = 6;
constexpr uint32_t kRepetitions = 16;
// 255.255.255.255 in network order.
constexpr uint32_t kBroadcast = 0xFFFFFFFF;
// How long one send may wait for room in the socket's buffer.
constexpr double kSendWait = 1.0;

}  // namespace

ZSmartPtr<ZWakeOnLAN> ZWakeOnLAN::create() { return ZSmartPtr<ZWakeOnLAN>(new ZWakeOnLAN()); }

ZSmartPtr<ZMutableData> ZWakeOnLAN::magicPacket(const ZData* address) {
  if (!address || address->length() == 0 || address->length() > kMaximumAddressLength) return nullptr;
  const uint64_t length = address->length();
  ZSmartPtr<ZMutableData> packet = ZMutableData::createWithLength(kSynchronisationLength + kRepetitions * length);
  if (!packet) return nullptr;
  uint8_t* bytes = packet->mutableBytes();
  std::memset(bytes, 0xFF, kSynchronisationLength);
  for (uint32_t copy = 0; copy < kRepetitions; ++copy)
    std::memcpy(bytes + kSynchronisationLength + copy * length, address->bytes(), length);
  return packet;
}

int32_t ZWakeOnLAN::wake(const ZData* address, const ZSocketAddress* target, int64_t port) {
  ZSmartPtr<ZMutableData> packet = magicPacket(address);
  if (!packet) return kZResultInvalidArguments;
  ZSmartPtr<ZSocketEndpoint> destination;
  if (target && (target->family() == kZSocketFamilyIPv4 || target->family() == kZSocketFamilyIPv6))
    destination = ZSocketEndpoint::create(const_cast<ZSocketAddress*>(target), port);
  if (!destination) destination = ZSocketEndpoint::createIPv4(kBroadcast, port);

  // The socket speaks the destination's family: an IPv4 socket cannot send
  // to an IPv6 computer.
  const int32_t family = destination->address()->family();
  ZSmartPtr<ZSocket> socket = ZSocket::createUDP(family);
  ZSmartPtr<ZSocketAddress> any = family == kZSocketFamilyIPv6 ? ZSocketAddress::anyIPv6() : ZSocketAddress::anyIPv4();
  if (!socket) return kZResultFail;
  if (const int32_t bound = socket->bind(ZSocketEndpoint::create(any.get(), 0).get()); bound != 0) return bound;
  if (family == kZSocketFamilyIPv4) {
    if (const int32_t allowed = socket->setBroadcast(1); allowed != 0) return allowed;
  }

  int32_t result = 0;
  for (int32_t attempt = 0; attempt < kSendCount; ++attempt) {
    uint64_t sent = 0;
    result = socket->send(packet->bytes(), packet->length(), &sent, destination.get());
    if (result == kZResultInProgress && socket->waitWritable(kSendWait) == 0)
      result = socket->send(packet->bytes(), packet->length(), &sent, destination.get());
    // A datagram goes whole or not at all.
    if (result == 0 && sent != packet->length()) result = kZResultFail;
    ZThread::sleep(kInterval);
  }
  return result;
}

ZSmartPtr<ZWakeCellular> ZWakeCellular::create() { return ZClassFactory::shared()->createInstanceOf<ZWakeCellular>(); }
