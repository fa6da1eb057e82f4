// The tablet's table of one scanner's computers: rows from the snapshot,
// the message row of an empty list, taps, gear and long press reaching the
// connector with the record and scanner, the delete rules per group, the
// pull-to-refresh header, and nothing called once the screen is gone.

#include <gtest/gtest.h>

#include "app/browser/CYiPadListController.h"
#include "app/settings/CYCloudSettings.h"
#include "tests/browserpad/PadFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ViewGolden.h"

namespace browser_pad_test {
namespace {

class PadList : public PadFixture {
 protected:
  void open(const ZSmartPtr<CYNetScannerView>& view) {
    ASSERT_TRUE(view);
    m_screen = CYiPadListController::create(view.get(), m_model.get(), m_searchBar.get(), m_container.get());
    present(m_screen.get());
  }
  UITableView* table() { return m_screen->tableView(); }
  CYServerListCell* serverCell(int64_t row) {
    return zCastBorrowed<CYServerListCell>(table()->cellForRowAtIndexPath({0, row}));
  }
  std::string messageText() {
    auto* cell = zCastBorrowed<CYServerListMessageCell>(table()->cellForRowAtIndexPath({0, 0}));
    return cell ? text(cell->messageLabel()->text()) : "(no message cell)";
  }

  ZSmartPtr<UISearchBar> m_searchBar = UISearchBar::create({0, 0, 300, 56});
  ZSmartPtr<CYiPadListController> m_screen;
};

TEST_F(PadList, AStoredComputerShowsAsItsRowAndTapsReachTheConnectorWithThatRecord) {
  store("S1", "Office", "office.lan");
  store("S2", "Lab", "lab.lan");
  open(viewOf(kAll));
  EXPECT_EQ(text(m_screen->title()), "Calyra");
  ASSERT_EQ(table()->numberOfRowsInSection(0), 2);
  EXPECT_EQ(table()->rectForRowAtIndexPath({0, 0}).height, CYiPadListController::kServerRowHeight);
  CYServerListCell* lab = serverCell(0);
  ASSERT_TRUE(lab);
  EXPECT_EQ(lab->reuseIdentifier(), "cellServer");
  EXPECT_EQ(text(lab->nameLabel()->text()), "Lab");
  // Stored: the gear.
  EXPECT_TRUE(lab->accessoryView());
  ASSERT_TRUE(table()->tapRow({0, 1}));
  lab->screenClicked();
  lab->disclosureClicked();
  EXPECT_EQ(m_connector->take(),
            (std::vector<std::string>{"screen Office", "screen Lab", "disclosure Lab in " + std::string(kAll)}));
}

TEST_F(PadList, ATapOnAPictureOrGearResignsTheSearchBar) {
  store("S1", "Office", "office.lan");
  open(viewOf(kAll));
  m_driver.window()->addSubview(m_searchBar.get());
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(m_searchBar->becomeFirstResponder());
    if (pass == 0)
      serverCell(0)->screenClicked();
    else
      serverCell(0)->disclosureClicked();
    EXPECT_FALSE(m_searchBar->isFirstResponder()) << pass;
  }
}

TEST_F(PadList, AnEmptyScannerShowsOneMessageRowThatCannotBeEditedSelectedOrPressedIntoAMenu) {
  applyGroups({"G1"});
  open(viewOf("G1"));
  ASSERT_EQ(table()->numberOfRowsInSection(0), 1);
  EXPECT_EQ(table()->rectForRowAtIndexPath({0, 0}).height, CYiPadListController::kMessageRowHeight);
  ZSmartPtr<CYNetScannerForm> form = m_list->groupWithUID(str("G1").get())->emptyListForm(nullptr, 0);
  ASSERT_TRUE(form);
  EXPECT_EQ(messageText(), text(form->text() ? form->text() : form->key()));
  EXPECT_EQ(table()->cellForRowAtIndexPath({0, 0})->reuseIdentifier(), "cellMessage");
  EXPECT_FALSE(m_screen->canEditRowAtIndexPath(table(), {0, 0}));
  EXPECT_FALSE(table()->swipeDelete({0, 0}));
  table()->tapRow({0, 0});
  EXPECT_FALSE(UITableViewContextMenus::longPressRow(table(), {0, 0}));
  EXPECT_TRUE(m_connector->take().empty());
}

TEST_F(PadList, ASearchWithoutMatchShowsTheFormForTheSearchText) {
  store("S1", "Office", "office.lan");
  m_model->setSearchText(str("zzz").get());
  open(viewOf(kAll));
  ZSmartPtr<CYNetScannerForm> form = m_list->groupWithUID(str(kAll).get())->emptyListForm(str("zzz").get(), 0);
  ASSERT_TRUE(form);
  EXPECT_EQ(messageText(), text(form->text() ? form->text() : form->key()));
}

TEST_F(PadList, ALongPressShowsTheConnectorsMenuForTheRowsRecordAndScanner) {
  applyGroups({"G1"});
  store("S1", "Office", "office.lan", {"G1"});
  open(viewOf("G1"));
  ZSmartPtr<UIMenu> menu = UITableViewContextMenus::longPressRow(table(), {0, 0});
  ASSERT_TRUE(menu);
  EXPECT_EQ(m_connector->take(), std::vector<std::string>{"menu Office in G1"});
  EXPECT_EQ(UIContextMenuPresentation::presentedMenu(), menu.get());
}

TEST_F(PadList, SwipeDeleteFollowsTheGroup) {
  applyGroups({"G1", "G2"});
  store("S1", "Office", "office.lan", {"G1", "G2"});
  store("S2", "Lab", "lab.lan", {"G1"});
  addCloudComputer("M1", "Cloudy");

  // A named group: the computer only leaves it.
  open(viewOf("G1"));
  ASSERT_EQ(table()->numberOfRowsInSection(0), 2);
  ASSERT_TRUE(table()->swipeDelete({0, 1}));  // Office, after Lab by name
  EXPECT_EQ(groupsOf("S1"), std::vector<std::string>{"G2"});

  // All Computers: a stored one goes at once, the cloud one is confirmed first.
  open(viewOf(kAll));
  std::vector<std::string> names;
  for (int64_t row = 0; row < table()->numberOfRowsInSection(0); ++row)
    names.push_back(text(serverCell(row)->nameLabel()->text()));
  ASSERT_EQ(names, (std::vector<std::string>{"Cloudy", "Lab", "Office"}));
  ASSERT_TRUE(table()->swipeDelete({0, 0}));
  EXPECT_EQ(m_app->asked, std::vector<std::string>{"M1"});
  ASSERT_TRUE(table()->swipeDelete({0, 1}));
  EXPECT_EQ(groupsOf("S2"), std::vector<std::string>{"(gone)"});
  EXPECT_EQ(groupsOf("S1"), std::vector<std::string>{"G2"});
  // The rows stay until the container forwards the model's change.
  EXPECT_EQ(table()->numberOfRowsInSection(0), 3);
  m_screen->updateScanner(m_list->groupWithUID(str(kAll).get()).get());
  EXPECT_EQ(table()->numberOfRowsInSection(0), 2);
}

TEST_F(PadList, FoundComputersCannotBeEdited) {
  ZSmartPtr<ZArray> found =
      ZArray::createWithObject(zNew<CYServerInfo>(str("Nearby").get(), str("10.0.0.9").get()).get());
  m_list->scanResultsReceived(m_list->localScanner().get(), found.get());
  open(localView());
  ASSERT_EQ(table()->numberOfRowsInSection(0), 1);
  EXPECT_TRUE(serverCell(0));
  EXPECT_FALSE(m_screen->canEditRowAtIndexPath(table(), {0, 0}));
  EXPECT_FALSE(table()->swipeDelete({0, 0}));
}

TEST_F(PadList, AnUpdateForAnotherScannerChangesNothing) {
  applyGroups({"G1"});
  open(viewOf(kAll));
  EXPECT_EQ(table()->numberOfRowsInSection(0), 1);
  store("S1", "Office", "office.lan", {"G1"});
  m_screen->updateScanner(m_list->groupWithUID(str("G1").get()).get());
  m_screen->updateScanner(nullptr);
  EXPECT_EQ(m_screen->servers()->count(), 0u);
  m_screen->updateScanner(m_list->groupWithUID(str(kAll).get()).get());
  EXPECT_EQ(m_screen->servers()->count(), 1u);
}

TEST_F(PadList, TheRefreshHeaderFollowsTheScannerAndACancelStopsScannerSpinnerAndReloads) {
  open(localView());
  auto* local = zCastBorrowed<test_doubles::FakeLocalScanner>(m_list->localScanner().get());
  ASSERT_TRUE(local);
  ASSERT_TRUE(local->canRefresh());
  CYRefreshView* header = m_screen->refreshView();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->superview(), table());
  EXPECT_EQ(header->frame().y, -CYiPadListController::kRefreshHeight);
  EXPECT_EQ(header->frame().height, CYiPadListController::kRefreshHeight);
  EXPECT_EQ(header->frame().width, table()->bounds().width);

