#pragma once
// The computer list of the local network: one class for every method
// (Bonjour, a sweep of an interface's subnet, an address range, a netmask,
// one address, and the unified "Nearby Computers"), told apart by the type
// key in its settings. The server list creates one unified scanner at
// start-up; it empties the scan results when a scan starts and refills them
// with each list the scanner reports.
//
// Made through the class registry by its class name, so a test can put its
// own subclass first.

#include "app/discovery/CYNetScanner.h"

class CYNetScannerLocal : public CYNetScanner {
 public:
  static constexpr char kClassName[] = "CYNetScannerLocal";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYNetScannerLocal, CYNetScanner>(this, name); }

  // The uid of the unified scanner, whatever uid it is given.
  static constexpr char kUnifiedScannerUID[] = "__unifiedScanner__";
  // Settings keys.
  static constexpr char kSubnetIfaceKey[] = "kNetScannerSubnetIface";
  static constexpr char kSubnetIPStartKey[] = "kNetScannerSubnetIPStart";
  static constexpr char kSubnetIPEndKey[] = "kNetScannerSubnetIPEnd";
  static constexpr char kSubnetIPMaskKey[] = "kNetScannerSubnetIPMask";
  static constexpr char kSubnetMaskBitsKey[] = "kNetScannerSubnetMaskBits";
  static constexpr char kSubnetIPKey[] = "kNetScannerSubnetIP";
  static constexpr char kScanRFBKey[] = "kNetScannerSubnetScanRFB";
  static constexpr char kRFBPortKey[] = "kNetScannerSubnetRFBPort";
  static constexpr char kScanRDPKey[] = "kNetScannerSubnetScanRDP";
  static constexpr char kRDPPortKey[] = "kNetScannerSubnetRDPPort";
  static constexpr char kScanSSHKey[] = "kNetScannerSubnetScanSSH";
  static constexpr char kSSHPortKey[] = "kNetScannerSubnetSSHPort";
  static constexpr char kUnifiedUseLANKey[] = "kNetScannerUnifiedUseLAN";
  // Set while the interface of a local-network or NetBIOS scanner is gone.
  static constexpr char kSubnetIfaceUnavailableKey[] = "kNetScannerSubnetIfaceUnavailable";

  // A new scanner over a copy of the settings, its defaults applied; without
  // a uid a new random one (the unified scanner's is kUnifiedScannerUID).
  // Null when no implementation is registered.
  static ZSmartPtr<CYNetScannerLocal> create(const ZDictionary* settings, MCYNetScannerOwner* serverList,
                                             const ZString* uid);

  ZSmartPtr<ZString> type() const override;
  int32_t isDiscoveryScanner() const override { return 1; }
  // The settings themselves, not a copy.
  ZSmartPtr<ZDictionary> settingsDictionary() const override { return m_settings; }
  // One settings record per VNC, RDP or VELA connection of each discovered
  // computer (one record without a connection for a computer that has
  // none), named with the protocol when a computer has several. A computer
  // found again with the same connection keeps its record's uid.
  ZSmartPtr<ZArray> servers() override;
  // Whether the network scanner can work now; false while there is none.
  bool isAvailable() override;
  // Not for Bonjour, which keeps browsing; for the unified scanner while it
  // sweeps the local network besides Bonjour.
  bool canRefresh() override;
  // A message always: Bonjour's own, the missing interface, no match for
  // the search, scanning, or nothing found.
  ZSmartPtr<CYNetScannerForm> emptyListForm(const ZString* searchText, uint64_t serverCount) override;
  bool hasServers() override { return m_scanResults->count() > 0; }

  // The discovered computers (CYServerInfo) themselves, not a copy: the
  // server list maintains them.
  ZSmartPtr<ZMutableArray> scanResults() const { return m_scanResults; }
  // Replaces them by a new empty array.
  void clearScanResults();

  // The settings as the form edits them. The LAN scanner's settings screen
  // does not exist yet: its form has no items.
  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;

  // For the registry; create() sets it up.
  CYNetScannerLocal() = default;

 private:
  // Sets each missing key of the type to its default; never changes a value.
  void applyDefaults();
  bool isType(const char* type) const;

  ZSmartPtr<ZMutableDictionary> m_settings = ZMutableDictionary::create();
  ZSmartPtr<ZMutableArray> m_scanResults = ZMutableArray::create();
  ZSmartPtr<ZArray> m_lastServers;
};
