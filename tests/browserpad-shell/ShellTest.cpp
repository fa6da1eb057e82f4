// The tablet's root screen over a started server list whose scanners are
// the doubles: what the right pane shows at first start and for a stored
// selection, the collapsed split view, the flip between a list and the
// empty-list form, the view mode, the bar of each kind, the filter field,
// the scanning spinner, and controllers that are gone hearing nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app-settings-ui/CYInetController.h"
#include "app/app-settings/CYAppSettings.h"
#include "app/browser/CYFormController.h"
#include "app/browser/CYGridController.h"
#include "app/browser/CYViewOptsController.h"
#include "app/browser/CYiPadController.h"
#include "app/browser/CYiPadListController.h"
#include "app/shell/CYAppIdentity.h"
#include "app/shell/CYQCController.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIActivityIndicatorView.h"
#include "tests/browserpad-shell/PadShellWorld.h"
#include "tests/browserviews/BrowserArtwork.h"

namespace {

using padshell_test::PadWorld;

std::string text(const ZString* value) { return value ? zUTF8(value) : std::string(); }

std::vector<std::string> itemTitles(const std::vector<ZSmartPtr<UIBarButtonItem>>& items) {
  std::vector<std::string> titles;
  for (const ZSmartPtr<UIBarButtonItem>& item : items) {
    if (item->customView() && item->customView()->castTo(UISearchBar::kClassName))
      titles.emplace_back("(filter)");
    else if (item->customView() && item->customView()->castTo(UIActivityIndicatorView::kClassName))
      titles.emplace_back("(spinner)");
    else
      titles.push_back(text(item->title()));
  }
  return titles;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PadWorld::forgetSelection();
    if (const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings()) settings->setViewMode(0);
  }

  CYiPadController* start() {
    m_root = CYiPadController::create(m_world.dispatcher(), m_world.model(), m_world.scene());
    m_world.driver().show(m_root.get());
    return m_root.get();
  }
  CYiPadContainerController* right() { return m_root->rightController(); }
  CYPanelController* panel() { return m_root->panelController(); }
  UINavigationItem* rightItem() { return right()->navigationItem(); }
  const char* childClass() { return right()->childController() ? right()->childController()->className() : "none"; }

  browser_views_test::BrowserArtworkScope m_artwork;
  PadWorld m_world;
  ZSmartPtr<CYiPadController> m_root;
};

TEST_F(ShellTest, FirstStartShowsTheCloudAccountWithRefresh) {
  start();
  EXPECT_EQ(right()->scannerKind(), CYScannerCell::kKindCloud);
  EXPECT_STREQ(childClass(), CYInetController::kClassName);
  EXPECT_EQ(text(rightItem()->title()), "Calyra Account");
  ASSERT_EQ(itemTitles(rightItem()->rightBarButtonItems()), (std::vector<std::string>{"Refresh"}));
  EXPECT_TRUE(rightItem()->rightBarButtonItems()[0]->targetAction().hasTarget(right()->childController()));
  EXPECT_TRUE(rightItem()->leftBarButtonItems().empty());
  EXPECT_EQ(panel()->currentIndexPath(), (UIIndexPath{0, 0}));
  // Both panes side by side, the nearby scan started once.
  EXPECT_EQ(m_root->viewControllers().size(), 2u);
  EXPECT_EQ(m_root->displayMode(), UISplitViewControllerDisplayMode::kAllVisible);
  const auto local = test_doubles::FakeLocalScanner::created();
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local.back()->starts(), 1);
}

