#include "app/settings/CYServerInfo.h"

#include "app/settings/CYPSettings.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kConnectionTypeSSH[] = "connectionTypeSSH";
constexpr char kConnectionTypeUnknown[] = "connectionTypeUnknown";

ZSmartPtr<ZString> retained(const ZString* string) { return ZSmartPtr<ZString>(const_cast<ZString*>(string)); }

// Where a connection goes in the list: VNC before RDP before SSH, each at its
// default port before the same protocol at another port. Every other type,
// VELA included, ranks first with VNC at its default port.
struct PortRank {
  const char* type;
  int64_t defaultPort;
  int64_t rank;
};
constexpr PortRank kPortRanks[] = {
    {RFBServerSettings::kConnectionTypeVNC, 5900, 0},
    {RFBServerSettings::kConnectionTypeRDP, 3389, 100},
    {kConnectionTypeSSH, 22, 200},
};

int64_t rankOf(const ZObject* object) {
  const CYServerInfoConnection* connection = zCastBorrowed<CYServerInfoConnection>(object);
  if (!connection) return 0;
  ZSmartPtr<ZString> type = connection->type();
  for (const PortRank& rank : kPortRanks) {
    if (zIsText(type.get(), rank.type)) return connection->port() == rank.defaultPort ? rank.rank : rank.rank + 1;
  }
  return 0;
}

int64_t comparePreference(ZObject* first, ZObject* second, void*) {
  const int64_t firstRank = rankOf(first);
  const int64_t secondRank = rankOf(second);
  return firstRank < secondRank ? -1 : (firstRank > secondRank ? 1 : 0);
}

// The protocols a user can open for remote control or file transfer, each
// with the suffix a record's name gets when the caller asks for one. SSH is
// not among them: its records never get a suffix.
const char* protocolSuffixOf(const ZString* type) {
  if (zIsText(type, RFBServerSettings::kConnectionTypeVNC)) return " (VNC)";
  if (zIsText(type, RFBServerSettings::kConnectionTypeRDP)) return " (RDP)";
  if (zIsText(type, RFBServerSettings::kConnectionTypeCYP)) return " (VELA)";
  return nullptr;
}

}  // namespace

// --- CYServerInfoConnection

CYServerInfoConnection::CYServerInfoConnection(const ZString* type, int64_t port, int32_t versionMajor,
                                               int32_t versionMinor)
    : m_type(retained(type)), m_port(port), m_versionMajor(versionMajor), m_versionMinor(versionMinor) {}

void CYServerInfoConnection::setStoredServerUid(const ZString* uid) { m_storedServerUid = retained(uid); }

bool CYServerInfoConnection::isEqual(const ZObject* other) const {
  const CYServerInfoConnection* connection = zCastBorrowed<CYServerInfoConnection>(other);
  return connection && ZObject::isEqualObjects(m_type.get(), connection->m_type.get()) && m_port == connection->m_port;
}

uint64_t CYServerInfoConnection::hash() const {
  const uint64_t typeHash = m_type ? m_type->hash() : 0;
  return typeHash ^ (static_cast<uint64_t>(m_port) * 0x9E3779B97F4A7C15ull);
}

ZSmartPtr<ZString> CYServerInfoConnection::description() const {
  const std::string type = m_type ? zUTF8(m_type.get()) : std::string("NULL");
  return ZString::createWithCFormat("<CYServerInfoConnection {%p}: %s>", static_cast<const void*>(this), type.c_str());
}

// --- CYServerInfo

CYServerInfo::CYServerInfo(const ZString* name, const ZString* host)
    : m_name(retained(name)), m_host(retained(host)), m_connections(ZMutableArray::create()) {}

void CYServerInfo::addConnection(const ZString* type, int64_t port) {
  m_connections->addObject(zNew<CYServerInfoConnection>(type, port, 0, 0));
  m_connections->sortUsingFunction(comparePreference);
}

void CYServerInfo::addVNCConnection(int64_t port, int32_t versionMajor, int32_t versionMinor) {
  m_connections->addObject(zNew<CYServerInfoConnection>(zString(RFBServerSettings::kConnectionTypeVNC).get(), port,
                                                        versionMajor, versionMinor));
  m_connections->sortUsingFunction(comparePreference);
}

void CYServerInfo::addCYPConnection(int64_t port, bool isTCP) {
  ZSmartPtr<CYServerInfoConnection> connection =
      zNew<CYServerInfoConnection>(zString(RFBServerSettings::kConnectionTypeCYP).get(), port, 0, 0);
  connection->setTCP(isTCP);
  m_connections->addObject(connection);
  m_connections->sortUsingFunction(comparePreference);
}

int64_t CYServerInfo::hasConnectionType(const ZString* type, int32_t port) const {
  const uint64_t count = m_connections->count();
  for (uint64_t index = 0; index < count; ++index) {
    const CYServerInfoConnection* connection =
        zCastBorrowed<CYServerInfoConnection>(m_connections->objectAtIndexNoRetain(index));
    if (connection && connection->port() == port && ZObject::isEqualObjects(connection->type().get(), type)) {
      return static_cast<int64_t>(index);
    }
  }
  return kConnectionNotFound;
}

