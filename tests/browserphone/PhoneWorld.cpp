#include "tests/browserphone/PhoneWorld.h"

#include <mutex>

#include "app/discovery/ZNetIfaceList.h"
#include "app/settings/CYGlobalPolicy.h"
#include "foundation/ZClassFactory.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/PrivateXDGFolders.h"
#include "tests/support/TestServerList.h"

namespace phone_test {

namespace {

PrivateXDGFolders s_folders;

// A managed deployment that forbids agents and the cloud account.
class NoAgentsPolicy final : public CYGlobalPolicy {
 protected:
  bool agentConnectionsAllowed() const override { return false; }
};

ZObject* createCloudScanner() { return new PhoneCloudScanner(); }
ZObject* createStoredScanner() { return new PhoneStoredScanner(); }

// No interface at all, so a LAN sweep that starts finds nothing to sweep.
class NoInterfaces final : public ZNetIfaceList {
 public:
  ZSmartPtr<ZMutableArray> interfaces(bool) override { return ZMutableArray::create(); }
};

ZClassRegistration<NoInterfaces> s_interfaces(ZNetIfaceList::kClassName, 0);

}  // namespace

void PhoneCloudScanner::install() {
  static std::once_flag once;
  std::call_once(once, [] {
    ZClassFactory::shared()->registerImplementation(kClassName, CYNetScannerInet::kClassName, &createCloudScanner, 0);
  });
}

void PhoneStoredScanner::install() {
  static std::once_flag once;
  std::call_once(once, [] {
    ZClassFactory::shared()->registerImplementation(kClassName, CYNetScannerStored::kClassName, &createStoredScanner,
                                                    -1);
  });
}

void PhoneStoredScanner::refresh() {
  ++m_refreshes;
  m_scanning = true;
  playStarted(this);
}

// The server list stops its scanners while it is being destroyed, so a stop
// reports nothing.
void PhoneStoredScanner::stopScanning() {
  FakeStoredScanner::stopScanning();
  m_scanning = false;
}

void PhoneCloudScanner::setStatus(int32_t status) {
  m_status = status;
  m_connectionStateCallback.fire();
}

void RecordingDelegate::serverScreenClicked(UIViewController*, CYCommonSettings* settings) {
  m_records.emplace_back(settings);
  m_events.push_back("screen " + text(settings->name().get()));
}

void RecordingDelegate::serverDisclosureClicked(UIViewController*, CYCommonSettings* settings, CYNetScanner* scanner) {
  m_records.emplace_back(settings);
  m_events.push_back("disclosure " + text(settings->name().get()) + " " +
                     text(scanner ? scanner->uid().get() : nullptr));
}

void RecordingDelegate::addClicked(UIViewController*, CYNetScanner* scanner) {
  m_events.push_back("add " + text(scanner ? scanner->uid().get() : nullptr));
}

PhoneWorld::PhoneWorld(bool allowAgents) : m_driver(UIHostSettings::phone()) {
  test_doubles::FakeLocalScanner::install();
  PhoneStoredScanner::install();
  PhoneCloudScanner::install();
  char pattern[] = "/tmp/calyra-browserphone-XXXXXX";
  m_root = mkdtemp(pattern);
  m_session = zNew<PhoneSession>();
  m_list = ZSmartPtr<CYServerList>(new CYServerList());
  test_doubles::initTestServerList(m_list.get(), m_root, "test", m_session.get());
  {
    const ZSmartPtr<CYGlobalPolicy> policy(allowAgents ? nullptr : new NoAgentsPolicy());
    const CYGlobalPolicy::ScopedOverride override(policy.get());
    m_list->start();
  }
  m_model = zNew<CYServerListView>(m_list.get());
  m_driver.pump();
}

PhoneWorld::~PhoneWorld() {
  m_driver.advance(1);
  m_model = nullptr;
  m_list = nullptr;
  test_doubles::FakeLocalScanner::reset();
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

PhoneCloudScanner* PhoneWorld::cloud() const { return zCastBorrowed<PhoneCloudScanner>(m_list->cloudScanner().get()); }

test_doubles::FakeLocalScanner* PhoneWorld::local() const {
  return zCastBorrowed<test_doubles::FakeLocalScanner>(m_list->localScanner().get());
}

CYNetScannerStored* PhoneWorld::group(uint64_t index) const {
  const ZSmartPtr<ZMutableArray> groups = m_list->groups();
  return index < groups->count() ? zCastBorrowed<CYNetScannerStored>(groups->objectAtIndexNoRetain(index)) : nullptr;
}

CYNetScannerView* PhoneWorld::viewOf(const CYNetScanner* scanner) const {
  return m_model->viewForScanner(scanner).get();
}

ZSmartPtr<RFBServerSettings> PhoneWorld::store(const char* uid, const char* name, const char* address,
                                               const std::vector<std::string>& groups) {
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(), zString(name).get(),
                                        zString(address).get(), m_list->scannerKeychain());
  record->setServerUid(zString(uid).get());
  if (!groups.empty()) {
    const ZSmartPtr<ZMutableArray> uids = ZMutableArray::create();
    for (const std::string& group : groups) uids->addObject(zString(group));
    record->setCategories(uids.get());
  }
  m_list->addOrUpdateServer(record.get(), true, nullptr);
  m_driver.pump();
  return record;
}

CYNetScannerStored* PhoneWorld::addGroup(const char* uid, const char* name) {
  const ZSmartPtr<CYNetScannerStored> scanner =
      CYNetScannerStored::create(m_list.get(), zString(uid).get(), zString(name).get());
  m_list->applyGroupScanners(ZArray::createWithObject(scanner.get()).get());
  m_driver.pump();
  return group(m_list->groups()->count() - 1);
}

void PhoneWorld::saveCloudLogin() {
  m_session->m_token = zString("token-1");
  m_list->saveCloudLogin();
}

}  // namespace phone_test
