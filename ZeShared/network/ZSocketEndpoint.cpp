#include "network/ZSocketEndpoint.h"

#include "network/ZNetworkResults.h"
#include "network/ZSocket.h"

ZSmartPtr<ZSocketEndpoint> ZSocketEndpoint::create(ZSocketAddress* address, int64_t port) {
  if (!address) return nullptr;
  return ZSmartPtr<ZSocketEndpoint>(new ZSocketEndpoint(address, port));
}

ZSmartPtr<ZSocketEndpoint> ZSocketEndpoint::createIPv4(uint32_t address, int64_t port) {
  return create(ZSocketAddress::createIPv4(address).get(), port);
}

ZSmartPtr<ZSocketEndpoint> ZSocketEndpoint::createIPv6(const uint8_t* bytes, int64_t port) {
  return create(ZSocketAddress::createIPv6(bytes).get(), port);
}

ZSmartPtr<ZSocketEndpoint> ZSocketEndpoint::createWithString(const ZString* text, int64_t port) {
  return create(ZSocketAddress::createWithString(text).get(), port);
}

ZSmartPtr<ZSocketEndpoint> ZSocketEndpoint::createWithSockaddr(const sockaddr* record, uint64_t length) {
  int32_t port = 0;
  const ZSmartPtr<ZSocketAddress> address = ZSocketAddress::createWithSockaddr(record, length, &port);
  return create(address.get(), port);
}

ZSmartPtr<ZSocketEndpoint> ZSocketEndpoint::createWithSockaddrData(const ZData* data) {
  if (!data) return nullptr;
  int32_t port = 0;
  const ZSmartPtr<ZSocketAddress> address = ZSocketAddress::createWithSockaddrData(data, &port);
  return create(address.get(), port);
}

int32_t ZSocketEndpoint::setFromSockaddr(const sockaddr* record, uint64_t length) {
  // A new address: addresses stay immutable, since others may share this one.
  int32_t port = 0;
  const ZSmartPtr<ZSocketAddress> address = ZSocketAddress::createWithSockaddr(record, length, &port);
  if (!address) return kZResultFail;
  m_address = address;
  m_port = port;
  return 0;
}

ZSmartPtr<ZData> ZSocketEndpoint::sockaddrData() const { return m_address->sockaddrData(static_cast<int32_t>(m_port)); }

int32_t ZSocketEndpoint::getSockaddr(void* buffer, uint64_t capacity, uint64_t* length) const {
  return m_address->getSockaddr(static_cast<int32_t>(m_port), buffer, capacity, length);
}

ZSmartPtr<ZServerSocket> ZSocketEndpoint::createServerSocket(bool reuseAddress) const {
  const ZSmartPtr<ZServerSocket> socket =
      zCast<ZServerSocket>(ZSocket::create(m_address->family(), kZSocketKindTCP, reuseAddress));
  if (!socket || socket->bind(this) != 0) return nullptr;
  return socket;
}

ZSmartPtr<ZSocket> ZSocketEndpoint::createBoundUDPSocket() const {
  const ZSmartPtr<ZSocket> socket = ZSocket::createReusable(m_address->family(), kZSocketKindUDP);
  if (!socket || socket->bind(this) != 0) return nullptr;
  return socket;
}

int32_t ZSocketEndpoint::compare(const ZSocketEndpoint* other) const {
  if (!other) return 1;
  if (const int32_t order = m_address->compare(other->m_address.get())) return order;
  return m_port == other->m_port ? 0 : (m_port < other->m_port ? -1 : 1);
}

bool ZSocketEndpoint::isEqual(const ZObject* other) const {
  const auto* endpoint = zCastBorrowed<ZSocketEndpoint>(other);
  return endpoint && m_port == endpoint->m_port && m_address->isEqual(endpoint->m_address.get());
}

uint64_t ZSocketEndpoint::hash() const { return m_address->hash() ^ static_cast<uint64_t>(m_port); }

ZSmartPtr<ZString> ZSocketEndpoint::description() const {
  ZSmartPtr<ZString> text = m_address->stringValue();
  if (m_address->family() == kZSocketFamilyLocal) return text;
  ZSmartPtr<ZMutableString> described = ZMutableString::createWithString(text.get());
  described->appendCFormat(":%d", m_port);
  return described;
}

ZSmartPtr<ZObject> ZSocketEndpoint::copy() const {
  const ZSmartPtr<ZSocketAddress> address = zCopyAs<ZSocketAddress>(m_address.get());
  return create(address.get(), m_port);
}

ZSmartPtr<ZHostEndpoint> ZHostEndpoint::create(ZString* host, int64_t port) {
  return ZSmartPtr<ZHostEndpoint>(new ZHostEndpoint(host, port));
}

bool ZHostEndpoint::isEqual(const ZObject* other) const {
  const auto* endpoint = zCastBorrowed<ZHostEndpoint>(other);
  return endpoint && m_port == endpoint->m_port && ZObject::isEqualObjects(m_host.get(), endpoint->m_host.get());
}

uint64_t ZHostEndpoint::hash() const { return (m_host ? m_host->hash() : 0) ^ static_cast<uint64_t>(m_port); }

ZSmartPtr<ZString> ZHostEndpoint::description() const {
  ZSmartPtr<ZMutableString> described = ZMutableString::createWithString(m_host.get());
  described->appendCFormat(":%d", m_port);
  return described;
}
