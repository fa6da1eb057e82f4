#pragma once
// The base of the computer lists that are filled by scanning: the LAN
// scanner (CYNetScannerLocal) and one scanner per group of stored computers
// (CYNetScannerStored). The server list creates and owns them, listens to
// their three lists and republishes the events to the list screens, which
// call the scanner operations (title, empty-list form, start, stop, refresh)
// themselves.
//
// A scanner is also a settings model: its parameters are edited on a
// settings screen, and its settingsDictionary is what the server list stores
// for it. The settings-model operations of this base answer nothing (null,
// -1); the subclasses answer their own keys.
//
// A scanner does not scan by itself: it owns one network scanner built for
// its current settings (rebuildNetScanner), relays that scanner's start,
// list and finish events to its own lists, turns each found computer into a
// CYServerInfo, and holds back lists that come faster than once a second:
// listeners get at most one list a second, always the newest, at the latest
// a second after it was reported, and the last list of a scan always before
// its finish. The hold-back runs on the main loop's clock.
//
// Everything runs on the main thread; the network scanners' events reach it
// through posting relays (ZNetScannerRelay), so it needs no lock.

#include <cstdint>
#include <limits>

#include "app/discovery/CYNetScannerForm.h"
#include "app/discovery/ZNetScannerRelay.h"
#include "app/settings/CYSettingsModel.h"
#include "foundation/ZCallback.h"
#include "foundation/ZTimer.h"

class CYServerInfo;
class MCYNetScannerOwner;
class ZNetScanner;
class ZNetScannerServer;

class CYNetScanner : public CYSettingsModel {
 public:
  static constexpr char kClassName[] = "CYNetScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYNetScanner, CYSettingsModel>(this, name); }

  // The settings key of the type, and the type keys.
  static constexpr char kTypeKey[] = "kNetScannerType";
  static constexpr char kTypeStored[] = "kNetScannerTypeStored";
  static constexpr char kTypeQC[] = "kNetScannerTypeQC";
  static constexpr char kTypeInet[] = "kNetScannerTypeInet";
  static constexpr char kTypeBonjour[] = "kNetScannerTypeBonjour";
  static constexpr char kTypeLocalNetwork[] = "kNetScannerTypeLocalNetwork";
  static constexpr char kTypeNetBIOS[] = "kNetScannerTypeNetBIOS";
  static constexpr char kTypeNetworkRange[] = "kNetScannerTypeNetworkRange";
  static constexpr char kTypeNetworkNetmask[] = "kNetScannerTypeNetworkNetmask";
  static constexpr char kTypeNetworkAddress[] = "kNetScannerTypeNetworkAddress";
  static constexpr char kTypeUnified[] = "kNetScannerTypeUnified";
  // The group of a stored-computer scanner, in its settings.
  static constexpr char kStoredCategoryUIDKey[] = "kNetScannerStoredCategoryUID";
  static constexpr char kStoredCategoryNameKey[] = "kNetScannerStoredCategoryName";
  // The shortest time between two deliveries of a list, in seconds.
  static constexpr double kDeliveryInterval = 1.0;

  // createWithSettings of {kTypeKey: type}.
  static ZSmartPtr<CYNetScanner> createWithType(const ZString* type, MCYNetScannerOwner* serverList);
  // A stored-computer scanner for kTypeStored, with the group uid and name of
  // the settings; for any other or a missing type a LAN scanner built from
  // the settings.
  static ZSmartPtr<CYNetScanner> createWithSettings(const ZDictionary* settings, MCYNetScannerOwner* serverList);
  // The localized title of a type; an unknown type is its own title.
  static ZSmartPtr<ZString> titleForType(const ZString* type);
  // The discovered-computer record of a found computer: named by its
  // Bonjour name, else its NetBIOS name, else its host name without the
  // domain (an address text stays whole), with one connection per confirmed
  // VNC, SSH, RDP and VELA service (a VELA service over UDP only when there
  // is none over TCP).
  static ZSmartPtr<CYServerInfo> serverInfoFromServer(ZNetScannerServer* server);

