#include "app/discovery/ZNetScannerSubnet.h"

#include <arpa/inet.h>

#include <mutex>

#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "network/ZSocketAddressResolverPosix.h"

namespace {

using Lock = std::lock_guard<ZMutexInline>;

// A range is IPv4 only: the first IPv4 address of a lookup's answer.
ZSmartPtr<ZSocketAddress> firstIPv4(const ZArray* addresses) {
  for (uint64_t index = 0; addresses && index < addresses->count(); ++index) {
    ZSmartPtr<ZSocketAddress> address = addresses->objectAtIndexAs<ZSocketAddress>(index);
    if (address && address->family() == kZSocketFamilyIPv4) return address;
  }
  return nullptr;
}

// A new confirmed service of the same type and port, for the types a result
// record carries; null for the others.
ZSmartPtr<ZNetScannerService> confirmedCopy(ZNetScannerService* service) {
  switch (service->type()) {
    case ZNetScannerService::kTypeVNC: {
      const auto* rfb = zCastBorrowed<ZNetScannerServiceRFB>(service);
      return ZNetScannerService::create(service->type(), service->port(), true, rfb ? rfb->majorVersion() : 0,
                                        rfb ? rfb->minorVersion() : 0);
    }
    case ZNetScannerService::kTypeSSH:
    case ZNetScannerService::kTypeRDP:
    case ZNetScannerService::kTypeARD:
    case ZNetScannerService::kTypeAMT: return ZNetScannerService::create(service->type(), service->port(), true, 0, 0);
    default: return nullptr;
  }
}

}  // namespace

ZSmartPtr<ZNetScannerSubnet> ZNetScannerSubnet::createWithRange(const ZString* first, const ZString* last) {
  return ZSmartPtr<ZNetScannerSubnet>(new ZNetScannerSubnet(Mode::kRange, first, last, 0, nullptr, nullptr));
}

ZSmartPtr<ZNetScannerSubnet> ZNetScannerSubnet::createWithNetmask(const ZString* address, int32_t prefixLength) {
  return ZSmartPtr<ZNetScannerSubnet>(
      new ZNetScannerSubnet(Mode::kNetmask, address, nullptr, prefixLength, nullptr, nullptr));
}

ZSmartPtr<ZNetScannerSubnet> ZNetScannerSubnet::createWithAddress(const ZString* address) {
  return ZSmartPtr<ZNetScannerSubnet>(
      new ZNetScannerSubnet(Mode::kSingleAddress, address, nullptr, 0, nullptr, nullptr));
}

ZSmartPtr<ZNetScannerSubnet> ZNetScannerSubnet::createWithServers(const ZArray* servers, const ZDictionary* hostTable) {
  return ZSmartPtr<ZNetScannerSubnet>(new ZNetScannerSubnet(Mode::kList, nullptr, nullptr, 0, servers, hostTable));
}

ZNetScannerSubnet::ZNetScannerSubnet(Mode mode, const ZString* first, const ZString* second, int32_t prefixLength,
                                     const ZArray* servers, const ZDictionary* hostTable)
    : m_mode(mode),
      m_firstText(const_cast<ZString*>(first)),
      m_secondText(const_cast<ZString*>(second)),
      m_prefixLength(prefixLength),
      m_hostTable(const_cast<ZDictionary*>(hostTable)) {
  if (mode == Mode::kList) m_candidates = servers ? ZArray::createWithArray(servers) : ZArray::create();
}

// Nothing may outlive the scanner that calls back into it: the stages are
// joined and the lookups cancelled.
ZNetScannerSubnet::~ZNetScannerSubnet() {
  std::unique_lock lock(m_mutex);
  stopSweep(lock);
}

// --- Settings.

template <class Change>
void ZNetScannerSubnet::changeSettings(Change change) {
  Lock lock(m_mutex);
  change(m_settings);
}

void ZNetScannerSubnet::setPingEnabled(bool enabled) {
  changeSettings([&](Settings& settings) { settings.ping = enabled; });
}

void ZNetScannerSubnet::setNetbiosEnabled(bool enabled) {
  changeSettings([&](Settings& settings) { settings.netbios = enabled; });
}

void ZNetScannerSubnet::setPortScan(bool enabled, bool onlyResponding) {
  changeSettings([&](Settings& settings) {
    settings.portScan = enabled;
    settings.portScanOnlyResponding = onlyResponding;
  });
}

void ZNetScannerSubnet::setResolveNames(bool resolve) {
  changeSettings([&](Settings& settings) { settings.resolveNames = resolve; });
}

