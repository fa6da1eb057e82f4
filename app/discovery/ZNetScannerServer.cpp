#include "app/discovery/ZNetScannerServer.h"

#include <mutex>
#include <string>

#include "app/discovery/ZNetScannerLock.h"
#include "foundation/ZDate.h"
#include "foundation/ZStringUTF8.h"

using Lock = std::lock_guard<ZMutexInline>;

ZNetScannerServer::~ZNetScannerServer() = default;

ZSmartPtr<ZNetScannerServer> ZNetScannerServer::createWithString(const ZString* text) {
  ZSmartPtr<ZNetScannerServer> server(new ZNetScannerServer());
  if (ZSmartPtr<ZSocketAddress> address = ZSocketAddress::createWithString(text)) {
    server->m_addresses = ZMutableArray::createWithObject(address.get());
  } else {
    server->m_name.reset(const_cast<ZString*>(text));
  }
  return server;
}

ZSmartPtr<ZNetScannerServer> ZNetScannerServer::createWithAddress(ZSocketAddress* address) {
  ZSmartPtr<ZNetScannerServer> server(new ZNetScannerServer());
  server->m_addresses = ZMutableArray::createWithObject(address);
  return server;
}

ZSmartPtr<ZNetScannerServer> ZNetScannerServer::createWithAddresses(const ZArray* addresses) {
  ZSmartPtr<ZNetScannerServer> server(new ZNetScannerServer());
  server->m_addresses = ZMutableArray::createWithArray(addresses);
  return server;
}

ZSmartPtr<ZString> ZNetScannerServer::name() const { return zLockedRead(m_mutex, m_name); }

void ZNetScannerServer::setName(const ZString* name) { zLockedWrite(m_mutex, m_name, name); }

ZSmartPtr<ZArray> ZNetScannerServer::addresses() const {
  Lock lock(m_mutex);
  return m_addresses ? ZArray::createWithArray(m_addresses.get()) : nullptr;
}

ZSmartPtr<ZSocketAddress> ZNetScannerServer::firstAddress() const {
  Lock lock(m_mutex);
  return firstAddressIn(m_addresses.get());
}

void ZNetScannerServer::setAddress(ZSocketAddress* address) {
  Lock lock(m_mutex);
  if (m_addresses) {
    m_addresses->removeAllObjects();
    m_addresses->addObject(address);
  } else {
    m_addresses = ZMutableArray::createWithObject(address);
  }
}

void ZNetScannerServer::setAddresses(const ZArray* addresses) {
  Lock lock(m_mutex);
  m_addresses = addresses ? ZMutableArray::createWithArray(addresses) : nullptr;
}

ZSmartPtr<ZSocketAddress> ZNetScannerServer::firstAddressIn(const ZArray* addresses) {
  return addresses ? addresses->objectAtIndexAs<ZSocketAddress>(0) : nullptr;
}

ZSmartPtr<ZArray> ZNetScannerServer::services() const {
  Lock lock(m_mutex);
  return ZArray::createWithArray(m_services.get());
}

void ZNetScannerServer::addService(ZNetScannerService* service) {
  Lock lock(m_mutex);
  m_services->addObject(service);
}

void ZNetScannerServer::addServices(const ZArray* services) {
  if (!services) return;
  Lock lock(m_mutex);
  for (uint64_t index = 0; index < services->count(); ++index) {
    if (auto* service = zCastBorrowed<ZNetScannerService>(services->objectAtIndexNoRetain(index))) {
      m_services->addObject(service);
    }
  }
}

ZSmartPtr<ZNetScannerService> ZNetScannerServer::findService(uint32_t type, int64_t port) const {
  Lock lock(m_mutex);
  for (uint64_t index = 0; index < m_services->count(); ++index) {
    auto* service = zCastBorrowed<ZNetScannerService>(m_services->objectAtIndexNoRetain(index));
    if (service && service->type() == type && service->port() == port) return ZSmartPtr<ZNetScannerService>(service);
  }
  return nullptr;
}

bool ZNetScannerServer::mergeService(ZNetScannerService* service, bool prefer) {
  if (!service) return false;
  Lock lock(m_mutex);
  const ZSmartPtr<ZNetScannerService> existing = findService(service->type(), service->port());
  if (!existing) {
    m_services->addObject(service);
    return true;
  }
  const ZNetScannerServiceRFB* rfb = zCastBorrowed<ZNetScannerServiceRFB>(existing.get());
  if (!prefer && !(rfb && rfb->majorVersion() == 0)) return false;
  for (uint64_t index = 0; index < m_services->count(); ++index) {
    if (m_services->objectAtIndexNoRetain(index) == existing.get()) {
      m_services->removeObjectAtIndex(index);
      break;
    }
  }
  m_services->addObject(service);
  return true;
}