TEST_F(ShellTest, AStoredSelectionOpensItsGroupAndOnePastTheGroupsTheLast) {
  m_world.addGroups({"A", "B", "C", "D", "E"});
  PadWorld::storeSelection(1, 4);
  start();
  EXPECT_EQ(right()->scannerKind(), CYScannerCell::kKindGroup);
  EXPECT_EQ(right()->scannerIndex(), 4);
  ASSERT_NE(right()->scannerView(), nullptr);
  EXPECT_EQ(text(right()->scannerView()->scanner()->title().get()), "D");
  EXPECT_EQ(itemTitles(rightItem()->leftBarButtonItems()), (std::vector<std::string>{"Add"}));
  m_root = nullptr;
  PadWorld::storeSelection(1, 40);
  start();
  EXPECT_EQ(right()->scannerIndex(), 5);
  EXPECT_EQ(text(right()->scannerView()->scanner()->title().get()), "E");
  EXPECT_EQ(panel()->currentIndexPath(), (UIIndexPath{1, 5}));
  // Asked for a group past the groups, the pane shows nothing but the add
  // item.
  EXPECT_EQ(right()->scannerByKind(CYScannerCell::kKindGroup, 40), nullptr);
  right()->setScannerKind(CYScannerCell::kKindGroup, 40);
  EXPECT_STREQ(childClass(), "none");
  EXPECT_EQ(right()->scannerView(), nullptr);
  EXPECT_EQ(itemTitles(rightItem()->leftBarButtonItems()), (std::vector<std::string>{"Add"}));
  EXPECT_TRUE(rightItem()->rightBarButtonItems().empty());
}

TEST_F(ShellTest, QuickConnectIsTitledAndNearbyHasNoAddItem) {
  start();
  ASSERT_TRUE(panel()->tableView()->tapRow({0, 1}));
  EXPECT_STREQ(childClass(), CYQCController::kClassName);
  EXPECT_EQ(text(rightItem()->title()), "Quick Connect");
  EXPECT_TRUE(rightItem()->rightBarButtonItems().empty());
  ASSERT_TRUE(panel()->tableView()->tapRow({0, 2}));
  EXPECT_EQ(right()->scannerKind(), CYScannerCell::kKindNearby);
  EXPECT_STREQ(childClass(), CYiPadListController::kClassName);
  EXPECT_TRUE(rightItem()->leftBarButtonItems().empty());
  EXPECT_EQ(itemTitles(rightItem()->rightBarButtonItems()), (std::vector<std::string>{"(filter)", "View"}));
  ASSERT_TRUE(panel()->tableView()->tapRow({1, 0}));
  EXPECT_EQ(itemTitles(rightItem()->leftBarButtonItems()), (std::vector<std::string>{"Add"}));
}

TEST_F(ShellTest, CollapsedTheRightPaneIsPushedOnlyOverThePanelAlone) {
  m_world.addGroups({"Office"});
  start();
  m_root->setCollapsed(true);
  EXPECT_TRUE(panel()->isCollapsed());
  // Collapsing put the right pane over the panel already.
  ASSERT_EQ(m_root->panelNavigation()->viewControllers().size(), 2u);
  ASSERT_TRUE(panel()->tableView()->tapRow({1, 1}));
  m_world.driver().advance(1);
  EXPECT_EQ(m_root->panelNavigation()->viewControllers().size(), 2u);
  m_root->panelNavigation()->popViewControllerAnimated(false);
  m_world.driver().advance(1);
  ASSERT_EQ(m_root->panelNavigation()->viewControllers().size(), 1u);
  ASSERT_TRUE(panel()->tableView()->tapRow({0, 2}));
  m_world.driver().advance(1);
  ASSERT_EQ(m_root->panelNavigation()->viewControllers().size(), 2u);
  EXPECT_EQ(m_root->panelNavigation()->topViewController(), m_root->rightNavigation());
  EXPECT_EQ(right()->scannerKind(), CYScannerCell::kKindNearby);
  // Expanded again: both panes, no disclosure indicators, and a tap pushes
  // nothing.
  m_root->setCollapsed(false);
  EXPECT_FALSE(panel()->isCollapsed());
  EXPECT_EQ(m_root->panelNavigation()->viewControllers().size(), 1u);
  EXPECT_EQ(m_root->viewControllers().back(), m_root->rightNavigation());
  ASSERT_TRUE(panel()->tableView()->tapRow({1, 0}));
  m_world.driver().advance(1);
  EXPECT_EQ(m_root->panelNavigation()->viewControllers().size(), 1u);
}

