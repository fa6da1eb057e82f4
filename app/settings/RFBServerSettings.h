#pragma once
// The record of one remote computer: everything known about how to reach it
// and how to run a session with it, as a typed view over the record's one
// settings dictionary (owned by CYCommonSettings). Every stored computer,
// one-off link, discovered computer and live session holds one.
//
// The class is the base of one class per protocol, each registered with the
// class registry under the interface name "RFBServerSettings" and accepting
// exactly one "connectionType" ("connectionTypeVNC", "connectionTypeRDP",
// "connectionTypeCYP"). The factories ask each registered class in turn and
// fall back to a plain RFBServerSettings when none accepts the type: such a
// record has the common defaults, port 0, no protocol secrets, no displays
// and the empty display name.
//
// Besides the dictionary a record has an owner (the keychain that holds its
// item, null for none) and two flags: secretsLoaded (the keychain item has
// been read into the dictionary, or the creator said it holds the secrets)
// and secretsChanged (a secret or a store-credentials flag changed since the
// record was made, so the next save writes the item). Both flags only ever
// turn YES.
//
// Reading goes through objectForKey: a secret key first loads the secrets
// once; "agent.machineUID" is derived from "address" (the machine id followed
// by the cloud domain suffix); "categories" falls back to the older single
// category; any other key is the dictionary's value, else the protocol's
// default. Writing through setObjectForKey marks secret keys changed, keeps
// the machine id inside "address", writes the common defaults back and tells
// the class (settingsDidChange). The dictionary accessors below read and
// write the dictionary itself, without defaults or change hooks.

#include <cstdint>
#include <mutex>

#include "app/settings/CYCommonSettings.h"
#include "foundation/ZData.h"
#include "security/ZKeychain.h"

class SSHServerSettings;
class ZError;
class ZURL;

class RFBServerSettings : public CYCommonSettings {
 public:
  static constexpr char kClassName[] = "RFBServerSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBServerSettings, CYCommonSettings>(this, name); }

  // The agent kind: reached directly at the address, through a local agent,
  // or through the cloud account by machine id.
  static constexpr char kAgentKindKey[] = "agent.useAgentKind";
  static constexpr char kAgentNone[] = "agent.useAgentNone";
  static constexpr char kAgentLocal[] = "agent.useLocal";
  static constexpr char kAgentCloud[] = "agent.useCloud";

  static constexpr char kConnectionTypeKey[] = "connectionType";
  static constexpr char kConnectionTypeVNC[] = "connectionTypeVNC";
  static constexpr char kConnectionTypeRDP[] = "connectionTypeRDP";
  static constexpr char kConnectionTypeCYP[] = "connectionTypeCYP";

  // Shown by description in place of every secret value.
  static constexpr char kRedacted[] = "<redacted>";

  // --- Creating records

  // A record of the class that accepts the dictionary's "connectionType"
  // (chosen before the defaults are written, so an empty dictionary gives a
  // plain record), over a copy of the dictionary with the overrides copied on
  // top and the common defaults written. A null dictionary counts as an empty
  // one. The owner is null; the caller sets it.
  static ZSmartPtr<RFBServerSettings> createWithDictionary(const ZDictionary* settings,
                                                           const ZDictionary* overrides = nullptr,
                                                           bool secretsLoaded = false);
  // A record of the class that accepts the type (plain for null) with the
  // type, name and address set, the defaults written and the owner set.
  static ZSmartPtr<RFBServerSettings> createWithType(const ZString* connectionType, const ZString* name,
                                                     const ZString* address, ZKeychain* owner);
  // A computer of the cloud account: createWithType, then the machine id and
  // the agent kind "agent.useCloud", both through setObjectForKey.
  static ZSmartPtr<RFBServerSettings> createForCloudComputer(const ZString* connectionType, const ZString* name,
                                                             const ZString* machineUID, ZKeychain* owner);
  // The index-th implementation registered under "RFBServerSettings", new;
  // null when the registry cannot create it or it is no RFBServerSettings.
  static ZSmartPtr<RFBServerSettings> implementationAt(uint64_t index);

