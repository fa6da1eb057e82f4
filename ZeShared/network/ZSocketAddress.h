#pragma once
// A socket address: one IPv4 address, one IPv6 address or one local (path)
// socket name. Immutable once made, so it may be shared between threads. The
// system conversions (to and from the BSD records) live in the Posix
// implementation; everything else is portable.

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

struct sockaddr;

// Address kinds.
inline constexpr int32_t kZSocketFamilyNone = 0;
inline constexpr int32_t kZSocketFamilyIPv4 = 1;
inline constexpr int32_t kZSocketFamilyIPv6 = 2;
inline constexpr int32_t kZSocketFamilyLocal = 3;

class ZSocketAddress : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSocketAddress";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketAddress, ZObject>(this, name); }

  // Creators; each gives a new address or null.
  // From an address in network order.
  static ZSmartPtr<ZSocketAddress> createIPv4(uint32_t address);
  static ZSmartPtr<ZSocketAddress> anyIPv4() { return createIPv4(0); }
  // From the 16 bytes in network order.
  static ZSmartPtr<ZSocketAddress> createIPv6(const uint8_t* bytes);
  static ZSmartPtr<ZSocketAddress> anyIPv6();
  // Numeric text only, IPv4 tried first: a host name, a bracketed IPv6
  // literal, an empty or null text give null.
  static ZSmartPtr<ZSocketAddress> createWithString(const ZString* text);
  // From a BSD record; the port, when asked for, receives the record's port.
  static ZSmartPtr<ZSocketAddress> createWithSockaddr(const sockaddr* record, uint64_t length, int32_t* port);
  static ZSmartPtr<ZSocketAddress> createWithSockaddrData(const ZData* data, int32_t* port);

  // 0 and the address in network order (IPv4) or the 16 bytes (IPv6), or -1
  // for a null or non-numeric text.
  static int32_t parseIPv4(const ZString* text, uint32_t* address);
  static int32_t parseIPv6(const ZString* text, uint8_t* bytes);

  // --- System conversions (Posix implementation).
  // -1 for a null record, length 0 or an unknown family (logged).
  virtual int32_t setFromSockaddr(const sockaddr* record, uint64_t length, int32_t* port) = 0;
  // The BSD record for the port (taken modulo 65536); null for kind 0.
  virtual ZSmartPtr<ZData> sockaddrData(int32_t port) const = 0;
  // The same record into the buffer: -1 for kind 0, -4 when the capacity is
  // too small (nothing written).
  virtual int32_t getSockaddr(int32_t port, void* buffer, uint64_t capacity, uint64_t* length) const = 0;

  // --- Portable.
  // Network order; 0 unless IPv4.
  virtual uint32_t ipv4Address() const;
  virtual uint32_t ipv4AddressHostOrder() const;
  virtual const uint8_t* ipv6Address() const { return m_ipv6; }
  virtual int32_t family() const { return m_family; }
  // Dotted quad, the path, or eight four-digit hexadecimal groups with the
  // first longest run of zero groups written "::"; null for kind 0.
  virtual ZSmartPtr<ZString> stringValue() const;
  virtual ZSmartPtr<ZString> path() const { return m_path; }
  // Kind first, then the value; -1, 0 or 1.
  virtual int32_t compare(const ZSocketAddress* other) const;
  // 127.0.0.1 or ::1 exactly.
  virtual bool isLoopback() const;
  // 10/8, 172.16/12, 192.168/16, or IPv6 starting with 0xFD.
  virtual bool isPrivate() const;
  // 0.0.0.0 only.
  virtual bool isAny() const;

  // Kind 0 is equal to nothing, itself included.
  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  // "<sa: " text ">".
  ZSmartPtr<ZString> description() const override;

 protected:
  ZSocketAddress() = default;
  ~ZSocketAddress() override;

  int32_t m_family = kZSocketFamilyNone;
  // Network order.
  uint32_t m_ipv4 = 0;
  uint8_t m_ipv6[16] = {};
  ZSmartPtr<ZString> m_path;
};
