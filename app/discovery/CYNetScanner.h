#pragma once
// The base of the computer lists that are filled by scanning: the LAN
// scanner (CYNetScannerLocal) and one scanner per group of stored computers
// (CYNetScannerStored). The server list creates and owns them, listens to
// their three lists and republishes the events to the list screens.
//
// A scanner is also a settings model: its parameters are edited on a
// settings screen, and its settingsDictionary is what the server list stores
// for it. The settings-model operations of this base answer nothing (null,
// -1); the subclasses answer their own keys.
//
// No network scanner exists in this build yet, so startScanning finds
// nothing and reports nothing; the lists fire only when someone fires them.
//
// Everything runs on the main thread.

#include <cstdint>

#include "app/settings/CYSettingsModel.h"
#include "foundation/ZCallback.h"

class MCYNetScannerOwner;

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

  // createWithSettings of {kTypeKey: type}.
  static ZSmartPtr<CYNetScanner> createWithType(const ZString* type, MCYNetScannerOwner* serverList);
  // A stored-computer scanner for kTypeStored, with the group uid and name of
  // the settings; for any other or a missing type a LAN scanner built from
  // the settings.
  static ZSmartPtr<CYNetScanner> createWithSettings(const ZDictionary* settings, MCYNetScannerOwner* serverList);
  // The localized title of a type; an unknown type is its own title.
  static ZSmartPtr<ZString> titleForType(const ZString* type);

  // The scanner's identity: for a stored-computer scanner the uid of its
  // group.
  ZSmartPtr<ZString> uid() const { return m_uid; }
  // Empties the three lists and lets go of the owner, so a scanner that
  // outlives its server list never reaches it: it then lists nothing. Fires
  // nothing. The server list calls it before it drops or replaces a scanner.
  void stop();

  // Equal uids, or both absent; only scanners are equal to scanners.
  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  ZSmartPtr<ZString> description() const override;

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override;
  ZSmartPtr<ZMutableArray> validate() override;

  // The value of kTypeKey in its settings.
  virtual ZSmartPtr<ZString> type() const = 0;
  // 1 for LAN scanners, 0 for stored groups: the server list keeps only the
  // latter among its group scanners.
  virtual int32_t isDiscoveryScanner() const = 0;
  virtual ZSmartPtr<ZDictionary> settingsDictionary() const = 0;
  // Starts a scan unless one runs; stops it and drops what it had not yet
  // reported.
  virtual void startScanning();
  virtual void stopScanning();
  virtual ZSmartPtr<ZString> title() const;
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
  ~CYNetScanner() override = default;

  // Not retained: the owner outlives the scanner, or stops it first.
  MCYNetScannerOwner* m_serverList = nullptr;
  ZSmartPtr<ZString> m_uid;
};
