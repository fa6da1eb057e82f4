#pragma once
// The screen models: one per edition, each building the settings screens of
// a computer record for the screen kinds it answers. A record's buildItems
// hands its kind and options to the chooser below, which finds the model for
// the kind among the implementations registered under this class's name.
//
// A model keeps nothing between calls: the chooser makes a fresh instance for
// each request and drops it when the list is built.
//
// The sections that several editions build alike are here too. Each appends
// to the list it is given: a bare key string stands for the row the record's
// descriptionForKey describes, anything else is an item built here. Building
// reads the record and never changes it.

#include <cstdint>

#include "app/settings/CYSettingsModel.h"
#include "foundation/ZClassFactory.h"

class CYCommonModel : public CYSettingsModelBuilder {
 public:
  static constexpr char kClassName[] = "CYCommonModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYCommonModel, CYSettingsModelBuilder>(this, name); }

  // Whether this model builds the screens of the kind. The kinds of the
  // models never overlap, so the registry's order does not matter.
  virtual bool isForKind(const ZString* kind, const ZDictionary* options) = 0;
  // A new item list for the record.
  virtual ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options,
                                              CYSettingsModel* settings) = 0;

  // A new instance of the first registered model that accepts the kind, or
  // null; every instance that refused is released at once. The registry is
  // the shared one unless a test gives its own.
  static ZSmartPtr<CYCommonModel> modelForKind(const ZString* kind, const ZDictionary* options,
                                               ZClassFactory* registry = nullptr);
  // The chosen model's item list for the record; an empty list, never null,
  // when no model accepts the kind, so an editor opened with an unknown kind
  // shows an empty screen.
  static ZSmartPtr<ZMutableArray> itemsForSettings(const ZString* kind, const ZDictionary* options,
                                                   CYSettingsModel* settings, ZClassFactory* registry = nullptr);

  // The kinds of a settings screen opened inside a running session:
  // "settingsModelKind.iOSLive", "settingsModelKind.AndroidLive" and
  // "settingsModelKind.Live". False for null.
  static bool isLiveKind(const ZString* kind);

  // --- Shared sections

  // "securityType", then the credentials of the record's security type: 2 the
  // VNC password, 30 the Apple, 113 the Ultra and 259 the plain user name and
  // password; any other type (automatic included) none.
  static void addVNCAuthItems(CYSettingsModel* settings, ZMutableArray* items);
  // The VNC options of the screen kind; nothing for a record of another
  // connection type. The server type decides the rows; a live screen leaves
  // out what only a new connection can change and adds what the session
  // found (the Apple displays, clipboard synchronisation).
  static void addVNCItems(CYSettingsModel* settings, ZMutableArray* items, const ZString* kind);
  // The SSH server picker ("ssh.tunnelUID"), under an "SSH Tunnel" header
  // when asked, followed by the reason when it is disabled and a hint is
  // asked for.
  static void addSSHTunnelSection(ZMutableArray* items, bool disabled, bool withHeader, bool withHint);
  // The RD Gateway picker ("rdpTsg.UID"), built the same way.
  static void addRDGatewaySection(ZMutableArray* items, bool disabled, bool withHeader, bool withHint);
  // A record reaches its computer through at most one of the two: a screen
  // that offers both pickers disables the SSH tunnel while a gateway is on
  // or chosen, and the gateway while a tunnel is on or chosen.
  static bool isSSHTunnelPickerDisabled(CYSettingsModel* settings);
  static bool isRDGatewayPickerDisabled(CYSettingsModel* settings);
  // "agent.useAgentKind", then "address" and "agent.port" for a local agent
  // or the Computer ID for the cloud; nothing more without an agent.
  static void addAgentSection(CYSettingsModel* settings, ZMutableArray* items, bool machineUIDEditable);
  // The cloud Computer ID ("agent.machineUID") as a text row.
  static void addMachineUIDItem(ZMutableArray* items, bool disabled);
  // The VELA transport choice ("cyp.protocol"): TCP or UDP.
  static void addCYPProtocolItem(ZMutableArray* items);
  // The resolution choice of the display whose mode key is given: the
  // display's modes in the order of displayModeCompare, labelled by
  // displayModeTitle (Retina labels for a macOS host). The record's display
  // list is only read: the modes are sorted in a copy, so a list the session
  // is writing, or one that cannot change, is never touched.
  static void addCYPDisplayModeItem(const ZString* modeKey, CYSettingsModel* settings, ZMutableArray* items);

  // --- Display modes

  // "%dx%d Retina (%dx%d)" (logical, then physical size) for a scale above
  // 1.5 when Retina labels are allowed; else the resolution text of the
  // logical size.
  static ZSmartPtr<ZString> displayModeTitle(const ZDictionary* mode, bool allowRetina);
  // "1080p"/"1080i" for 1920 x 1080, "720p"/"720i" for 1280 x 720, else
  // "%dx%d".
  static ZSmartPtr<ZString> displayModeResolutionText(int32_t width, int32_t height, bool interlaced);
  // -1 when a comes first, 1 when b does, 0 when equal: larger scale, then
  // larger physical width, physical height and refresh rate first, then a
  // progressive mode before an interlaced one.
  static int64_t displayModeCompare(const ZDictionary* a, const ZDictionary* b);

 protected:
  CYCommonModel() = default;

  // "settingsModelKind.Android" and "settingsModelKind.AndroidLive".
  static bool isAndroidKind(const ZString* kind);

  // The record's string through its key lookup (defaults included).
  static ZSmartPtr<ZString> recordString(CYSettingsModel* settings, const char* key);
  static bool recordStringIs(CYSettingsModel* settings, const char* key, const char* value);
  static bool recordBool(CYSettingsModel* settings, const char* key);
  // Whether the record holds a value for the key.
  static bool recordHas(CYSettingsModel* settings, const char* key);
  // The record's connection type, agent kind ("agent.useAgentNone" when it
  // has none) and display list (none for a record that is no computer).
  static bool hasConnectionType(CYSettingsModel* settings, const char* type);
  static ZSmartPtr<ZString> agentKind(CYSettingsModel* settings);
  static ZSmartPtr<ZArray> displayList(CYSettingsModel* settings);

  // Appends one key row.
  static void addKey(ZMutableArray* items, const char* key);
  // A header of level 0 with the localized title, no submodel and no icon.
  static void addHeader(ZMutableArray* items, const char* title);

  // --- Rows several editions share

  // The credentials of the VNC security type: 2 the VNC password, 30 the
  // Apple, 113 the Ultra and 259 the plain user name and password; any other
  // type none.
  static void addVNCCredentialItems(int32_t securityType, ZMutableArray* items);

  // "rdp.desktopSizeProfile", then the width and height while the custom
  // size is chosen.
  static void addRDPDesktopSizeItems(CYSettingsModel* settings, ZMutableArray* items);
  // "rdp.desktopScaleProfile" and the note on which Windows editions scale.
  static void addRDPDesktopScaleItems(ZMutableArray* items);
  // The profile, compression and colour depth, then the eight experience
  // switches while the custom profile is chosen.
  static void addRDPPerformanceProfileItems(CYSettingsModel* settings, ZMutableArray* items);
  // The VELA credentials of the record's auth type: a user name and a
  // password for a system logon (also when no type is stored), a password
  // titled "Access Code" for an access code, nothing for any other type.
  static void addCYPCredentialItems(CYSettingsModel* settings, ZMutableArray* items);
};
