#pragma once
// What the tablet's detail-screen tests share: a server list of their own
// over private folders with the scanner doubles (no network), a list model,
// a dispatcher over a test scene, the connector's stand-in that records
// every message with the record's name and the scanner's uid, a container
// that counts its spinner stops, and an application delegate that records
// the cloud deletion it is asked to confirm.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/browser/MCYDeleteCloudAlert.h"
#include "app/browser/MCYiPadContainer.h"
#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYServerList.h"
#include "app/serverlist/CYServerListView.h"
#include "app/settings/CYCommonSettings.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "app/shell/CYDispatcher.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIContextMenuInteraction.h"
#include "tests/browserviews/BrowserArtwork.h"
#include "tests/support/DispatcherScene.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/FakeScanners.h"
#include "tests/support/PrivateXDGFolders.h"
#include "tests/support/TestServerList.h"
#include "tests/support/UIDriver.h"

namespace browser_pad_test {

inline ZSmartPtr<ZString> str(const std::string& value) { return zString(value); }
inline std::string text(const ZString* value) { return value ? zUTF8(value) : std::string("(null)"); }
inline std::string text(const ZSmartPtr<ZString>& value) { return text(value.get()); }

class RecordingConnector final : public UIObject, public MCYContainerControllerDelegate {
 public:
  static constexpr char kClassName[] = "RecordingConnector";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<RecordingConnector, UIObject, MCYContainerControllerDelegate>(this, name);
  }

  void serverScreenClicked(UIViewController* list, CYCommonSettings* settings) override {
    note(list, "screen " + text(settings->name()));
  }
  void serverDisclosureClicked(UIViewController* list, CYCommonSettings* settings, CYNetScanner* scanner) override {
    note(list, "disclosure " + text(settings->name()) + " in " + (scanner ? text(scanner->uid()) : "(none)"));
  }
  void addClicked(UIViewController* list, CYNetScanner* scanner) override { note(list, "add"); }
  ZSmartPtr<UIMenu> menuForSettings(UIViewController* list, CYCommonSettings* settings,
                                    CYNetScanner* scanner) override {
    note(list, "menu " + text(settings->name()) + " in " + (scanner ? text(scanner->uid()) : "(none)"));
    return UIMenu::create(nullptr, 0, {UIAction::create(str("Edit").get(), nullptr)});
  }

  std::vector<std::string> take() { return std::exchange(calls, {}); }
  std::vector<std::string> calls;
  UIViewController* expectedList = nullptr;

 private:
  void note(UIViewController* list, std::string call) {
    if (expectedList) {
      EXPECT_EQ(list, expectedList) << call;
    }
    calls.push_back(std::move(call));
  }
};

class CountingContainer final : public UIObject, public MCYiPadContainer {
 public:
  static constexpr char kClassName[] = "CountingContainer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CountingContainer, UIObject, MCYiPadContainer>(this, name);
  }
  void stopRefresh() override { ++stops; }
  int stops = 0;
};

class ConfirmingAppDelegate final : public UIObject, public MUIApplicationDelegate, public MCYDeleteCloudAlert {
 public:
  static constexpr char kClassName[] = "ConfirmingAppDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ConfirmingAppDelegate, UIObject, MUIApplicationDelegate, MCYDeleteCloudAlert>(this, name);
  }
  void deleteCloudAlert(const ZString* machineUID, UIViewController* controller) override {
    asked.push_back(text(machineUID));
  }
  std::vector<std::string> asked;
};

class PadFixture : public ::testing::Test {
 protected:
  static constexpr const char* kAll = CYServerList::kAllServersUID;

  void SetUp() override {
    test_doubles::FakeCloudScanner::install();
    test_doubles::FakeCloudScanner::reset();
    test_doubles::FakeLocalScanner::install();
    test_doubles::FakeLocalScanner::reset();
    char pattern[] = "/tmp/calyra-browserpad-XXXXXX";
    m_root = mkdtemp(pattern);
    m_list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
    ASSERT_TRUE(m_list);
    test_doubles::initTestServerList(m_list.get(), m_root, "zo-diz");
    m_list->start();
    m_cloud = zCastBorrowed<test_doubles::FakeCloudScanner>(m_list->cloudScanner().get());
    m_model = zNew<CYServerListView>(m_list.get());
    m_dispatcher = CYDispatcher::create(m_list.get(), m_scene.get());
    UIApplication::sharedApplication()->setDelegate(m_app.get());
    UIContextMenuPresentation::dismiss();
  }
  void TearDown() override {
    UIContextMenuPresentation::dismiss();
    UIApplication::sharedApplication()->setDelegate(nullptr);
    m_dispatcher.reset();
    m_model.reset();
    m_list.reset();
    std::filesystem::remove_all(m_root);
  }

  // Puts a detail screen up as the recording connector's only sender.
  template <class Screen>
  void present(Screen* screen) {
    screen->setDelegate(m_connector.get());
    m_connector->expectedList = screen;
    m_driver.show(screen);
    screen->view()->layoutIfNeeded();
  }

  void applyGroups(const std::vector<std::string>& uids) {
    for (const std::string& uid : uids)
      m_list->addScanner(CYNetScannerStored::create(m_list.get(), str(uid).get(), str("Group " + uid).get()).get());
    m_list->m_listChanged.fire(m_list.get());
    m_list->saveGroups();
  }
  ZSmartPtr<RFBServerSettings> store(const std::string& uid, const std::string& name, const std::string& address,
                                     const std::vector<std::string>& groups = {}) {
    return test_doubles::storeVNCComputer(m_list.get(), uid, name, address, groups);
  }
  // A computer of the cloud account, listed in All Computers.
  void addCloudComputer(const std::string& machine, const std::string& name) {
    ZSmartPtr<CYServerInfo> info =
        zNew<CYServerInfo>(str(name).get(), str(machine + CYRecordDomains::kDefaultCloudDomainSuffix).get());
    m_cloud->fireServers(false, nullptr);
    m_cloud->fireServers(true, ZArray::createWithObject(info.get()).get());
  }
  ZSmartPtr<CYNetScannerView> viewOf(const std::string& uid) {
    return m_model->viewForScanner(m_list->groupWithUID(str(uid).get()).get());
  }
  ZSmartPtr<CYNetScannerView> localView() { return m_model->viewForScanner(m_list->localScanner().get()); }
  // The names of the stored computers and their groups, for what a delete did.
  std::vector<std::string> groupsOf(const std::string& uid) {
    std::vector<std::string> names;
    ZSmartPtr<CYCommonSettings> record = m_list->serverWithUID(str(uid).get());
    if (!record) return {"(gone)"};
    ZSmartPtr<ZArray> groups = record->categories();
    for (uint64_t index = 0; groups && index < groups->count(); ++index)
      names.push_back(text(groups->objectAtIndexAs<ZString>(index)));
    return names;
  }

  PrivateXDGFolders m_folders;
  browser_views_test::BrowserArtworkScope m_artwork;
  UIDriver m_driver;
  std::string m_root;
  ZSmartPtr<CYServerList> m_list;
  test_doubles::FakeCloudScanner* m_cloud = nullptr;
  ZSmartPtr<CYServerListView> m_model;
  ZSmartPtr<TestScene> m_scene{new TestScene};
  ZSmartPtr<CYDispatcher> m_dispatcher;
  ZSmartPtr<RecordingConnector> m_connector{new RecordingConnector};
  ZSmartPtr<CountingContainer> m_container{new CountingContainer};
  ZSmartPtr<ConfirmingAppDelegate> m_app{new ConfirmingAppDelegate};
};

}  // namespace browser_pad_test
