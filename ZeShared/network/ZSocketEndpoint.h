#pragma once
// What a socket connects to or hears from: an address with a port
// (ZSocketEndpoint), or a host name with a port that the connector resolves
// when it uses it (ZHostEndpoint). ZSocketFactory lets a caller supply sockets
// of another kind than the system's.

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "network/ZSocketAddress.h"

class ZServerSocket;
class ZSocket;

class ZSocketEndpoint : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSocketEndpoint";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketEndpoint, ZObject>(this, name); }

  // Null for a null address.
  static ZSmartPtr<ZSocketEndpoint> create(ZSocketAddress* address, int64_t port);
  static ZSmartPtr<ZSocketEndpoint> createIPv4(uint32_t address, int64_t port);
  static ZSmartPtr<ZSocketEndpoint> createIPv6(const uint8_t* bytes, int64_t port);
  // Null when the text is not a numeric address.
  static ZSmartPtr<ZSocketEndpoint> createWithString(const ZString* text, int64_t port);
  // Address and port from a BSD record; null when the family is unknown.
  static ZSmartPtr<ZSocketEndpoint> createWithSockaddr(const sockaddr* record, uint64_t length);
  static ZSmartPtr<ZSocketEndpoint> createWithSockaddrData(const ZData* data);

  ZSocketAddress* address() const { return m_address.get(); }
  int64_t port() const { return m_port; }
  void setPort(int64_t port) { m_port = port; }
  // Replaces address and port from a BSD record: 0, or -1 with nothing changed.
  int32_t setFromSockaddr(const sockaddr* record, uint64_t length);
  // The address's BSD record for the endpoint's port.
  ZSmartPtr<ZData> sockaddrData() const;
  int32_t getSockaddr(void* buffer, uint64_t capacity, uint64_t* length) const;

  // A TCP socket of the endpoint's family bound to it, ready to listen; null
  // when creation or binding fails.
  ZSmartPtr<ZServerSocket> createServerSocket(bool reuseAddress) const;
  // A UDP socket bound to the endpoint; null on failure.
  ZSmartPtr<ZSocket> createBoundUDPSocket() const;

  // The addresses, then the ports; -1, 0 or 1.
  virtual int32_t compare(const ZSocketEndpoint* other) const;

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  // A local path alone; otherwise the address text and ":port", IPv6 text
  // without brackets.
  ZSmartPtr<ZString> description() const override;
  ZSmartPtr<ZObject> copy() const override;

 private:
  ZSocketEndpoint(ZSocketAddress* address, int64_t port) : m_address(address), m_port(port) {}

  ZSmartPtr<ZSocketAddress> m_address;
  int64_t m_port;
};

class ZHostEndpoint : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHostEndpoint";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHostEndpoint, ZObject>(this, name); }

  static ZSmartPtr<ZHostEndpoint> create(ZString* host, int64_t port);

  ZString* host() const { return m_host.get(); }
  int64_t port() const { return m_port; }

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  // The host and ":port".
  ZSmartPtr<ZString> description() const override;

 private:
  ZHostEndpoint(ZString* host, int64_t port) : m_host(host), m_port(port) {}

  ZSmartPtr<ZString> m_host;
  int64_t m_port;
};

class ZSocketFactory : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSocketFactory";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketFactory, ZObject>(this, name); }

  // A socket of the address kind, or null.
  virtual ZSmartPtr<ZSocket> createSocket(int32_t family) = 0;

 protected:
  ZSocketFactory() = default;
};