TEST_F(ShellTest, AllComputersFlipsToTheFormWhenTheLastComputerGoesAndBack) {
  m_world.addGroups({"Office"});
  PadWorld::storeSelection(1, 0);
  start();
  EXPECT_STREQ(childClass(), CYFormController::kClassName);
  EXPECT_TRUE(rightItem()->rightBarButtonItems().empty());
  m_world.storeComputer("c1", "Build box");
  m_world.driver().pump();
  ASSERT_STREQ(childClass(), CYiPadListController::kClassName);
  auto* list = zCastBorrowed<CYiPadListController>(right()->childController());
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
  EXPECT_EQ(list->view()->superview(), right()->view());
  EXPECT_TRUE(browser_views_test::hasFrame(list->view(), right()->view()->bounds()));
  // The right pane takes what the panel's column leaves.
  const ZRect split = m_root->view()->bounds();
  EXPECT_TRUE(browser_views_test::hasFrame(m_root->rightNavigation()->view(),
                                           {UISplitViewController::kPrimaryColumnWidth, 0,
                                            split.width - UISplitViewController::kPrimaryColumnWidth, split.height}));
  EXPECT_TRUE(browser_views_test::hasFrame(m_root->panelNavigation()->view(),
                                           {0, 0, UISplitViewController::kPrimaryColumnWidth, split.height}));
  EXPECT_EQ(list->parentViewController(), right());
  m_world.deleteComputer("c1");
  m_world.driver().pump();
  EXPECT_STREQ(childClass(), CYFormController::kClassName);
  // Another empty group stays a list with its one message row.
  ASSERT_TRUE(panel()->tableView()->tapRow({1, 1}));
  ASSERT_STREQ(childClass(), CYiPadListController::kClassName);
  list = zCastBorrowed<CYiPadListController>(right()->childController());
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
  EXPECT_EQ(list->servers() ? list->servers()->count() : 0, 0u);
}

TEST_F(ShellTest, TheViewModeRebuildsTheSameScannerAndTheCurrentModeDoesNothing) {
  m_world.addGroups({"Office"});
  m_world.storeComputer("c1", "Build box", {"Office"});
  PadWorld::storeSelection(1, 1);
  start();
  ASSERT_STREQ(childClass(), CYiPadListController::kClassName);
  UIViewController* before = right()->childController();
  right()->optsControllerModeChanged(nullptr, true);
  EXPECT_EQ(right()->childController(), before);
  right()->optsControllerModeChanged(nullptr, false);
  EXPECT_STREQ(childClass(), CYGridController::kClassName);
  EXPECT_EQ(right()->scannerKind(), CYScannerCell::kKindGroup);
  EXPECT_EQ(right()->scannerIndex(), 1);
  EXPECT_EQ(CYAppSettings::appSettings()->viewMode(), 1);
  before = right()->childController();
  right()->optsControllerModeChanged(nullptr, false);
  EXPECT_EQ(right()->childController(), before);
  right()->optsControllerModeChanged(nullptr, true);
  EXPECT_STREQ(childClass(), CYiPadListController::kClassName);
  EXPECT_EQ(CYAppSettings::appSettings()->viewMode(), 0);
}

TEST_F(ShellTest, ViewOpensTheOptionsAsAPopoverUnderTheItem) {
  m_world.storeComputer("c1", "Build box");
  PadWorld::storeSelection(1, 0);
  start();
  UIBarButtonItem* view = rightItem()->rightBarButtonItems().back().get();
  ASSERT_EQ(text(view->title()), "View");
  ASSERT_TRUE(view->sendAction());
  m_world.driver().advance(1);
  auto* popover = zCastBorrowed<UINavigationController>(m_root->presentedViewController());
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->modalPresentationStyle(), kUIModalPresentationPopover);
  EXPECT_EQ(popover->popoverPresentationController()->barButtonItem(), view);
  auto* options = zCastBorrowed<CYViewOptsController>(popover->topViewController());
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(options->isList());
  // A sort choice is stored and sorts every view of the model.
  right()->optsControllerSortChanged(options, 1);
  EXPECT_EQ(CYAppSettings::appSettings()->serverListSortMode(), 1);
  EXPECT_EQ(m_world.model()->sortMode(), 1);
  EXPECT_TRUE(popover->popoverPresentationController()->dismissByTapOutside());
  m_world.driver().advance(1);
  EXPECT_EQ(m_root->presentedViewController(), nullptr);
}