  const int stopsBefore = local->stops();
  header->cancelClicked(nullptr);
  EXPECT_EQ(local->stops(), stopsBefore + 1);
  EXPECT_EQ(m_container->stops, 1);

  // A found computer arrives while the rows are the old snapshot; the
  // cancel's reload shows it.
  ZSmartPtr<ZArray> found =
      ZArray::createWithObject(zNew<CYServerInfo>(str("Nearby").get(), str("10.0.0.9").get()).get());
  m_list->scanResultsReceived(local, found.get());
  EXPECT_EQ(m_screen->servers()->count(), 0u);
  header->cancelClicked(nullptr);
  EXPECT_EQ(m_screen->servers()->count(), 1u);
}

TEST_F(PadList, TheHeaderExistsOnlyWhileTheScannerCanRefresh) {
  // A group refreshes while it holds a computer of a known type.
  applyGroups({"G1"});
  open(viewOf("G1"));
  EXPECT_FALSE(m_screen->refreshView());
  store("S1", "Office", "office.lan", {"G1"});
  m_screen->updateScanner(m_list->groupWithUID(str("G1").get()).get());
  ASSERT_TRUE(m_screen->refreshView());
  m_list->setServerGroup(ZArray::create().get(), str("S1").get(), true);
  m_screen->updateScanner(m_list->groupWithUID(str("G1").get()).get());
  EXPECT_FALSE(m_screen->refreshView());
}