void ZNetScannerSubnet::setScanRFB(bool scan, int32_t port) {
  setScanService(&ZNetScannerSubnetServices::rfb, &ZNetScannerSubnetServices::rfbPort, scan, port);
}

void ZNetScannerSubnet::setScanSSH(bool scan, int32_t port) {
  setScanService(&ZNetScannerSubnetServices::ssh, &ZNetScannerSubnetServices::sshPort, scan, port);
}

void ZNetScannerSubnet::setScanRDP(bool scan, int32_t port) {
  setScanService(&ZNetScannerSubnetServices::rdp, &ZNetScannerSubnetServices::rdpPort, scan, port);
}

void ZNetScannerSubnet::setScanAMT(bool scan, int32_t port) {
  changeSettings([&](Settings& settings) {
    settings.amt = scan;
    settings.amtPort = port;
  });
}

void ZNetScannerSubnet::setScanService(bool ZNetScannerSubnetServices::*scanned,
                                       int32_t ZNetScannerSubnetServices::*portOf, bool scan, int32_t port) {
  changeSettings([&](Settings& settings) {
    settings.services.*scanned = scan;
    settings.services.*portOf = port;
  });
}

ZNetScannerSubnet::Settings ZNetScannerSubnet::settings() const {
  Lock lock(m_mutex);
  return m_settings;
}

void ZNetScannerSubnet::setClock(ZClock* clock) {
  Lock lock(m_mutex);
  m_clock.reset(clock);
}

ZSmartPtr<ZArray> ZNetScannerSubnet::candidates() const {
  Lock lock(m_mutex);
  return m_candidates;
}

// --- The five operations.

void ZNetScannerSubnet::start() {
  std::unique_lock lock(m_mutex);
  // The stages of an earlier sweep, ended or still under way, go first: one
  // under way would go on merging into this one.
  stopSweep(lock);
  m_running = true;
  m_stagesStarted = false;
  m_pingRunning = m_netbiosRunning = m_portRunning = false;
  m_results = ZMutableArray::create();
  m_resultByCandidate.clear();
  m_lookupsDone = m_lookupsSucceeded = 0;
  m_firstAddress.reset();
  m_secondAddress.reset();
  m_startedCallback.fire(this);
  // A listener may have stopped the sweep.
  if (!m_running) return;
  switch (m_mode) {
    case Mode::kRange:
      resolveText(m_firstText.get(), &m_firstAddress, &m_firstLookup);
      resolveText(m_secondText.get(), &m_secondAddress, &m_secondLookup);
      checkReadiness();
      break;
    case Mode::kNetmask:
    case Mode::kSingleAddress:
      resolveText(m_firstText.get(), &m_firstAddress, &m_firstLookup);
      checkReadiness();
      break;
    case Mode::kList:
      // Readiness is looked at as lookups come back.
      if (!resolveCandidates()) startStages();
      break;
  }
}

bool ZNetScannerSubnet::isScanning() const {
  Lock lock(m_mutex);
  return m_running;
}

void ZNetScannerSubnet::stop() {
  std::unique_lock lock(m_mutex);
  stopSweep(lock);
}

// The stages are stopped with the lock given up, which a caller holding it
// already could not do: so the stop is not made under the lock.
void ZNetScannerSubnet::refresh() {
  stop();
  start();
}

void ZNetScannerSubnet::stopSweep(std::unique_lock<ZMutexInline>& lock) {
  m_running = false;
  cancelLookups();
  stopStage(lock, &m_pingStage);
  m_pingRunning = false;
  stopStage(lock, &m_netbiosStage);
  m_netbiosRunning = false;
  stopStage(lock, &m_portStage);
  m_portRunning = false;
  m_results = ZMutableArray::create();
  m_resultByCandidate.clear();
}

template <class Stage>
void ZNetScannerSubnet::stopStage(std::unique_lock<ZMutexInline>& lock, ZSmartPtr<Stage>* slot) {
  const ZSmartPtr<Stage> stage = std::move(*slot);
  if (!stage) return;
  lock.unlock();
  stage->stop();
  lock.lock();
  // A cancelled worker may still be on its way out of a report.
  stage->m_serverFoundCallback.removeTarget(this);
  stage->m_scanFinishedCallback.removeTarget(this);
}