TEST_F(ShellTest, TheFilterFieldFiltersEveryScannerView) {
  m_world.addGroups({"Office"});
  m_world.storeComputer("c1", "Build box", {"Office"});
  m_world.storeComputer("c2", "Printer", {"Office"});
  PadWorld::storeSelection(1, 1);
  start();
  UISearchBar* bar = right()->searchBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->frame().width, CYiPadContainerController::kFilterWidth);
  EXPECT_EQ(text(bar->placeholder().get()), "Filter");
  right()->searchBarTextDidChange(bar, zString("build").get());
  const ZSmartPtr<ZMutableArray> views = m_world.model()->views();
  ASSERT_GE(views->count(), 3u);
  for (uint64_t index = 0; index < views->count(); ++index)
    EXPECT_EQ(text(zCastBorrowed<CYNetScannerView>(views->objectAtIndexNoRetain(index))->searchText().get()), "build");
  auto* list = zCastBorrowed<CYiPadListController>(right()->childController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
  // The bar rebuilt for another group keeps the text.
  ASSERT_TRUE(panel()->tableView()->tapRow({1, 0}));
  EXPECT_EQ(text(right()->searchBar()->text().get()), "build");
  right()->searchBarTextDidChange(right()->searchBar(), zString("").get());
  EXPECT_EQ(text(m_world.model()->searchText().get()), "");
}

TEST_F(ShellTest, TheSpinnerFollowsTheShownScannersScan) {
  start();
  ASSERT_TRUE(panel()->tableView()->tapRow({0, 2}));
  const ZSmartPtr<CYNetScanner> nearby = m_world.list()->localScanner();
  test_doubles::ScanScript::playStarted(nearby.get());
  m_world.driver().pump();
  EXPECT_TRUE(right()->isRefreshing());
  EXPECT_EQ(itemTitles(rightItem()->rightBarButtonItems()),
            (std::vector<std::string>{"(spinner)", "(filter)", "View"}));
  // Another scanner's scan changes nothing.
  right()->didStopScanning(zCast<CYNetScanner>(m_world.list()->groups()->objectAtIndex(0)).get());
  EXPECT_TRUE(right()->isRefreshing());
  test_doubles::ScanScript::playFinished(nearby.get());
  m_world.driver().pump();
  EXPECT_FALSE(right()->isRefreshing());
  EXPECT_EQ(itemTitles(rightItem()->rightBarButtonItems()), (std::vector<std::string>{"(filter)", "View"}));
}

TEST_F(ShellTest, ADeletedGroupOnShowGivesWayToTheLastGroup) {
  m_world.addGroups({"Office", "Home"});
  PadWorld::storeSelection(1, 2);
  start();
  m_world.list()->deleteGroup(2);
  m_world.driver().pump();
  EXPECT_EQ(panel()->currentIndexPath(), (UIIndexPath{1, 1}));
  EXPECT_EQ(right()->scannerIndex(), 1);
  EXPECT_EQ(text(right()->scannerView()->scanner()->title().get()), "Office");
}

TEST_F(ShellTest, TheAddItemAndTheFormsButtonAddToTheShownGroup) {
  m_world.addGroups({"Office"});
  PadWorld::storeSelection(1, 1);
  start();
  ASSERT_EQ(itemTitles(rightItem()->leftBarButtonItems()), (std::vector<std::string>{"Add"}));
  ASSERT_TRUE(rightItem()->leftBarButtonItems()[0]->sendAction());
  m_world.driver().advance(1);
  ASSERT_TRUE(m_world.driver().alert());
  EXPECT_EQ(m_world.driver().alert()->title, "Add New Connection");
  EXPECT_EQ(text(m_root->connector()->categoryUID().get()), "Office");
  ASSERT_TRUE(m_world.driver().tapAlertAction("Cancel"));
  m_world.driver().advance(1);
  // The empty-list form of All Computers adds to All Computers.
  ASSERT_TRUE(panel()->tableView()->tapRow({1, 0}));
  ASSERT_STREQ(childClass(), CYFormController::kClassName);
  right()->noServersViewAddClicked();
  m_world.driver().advance(1);
  ASSERT_TRUE(m_world.driver().alert());
  EXPECT_EQ(text(m_root->connector()->categoryUID().get()), CYServerList::kAllServersUID);
}

