#include "app/discovery/ZNetScannerUnion.h"

#include "foundation/ZNull.h"

ZSmartPtr<ZNetScannerUnion> ZNetScannerUnion::create(const ZArray* scanners) {
  return ZSmartPtr<ZNetScannerUnion>(new ZNetScannerUnion(scanners));
}

ZNetScannerUnion::ZNetScannerUnion(const ZArray* scanners)
    : m_scanners(scanners ? ZArray::createWithArray(scanners) : ZArray::create()) {
  for (uint64_t index = 0; index < m_scanners->count(); ++index) {
    m_results->addObject(ZNull::null());
    if (auto* member = zCastBorrowed<ZNetScanner>(m_scanners->objectAtIndexNoRetain(index))) {
      m_relay.attach(member, &ZNetScannerUnion::memberStarted, &ZNetScannerUnion::memberUpdated,
                     &ZNetScannerUnion::memberFinished);
    }
  }
}

ZNetScannerUnion::~ZNetScannerUnion() {
  for (uint64_t index = 0; index < m_scanners->count(); ++index) {
    if (auto* member = zCastBorrowed<ZNetScanner>(m_scanners->objectAtIndexNoRetain(index))) m_relay.detach(member);
  }
}

bool ZNetScannerUnion::isAvailable() const {
  for (uint64_t index = 0; index < m_scanners->count(); ++index) {
    auto* member = zCastBorrowed<ZNetScanner>(m_scanners->objectAtIndexNoRetain(index));
    if (member && member->isAvailable()) return true;
  }
  return false;
}

void ZNetScannerUnion::start() {
  m_servers = ZMutableArray::create();
  resetCount();
  // A member may release the union's last other holder while it starts.
  const ZSmartPtr<ZNetScannerUnion> self(this);
  for (uint64_t index = 0; index < m_scanners->count(); ++index) {
    if (auto* member = zCastBorrowed<ZNetScanner>(m_scanners->objectAtIndexNoRetain(index))) member->start();
  }
}

bool ZNetScannerUnion::isScanning() const { return m_runningCount > 0; }

void ZNetScannerUnion::stop() {
  for (uint64_t index = 0; index < m_scanners->count(); ++index) {
    if (auto* member = zCastBorrowed<ZNetScanner>(m_scanners->objectAtIndexNoRetain(index))) member->stop();
  }
  m_runningCount = 0;
  m_startAnnounced = false;
}

void ZNetScannerUnion::refresh() {
  const ZSmartPtr<ZNetScannerUnion> self(this);
  resetCount();
  for (uint64_t index = 0; index < m_scanners->count(); ++index) {
    auto* member = zCastBorrowed<ZNetScanner>(m_scanners->objectAtIndexNoRetain(index));
    if (!member) continue;
    if (isBonjour(member)) {
      member->start();
    } else {
      member->refresh();
    }
  }
  if (sweepingMembers() > 0) return;
  merge();
  const ZSmartPtr<ZMutableArray> servers = m_servers;
  m_updatedCallback.fire(this, servers.get());
}

void ZNetScannerUnion::memberStarted(ZNetScanner* member) {
  if (!isMember(member) || m_runningCount == 0 || m_startAnnounced) return;
  m_startAnnounced = true;
  m_startedCallback.fire(this);
}

void ZNetScannerUnion::memberUpdated(ZNetScanner* member, ZArray* servers) {
  const uint64_t index = m_scanners->indexOfObject(member);
  if (index == ZArray::kNotFound) return;
  const ZSmartPtr<ZObject> entry = servers ? ZSmartPtr<ZObject>(servers) : ZSmartPtr<ZObject>(ZNull::null().get());
  m_results->replaceObjectAtIndexWithObject(index, entry.get());
  merge();
  const ZSmartPtr<ZMutableArray> merged = m_servers;
  m_updatedCallback.fire(this, merged.get());
}

void ZNetScannerUnion::memberFinished(ZNetScanner* member) {
  if (!isMember(member) || m_runningCount == 0) return;
  if (--m_runningCount > 0) return;
  m_startAnnounced = false;
  m_finishedCallback.fire(this);
}

bool ZNetScannerUnion::isMember(ZNetScanner* member) const {
  return m_scanners->indexOfObject(member) != ZArray::kNotFound;
}

int64_t ZNetScannerUnion::sweepingMembers() const {
  int64_t count = 0;
  for (uint64_t index = 0; index < m_scanners->count(); ++index) {
    auto* member = zCastBorrowed<ZNetScanner>(m_scanners->objectAtIndexNoRetain(index));
    if (member && !isBonjour(member)) ++count;
  }
  return count;
}

void ZNetScannerUnion::resetCount() {
  m_runningCount = sweepingMembers();
  m_startAnnounced = false;
}

void ZNetScannerUnion::merge() {
  ZSmartPtr<ZMutableArray> merged = ZMutableArray::create();
  for (uint64_t index = 0; index < m_scanners->count(); ++index) {
    auto* list = zCastBorrowed<ZArray>(m_results->objectAtIndexNoRetain(index));
    if (!list) continue;
    const bool bonjour = isBonjour(zCastBorrowed<ZNetScanner>(m_scanners->objectAtIndexNoRetain(index)));
    for (uint64_t at = 0; at < list->count(); ++at) {
      auto* server = zCastBorrowed<ZNetScannerServer>(list->objectAtIndexNoRetain(at));
      if (!server) continue;
      const ZSmartPtr<ZString> name = server->name();
      const ZSmartPtr<ZArray> addresses = server->addresses();
      const ZSmartPtr<ZArray> services = server->services();
      if (ZNetScannerServer* match = findServer(merged.get(), name.get(), addresses.get())) {
        // A report without a name never takes one away.
        if (name && (bonjour || !match->name())) match->setName(name.get());
        if (!match->netbiosName()) match->setNetbiosName(server->netbiosName().get());
        for (uint64_t s = 0; s < services->count(); ++s) {
          match->mergeService(zCastBorrowed<ZNetScannerService>(services->objectAtIndexNoRetain(s)), bonjour);
        }
        continue;
      }
      if (services->count() == 0) continue;
      ZSmartPtr<ZNetScannerServer> record;
      if (addresses && addresses->count() > 0) {
        record = ZNetScannerServer::createWithAddresses(addresses.get());
        record->setName(name.get());
      } else {
        record = ZNetScannerServer::createWithString(name.get());
      }
      record->addServices(services.get());
      record->setNetbiosName(server->netbiosName().get());
      merged->addObject(record);
    }
  }
  m_servers = merged;
}

ZNetScannerServer* ZNetScannerUnion::findServer(const ZArray* list, const ZString* name, const ZArray* addresses) {
  const bool haveAddresses = addresses && addresses->count() > 0;
  for (uint64_t index = 0; index < list->count(); ++index) {
    auto* candidate = zCastBorrowed<ZNetScannerServer>(list->objectAtIndexNoRetain(index));
    const ZSmartPtr<ZArray> own = candidate->addresses();
    if (haveAddresses && own && own->count() > 0) {
      for (uint64_t at = 0; at < own->count(); ++at) {
        if (addresses->containsObject(own->objectAtIndexNoRetain(at))) return candidate;
      }
    }
    const ZSmartPtr<ZString> ownName = candidate->name();
    if (name && ownName && ownName->isEqual(name)) return candidate;
  }
  return nullptr;
}
