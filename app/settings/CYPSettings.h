#pragma once
// The record of a computer reached over VELA, the system's own remote-access
// protocol ("connectionType" "connectionTypeCYP"). It adds the "cyp." keys
// and their defaults, says which of them are synced, which stay on the device
// and which go to the keychain item, and answers the record's port,
// credential and display operations for VELA. It has no state of its own:
// everything lives in the record's dictionary and secrets flags.
//
// Authentication ("cyp.authType"): -1 asks when the server demands it, 0 is
// none, 5 an access code in "cyp.password", 6 a logon to an account of the
// remote computer ("cyp.username", "cyp.password"); 2, 3 and 8 ask the
// remote user to allow observing, control or file transfer. Only -1, 0, 5
// and 6 are kept: for the others the type is not synced and the credentials
// are dropped before a save. Servers may offer 4 and 9 too, which this client
// cannot use.
//
// Displays: during a connection the VELA connection writes the remote
// computer's displays ("cyp.display.list"): entry 0 stands for all displays
// combined (id 4294967295), each further entry for one display in the
// server's order with its "displayId", "width", "height" and "modes". The
// current mode of the N-th display (N from 0) is kept under
// "cyp.displayNModeID" for the first ten displays. None of this is stored.

#include <cstdint>

#include "app/settings/RFBServerSettings.h"

class CYPSettings : public RFBServerSettings {
 public:
  static constexpr char kClassName[] = "CYPSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYPSettings, RFBServerSettings>(this, name); }

  static constexpr char kPortKey[] = "cyp.port";
  static constexpr char kAuthTypeKey[] = "cyp.authType";
  static constexpr char kProtocolKey[] = "cyp.protocol";
  static constexpr char kUsernameKey[] = "cyp.username";
  static constexpr char kPasswordKey[] = "cyp.password";
  static constexpr char kNeedStoreAuthKey[] = "cyp.needStoreAuth";
  static constexpr char kActiveDisplayIDKey[] = "cyp.activeDisplayID";
  static constexpr char kDisplayListKey[] = "cyp.display.list";
  static constexpr char kAllowedAuthTypesKey[] = "cyp.allowedAuthTypes";
  static constexpr char kConfigURLKey[] = "cyp.configURL";

  // The keys of the credentials inside the record's keychain item.
  static constexpr char kKeychainUsername[] = "cypUsername";
  static constexpr char kKeychainPassword[] = "cypPassword";

  static constexpr char kProtocolTCP[] = "cyp.protocol.tcp";
  static constexpr char kProtocolUDP[] = "cyp.protocol.udp";

  static constexpr int32_t kDefaultPort = 5850;
  // The display id of all displays combined, and of "no current mode".
  static constexpr uint32_t kAllDisplays = 4294967295u;
  // Mode keys exist for this many displays.
  static constexpr int64_t kModeKeyCount = 10;

  // Values of "cyp.authType".
  static constexpr int32_t kAuthAskIfNeeded = -1;
  static constexpr int32_t kAuthNone = 0;
  static constexpr int32_t kAuthAskObserve = 2;
  static constexpr int32_t kAuthAskControl = 3;
  static constexpr int32_t kAuthAccessCode = 5;
  static constexpr int32_t kAuthSystemLogon = 6;
  static constexpr int32_t kAuthAskFileTransfer = 8;

  // Whether a type is kept: -1, 0, 5 and 6.
  static bool isStorableAuthType(int32_t authType);
  // "cyp.display0ModeID" to "cyp.display9ModeID" for 0 to 9; null otherwise.
  static ZSmartPtr<ZString> displayModeKey(int64_t index);
  // The reverse: 0 to 9 for the ten mode keys, -1 for any other key.
  static int64_t displayIndexForModeKey(const ZString* key);
  // Whether the server's offered types hold one this client can use: any
  // number other than 4 and 9. False for null and for an empty list.
  static bool hasSupportedAuthType(const ZArray* authTypes);