TEST_F(ShellTest, NewGroupsLeaveTheRightPaneOnTheModelsCurrentView) {
  m_world.addGroups({"Office"});
  m_world.storeComputer("c1", "Build box", {"Office"});
  PadWorld::storeSelection(1, 1);
  start();
  const CYNetScannerView* before = right()->scannerView();
  m_world.addGroups({"Home"});
  m_world.driver().pump();
  ASSERT_NE(right()->scannerView(), before);
  EXPECT_EQ(right()->scannerView(), m_world.model()->viewForScanner(right()->scannerByKind(3, 1).get()).get());
  // The new view still follows its scanner: a second computer shows.
  m_world.storeComputer("c2", "Printer", {"Office"});
  m_world.driver().pump();
  auto* list = zCastBorrowed<CYiPadListController>(right()->childController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
}

TEST_F(ShellTest, AGroupsNewComputerCountsInItsPanelRow) {
  m_world.addGroups({"Office"});
  start();
  auto* row = zCastBorrowed<CYScannerCell>(panel()->tableView()->cellForRowAtIndexPath({1, 1}));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->counter(), nullptr);
  m_world.storeComputer("c1", "Build box", {"Office"});
  m_world.driver().pump();
  row = zCastBorrowed<CYScannerCell>(panel()->tableView()->cellForRowAtIndexPath({1, 1}));
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->counter(), nullptr);
  EXPECT_EQ(text(row->counter()->label()->text().get()), "1");
}

TEST_F(ShellTest, ControllersThatAreGoneHearNothing) {
  m_world.addGroups({"Office"});
  {
    const ZSmartPtr<CYiPadController> root =
        CYiPadController::create(m_world.dispatcher(), m_world.model(), m_world.scene());
    EXPECT_EQ(m_world.model()->m_viewUpdated.count(), 1u);
  }
  EXPECT_EQ(m_world.model()->m_viewUpdated.count(), 0u);
  EXPECT_EQ(m_world.model()->m_scannerListUpdated.count(), 0u);
  EXPECT_EQ(m_world.model()->m_scanningStarted.count(), 0u);
  EXPECT_EQ(m_world.model()->m_scanningStopped.count(), 0u);
  const ZSmartPtr<CYNetScannerView> view = zCast<CYNetScannerView>(m_world.model()->views()->objectAtIndex(0));
  m_world.model()->m_viewUpdated.fire(m_world.model(), view.get());
  m_world.model()->m_scannerListUpdated.fire(m_world.model());
  m_world.model()->m_scanningStarted.fire(m_world.model(), view.get());
  m_world.model()->m_scanningStopped.fire(m_world.model(), view.get());
  m_world.list()->cloudScanner()->m_connectionStateCallback.fire();
  ZNotificationCenter::defaultCenter()->postNotification(zString(kCYGSGotAuthNotification).get(), nullptr, nullptr);
  m_world.driver().advance(1);
}

TEST_F(ShellTest, TheFormsLoginOpensTheCloudLoginOverTheShell) {
  PadWorld::storeSelection(1, 0);
  start();
  ASSERT_STREQ(childClass(), CYFormController::kClassName);
  right()->noServersViewLoginClicked();
  m_world.driver().advance(1);
  // The login page, or the alert that no login page is known.
  EXPECT_NE(m_root->presentedViewController(), nullptr);
}

TEST_F(ShellTest, ALoginRedirectWithoutALoginUnderWayIsIgnored) {
  start();
  ZNotificationCenter::defaultCenter()->postNotification(zString(kCYGSGotAuthNotification).get(), nullptr, nullptr);
  m_world.driver().pump();
  EXPECT_EQ(m_root->presentedViewController(), nullptr);
}

}  // namespace