ZSmartPtr<ZString> ZNetScannerServer::bonjourName() const {
  Lock lock(m_mutex);
  for (uint64_t index = 0; index < m_services->count(); ++index) {
    auto* service = zCastBorrowed<ZNetScannerService>(m_services->objectAtIndexNoRetain(index));
    if (ZSmartPtr<ZString> name = service ? service->bonjourName() : nullptr) return name;
  }
  return nullptr;
}

ZSmartPtr<ZString> ZNetScannerServer::displayName() const {
  Lock lock(m_mutex);
  if (m_name) return m_name;
  ZSmartPtr<ZSocketAddress> address = firstAddressIn(m_addresses.get());
  return address ? address->stringValue() : nullptr;
}

bool ZNetScannerServer::pingReplied() const { return zLockedRead(m_mutex, m_pingReplied); }

void ZNetScannerServer::setPingReplied() { zLockedWrite(m_mutex, m_pingReplied, true); }

uint32_t ZNetScannerServer::pingCount() const { return zLockedRead(m_mutex, m_pingCount); }

void ZNetScannerServer::notePing() {
  Lock lock(m_mutex);
  ++m_pingCount;
  m_lastPingTime = ZDate::timeIntervalSinceReferenceDate();
}

double ZNetScannerServer::lastPingTime() const { return zLockedRead(m_mutex, m_lastPingTime); }

bool ZNetScannerServer::netbiosReplied() const { return zLockedRead(m_mutex, m_netbiosReplied); }

void ZNetScannerServer::setNetbiosReplied() { zLockedWrite(m_mutex, m_netbiosReplied, true); }

ZSmartPtr<ZString> ZNetScannerServer::netbiosName() const { return zLockedRead(m_mutex, m_netbiosName); }

void ZNetScannerServer::setNetbiosName(const ZString* name) { zLockedWrite(m_mutex, m_netbiosName, name); }

ZSmartPtr<ZString> ZNetScannerServer::netbiosUserName() const { return zLockedRead(m_mutex, m_netbiosUserName); }

void ZNetScannerServer::setNetbiosUserName(const ZString* name) { zLockedWrite(m_mutex, m_netbiosUserName, name); }

ZSmartPtr<ZData> ZNetScannerServer::macAddress() const { return zLockedRead(m_mutex, m_macAddress); }

void ZNetScannerServer::setMacAddress(const ZData* address) { zLockedWrite(m_mutex, m_macAddress, address); }

bool ZNetScannerServer::foundByPing() const { return zLockedRead(m_mutex, m_foundByPing); }

void ZNetScannerServer::setFoundByPing(bool found) { zLockedWrite(m_mutex, m_foundByPing, found); }

bool ZNetScannerServer::isResolvable() const { return zLockedRead(m_mutex, m_resolvable); }

void ZNetScannerServer::setResolvable(bool resolvable) { zLockedWrite(m_mutex, m_resolvable, resolvable); }

ZSmartPtr<ZSocketAddressResolver> ZNetScannerServer::nameLookup() const { return zLockedRead(m_mutex, m_nameLookup); }

void ZNetScannerServer::setNameLookup(ZSocketAddressResolver* lookup) { zLockedWrite(m_mutex, m_nameLookup, lookup); }

ZSmartPtr<ZSocketHostResolver> ZNetScannerServer::addressLookup() const {
  return zLockedRead(m_mutex, m_addressLookup);
}

void ZNetScannerServer::setAddressLookup(ZSocketHostResolver* lookup) {
  zLockedWrite(m_mutex, m_addressLookup, lookup);
}

ZSmartPtr<ZString> ZNetScannerServer::description() const {
  Lock lock(m_mutex);
  std::string text = "ZNetScannerServer " + (m_name ? zUTF8(m_name.get()) : std::string("(null)"));
  if (m_addresses) text += "[a " + zUTF8(m_addresses->description().get()) + "]";
  for (uint64_t index = 0; index < m_services->count(); ++index) {
    text += " SVC " + zUTF8(m_services->objectAtIndexNoRetain(index)->description().get()) + ";";
  }
  return zString(text);
}