  // --- Links
  //
  // A link names a computer that need not be in the list ("vnc://host:5901",
  // "calyra://host?type=rdp&...", a cloud computer's id under the cloud or
  // product domain suffix). What a link makes is a one-off record: the
  // caller marks it "settings.doNotSaveSettings" and connects with the
  // returned connect options. Links and their dictionaries carry passwords:
  // they are never logged or described.

  // The connect option of a link that asks for file transfer.
  static constexpr uint32_t kConnectOptionFileTransfer = 4;

  // dictionaryFromURL, createWithURLDictionary, then the record's own
  // importLegacyKeys of the same dictionary, then validate: a record that
  // fails validation (say a tunnel port of 0) is refused with the first
  // error's text. On failure null, the error set and the options 0. The
  // owner is the server list's keychain, or null without a server list.
  static ZSmartPtr<RFBServerSettings> createWithURL(const ZURL* url, ZSmartPtr<ZError>* error, uint32_t* options,
                                                    ZKeychain* owner);
  // The record a link's flat dictionary names, before any import: host
  // ("urlHost", else "host"), cloud computer by suffix, connection type by
  // scheme or "type", "token" as the cloud connect token. Errors: "Host is
  // not set", "Invalid Computer ID", "URL must contain 'type' parameter",
  // the localized "Unknown connection type '%s'".
  static ZSmartPtr<RFBServerSettings> createWithURLDictionary(const ZDictionary* values, ZSmartPtr<ZError>* error,
                                                              uint32_t* options, ZKeychain* owner);
  // The link's query and fragment parameters (the fragment's win), then
  // "urlScheme", "urlHost", "urlUser", "urlPassword", "urlPort" (a number)
  // and "urlPath" for the parts the URL has. No import reads "urlUser" or
  // "urlPassword": a login written into a link's address is never used.
  static ZSmartPtr<ZMutableDictionary> dictionaryFromURL(const ZURL* url);
  // A link that opens this stored computer with changed parameters: a copy
  // marked "settings.doNotSaveSettings" that imports only the display and
  // performance parameters (desktop size, colour depth, scale, performance
  // switches, codecs, VELA scaling and quality), so a link can neither
  // reroute the computer, add a tunnel or gateway, change credentials or
  // certificate checking, nor share files or printers, and nothing of it is
  // stored.
  ZSmartPtr<RFBServerSettings> copyForStoredLink(const ZDictionary* parameters) const;

  // Whether "connectionType" is one of the three known types; the server
  // list stores known records split into parts and unknown ones whole.
  bool isKnownConnectionType() const;
  // Writes each absent common default into the dictionary itself: in order
  // "connectionType" "connectionTypeVNC", "serverUid" a new GUID text,
  // "privacy.storeThumbnail" YES, "hideLocalCursor" NO, "alwaysShowCursor"
  // NO, "droid.keyboardType" "droid.keyboardType.auto" (also over the two
  // old software values), "serverKeyboardLayout" "en-US", "hostOS" "other",
  // "agent.useAgentKind" "agent.useAgentNone". A protocol default does not
  // count as present.
  void applyDefaults();
  // Whether the dictionary holds a value under any key the keychain item
  // keeps (keychainKeys).
  bool hasSecretValues() const;

  ZSmartPtr<ZKeychain> owner() const;
  // Replaces the owner.
  void setOwner(ZKeychain* owner);
  bool secretsLoaded() const;
  bool secretsChanged() const;

  // "connectionType" in the dictionary itself, null when absent or not a
  // string.
  ZSmartPtr<ZString> connectionType() const;

  // --- ZObject

