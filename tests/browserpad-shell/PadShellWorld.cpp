#include "tests/browserpad-shell/PadShellWorld.h"

#include <stdlib.h>

#include "app/discovery/CYNetScannerStored.h"
#include "app/shell/CYAppIdentity.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/PrivateXDGFolders.h"
#include "tests/support/TestServerList.h"

namespace padshell_test {

namespace {

// The program's user defaults and application settings, apart from the user's.
PrivateXDGFolders s_folders;

}  // namespace

PadWorld::PadWorld() {
  test_doubles::FakeLocalScanner::install();
  test_doubles::FakeStoredScanner::install();
  test_doubles::FakeCloudScanner::install();
  char pattern[] = "/tmp/calyra-padshell-XXXXXX";
  m_root = mkdtemp(pattern);
  m_list = ZSmartPtr<CYServerList>(new CYServerList());
  test_doubles::initTestServerList(m_list.get(), m_root);
  m_list->start();
  m_model = zNew<CYServerListView>(m_list.get());
  m_scene = ZSmartPtr<TestScene>(new TestScene());
  m_dispatcher = CYDispatcher::create(m_list.get(), m_scene.get());
  m_connector = CYConnector::create(m_list.get(), m_scene.get(), [](RFBServerSettings*, uint32_t) {});
}

PadWorld::~PadWorld() {
  m_driver.advance(1);
  m_connector = nullptr;
  m_dispatcher = nullptr;
  m_model = nullptr;
  m_list = nullptr;
  test_doubles::FakeLocalScanner::reset();
  test_doubles::FakeStoredScanner::reset();
  test_doubles::FakeCloudScanner::reset();
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

void PadWorld::addGroups(const std::vector<std::string>& uids) {
  ZSmartPtr<ZMutableArray> groups = ZMutableArray::create();
  for (const std::string& uid : uids)
    groups->addObject(CYNetScannerStored::create(m_list.get(), zString(uid).get(), zString(uid).get()).get());
  m_list->applyGroupScanners(groups.get());
}

int64_t PadWorld::groupCount() const { return static_cast<int64_t>(m_list->groups()->count()); }

void PadWorld::storeComputer(const std::string& uid, const std::string& name, const std::vector<std::string>& groups) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      zString("connectionTypeVNC").get(), zString(name).get(), zString("127.0.0.1").get(), m_list->scannerKeychain());
  record->setServerUid(zString(uid).get());
  if (!groups.empty()) {
    ZSmartPtr<ZMutableArray> uids = ZMutableArray::create();
    for (const std::string& group : groups) uids->addObject(zString(group).get());
    record->setCategories(uids.get());
  }
  m_list->addOrUpdateServer(record.get(), true, nullptr);
}

void PadWorld::deleteComputer(const std::string& uid) { m_list->deleteServer(zString(uid).get()); }

void PadWorld::storeSelection(int64_t section, int64_t row) {
  const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  defaults->setObjectForKey(ZNumber::numberWithLongLong(section).get(), zString("kSelectedPanelSection").get());
  defaults->setObjectForKey(ZNumber::numberWithLongLong(row).get(), zString("kSelectedPanelRow").get());
}

void PadWorld::forgetSelection() {
  const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  defaults->removeObjectForKey(zString("kSelectedPanelSection").get());
  defaults->removeObjectForKey(zString("kSelectedPanelRow").get());
}

}  // namespace padshell_test
