#include "app/settings/CYServerInfo.h"

#include "app/settings/CYRecordDomains.h"

namespace {

ZSmartPtr<ZString> retained(const ZString* string) { return ZSmartPtr<ZString>(const_cast<ZString*>(string)); }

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

// --- CYServerInfo

CYServerInfo::CYServerInfo(const ZString* name, const ZString* host)
    : m_name(retained(name)), m_host(retained(host)), m_connections(ZMutableArray::create()) {}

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