  // Same synced values, device-local values and collected secrets.
  bool isEqual(const ZObject* other) const override;
  // The hash of "serverUid", which equal records share.
  uint64_t hash() const override;
  // "RFBServerSettings <address>: <dictionary>" with every value of
  // redactedKeys shown as kRedacted.
  ZSmartPtr<ZString> description() const override;
  // A record made by createWithDictionary from this record's dictionary
  // (secrets included when loaded) and secretsLoaded, with the same owner.
  ZSmartPtr<ZObject> copy() const override;

  // The keys whose values never appear in a description or log: secretKeys,
  // the private key's contents, the one-off cloud connect token and the
  // kiosk master password.
  ZSmartPtr<ZMutableArray> redactedKeys() const;

  // --- Virtual operations, in the order of the class's table

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  // 0.
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override;
  ZSmartPtr<ZMutableArray> validate() override;
  // The synced values with the device-local values copied over them.
  ZSmartPtr<ZMutableDictionary> fullDictionary() override;
  ZSmartPtr<ZString> agentAddressText() override;
  ZSmartPtr<ZMutableArray> protocolBadges() override;
  ZSmartPtr<ZString> osName() override;
  // Whether the class takes records of the type; the base only a null type.
  virtual bool canHandle(const ZString* connectionType) const;
  // Appends the class's own synced or device-local keys; the base none.
  virtual void addSyncedKeys(ZMutableArray* keys);
  virtual void addLocalKeys(ZMutableArray* keys);
  // The protocol's default for a key absent from the dictionary; the base
  // has none.
  virtual ZSmartPtr<ZObject> defaultValueForKey(const ZString* key) const;
  // Copies the protocol's entries from the decoded keychain dictionary into
  // the record, or adds them to the dictionary to be written; the base has
  // none.
  virtual void loadSecrets(const ZDictionary* secrets);
  virtual void storeSecrets(ZMutableDictionary* secrets);
  // The protocol's own flag for keeping its credentials; the base NO and
  // nothing.
  virtual bool needStoreAuth();
  virtual void setNeedStoreAuth(bool needStoreAuth);
  // The keys kept in the keychain item: the base "ssh.tunnelPassword",
  // "ssh.tunnelPublicKeyPassphrase"; a protocol appends its credentials.
  virtual ZSmartPtr<ZMutableArray> secretKeys() const;
  virtual void clearCredentials();
  // Before a save: forgets the tunnel's credentials unless they are to be
  // kept; a protocol runs this first, then its own part.
  virtual void dropUnsavedCredentials();
  // Copies values from a flat dictionary of loosely named keys (a link's
  // parameters, an older format). A protocol imports its own keys first,
  // then calls this, which imports the SSH tunnel and the kiosk switches. An
  // entry of a kind the key does not take counts as absent, and an absent
  // entry never removes or resets anything.
  virtual void importLegacyKeys(const ZDictionary* values);
  // The protocol's port; the base 0 and nothing.
  virtual int32_t port();
  virtual void setPort(int32_t port);
  // The user name the protocol logs in with; the base null.
  virtual ZSmartPtr<ZString> loginUser();
  // Displays of the remote computer; the base none.
  virtual bool hasDisplays();
  virtual ZSmartPtr<ZArray> displayList();
  virtual void setDisplayList(ZArray* displays);
  virtual uint32_t activeDisplayID();
  virtual void setActiveDisplayID(uint32_t displayID);
  virtual ZSmartPtr<ZArray> displayNames();
  // The protocol's name for users ("VNC", "RDP", "VELA"); the base empty.
  virtual ZSmartPtr<ZString> displayName();
  // After every setObjectForKey; the base writes the defaults.
  virtual void settingsDidChange();

  // --- Stored parts and the keychain item