void ZNetScannerSubnet::cancelLookups() {
  for (ZSmartPtr<ZSocketAddressResolver>* lookup : {&m_firstLookup, &m_secondLookup}) {
    if (!*lookup) continue;
    (*lookup)->cancel();
    (*lookup)->listeners().removeTarget(this);
    lookup->reset();
  }
  for (uint64_t index = 0; m_candidates && index < m_candidates->count(); ++index) {
    auto* candidate = zCastBorrowed<ZNetScannerServer>(m_candidates->objectAtIndexNoRetain(index));
    const ZSmartPtr<ZSocketAddressResolver> lookup = candidate ? candidate->nameLookup() : nullptr;
    if (!lookup) continue;
    lookup->cancel();
    lookup->listeners().removeTarget(this);
    candidate->setNameLookup(nullptr);
  }
  for (const auto& entry : m_nameLookups) {
    ZNetScannerServer* result = entry.second.get();
    if (const ZSmartPtr<ZSocketHostResolver> lookup = result->addressLookup()) {
      lookup->cancel();
      lookup->listeners().removeTarget(this);
    }
    result->setAddressLookup(nullptr);
  }
  m_nameLookups.clear();
}

// --- Addresses and readiness.

void ZNetScannerSubnet::resolveText(const ZString* text, ZSmartPtr<ZSocketAddress>* address,
                                    ZSmartPtr<ZSocketAddressResolver>* lookup) {
  if (ZSmartPtr<ZSocketAddress> numeric = ZSocketAddress::createWithString(text)) {
    *address = numeric;
    ++m_lookupsDone;
    ++m_lookupsSucceeded;
    return;
  }
  *lookup = startLookup(text);
}

// The resolver's entry holds the scanner until the answer has been taken or
// the lookup cancelled.
ZSmartPtr<ZSocketAddressResolver> ZNetScannerSubnet::startLookup(const ZString* name) {
  ZSmartPtr<ZSocketAddressResolver> lookup = ZSocketAddressResolverPosix::create();
  lookup->listeners().addMethod(this, &ZNetScannerSubnet::lookupAnswered);
  lookup->resolveAsync(name);
  return lookup;
}

bool ZNetScannerSubnet::resolveCandidates() {
  bool started = false;
  for (uint64_t index = 0; index < m_candidates->count(); ++index) {
    const ZSmartPtr<ZNetScannerServer> candidate = m_candidates->objectAtIndexAs<ZNetScannerServer>(index);
    if (!candidate) continue;
    if (candidate->firstAddress()) {
      ++m_lookupsDone;
      ++m_lookupsSucceeded;
      continue;
    }
    const ZSmartPtr<ZString> name = candidate->name();
    if (ZSmartPtr<ZSocketAddress> known = ZSocketAddressResolver::addressFromTable(name.get(), m_hostTable.get())) {
      candidate->setAddress(known.get());
      ++m_lookupsDone;
      ++m_lookupsSucceeded;
      continue;
    }
    // The resolver looks the name up trimmed of white space.
    candidate->setNameLookup(startLookup(name.get()).get());
    started = true;
  }
  return started;
}

void ZNetScannerSubnet::lookupAnswered(ZSocketAddressResolver* lookup, ZString*, ZArray* addresses) {
  ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &ZNetScannerSubnet::takeLookup, lookup, addresses).get(),
                    nullptr);
}

void ZNetScannerSubnet::takeLookup(ZSocketAddressResolver* lookup, ZArray* addresses) {
  lookup->listeners().removeTarget(this);
  Lock lock(m_mutex);
  if (!m_running) return;
  if (lookup == m_firstLookup.get() || lookup == m_secondLookup.get()) {
    const bool first = lookup == m_firstLookup.get();
    ++m_lookupsDone;
    if (ZSmartPtr<ZSocketAddress> address = firstIPv4(addresses)) {
      ++m_lookupsSucceeded;
      (first ? m_firstAddress : m_secondAddress) = address;
    }
    (first ? m_firstLookup : m_secondLookup).reset();
    checkReadiness();
    return;
  }
  // A lookup of an earlier sweep matches no candidate any more.
  for (uint64_t index = 0; m_mode == Mode::kList && index < m_candidates->count(); ++index) {
    auto* candidate = zCastBorrowed<ZNetScannerServer>(m_candidates->objectAtIndexNoRetain(index));
    if (!candidate || candidate->nameLookup().get() != lookup) continue;
    ++m_lookupsDone;
    if (addresses && addresses->count() > 0) {
      ++m_lookupsSucceeded;
      candidate->setAddresses(addresses);
    } else {
      candidate->setResolvable(false);
    }
    candidate->setNameLookup(nullptr);
    checkReadiness();
    return;
  }
}

