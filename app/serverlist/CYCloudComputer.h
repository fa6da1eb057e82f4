#pragma once
// The record of one computer of the cloud account as the server list makes
// it from the cloud's computer list: its name, groups, notes, thumbnail
// choice and machine id in the settings dictionary, the discovered computer
// under "scannedServerInfo", and the VNC, RDP and VELA connections it offers.
// Each connection's own settings record (its subsettings) is made on first
// use through the server list and cached in the dictionary under the
// connection's subsettings key, a live object that is never written out.
//
// The record is not an RFBServerSettings: code that needs a computer record
// asks it for the settings of one connection. It is replaced as a whole by
// the next computer list, and the editor works on a copy, whose connection
// settings are copies too. Main thread only, as the server list.

#include <cstdint>

#include "app/settings/CYCloudSettings.h"
#include "app/settings/CYServerInfo.h"

class CYServerList;

class CYCloudComputer : public CYCloudSettings {
 public:
  // Found by this name; the class name stays "CYCloudSettings".
  static constexpr char kClassName[] = "CYCloudComputer";
  void* castTo(ZClassName name) override { return zCastChain<CYCloudComputer, CYCloudSettings>(this, name); }

  // The record of a computer of the cloud list, for the server list that
  // keeps it (not retained: it outlives every record).
  static ZSmartPtr<CYCloudComputer> createFromServerInfo(CYServerInfo* info, CYServerList* serverList);
  // Empty, with the computer's VNC, RDP and VELA connections.
  CYCloudComputer(CYServerInfo* info, CYServerList* serverList);
  // A new mutable copy of the dictionary (its values shared) and of the
  // connections.
  CYCloudComputer(const ZDictionary* settings, const ZArray* connections, CYServerList* serverList);

  // A connection type's short word as badges and subsettings uids write it,
  // with the port both leave out.
  struct ProtocolWord {
    const char* type;
    const char* word;
    int64_t defaultPort;
    // Whether a badge, and a subsettings uid, add any other port.
    bool portInBadge;
    bool portInUID;
    // Whether a subsettings uid may name the protocol.
    bool parses;
  };
  // Null for a type, or word, none is known by.
  static const ProtocolWord* protocolWordForType(const ZString* type);
  static const ProtocolWord* protocolWordNamed(const ZString* word);

  // "VNC" on 5900 else "VNC:<port>", "RDP" on 3389 else "RDP:<port>", "SSH"
  // on 22 else "SSH:<port>", "VELA" on any port; null for other types.
  static ZSmartPtr<ZString> connectionBadge(const CYServerInfoConnection* connection);

  // The kept connections, in the computer's order.
  ZSmartPtr<ZArray> connections() const { return m_connections; }

  // "subsettings" followed by the connection's badge.
  ZSmartPtr<ZString> subsettingsKeyForConnection(CYServerInfoConnection* connection) override;
  // The cached record, else the server list's subsettings of the
  // connection, then cached; named after this computer each time.
  ZSmartPtr<RFBServerSettings> settingsForConnection(CYServerInfoConnection* connection) override;
  // Drops the cached record, so the next request reads the files again.
  void forgetSettingsForConnection(CYServerInfoConnection* connection);
  // The settings of every connection, in order, made where missing.
  ZSmartPtr<ZMutableArray> allConnectionSettings();

  // The name error first (empty or absent name), then each connection's
  // own errors in connection order.
  ZSmartPtr<ZMutableArray> validate() override;
  // "uid", "categories", "name", "agent.machineUID",
  // "privacy.storeThumbnail" and "notes", those present; never the
  // discovered computer or a connection's settings.
  ZSmartPtr<ZMutableDictionary> fullDictionary() override;
  // The machine id.
  ZSmartPtr<ZString> agentAddressText() override;
  // "VELA" and "FT" for the VELA services, then the badge of each other
  // connection of the discovered computer.
  ZSmartPtr<ZMutableArray> protocolBadges() override;
  // "windows", "macosx", "linux" by the discovered computer's OS kind, else
  // "other".
  ZSmartPtr<ZString> osName() override;
  // A record over a copy of the dictionary with a copy of every cached
  // connection record, so editing it leaves this one untouched.
  ZSmartPtr<ZObject> copy() const override;

 private:
  CYServerList* const m_serverList;
  const ZSmartPtr<ZMutableArray> m_connections;
};