  // The server list keeps a computer in three places: the synced part (the
  // ".cyserver" file), the device-local part and the keychain item; any
  // other key lives only as long as the record. Reading: decode both parts
  // and call createWithStoredParts, then set the owner. Saving a computer of
  // a known type, in this order: dropUnsavedCredentials,
  // saveSecretsToKeychain, localDictionary, syncedDictionary. A computer of
  // any other type is saved whole as wholeRecordDictionary, without a
  // keychain step. Deleting: removeSecretsFromKeychain.
  //
  // The keys of the synced part, in order: "connectionType", "categories",
  // "serverUid", "name", "address", the class's own (addSyncedKeys), the
  // tunnel's "ssh.tunnelNeedStoreAuth", "ssh.useTunnel", "ssh.tunnelHost",
  // "ssh.tunnelPort", "ssh.tunnelUsername", "ssh.tunnelUID", then
  // "agent.useAgentKind" and "agent.port" when CYGlobalPolicy allows agent
  // connections, then "commonCredentialUID", "privacy.storeThumbnail",
  // "notes".
  ZSmartPtr<ZMutableArray> syncedKeys();
  // The keys of the device-local part, in order: "generic.appSpecificSettings",
  // "macAddress", "hideLocalCursor", "alwaysShowCursor", the class's own
  // (addLocalKeys), "ssh.tunnelAuthType", and "ssh.tunnelPrivateKeyPath" with
  // the public-key auth type only. The key file's contents
  // ("ssh.tunnelPrivateKeyPathContent") are a secret of the keychain item.
  ZSmartPtr<ZMutableArray> localKeys();
  // For each key of the list, the dictionary's own value (absent skipped;
  // no defaults, nothing derived).
  ZSmartPtr<ZMutableDictionary> syncedValues();
  ZSmartPtr<ZMutableDictionary> localValues();
  // Those parts as binary property lists; null when encoding fails.
  ZSmartPtr<ZData> syncedDictionary();
  ZSmartPtr<ZData> localDictionary();
  // A copy of the whole dictionary, secrets included when loaded; the
  // dictionary itself never leaves the record's lock.
  ZSmartPtr<ZMutableDictionary> rawDictionary();
  // What the server list writes for a computer of an unknown type: the
  // whole dictionary without what no file may hold (redactedKeys: secrets,
  // the key file's contents, the cloud connect token) and without the
  // run-time objects of a discovered computer.
  ZSmartPtr<ZMutableDictionary> wholeRecordDictionary();
  // The server list's read of a stored computer: createWithDictionary with
  // the synced part, the device-local part as overrides and secretsLoaded
  // NO, keeping only what the class stores. For a synced part of a known
  // type (or none) the synced part keeps only the class's synced keys, the
  // agent keys whatever the policy, plus the older "categoryUID"; the
  // device-local part keeps only the class's device-local keys with the key
  // file's path of any auth type, plus the key file's contents that older
  // versions kept there (which then count as a secret change, so the next
  // save moves them into the keychain item). A synced part of any other type
  // is taken whole. The owner is null; the caller sets it.
  static ZSmartPtr<RFBServerSettings> createWithStoredParts(const ZDictionary* synced, const ZDictionary* local);
  // Fills the dictionary with the secrets to write to the keychain item,
  // reading them through the key lookup (which loads the item first when it
  // has not been read): the class's own (storeSecrets); "sshPassword" or
  // "sshPassphrase" by the tunnel's auth type when "ssh.useTunnel" and
  // "ssh.tunnelNeedStoreAuth" are YES; "sshPrivateKey", the key file's
  // contents, with the public-key auth type.
  void collectSecrets(ZMutableDictionary* secrets);
  // The decoded secrets of the item of the uid (or its older form), or null.
  ZSmartPtr<ZDictionary> keychainDictionary(const ZString* uid);
  // Copies the item's secrets into the record; does not set secretsLoaded.
  void loadSecretsFromKeychain();
  // Loads once: when secretsLoaded is NO, loads, then sets it whatever the
  // load found.
  void ensureSecretsLoaded();
  // Loads again when the secrets had been loaded.
  void reloadSecretsIfLoaded();
  // When the secrets changed and there is an owner: deletes the item when
  // there is no secret to keep, else writes the item of the service
  // "serverUid", account loginUser, label keychainLabel (each left out when
  // null) and data the binary property list of the collected secrets. A
  // failed write is logged (without the secrets); secretsChanged stays YES,
  // so the next save tries again.
  void saveSecretsToKeychain();
  // Deletes the current and the older item.
  void removeSecretsFromKeychain();
  // "ssh.tunnelNeedStoreAuth" (absent: NO); setting it marks the secrets
  // changed first.
  bool tunnelNeedStoreAuth() const;
  void setTunnelNeedStoreAuth(bool needStoreAuth);
  // clearCredentials, then setTunnelNeedStoreAuth(NO).
  void clearAllCredentials();
  // "Calyra Computer: " and the address, else the machine id; null with
  // neither.
  ZSmartPtr<ZString> keychainLabel();
  // The account of the older item: "server_" followed by the uid.
  static ZSmartPtr<ZString> keychainAccountForUid(const ZString* uid);