void ZNetScannerSubnet::checkReadiness() {
  if (m_stagesStarted) return;
  const auto hostOrder = [](const ZSocketAddress* address) { return ntohl(address->ipv4Address()); };
  switch (m_mode) {
    case Mode::kRange:
      if (m_firstAddress && m_secondAddress) {
        buildRange(ZNetScannerSubnetRange::between(hostOrder(m_firstAddress.get()), hostOrder(m_secondAddress.get()),
                                                   kMaxAddresses));
        startStages();
      } else if (m_lookupsDone >= 2) {
        endSweep();
      }
      break;
    case Mode::kNetmask:
      if (m_firstAddress) {
        buildRange(ZNetScannerSubnetRange::forNetmask(hostOrder(m_firstAddress.get()), m_prefixLength)
                       .limitedTo(kMaxAddresses));
        startStages();
      } else if (m_lookupsDone >= 1) {
        endSweep();
      }
      break;
    case Mode::kSingleAddress:
      if (m_firstAddress) {
        const uint32_t address = hostOrder(m_firstAddress.get());
        buildRange(ZNetScannerSubnetRange::between(address, address, kMaxAddresses));
        startStages();
      } else if (m_lookupsDone >= 1) {
        endSweep();
      }
      break;
    case Mode::kList:
      if (m_lookupsSucceeded >= 1) {
        startStages();
      } else if (static_cast<uint64_t>(m_lookupsDone) >= m_candidates->count()) {
        endSweep();
      }
      break;
  }
}

// An address of another family than IPv4 (a numeric IPv6 text) spans no
// range: the sweep has no candidates and ends.
void ZNetScannerSubnet::buildRange(const ZNetScannerSubnetRange& range) {
  const bool ipv4 = m_firstAddress && m_firstAddress->family() == kZSocketFamilyIPv4 &&
                    (m_mode != Mode::kRange || (m_secondAddress && m_secondAddress->family() == kZSocketFamilyIPv4));
  m_candidates = ipv4 ? zBuildSubnetCandidates(range, m_settings.services) : ZArray::create();
}

// --- Stages.

void ZNetScannerSubnet::startStages() {
  m_stagesStarted = true;
  if (!m_candidates || m_candidates->count() == 0) {
    endSweep();
    return;
  }
  if (m_settings.ping) {
    ZSmartPtr<ZNetScannerICMP> stage = ZNetScannerICMP::create();
    if (stage && stage->isAvailable()) {
      m_pingStage = stage;
      attachStage(stage.get());
      m_pingRunning = true;
    }
  }
  if (m_settings.netbios) {
    ZSmartPtr<ZNetScannerNetBIOS> stage = ZNetScannerNetBIOS::create();
    if (stage->isAvailable()) {
      m_netbiosStage = stage;
      attachStage(stage.get());
      m_netbiosRunning = true;
    }
  }
  if (m_settings.portScan) {
    m_portStage = ZNetScannerPort::create(m_settings.portScanOnlyResponding);
    attachStage(m_portStage.get());
    m_portRunning = true;
    // With no discovery stage to wait for, it would wait for ever.
    if (!m_pingRunning && !m_netbiosRunning) m_portStage->setDiscoveryDone();
  }
  // Their reports wait for the lock held here until all three run.
  if (m_pingStage) m_pingStage->start();
  if (m_netbiosStage) m_netbiosStage->start();
  if (m_portStage) m_portStage->start();
}

// The stages' lists hold no reference: the scanner owns its stages and
// stops them before it goes.
template <class Stage>
void ZNetScannerSubnet::attachStage(Stage* stage) {
  stage->setTargets(m_candidates.get());
  if (m_clock) stage->setClock(m_clock.get());
  stage->m_serverFoundCallback.addSelector(
      this, [this](ZNetScannerIPRange* sender, ZNetScannerServer* candidate) { stageFound(sender, candidate); });
  stage->m_scanFinishedCallback.addSelector(this, [this](ZNetScannerIPRange* sender) { stageFinished(sender); });
}

void ZNetScannerSubnet::endSweep() {
  m_running = false;
  m_finishedCallback.fire(this);
}

void ZNetScannerSubnet::checkEnd() {
  if (!m_pingRunning && !m_netbiosRunning && !m_portRunning && m_nameLookups.empty()) endSweep();
}

