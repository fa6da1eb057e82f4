#pragma once
// A computer that discovery found, on the local network or in the cloud
// account, with one CYServerInfoConnection per protocol service found on it.
// A record made from a discovered computer keeps both objects for as long as
// it lives (never stored), and the lists read the computer's OS and services
// from them.
//
// Discovery creates and fills these objects on the main thread and hands
// them on; from then on they are only read, apart from the stored computer
// uid of a connection, which the server list keeps up to date.
//
// Equal objects hash alike: a computer hashes its host and a connection its
// type and port, both of which take part in their equality.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "network/ZSocketAddress.h"

class RFBServerSettings;
class ZKeychain;

// One protocol service of a discovered computer.
class CYServerInfoConnection : public ZObject {
 public:
  static constexpr char kClassName[] = "CYServerInfoConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYServerInfoConnection, ZObject>(this, name); }

  // A TCP service of that type ("connectionTypeVNC", "connectionTypeRDP",
  // "connectionTypeSSH", "connectionTypeCYP") at the port, with the RFB
  // version its banner announced (0 when none), matching no stored computer.
  CYServerInfoConnection(const ZString* type, int64_t port, int32_t versionMajor, int32_t versionMinor);

  ZSmartPtr<ZString> type() const { return m_type; }
  // 0 for the VELA service of a cloud computer.
  int64_t port() const { return m_port; }
  int32_t versionMajor() const { return m_versionMajor; }
  int32_t versionMinor() const { return m_versionMinor; }
  // The "serverUid" of the stored computer that matches the service, or null.
  ZSmartPtr<ZString> storedServerUid() const { return m_storedServerUid; }
  void setStoredServerUid(const ZString* uid);
  // NO only for a VELA service found over UDP alone.
  bool isTCP() const { return m_isTCP; }
  void setTCP(bool isTCP) { m_isTCP = isTCP; }

  // The same type and port.
  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  // "<CYServerInfoConnection {address}: type>", "NULL" for a missing type.
  ZSmartPtr<ZString> description() const override;

 private:
  ZSmartPtr<ZString> m_type;
  int64_t m_port;
  int32_t m_versionMajor;
  int32_t m_versionMinor;
  ZSmartPtr<ZString> m_storedServerUid;
  bool m_isTCP = true;
};

// A discovered computer.
class CYServerInfo : public ZObject {
 public:
  static constexpr char kClassName[] = "CYServerInfo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYServerInfo, ZObject>(this, name); }

  // The OS kinds discovery reports.
  static constexpr char kOSKindWindows[] = "windows";
  static constexpr char kOSKindMacOS[] = "macOS";
  static constexpr char kOSKindLinux[] = "linux";

  // What hasConnectionType answers when no connection matches.
  static constexpr int64_t kConnectionNotFound = INT64_MAX;

  // Either may be null. No connections, session count -1, everything else
  // null or NO.
  CYServerInfo(const ZString* name, const ZString* host);

  // Each appends a new connection and sorts the list into preference order:
  // VNC, then RDP, then SSH, each at its default port before any other port;
  // VELA ranks with VNC at its default port. The sort is not stable, so
  // connections of equal rank keep no defined order among themselves.
  void addConnection(const ZString* type, int64_t port);
  void addVNCConnection(int64_t port, int32_t versionMajor, int32_t versionMinor);
  void addCYPConnection(int64_t port, bool isTCP);
  // The index of the first connection of exactly that type (case included)
  // and port, else kConnectionNotFound.
  int64_t hasConnectionType(const ZString* type, int32_t port) const;
  // A new array of the VNC, RDP and VELA connections in list order: what a
  // user can open for remote control or file transfer (SSH is left out).
  ZSmartPtr<ZMutableArray> connectionTypes() const;
  // A cloud computer is reachable when the cloud lists it online or Bonjour
  // announced it; any other when it answered a ping, Bonjour announced it or
  // it offers at least one service.
  bool isReachable() const;

  // The name shown for the computer.
  ZSmartPtr<ZString> name() const { return m_name; }
  // Where to connect: a host name or address text, or for a cloud computer
  // its machine id followed by the cloud domain suffix.
  ZSmartPtr<ZString> host() const { return m_host; }
  // The live list of services, in preference order.
  ZSmartPtr<ZMutableArray> connections() const { return m_connections; }
  // The machine id when the host ends with the cloud domain suffix (exact
  // case), else null; a host that is only the suffix gives the empty string.
  ZSmartPtr<ZString> cloudComputerID() const;

