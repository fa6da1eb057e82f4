#include "tests/launch/ConnectorTestSupport.h"

#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "tests/launch/LaunchTestSupport.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/TestServerList.h"

namespace launch_test {

ConnectorWorld::ConnectorWorld(const UIHostSettings& host) : m_driver(host) {
  char pattern[] = "/tmp/calyra-connector-XXXXXX";
  m_root = mkdtemp(pattern);
  for (const char* folder : CYAppDelegate::kMigratedFolders) std::filesystem::create_directories(m_root / folder);
  m_list = ZSmartPtr<CYServerList>(new CYServerList());
  test_doubles::initTestServerList(m_list.get(), m_root);
  m_scene = ZSmartPtr<TestScene>(new TestScene());
  m_listScreen = UIViewController::create();
  m_navigation = UINavigationController::createWithRootViewController(m_listScreen.get());
  m_scene->setMainController(m_navigation.get());
  m_connector = CYConnector::create(m_list.get(), m_scene.get(), [this](RFBServerSettings* settings, uint32_t options) {
    m_events.push_back("connect " + text(settings->connectionType().get()) + " " + keyOf(settings->serverUid().get()) +
                       " " + std::to_string(options));
  });
  UIApplication::sharedApplication()->setSceneActivator([this](UISceneSession*, NSUserActivity* activity,
                                                               const ZDictionary*, std::function<void(int32_t)>) {
    m_activities.emplace_back(activity);
    const ZSmartPtr<ZDictionary> info = activity->userInfo();
    const ZSmartPtr<ZString> uid =
        info ? zCast<ZString>(info->objectForKey(zString(kCYActivityUIDKey).get())) : nullptr;
    const ZSmartPtr<ZNumber> options =
        info ? zCast<ZNumber>(info->objectForKey(zString(kCYActivityOptionsKey).get())) : nullptr;
    m_events.push_back("window " + keyOf(uid.get()) + " " + std::to_string(options ? options->longLongValue() : -1));
  });
  m_driver.show(m_navigation.get());
}

ConnectorWorld::~ConnectorWorld() {
  UIApplication::sharedApplication()->setSceneActivator(nullptr);
  m_driver.advance(1);
  m_connector = nullptr;
  m_list = nullptr;
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

std::vector<std::string> ConnectorWorld::take() { return std::exchange(m_events, {}); }

std::string ConnectorWorld::keyOf(const ZString* uid) {
  const std::string value = uid ? zUTF8(uid) : std::string();
  if (value == "SELF" || value == "TWIN" || value.rfind("M1 ", 0) == 0) return value;
  return "new";
}

ZSmartPtr<RFBServerSettings> ConnectorWorld::storeRecord(const char* type, const char* uid, const char* name) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      zString(type).get(), zString(name).get(), zString("10.0.0.9").get(), m_list->scannerKeychain());
  record->setServerUid(zString(uid).get());
  m_list->addOrUpdateServer(record.get(), false, nullptr);
  return zCast<RFBServerSettings>(m_list->serverWithUID(zString(uid).get()));
}

}  // namespace launch_test