// A report holds the scanner while it is handled, so the last release may
// come at its end, on the worker. Once the freeing has begun a report finds
// no reference to take and is dropped; the freeing waits for the worker.
void ZNetScannerSubnet::stageFound(ZNetScannerIPRange* stage, ZNetScannerServer* candidate) {
  if (!ZObject::tryRetain(this)) return;
  const ZSmartPtr<ZNetScannerSubnet> self = ZSmartPtr<ZNetScannerSubnet>::adopt(this);
  Lock lock(m_mutex);
  if (!m_running || !candidate) return;
  if (stage == m_pingStage.get()) {
    merge(candidate, true, false);
  } else if (stage == m_netbiosStage.get()) {
    merge(candidate, false, true);
  } else if (stage == m_portStage.get()) {
    merge(candidate, false, false);
  }
}

void ZNetScannerSubnet::stageFinished(ZNetScannerIPRange* stage) {
  if (!ZObject::tryRetain(this)) return;
  const ZSmartPtr<ZNetScannerSubnet> self = ZSmartPtr<ZNetScannerSubnet>::adopt(this);
  Lock lock(m_mutex);
  if (stage == m_pingStage.get()) {
    m_pingRunning = false;
  } else if (stage == m_netbiosStage.get()) {
    m_netbiosRunning = false;
  } else if (stage == m_portStage.get()) {
    m_portRunning = false;
  } else {
    return;
  }
  // A computer that answers the one discovery stage late still gets its
  // ports probed: the port stage waits for both.
  if (m_portStage && !m_pingRunning && !m_netbiosRunning) m_portStage->setDiscoveryDone();
  if (m_running) checkEnd();
}

void ZNetScannerSubnet::merge(ZNetScannerServer* candidate, bool fromPing, bool fromNetbios) {
  ZSmartPtr<ZNetScannerServer>& result = m_resultByCandidate[candidate];
  if (!result) {
    const ZSmartPtr<ZSocketAddress> address = candidate->firstAddress();
    if (!address) {
      m_resultByCandidate.erase(candidate);
      return;
    }
    result = ZNetScannerServer::createWithAddress(address.get());
    m_results->addObject(result.get());
    if (const ZSmartPtr<ZString> name = candidate->name()) {
      result->setName(name.get());
    } else if (m_settings.resolveNames) {
      lookUpHostName(result.get());
    }
  }
  const ZSmartPtr<ZArray> services = candidate->services();
  for (uint64_t index = 0; index < services->count(); ++index) {
    auto* service = zCastBorrowed<ZNetScannerService>(services->objectAtIndexNoRetain(index));
    if (!service || !service->isValid() || result->findService(service->type(), service->port())) continue;
    if (const ZSmartPtr<ZNetScannerService> copy = confirmedCopy(service)) result->addService(copy.get());
  }
  if (fromPing) result->setFoundByPing(true);
  if (fromNetbios) {
    const ZSmartPtr<ZString> name = candidate->netbiosName();
    if (name && name->length() > 0) result->setNetbiosName(name.get());
  }
  const ZSmartPtr<ZArray> list = ZArray::createWithArray(m_results.get());
  m_updatedCallback.fire(this, list.get());
}

void ZNetScannerSubnet::lookUpHostName(ZNetScannerServer* result) {
  const ZSmartPtr<ZSocketHostResolver> lookup = ZSocketHostResolverPosix::create(result->firstAddress().get());
  if (!lookup) return;
  lookup->listeners().addMethod(this, &ZNetScannerSubnet::hostNameAnswered);
  result->setAddressLookup(lookup.get());
  m_nameLookups.emplace(lookup.get(), ZSmartPtr<ZNetScannerServer>(result));
  lookup->start();
}

void ZNetScannerSubnet::hostNameAnswered(ZSocketHostResolver* lookup, ZSocketAddress*, ZString* name) {
  ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &ZNetScannerSubnet::takeHostName, lookup, name).get(),
                    nullptr);
}

void ZNetScannerSubnet::takeHostName(ZSocketHostResolver* lookup, ZString* name) {
  lookup->listeners().removeTarget(this);
  Lock lock(m_mutex);
  if (!m_running) return;
  const auto found = m_nameLookups.find(lookup);
  // A lookup of an earlier sweep names no record of this one.
  if (found == m_nameLookups.end()) return;
  const ZSmartPtr<ZNetScannerServer> result = found->second;
  m_nameLookups.erase(found);
  if (name) result->setName(name);
  result->setAddressLookup(nullptr);
  checkEnd();
}
