// The tablet's list and grid with the scene's real connector: a tap on a
// stored VNC computer of All Computers makes the dispatcher connect to that
// computer (an Xvnc on loopback, which asks for its password), and a long
// press shows the connector's menu, with Edit and Delete only for stored
// lists.

#include <gtest/gtest.h>

#include <functional>

#include "app/app-settings/CYAppSettings.h"
#include "app/browser/CYGridController.h"
#include "app/browser/CYiPadListController.h"
#include "app/shell/CYConnector.h"
#include "tests/browserpad/PadFixture.h"
#include "tests/support/XvncPeer.h"

namespace browser_pad_test {
namespace {

void collectTitles(const UIMenu* menu, std::vector<std::string>* titles) {
  for (const ZSmartPtr<UIMenuElement>& child : menu->children()) {
    if (auto* nested = zCastBorrowed<UIMenu>(child.get())) {
      collectTitles(nested, titles);
    } else {
      titles->push_back(text(child->title()));
    }
  }
}

bool contains(const std::vector<std::string>& titles, const std::string& title) {
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

class PadConnectorRoad : public PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    m_realConnector = CYConnector::create(m_dispatcher.get(), m_scene.get());
  }
  void TearDown() override {
    if (m_dispatcher) m_dispatcher->dropActiveConnection();
    m_driver.pump();
    m_realConnector.reset();
    PadFixture::TearDown();
  }
  std::vector<std::string> shownTitles() {
    std::vector<std::string> titles;
    if (UIMenu* menu = UIContextMenuPresentation::presentedMenu()) collectTitles(menu, &titles);
    return titles;
  }

  ZSmartPtr<CYConnector> m_realConnector;
};

TEST_F(PadConnectorRoad, ATapOnAStoredVNCComputerConnectsTheDispatcherToXvnc) {
  if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
  CYAppSettings::appSettings()->setIsAutoreconnect(false);
  XvncPeer peer;
  XvncOptions options;
  options.security = XvncOptions::Security::kVncAuth;
  options.extraArguments = {"-BlacklistThreshold=1000000"};
  ASSERT_TRUE(peer.start(options)) << peer.output();
  ZSmartPtr<RFBServerSettings> record = store("S1", "Office", "127.0.0.1");
  record->setPort(static_cast<int32_t>(peer.port()));
  m_list->saveServerSettings(record.get());

  ZSmartPtr<CYiPadListController> list =
      CYiPadListController::create(viewOf(kAll).get(), m_model.get(), nullptr, m_container.get());
  list->setDelegate(m_realConnector.get());
  m_scene->setMainController(list.get());
  m_driver.show(list.get());
  ASSERT_TRUE(list->tableView()->tapRow({0, 0}));
  // "Connecting to" first; the connection once the alert is up.
  ASSERT_TRUE(m_driver.runUntil([&] { return m_dispatcher->hasActiveConnection(); }, 5, 5))
      << testing::PrintToString(m_driver.presentedClasses());
  EXPECT_EQ(text(m_dispatcher->settingsCopy()->serverUid()), "S1");
  // Xvnc answers with its security types: the dispatcher asks for the
  // password, which only a live RFB session can make it do.
  EXPECT_TRUE(m_driver.runUntil([&] { return m_dispatcher->isAuthControllerActive(); }, 30, 20))
      << testing::PrintToString(m_driver.presentedClasses());
}

TEST_F(PadConnectorRoad, TheGridsLongPressShowsTheConnectorsMenuWithEditAndDeleteForAStoredList) {
  store("S1", "Office", "office.lan");
  ZSmartPtr<CYGridController> grid =
      CYGridController::create(viewOf(kAll).get(), m_dispatcher.get(), nullptr, m_container.get());
  grid->setDelegate(m_realConnector.get());
  m_driver.show(grid.get());
  grid->view()->layoutIfNeeded();
  auto* cell = zCastBorrowed<CYGridCell>(grid->gridView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  const ZRect picture = cell->preview()->bounds();
  m_driver.longPress(cell->preview()->convertPointToWindow({picture.width / 2, picture.height / 2}), 0.8);
  const std::vector<std::string> titles = shownTitles();
  EXPECT_TRUE(contains(titles, "Edit")) << testing::PrintToString(titles);
  EXPECT_TRUE(contains(titles, "Delete")) << testing::PrintToString(titles);
}

TEST_F(PadConnectorRoad, TheListsLongPressOnAFoundComputerOffersNoEditOrDelete) {
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str("nearby.lan").get(), str("nearby.lan").get());
  info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
  m_list->scanResultsReceived(m_list->localScanner().get(), ZArray::createWithObject(info.get()).get());
  ZSmartPtr<CYiPadListController> list =
      CYiPadListController::create(localView().get(), m_model.get(), nullptr, m_container.get());
  list->setDelegate(m_realConnector.get());
  m_driver.show(list.get());
  ASSERT_TRUE(UITableViewContextMenus::longPressRow(list->tableView(), {0, 0}));
  const std::vector<std::string> titles = shownTitles();
  EXPECT_FALSE(titles.empty());
  EXPECT_FALSE(contains(titles, "Edit")) << testing::PrintToString(titles);
  EXPECT_FALSE(contains(titles, "Delete")) << testing::PrintToString(titles);
}

}  // namespace
}  // namespace browser_pad_test