  // Local discovery found a service under a Bonjour service name.
  bool announcedByBonjour() const { return m_announcedByBonjour; }
  void setAnnouncedByBonjour(bool announced) { m_announcedByBonjour = announced; }
  // The network address (local discovery); null for cloud computers.
  ZSmartPtr<ZSocketAddress> address() const { return m_address; }
  void setAddress(ZSocketAddress* address) { m_address.reset(address); }
  // The cloud account groups of the machine.
  ZSmartPtr<ZArray> groups() const { return m_groups; }
  void setGroups(ZArray* groups) { m_groups.reset(groups); }
  // Extra settings of a cloud machine ("notes", "privacy.storeThumbnail").
  ZSmartPtr<ZDictionary> info() const { return m_info; }
  void setInfo(ZDictionary* info) { m_info.reset(info); }
  bool isOnline() const { return m_isOnline; }
  void setOnline(bool online) { m_isOnline = online; }
  // VELA remote control and VELA file transfer are offered.
  bool hasCYP() const { return m_hasCYP; }
  void setHasCYP(bool hasCYP) { m_hasCYP = hasCYP; }
  bool hasCYPFileTransfer() const { return m_hasCYPFileTransfer; }
  void setHasCYPFileTransfer(bool hasFileTransfer) { m_hasCYPFileTransfer = hasFileTransfer; }
  // Answered an ICMP echo request during the subnet scan.
  bool answersPing() const { return m_answersPing; }
  void setAnswersPing(bool answers) { m_answersPing = answers; }
  // One of kOSKindWindows, kOSKindMacOS, kOSKindLinux, or null when unknown.
  ZSmartPtr<ZString> osKind() const { return m_osKind; }
  void setOSKind(const ZString* kind);
  // The cloud machine's OS name, version and edition.
  ZSmartPtr<ZString> osName() const { return m_osName; }
  void setOSName(const ZString* name);
  ZSmartPtr<ZString> osVersion() const { return m_osVersion; }
  void setOSVersion(const ZString* version);
  ZSmartPtr<ZString> osEdition() const { return m_osEdition; }
  void setOSEdition(const ZString* edition);
  // The cloud machine's session count; -1 when unknown.
  int64_t sessionCount() const { return m_sessionCount; }
  void setSessionCount(int64_t count) { m_sessionCount = count; }

  // The same cloud computer id, connections, name, host, address and session
  // count; the other members do not count.
  bool isEqual(const ZObject* other) const override;
  // The host's hash.
  uint64_t hash() const override;
  // The name, then the host, OS kind and address when there are any, then
  // one "<type> on <port>" line per connection in list order.
  ZSmartPtr<ZString> description() const override;
  // The same object: a discovered computer is never copied.
  ZSmartPtr<ZObject> copy() const override;

  // A new record for one of the computer's connections, or without one a
  // plain record of type "connectionTypeUnknown"; null for a connection of a
  // type no record is made for. The record is named after the computer, with
  // " (VNC)", " (RDP)" or " (VELA)" appended when appendProtocol is set (SSH
  // records never get a suffix), is reached through the cloud when the
  // computer is a cloud computer, and keeps this computer and the
  // connection (transient, never stored).
  ZSmartPtr<RFBServerSettings> createConnectionSettings(CYServerInfoConnection* connection, bool appendProtocol,
                                                        ZKeychain* owner);

 private:
  const ZSmartPtr<ZString> m_name;
  const ZSmartPtr<ZString> m_host;
  const ZSmartPtr<ZMutableArray> m_connections;
  bool m_announcedByBonjour = false;
  ZSmartPtr<ZSocketAddress> m_address;
  ZSmartPtr<ZArray> m_groups;
  ZSmartPtr<ZDictionary> m_info;
  bool m_isOnline = false;
  bool m_hasCYP = false;
  bool m_hasCYPFileTransfer = false;
  bool m_answersPing = false;
  ZSmartPtr<ZString> m_osKind;
  ZSmartPtr<ZString> m_osName;
  ZSmartPtr<ZString> m_osVersion;
  ZSmartPtr<ZString> m_osEdition;
  int64_t m_sessionCount = -1;
};
