#pragma once
// The record of a computer reached over VNC, Apple Screen Sharing included:
// the class the registry picks for "connectionTypeVNC". It keeps nothing
// beside the record's dictionary. It gives the VNC keys their defaults
// (answered by the lookup, never written), decides which keys reach the
// synced part, the device-local part and the keychain item, shows the stored
// encoding numbers as names, keeps one pair of credentials per security type
// and holds the display list an Apple server reports.
//
// Stored "generic.preferredEncodings" is a list of [encoding number, enabled]
// pairs; objectForKey and setObjectForKey show it as [name, enabled] pairs.
// A stored entry that is no [number, number] pair or whose number has no name
// is left out of what the lookup shows.
//
// Credentials by "securityType" (record keys / keychain keys / login user):
//   2    "vncPassword" / "vncPassword" / none
//   30   "apple.username", "apple.password" / "appleUsername", "applePassword"
//        / the Apple user
//   113  "ultra.username", "ultra.password" / "ultraUsername", "ultraPassword"
//        / the Ultra user
//   259  "plain.username", "plain.password" / "plainUsername", "plainPassword"
//        / the plain user
//   262  the plain pair, read from the item but never written; no login user
// Any other type keeps no credentials; 31 and 32 never store any.
//
// Getters marked "lookup" read through the typed getters (defaults and
// conversions apply); setters through setObjectForKey run the conversions,
// the common defaults and settingsDidChange; "direct" setters write the
// dictionary itself and run neither.

#include <cstdint>

#include "app/settings/RFBServerSettings.h"

class RFBSettings : public RFBServerSettings {
 public:
  static constexpr char kClassName[] = "RFBSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBSettings, RFBServerSettings>(this, name); }

  static constexpr int32_t kDefaultPort = 5900;
  // The display id that selects all displays combined.
  static constexpr uint32_t kAllDisplays = 0xFFFFFFFFu;

  // --- The record's operations

  // "generic.preferredEncodings" as [name, enabled] pairs; an Apple server's
  // depth of 8 reads 16; every other key as the base looks it up.
  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  // Converts "generic.preferredEncodings" names to numbers, keeps only the
  // depths 8, 16 and 32, sets "hostOS" from a "serverType" that names one;
  // every other key as the base stores it. 0.
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  // The VNC keys' rows; every other key as the base describes it.
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override;
  // The base's checks, then the port's.
  ZSmartPtr<ZMutableArray> validate() override;
  bool canHandle(const ZString* connectionType) const override;
  void addSyncedKeys(ZMutableArray* keys) override;
  void addLocalKeys(ZMutableArray* keys) override;
  ZSmartPtr<ZObject> defaultValueForKey(const ZString* key) const override;
  // Copies the pair of the current security type out of the decoded item.
  void loadSecrets(const ZDictionary* secrets) override;
  // Adds the complete pair of the current security type, when credentials
  // are to be kept.
  void storeSecrets(ZMutableDictionary* secrets) override;
  // "needStoreAuth" (default YES), and never for security types 31 and 32.
  bool needStoreAuth() override;
  // Marks the secrets changed, then stores the flag.
  void setNeedStoreAuth(bool needStoreAuth) override;
  ZSmartPtr<ZMutableArray> secretKeys() const override;
  // Removes "securityType" and the four passwords; the user names stay.
  void clearCredentials() override;
  // The tunnel's part, then clearCredentials unless they are to be kept.
  void dropUnsavedCredentials() override;
  // A link's port and the first of its VNC password, Apple, Ultra and Unix
  // logins, each with its security type; then the common import.
  void importLegacyKeys(const ZDictionary* values) override;
  // "port", 5900 when there is none. setPort stores direct.
  int32_t port() override;
  void setPort(int32_t port) override;
  // The user of security types 30, 113 and 259; null otherwise.
  ZSmartPtr<ZString> loginUser() override;
  // More than the combined entry and one display.
  bool hasDisplays() override;
  // "apple.display.list" when it is a list; setDisplayList stores direct.
  ZSmartPtr<ZArray> displayList() override;
  void setDisplayList(ZArray* displays) override;
  // "apple.activeDisplayID", kAllDisplays when there is none; stored direct.
  uint32_t activeDisplayID() override;
  void setActiveDisplayID(uint32_t displayID) override;
  // "Combined: WxH" for entry 0, "Display i: WxH" for entry i; null without
  // a display list.
  ZSmartPtr<ZArray> displayNames() override;
  // "Screen Sharing" for an Apple server, else "VNC".
  ZSmartPtr<ZString> displayName() override;
  // Raises an Apple server's depth of 8 to 16, then the base step.
  void settingsDidChange() override;