TEST_F(PadList, AFreedScreenHearsNothingFromItsCellsHeaderOrMenus) {
  store("S1", "Office", "office.lan");
  open(viewOf(kAll));
  ZSmartPtr<UITableViewCell> cell(serverCell(0));
  ZSmartPtr<UIMenu> held = UITableViewContextMenus::longPressRow(table(), {0, 0});
  m_connector->take();
  ZSmartPtr<UIContextMenuConfiguration> configuration =
      m_screen->contextMenuConfigurationForRowAtIndexPath(table(), {0, 0}, {});
  m_driver.window()->setRootViewController(nullptr);
  m_driver.pump();
  m_screen.reset();
  zCastBorrowed<CYServerListCell>(cell.get())->screenClicked();
  EXPECT_FALSE(configuration->menu());
  m_list->localScanner()->m_scanStartedCallback.fire(m_list->localScanner().get());
  store("S2", "Lab", "lab.lan");
  EXPECT_TRUE(m_connector->take().empty());
}

TEST_F(PadList, AMemoryWarningIsLoggedAndAFieldsReturnResignsIt) {
  open(viewOf(kAll));
  {
    LogCapture log;
    m_screen->didReceiveMemoryWarning();
    EXPECT_NE(log.text().find("[CYServerList] MEMWARN!"), std::string::npos) << log.text();
  }
  ZSmartPtr<UITextField> field = UITextField::create({0, 0, 200, 30});
  m_driver.window()->addSubview(field.get());
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(m_screen->textFieldShouldReturn(field.get()));
  EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(PadList, Golden) {
  m_driver.window()->setFrame({0, 0, 700, 400});
  ZSmartPtr<RFBServerSettings> office = store("S1", "Office", "office.lan");
  store("S2", "Lab", "192.168.1.20");
  open(viewOf(kAll));
  m_screen->view()->setFrame({0, 0, 700, 400});
  m_screen->view()->layoutIfNeeded();
  golden::expectViewMatchesGolden(m_screen->view(), "browserpad_list");
}

}  // namespace
}  // namespace browser_pad_test
