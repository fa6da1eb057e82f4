#pragma once
// The computer list of one group of stored computers: its computers are the
// server list's computers of the group. One exists per group; the group
// "__allServers__" ("All Computers") holds every stored computer. The
// scanner is also the settings model of the group-name form.
//
// Made through the class registry by its class name, so a test can put its
// own subclass first.

#include "app/discovery/CYNetScanner.h"

class RFBServerSettings;

class CYNetScannerStored : public CYNetScanner {
 public:
  static constexpr char kClassName[] = "CYNetScannerStored";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYNetScannerStored, CYNetScanner>(this, name); }

  // The message key of a group without a name.
  static constexpr char kErrorCategoryName[] = "kNetScannerErrorCategoryName";

  // A new scanner of the group; without a uid a new random one, without a
  // name the empty text. Null when no implementation is registered.
  static ZSmartPtr<CYNetScannerStored> create(MCYNetScannerOwner* serverList, const ZString* uid, const ZString* name);

  // A new scanner of the same server list, uid and name: what the group-name
  // form edits.
  ZSmartPtr<ZObject> copy() const override;
  ZSmartPtr<ZString> type() const override;
  int32_t isDiscoveryScanner() const override { return 0; }
  // {kTypeKey: kTypeStored, kStoredCategoryUIDKey: uid, kStoredCategoryNameKey:
  // name}, the last two only when set.
  ZSmartPtr<ZDictionary> settingsDictionary() const override;
  // The group's name.
  ZSmartPtr<ZString> title() const override { return groupName(); }
  // The owner's computers of the group; empty once stopped.
  ZSmartPtr<ZArray> servers() override;
  // Whether the owner holds any computer of the group.
  bool hasServers() override;
  // False for "All Computers".
  bool isEditable() const override;
  // A group's check of which computers answer can always run.
  bool isAvailable() override { return true; }
  // While the group holds a computer of a known connection type.
  bool canRefresh() override;
  // No match for a search (whatever the group holds); nothing while the
  // group lists computers; the welcome form (its logged-in kind while the
  // cloud account is logged in) for "All Computers", and for the only group
  // while nothing is stored; else the empty group's message.
  ZSmartPtr<CYNetScannerForm> emptyListForm(const ZString* searchText, uint64_t serverCount) override;

  // A sweep of the probe candidates, so the lists can mark who answers.
  void rebuildNetScanner() override;
  // What the group's check of which computers answer probes: one record per
  // directly reached VNC or RDP computer (no agent, SSH tunnel or RD gateway),
  // named by its address text, with a service of its type on its own port.
  ZSmartPtr<ZMutableArray> probeCandidates();

  void setGroupName(const ZString* name);
  ZSmartPtr<ZString> groupName() const { return m_groupName; }

  // The group-name form: kStoredCategoryNameKey is the one key.
  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  ZSmartPtr<ZMutableArray> validate() override;

  // For the registry; create() sets it up.
  CYNetScannerStored() = default;

 private:
  bool isAllServers() const;
  static bool isProbed(RFBServerSettings* record);

  ZSmartPtr<ZString> m_groupName;
};