ZSmartPtr<ZMutableArray> CYServerInfo::connectionTypes() const {
  ZSmartPtr<ZMutableArray> openable = ZMutableArray::create();
  ZArrayIterator connections(m_connections.get());
  while (ZSmartPtr<ZObject> object = connections.next()) {
    const CYServerInfoConnection* connection = zCastBorrowed<CYServerInfoConnection>(object.get());
    const bool isOpenable = connection && protocolSuffixOf(connection->type().get());
    if (isOpenable) openable->addObject(object);
  }
  return openable;
}

bool CYServerInfo::isReachable() const {
  if (cloudComputerID()) return m_isOnline || m_announcedByBonjour;
  return m_answersPing || m_announcedByBonjour || m_connections->count() > 0;
}

ZSmartPtr<ZString> CYServerInfo::cloudComputerID() const {
  if (!m_host) return nullptr;
  ZSmartPtr<ZString> suffix = CYRecordDomains::cloudDomainSuffix();
  if (!m_host->hasSuffix(suffix.get())) return nullptr;
  return m_host->substringToIndex(m_host->length() - suffix->length());
}

void CYServerInfo::setOSKind(const ZString* kind) { m_osKind = retained(kind); }

void CYServerInfo::setOSName(const ZString* name) { m_osName = retained(name); }

void CYServerInfo::setOSVersion(const ZString* version) { m_osVersion = retained(version); }

void CYServerInfo::setOSEdition(const ZString* edition) { m_osEdition = retained(edition); }

bool CYServerInfo::isEqual(const ZObject* other) const {
  const CYServerInfo* info = zCastBorrowed<CYServerInfo>(other);
  if (!info) return false;
  if (info == this) return true;
  return ZObject::isEqualObjects(cloudComputerID().get(), info->cloudComputerID().get()) &&
         ZObject::isEqualObjects(m_connections.get(), info->m_connections.get()) &&
         ZObject::isEqualObjects(m_name.get(), info->m_name.get()) &&
         ZObject::isEqualObjects(m_host.get(), info->m_host.get()) &&
         ZObject::isEqualObjects(m_address.get(), info->m_address.get()) && m_sessionCount == info->m_sessionCount;
}

uint64_t CYServerInfo::hash() const { return m_host ? m_host->hash() : 0; }

ZSmartPtr<ZString> CYServerInfo::description() const {
  ZSmartPtr<ZMutableString> text = ZMutableString::createWithCString("<CYServerInfo: ", kZStringEncodingUTF8);
  text->appendCFormat("name %@ ", m_name);
  if (m_host) text->appendCFormat("host %@ ", m_host);
  if (m_osKind) text->appendCFormat("os %@ ", m_osKind);
  if (m_address) text->appendCFormat(" addr %@ ", m_address);
  text->appendUTF8String(" ");
  ZArrayIterator connections(m_connections.get());
  while (ZSmartPtr<CYServerInfoConnection> connection = connections.nextAs<CYServerInfoConnection>()) {
    text->appendCFormat("%@ on %lld\n", connection->type(), static_cast<long long>(connection->port()));
  }
  text->appendUTF8String(":>>>");
  return text;
}

ZSmartPtr<ZObject> CYServerInfo::copy() const { return ZSmartPtr<ZObject>(const_cast<CYServerInfo*>(this)); }

ZSmartPtr<RFBServerSettings> CYServerInfo::createConnectionSettings(CYServerInfoConnection* connection,
                                                                    bool appendProtocol, ZKeychain* owner) {
  ZSmartPtr<ZMutableString> name = m_name ? ZMutableString::createWithString(m_name.get()) : ZMutableString::create();
  ZSmartPtr<ZString> cloudID = cloudComputerID();
  ZSmartPtr<RFBServerSettings> record;
  if (!connection) {
    record = RFBServerSettings::createWithType(zString(kConnectionTypeUnknown).get(), name.get(), m_host.get(), owner);
  } else {
    ZSmartPtr<ZString> type = connection->type();
    const char* suffix = protocolSuffixOf(type.get());
    if (!suffix && !zIsText(type.get(), kConnectionTypeSSH)) return nullptr;
    if (suffix && appendProtocol) name->appendUTF8String(suffix);
    const bool isCYP = zIsText(type.get(), RFBServerSettings::kConnectionTypeCYP);
    if (isCYP && cloudID) {
      record = RFBServerSettings::createForCloudComputer(type.get(), name.get(), cloudID.get(), owner);
    } else {
      record = RFBServerSettings::createWithType(type.get(), name.get(), m_host.get(), owner);
      if (isCYP) {
        const char* transport = connection->isTCP() ? CYPSettings::kProtocolTCP : CYPSettings::kProtocolUDP;
        record->setObjectForKey(zString(transport).get(), zString(CYPSettings::kProtocolKey).get());
      }
    }
    // Service ports are TCP and UDP ports, which the protocol's port holds.
    record->setPort(static_cast<int32_t>(connection->port()));
  }
  // Every record of a cloud computer is reached through the cloud, whatever
  // its protocol.
  if (cloudID) record->setAgentKind(zString(RFBServerSettings::kAgentCloud).get());
  record->setScannedServerInfo(this);
  record->setScannedServerInfoConnection(connection);
  return record;
}