  // The scanner's identity: for a stored-computer scanner the uid of its
  // group.
  ZSmartPtr<ZString> uid() const { return m_uid; }
  // Stops and lets go of the network scanner, empties the three lists and
  // lets go of the owner, so a scanner that outlives its server list never
  // reaches it: it then lists nothing. Fires nothing and delivers no held
  // list. The server list calls it before it drops or replaces a scanner.
  void stop();
  // The network scanner of the current settings, or null.
  ZSmartPtr<ZNetScanner> netScanner() const { return m_netScanner; }

  // Equal uids, or both absent; only scanners are equal to scanners.
  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  ZSmartPtr<ZString> description() const override;

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override;
  ZSmartPtr<ZMutableArray> validate() override;

  // Drops the network scanner and builds one for the current settings,
  // attached to the relays (attachNetScanner); the base builds none.
  virtual void rebuildNetScanner();
  // The value of kTypeKey in its settings.
  virtual ZSmartPtr<ZString> type() const = 0;
  // 1 for LAN scanners, 0 for stored groups: the server list keeps only the
  // latter among its group scanners.
  virtual int32_t isDiscoveryScanner() const = 0;
  virtual ZSmartPtr<ZDictionary> settingsDictionary() const = 0;
  virtual bool isAvailable() = 0;
  // Starts a scan with the current settings unless one runs.
  virtual void startScanning();
  // Stops the scan and drops the list it has not delivered yet; fires
  // nothing.
  virtual void stopScanning();
  // Scans again with the current settings (Bonjour keeps browsing: nothing).
  // Settings that give no network scanner report an empty scan at once:
  // started, an empty list, finished.
  virtual void refresh();
  virtual ZSmartPtr<ZString> detailText() const;
  // Whether the list offers pull-to-refresh.
  virtual bool canRefresh() = 0;
  virtual bool isScanning() const;
  virtual ZSmartPtr<ZString> title() const;
  virtual ZSmartPtr<ZString> displayTitle() const;
  // What the list shows while empty, for the search text and the number of
  // records it shows; null for the list itself.
  virtual ZSmartPtr<CYNetScannerForm> emptyListForm(const ZString* searchText, uint64_t serverCount) = 0;
  virtual bool hasServers() = 0;
  virtual bool isEditable() const;
  // A new array of the scanner's current computers as settings records
  // (RFBServerSettings).
  virtual ZSmartPtr<ZArray> servers() = 0;

  // A scan started (scanner); a complete list of the CYServerInfo found so
  // far, never a difference (scanner, list); the scan ended (scanner).
  ZCallback<CYNetScanner*> m_scanStartedCallback;
  ZCallback<CYNetScanner*, ZArray*> m_serversUpdatedCallback;
  ZCallback<CYNetScanner*> m_scanFinishedCallback;

 protected:
  CYNetScanner() = default;
  ~CYNetScanner() override;

  // The first step of every rebuild: lets go of the network scanner (its
  // relays first) and of the held list, and forgets the last delivery.
  void dropNetScanner();
  // The last step: the scanner becomes the network scanner, its events
  // relayed.
  void attachNetScanner(ZNetScanner* scanner);
  // Ends a running scan at once: the network scanner stops, the held list is
  // delivered and the finish event goes out. Nothing when none runs.
  void finishScanNow();
  // The message of a list that has nothing matching a search text; null
  // without a search text.
  static ZSmartPtr<CYNetScannerForm> noMatchForm(const ZString* searchText);

  // Not retained: the owner outlives the scanner, or stops it first.
  MCYNetScannerOwner* m_serverList = nullptr;
  ZSmartPtr<ZString> m_uid;

 private:
  static constexpr double kNever = -std::numeric_limits<double>::infinity();

  void netScannerStarted(ZNetScanner* scanner);
  void netScannerUpdated(ZNetScanner* scanner, ZArray* servers);
  void netScannerFinished(ZNetScanner* scanner);
  void flushPendingServers();
  void deliveryTimerFired(ZTimer* timer);
  void invalidateDeliveryTimer();
  // Fires the three lists of an empty scan.
  void reportEmptyScan();
  static double now();

  ZSmartPtr<ZNetScanner> m_netScanner;
  ZSmartPtr<ZTimer> m_deliveryTimer;
  double m_lastDeliveryTime = kNever;
  ZSmartPtr<ZArray> m_pendingServers;
  ZNetScannerRelay<CYNetScanner> m_relay{this};
};