  // "hostOS" ("macosx", "windows") as the server tells it, straight into the
  // dictionary; null removes it.
  void setHostOS(const ZString* hostOS);

  // --- The record's protocol operations

  // Exactly "connectionTypeCYP".
  bool canHandle(const ZString* connectionType) const override;
  // "cyp.port"; "cyp.authType" while it is a kept type; "cyp.protocol" when
  // the computer is reached directly (a local or cloud agent chooses its own
  // transport).
  void addSyncedKeys(ZMutableArray* keys) override;
  // The video, sound, quality, display, printing and keyboard choices.
  void addLocalKeys(ZMutableArray* keys) override;
  ZSmartPtr<ZObject> defaultValueForKey(const ZString* key) const override;
  // "cypUsername" into "cyp.username" and "cypPassword" into "cyp.password",
  // each when it is a string.
  void loadSecrets(const ZDictionary* secrets) override;
  // When the credentials are kept: the password for an access code, the user
  // name and the password for a system logon; nothing for any other type.
  void storeSecrets(ZMutableDictionary* secrets) override;
  // "cyp.needStoreAuth" (default YES) and a kept type.
  bool needStoreAuth() override;
  // Marks the secrets changed, then stores the flag.
  void setNeedStoreAuth(bool needStoreAuth) override;
  // The base keys, then "cyp.username" and "cyp.password".
  ZSmartPtr<ZMutableArray> secretKeys() const override;
  // Marks the secrets changed, then removes the type, the user name and the
  // password.
  void clearCredentials() override;
  // The tunnel's part, then clearCredentials unless they are to be kept.
  void dropUnsavedCredentials() override;
  // "cyp.port", 5850 when there is none; setPort stores it through the key
  // lookup, so the record hears of it.
  int32_t port() override;
  void setPort(int32_t port) override;
  // "cyp.username" once the secrets are loaded, or null.
  ZSmartPtr<ZString> loginUser() override;
  // A list with at least one display beside the combined entry.
  bool hasDisplays() override;
  // "cyp.display.list", null when absent or no array.
  ZSmartPtr<ZArray> displayList() override;
  // Straight into the dictionary, without the record's change handling; null
  // removes the list.
  void setDisplayList(ZArray* displays) override;
  // "cyp.activeDisplayID", 4294967295 (all displays) when absent.
  uint32_t activeDisplayID() override;
  // Straight into the dictionary.
  void setActiveDisplayID(uint32_t displayID) override;
  // "Combined WxH" for entry 0, "Display i: WxH" for every other entry, in
  // list order; null without a list.
  ZSmartPtr<ZArray> displayNames() override;
  // The label of the list's entry at that index, as displayNames gives it;
  // a width or height that is absent or no number counts as 0.
  static ZSmartPtr<ZString> displayLabel(uint64_t index, const ZDictionary* entry);
  // "VELA".
  ZSmartPtr<ZString> displayName() override;

  // --- The settings editor and links

  // How the editor edits the port, the user name and the choices of the
  // authentication type, quality, display and keyboard mode; every other key
  // is the base's. The display choice offers the displays of the list as it
  // is now, an empty choice without a list.
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override;
  // The base's errors, then the port unless the cloud agent reaches the
  // computer.
  ZSmartPtr<ZMutableArray> validate() override;
  // A link's port ("urlPort", else "port"), its credentials ("username" with
  // "password", else "accessCode", else an "auth" word asking the remote
  // user), "scaling", "sound" and "quality"; then the base's import.
  void importLegacyKeys(const ZDictionary* values) override;

  // The current mode id of the display with that index, null when the index
  // has no mode key or none is stored.
  virtual ZSmartPtr<ZNumber> displayModeForIndex(int64_t index);
  // Straight into the dictionary under the index's mode key; an index
  // without one changes nothing.
  virtual void setDisplayModeForIndex(int64_t index, uint32_t modeID);

  // Public so the class registry can create it.
  CYPSettings() = default;
};
