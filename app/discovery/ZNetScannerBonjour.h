#pragma once
// The Bonjour scanner: finds computers that announce remote-access services
// by DNS service discovery and reports one record per host, with one
// confirmed service per announced service. It keeps browsing until stopped
// and never reports the start or the end of a scan; its host names win in
// the union's merge.
//
// This level holds what every implementation shares: the service types, their
// codes and the TXT record reader. The implementation is found through the
// class registry under this class's name.

#include <cstdint>

#include "app/discovery/ZNetScanner.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"

class ZNetScannerBonjour : public ZNetScanner {
 public:
  static constexpr char kClassName[] = "ZNetScannerBonjour";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override;

  // The code of a type the table does not know.
  static constexpr int32_t kUnknownType = -1;

  // The first registered implementation that is available, else the first
  // one; null when none is registered.
  static ZSmartPtr<ZNetScannerBonjour> create();

  void refresh() override {}
  // Stops browsing and keeps a copy of the types for the next start: 0, or
  // -1 for an empty array (which replaces the old types all the same).
  virtual int32_t setServiceTypes(const ZArray* types);
  ZSmartPtr<ZArray> serviceTypes() const { return m_serviceTypes; }

  // The service type code of a Bonjour type text ("_rfb._tcp" 0, ...); one
  // trailing dot is ignored; kUnknownType for any other text.
  static int32_t serviceTypeCode(const ZString* type);
  // The key-value pairs of a TXT record in wire form: null for 1 byte or
  // less; entries of exactly one "=" in valid UTF-8, a later key replacing
  // an earlier one; an entry longer than the bytes left ends the walk.
  static ZSmartPtr<ZMutableDictionary> parseTXTRecord(const uint8_t* bytes, uint64_t length);

 protected:
  ZNetScannerBonjour();
  ~ZNetScannerBonjour() override = default;

  // Fires the updated list with the new list.
  void reportServers(ZArray* servers);

  ZSmartPtr<ZArray> m_serviceTypes;
};