  // --- Common connection keys

  // Dictionary bool getters: NO when absent or not a number.
  bool hideLocalCursor() const;
  bool alwaysShowCursor() const;
  bool isClipboardAutoSyncAvailable() const;
  bool clipboardCanUserRequest() const;
  bool clipboardCanUserSend() const;
  bool clipboardCanSendPromises() const;
  // Dictionary bool setters: the shared true or false number.
  void setUseTunnel(bool useTunnel);
  void setHideLocalCursor(bool hide);
  void setAlwaysShowCursor(bool show);
  void setClipboardAutoSyncAvailable(bool available);
  void setClipboardAutoSyncEnabled(bool enabled);
  void setClipboardCanUserRequest(bool canRequest);
  void setClipboardCanUserSend(bool canSend);
  void setClipboardCanSendPromises(bool canSendPromises);
  // Dictionary getters: null when absent or of another class.
  ZSmartPtr<ZString> address() const;
  ZSmartPtr<ZString> droidKeyboardType() const;
  ZSmartPtr<ZString> serverKeyboardLayout() const;
  ZSmartPtr<ZString> cloudConnectToken() const;
  ZSmartPtr<ZData> macAddress() const;
  ZSmartPtr<ZDictionary> appSpecificSettings() const;
  // Dictionary setters; null removes the key.
  void setTunnelPort(ZNumber* port);
  void setTunnelUsername(const ZString* username);
  void setTunnelAuthType(const ZString* authType);
  void setMacAddress(ZData* macAddress);
  void setDroidKeyboardType(const ZString* keyboardType);
  void setAppSpecificSettings(ZDictionary* settings);
  void setServerKeyboardLayout(const ZString* layout);
  // Mark the secrets changed, then store (null removes).
  void setTunnelPassword(const ZString* password);
  void setTunnelPublicKeyPassphrase(const ZString* passphrase);
  // Through the key lookup.
  ZSmartPtr<ZString> agentKind();
  ZSmartPtr<ZString> sshTunnelUID();
  bool isClipboardAutoSyncEnabled();
  // Whether the computer is reached through the cloud account.
  bool isCloudAgent();
  // Through setObjectForKey.
  void setAgentKind(const ZString* agentKind);
  void setCloudConnectToken(const ZString* token);
  // Store (null removes); a changed address of a record without a stored
  // SSH server, or a changed tunnel host of a record with one, forgets
  // "macAddress".
  void setAddress(const ZString* address);
  void setTunnelHost(const ZString* host);
  // "windows" for an RDP record, else "hostOS" in the dictionary.
  ZSmartPtr<ZString> hostOS() const;
  // The host name of an address under the platform's relay suffix, or null.
  bool hasICloudAddress();
  ZSmartPtr<ZString> iCloudHostName();
  // The inline tunnel as an SSH server record over the process-wide
  // keychain, or null when "ssh.useTunnel" is NO: host ("ssh.tunnelHost",
  // else "address"), port (absent stays absent), user, and with an auth type
  // the type and its secrets. The public-key type takes the key file's
  // contents, else the file at "ssh.tunnelPrivateKeyPath", else the file at
  // "ssh.tunnelPrivateKeyPathSandbox" (a first path that gives nothing does
  // not fall back); files are read through cyReadPrivateKeyFile. Without an
  // auth type the server keeps its own default.
  ZSmartPtr<SSHServerSettings> createSSHServerSettings();
  // A number unchanged; the string "1" true; anything else false.
  static ZSmartPtr<ZNumber> boolFromLegacyValue(ZObject* value);

