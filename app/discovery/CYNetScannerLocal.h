#pragma once
// The computer list of the local network: one class for every method
// (Bonjour, a sweep of an interface's subnet, an address range, a netmask,
// one address, and the unified "Nearby Computers"), told apart by the type
// key in its settings. The server list creates one unified scanner at
// start-up; it empties the scan results when a scan starts and refills them
// with each list the scanner reports.
//
// The scanner is also the settings model of its own form: a change stops a
// running scan (with its finish event) and applies the defaults again, and
// takes effect at the next start or refresh, which build the network
// scanner anew. The unified scanner's LAN switch is kept in the application
// settings too, so a new scanner starts with it.
//
// Made through the class registry by its class name, so a test can put its
// own subclass first.

#include "app/discovery/CYNetScanner.h"

class ZNetScannerBonjour;
class ZNetScannerSubnet;

class CYNetScannerLocal : public CYNetScanner {
 public:
  static constexpr char kClassName[] = "CYNetScannerLocal";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYNetScannerLocal, CYNetScanner>(this, name); }

  // The uid of the unified scanner, whatever uid it is given.
  static constexpr char kUnifiedScannerUID[] = "__unifiedScanner__";
  // Settings keys.
  static constexpr char kSubnetIfaceKey[] = "kNetScannerSubnetIface";
  static constexpr char kSubnetIfaceFriendlyNameKey[] = "kNetScannerSubnetIfaceFriendlyName";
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
  // The model kinds of the form: everything, the main keys, the probe keys.
  static constexpr char kModelKind[] = "kNetScannerModel";
  static constexpr char kModelMainParams[] = "kNetScannerModelMainParams";
  static constexpr char kModelAdditionalParams[] = "kNetScannerModelAdditionalParams";
  // The message keys of the failed checks.
  static constexpr char kErrorIPStart[] = "kNetScannerErrorIPStart";
  static constexpr char kErrorIPEnd[] = "kNetScannerErrorIPEnd";
  static constexpr char kErrorIPMask[] = "kNetScannerErrorIPMask";
  static constexpr char kErrorMaskBits[] = "kNetScannerErrorMaskBits";
  static constexpr char kErrorIP[] = "kNetScannerErrorIP";
  // The prefix lengths a netmask scanner accepts.
  static constexpr int32_t kMinMaskBits = 8;
  static constexpr int32_t kMaxMaskBits = 32;

  // A new scanner over a copy of the settings, its defaults applied; without
  // a uid a new random one (the unified scanner's is kUnifiedScannerUID).
  // Null when no implementation is registered.
  static ZSmartPtr<CYNetScannerLocal> create(const ZDictionary* settings, MCYNetScannerOwner* serverList,
                                             const ZString* uid);

  // A new scanner of the same settings, server list and uid.
  ZSmartPtr<ZObject> copy() const override;
  ZSmartPtr<ZString> type() const override;
  int32_t isDiscoveryScanner() const override { return 1; }
  // The settings themselves, not a copy.
  ZSmartPtr<ZDictionary> settingsDictionary() const override { return m_settings; }
  // One settings record per VNC, RDP or VELA connection of each discovered
  // computer (one record without a connection for a computer that has
  // none), named with the protocol when a computer has several. A computer
  // found again with the same connection keeps its record's uid.
  ZSmartPtr<ZArray> servers() override;
  // Builds the network scanner for the settings: Bonjour; a sweep of the
  // chosen interface's subnet (none while the interface is missing or has
  // no IPv4 address), of the range, the netmask or the address; or the
  // unified scanner's union: Bonjour (made once and kept) and, with the LAN
  // switch on, a NetBIOS sweep of every private interface but the cellular
  // one.
  void rebuildNetScanner() override;
  // Whether the network scanner can work now; for a local-network or
  // NetBIOS scanner also whether its interface exists.
  bool isAvailable() override;
  // Not for Bonjour, which keeps browsing; for the unified scanner while it
  // sweeps the local network besides Bonjour.
  bool canRefresh() override;
  // For a local-network or NetBIOS scanner the title and the interface's
  // friendly name.
  ZSmartPtr<ZString> displayTitle() const override;
  // What the scanner covers: the interface with its address and prefix, the
  // range, the network or the address.
  ZSmartPtr<ZString> detailText() const override;
  // A message always: Bonjour's own, the missing interface, no match for
  // the search, scanning, or nothing found.
  ZSmartPtr<CYNetScannerForm> emptyListForm(const ZString* searchText, uint64_t serverCount) override;
  bool hasServers() override { return m_scanResults->count() > 0; }

  // The discovered computers (CYServerInfo) themselves, not a copy: the
  // server list maintains them.
  ZSmartPtr<ZMutableArray> scanResults() const { return m_scanResults; }
  // Replaces them by a new empty array.
  void clearScanResults();

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  // Always 0; see the class comment.
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  // The items of a model kind (the options are not used): a plain key
  // string per parameter; the unified scanner's form is its LAN switch.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  // Errors for the missing addresses and a prefix length outside 8..32.
  ZSmartPtr<ZMutableArray> validate() override;

  // The Bonjour scanner of the local network's types: VNC, the agent while
  // agent connections are allowed, VELA over TCP and UDP.
  static ZSmartPtr<ZNetScannerBonjour> bonjourScanner();
  // The interface's friendly name from the active interfaces, else the
  // name itself.
  static ZSmartPtr<ZString> friendlyNameForInterface(const ZString* name);
  // The number of leading one bits of an interface record's netmask, 0
  // without one.
  static int32_t prefixLength(const ZDictionary* interface);

  // For the registry; create() sets it up.
  CYNetScannerLocal() = default;

 private:
  // Sets each missing key of the type to its default; never changes a value.
  void applyDefaults();
  bool isType(const char* type) const;
  bool isInterfaceType() const;
  // Whether the unified scanner includes Bonjour (no policy says otherwise).
  static bool bonjourAllowed();
  ZSmartPtr<ZNetScanner> unifiedScanner();
  // The sweep of an interface's subnet (the given record, else the chosen
  // interface) set up for the type; null without an IPv4 address.
  ZSmartPtr<ZNetScannerSubnet> subnetScannerForInterface(const ZString* kind, const ZDictionary* interface);
  // The VNC and RDP probes of the settings.
  void applyProbeSettings(ZNetScannerSubnet* subnet);
  // The chosen interface's record, or null.
  ZSmartPtr<ZDictionary> chosenInterface() const;
  // Sets or clears the unavailable flag of an interface type by whether its
  // interface exists.
  void updateInterfaceAvailability();
  // The main and the probe keys of the type, in form order.
  void addMainParameterKeys(ZMutableArray* items) const;
  void addProbeParameterKeys(ZMutableArray* items) const;
  ZSmartPtr<ZString> text(const char* key) const;

  ZSmartPtr<ZMutableDictionary> m_settings = ZMutableDictionary::create();
  ZSmartPtr<ZNetScanner> m_bonjourScanner;
  ZSmartPtr<ZMutableArray> m_scanResults = ZMutableArray::create();
  ZSmartPtr<ZArray> m_lastServers;
};