  // --- Security type and credentials

  // Lookup (default -1). A negative type removes the key; any other is
  // stored direct.
  int32_t securityType();
  void setSecurityType(int32_t securityType);
  // Whether the lookup gives a value, which the default always does.
  bool hasSecurityType();
  // The credential getters load the secrets first. The setters mark the
  // secrets changed, then store direct (null removes).
  ZSmartPtr<ZString> vncPassword();
  void setVncPassword(const ZString* password);
  ZSmartPtr<ZString> appleUsername();
  ZSmartPtr<ZString> applePassword();
  void setAppleCredentials(const ZString* username, const ZString* password);
  void setApplePassword(const ZString* password);
  ZSmartPtr<ZString> ultraUsername();
  ZSmartPtr<ZString> ultraPassword();
  void setUltraCredentials(const ZString* username, const ZString* password);
  void setUltraPassword(const ZString* password);
  ZSmartPtr<ZString> plainUsername();
  ZSmartPtr<ZString> plainPassword();
  void setPlainCredentials(const ZString* username, const ZString* password);
  void setPlainPassword(const ZString* password);

  // --- Encodings, depth and server

  // Lookup: [name, enabled] pairs. Null removes the key direct; any other
  // list is stored as a copy through setObjectForKey.
  ZSmartPtr<ZArray> preferredEncodings();
  void setPreferredEncodings(const ZArray* encodings);
  // Lookup; through setObjectForKey.
  ZSmartPtr<ZNumber> preferredBpp();
  void setPreferredBpp(ZNumber* bpp);
  ZSmartPtr<ZString> serverType();
  void setServerType(const ZString* serverType);
  // Direct; null removes.
  void setHostOS(const ZString* hostOS);
  // A VNC record whose server type is "apple".
  bool isAppleServer();
  // An Apple server not of the 10.4 generation.
  bool isModernAppleServer();
  // The encoding's name, null for a number without one; the name's number,
  // -1 for a name without one. Names compare exactly.
  static ZSmartPtr<ZString> encodingName(int32_t number);
  static int32_t encodingNumber(const ZString* name);

  // --- Apple server options (lookup getters)

  ZSmartPtr<ZString> appleQualityLevel();
  // Through setObjectForKey.
  void setAppleQualityLevel(const ZString* qualityLevel);
  bool appleAutoUpdateFramebuffer();
  void setAppleAutoUpdateFramebuffer(bool autoUpdate);  // direct
  bool appleServerScalingEnabled();
  void setAppleServerScalingEnabled(bool enabled);  // direct
  bool isAppleDisplayTypeSupported();
  void setAppleDisplayTypeSupported(bool supported);  // direct
  // Only a non-zero integer or bool number is YES.
  bool isAppleServer10_4();
  void setAppleServer10_4(bool is10_4);  // direct
  ZSmartPtr<ZString> appleDisplayType();
  // Direct; null leaves the key as it is.
  void setAppleDisplayType(const ZString* displayType);
  ZSmartPtr<ZString> appleEncryptionMode();
  bool appleKeyboardModeSendClipboard();
  void setAppleKeyboardModeSendClipboard(bool sendClipboard);  // direct

  // --- Keyboard, cursor and what the session found (lookup getters)

  ZSmartPtr<ZString> keyboardMode();
  bool wantsCursorBitmap();
  bool wantsCursorPosition();
  // Direct; null removes.
  ZSmartPtr<ZArray> supportedSecurityTypes();
  void setSupportedSecurityTypes(ZArray* securityTypes);
  void setSupportedEncodings(ZArray* encodings);
  // Direct.
  void setFileTransferAvailable(bool available);
  bool isDraggingAvailable();
  void setDraggingAvailable(bool available);

  // Public so the class registry can create it.
  RFBSettings() = default;

 private:
  // The stored form of each special key, under the lock, with the defaults.
  void storeEncodings(ZObject* value);
  void storeBpp(ZObject* value);
  void storeServerType(ZObject* value);
  // A credential getter: the secrets first, then the lookup.
  ZSmartPtr<ZString> secretString(const char* key);
  // Marks the secrets changed and stores direct (null removes).
  void setSecret(const char* key, const ZString* value);
  // A lookup getter of a bool, and a direct setter.
  bool flag(const char* key);
  void setFlag(const char* key, bool value);
};
