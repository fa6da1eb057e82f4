#include "app/discovery/ZNetScannerService.h"

#include <mutex>
#include <string>

#include "app/discovery/ZNetScannerLock.h"
#include "app/discovery/ZNetScannerServiceAMT.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"

ZSmartPtr<ZNetScannerService> ZNetScannerService::create(uint32_t type, int64_t port, bool valid, uint32_t majorVersion,
                                                         uint32_t minorVersion) {
  switch (type) {
    case kTypeVNC:
      return ZSmartPtr<ZNetScannerService>(new ZNetScannerServiceRFB(port, valid, majorVersion, minorVersion));
    case kTypeSSH: return ZSmartPtr<ZNetScannerService>(new ZNetScannerServiceSSH(port, valid));
    case kTypeARD: return ZSmartPtr<ZNetScannerService>(new ZNetScannerServiceARD(port, valid));
    case kTypeAMT: return ZSmartPtr<ZNetScannerService>(new ZNetScannerServiceAMT(port, valid));
    default: return ZSmartPtr<ZNetScannerService>(new ZNetScannerService(type, port, valid));
  }
}

ZNetScannerService::~ZNetScannerService() = default;

bool ZNetScannerService::isValid() const { return zLockedRead(m_mutex, m_valid); }

void ZNetScannerService::setValid(bool valid) { zLockedWrite(m_mutex, m_valid, valid); }

ZSmartPtr<ZString> ZNetScannerService::bonjourName() const { return zLockedRead(m_mutex, m_bonjourName); }

void ZNetScannerService::setBonjourName(const ZString* name) { zLockedWrite(m_mutex, m_bonjourName, name); }

ZSmartPtr<ZString> ZNetScannerService::bonjourDomain() const { return zLockedRead(m_mutex, m_bonjourDomain); }

void ZNetScannerService::setBonjourDomain(const ZString* domain) { zLockedWrite(m_mutex, m_bonjourDomain, domain); }

ZSmartPtr<ZString> ZNetScannerService::bonjourType() const { return zLockedRead(m_mutex, m_bonjourType); }

void ZNetScannerService::setBonjourType(const ZString* type) { zLockedWrite(m_mutex, m_bonjourType, type); }

ZSmartPtr<ZDictionary> ZNetScannerService::txtRecord() const { return zLockedRead(m_mutex, m_txtRecord); }

void ZNetScannerService::setTXTRecord(const ZDictionary* record) { zLockedWrite(m_mutex, m_txtRecord, record); }

ZSmartPtr<ZString> ZNetScannerService::description() const {
  std::lock_guard lock(m_mutex);
  std::string text = "[ZNetScannerService ";
  if (m_socket) {
    if (ZSmartPtr<ZSocketEndpoint> remote = m_socket->remoteEndpoint()) text += zUTF8(remote->description().get());
  }
  text += " proto " + std::to_string(m_type) + " valid " + std::to_string(m_valid ? 1 : 0) + "]";
  return zString(text);
}

uint32_t ZNetScannerServiceRFB::majorVersion() const { return zLockedRead(m_mutex, m_majorVersion); }

uint32_t ZNetScannerServiceRFB::minorVersion() const { return zLockedRead(m_mutex, m_minorVersion); }

void ZNetScannerServiceRFB::setVersion(uint32_t major, uint32_t minor) {
  std::lock_guard lock(m_mutex);
  m_majorVersion = major;
  m_minorVersion = minor;
}

ZSmartPtr<ZString> ZNetScannerServiceRFB::description() const {
  std::lock_guard lock(m_mutex);
  return zString("[ZNetScannerServiceRFB " + std::to_string(m_majorVersion) + "." + std::to_string(m_minorVersion) +
                 "  valid " + std::to_string(m_valid ? 1 : 0) + "]");
}