  // A plain record: an empty dictionary, no owner, both flags NO. Public so
  // the class registry can create the protocol classes.
  RFBServerSettings() = default;

 protected:
  // --- Reading a flat import dictionary; a value of another kind counts as
  // absent.
  static ZSmartPtr<ZString> importedString(const ZDictionary* values, const char* key);
  static ZSmartPtr<ZNumber> importedNumber(const ZDictionary* values, const char* key);
  // The number under "urlPort" (a link's own port), else under "port"; null
  // when that is no whole number from 1 to 65535.
  static ZSmartPtr<ZNumber> importedPort(const ZDictionary* values);
  // A string under the entry stores whether its decimal value is not 0 ("1"
  // YES; "0", "true", "yes" NO) under the record key through setBoolForKey;
  // answers whether it stored anything.
  bool importFlag(const ZDictionary* values, const char* entry, const char* recordKey);

  // The second half of createWithDictionary, in order: secretsLoaded, a copy
  // of the dictionary, the overrides, secretsChanged from hasSecretValues,
  // the defaults.
  void initWithDictionary(const ZDictionary* settings, const ZDictionary* overrides, bool secretsLoaded);
  // initWithDictionary with the emptied dictionary filled by fill(dictionary)
  // in place of the copies, so a caller that picks the values it keeps needs
  // no dictionary of its own for them.
  template <class Fill>
  void initFilling(bool secretsLoaded, Fill&& fill) {
    std::lock_guard lock(recordMutex());
    m_secretsLoaded = secretsLoaded;
    withDictionary([&](ZMutableDictionary* dictionary) {
      dictionary->removeAllObjects();
      fill(dictionary);
    });
    // A dictionary that arrives with passwords gets them into the keychain
    // on its first save.
    m_secretsChanged = hasSecretValues();
    applyDefaults();
  }
  // The second half of createWithType: the type straight into the
  // dictionary (null stores nothing), the name, the address, the defaults.
  void setTypeNameAddress(const ZString* connectionType, const ZString* name, const ZString* address);

  // Sets secretsChanged.
  void markSecretsChanged();
  // What the keychain item keeps: secretKeys and the key file's contents.
  // Reading one loads the item, storing one marks the secrets changed. Made
  // once per record, since every lookup asks and a class's secret keys never
  // change.
  ZSmartPtr<ZArray> keychainKeys() const;
  bool isSecretKey(const ZString* key) const;

 private:
  // The registered class that accepts the type, else a plain record.
  static ZSmartPtr<RFBServerSettings> recordForType(const ZString* connectionType);
  // The machine id inside the address, or null.
  ZSmartPtr<ZString> machineUIDFromAddress() const;
  // Stores the host under the key (null removes) and forgets "macAddress"
  // when a host already stored differs and whether the record names a stored
  // SSH server is as given.
  void setHostForgettingMacAddress(const char* key, const ZString* host, bool forgetsWithStoredTunnel);

  // Guarded by the record's lock.
  ZSmartPtr<ZKeychain> m_owner;
  bool m_secretsLoaded = false;
  bool m_secretsChanged = false;

  mutable std::once_flag m_keychainKeysOnce;
  mutable ZSmartPtr<ZArray> m_keychainKeys;
};
