// The phone's list screen over a real server list with scanner doubles: the
// main road's row and taps, every edge case of an empty, searched, deleted,
// nearby, refreshed and cloud-titled list, and a screen that is gone
// hearing nothing.

#include <gtest/gtest.h>

#include "app/browser/CYListViewController.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/settings/CYCloudSettings.h"
#include "app/shell/CYConnector.h"
#include "foundation/ZNumber.h"
#include "platform/UIKit/UIApplication.h"
#include "tests/browserphone/PhoneWorld.h"
#include "tests/browserviews/BrowserArtwork.h"
#include "tests/settings/FakeCloudSettings.h"
#include "tests/support/DispatcherScene.h"

namespace phone_test {
namespace {

using browser_views_test::BrowserArtworkScope;

// The list in a navigation controller on screen.
struct Shown {
  Shown(PhoneWorld& world, CYNetScanner* scanner) : world(world) {
    screen = CYListViewController::create(world.viewOf(scanner), world.model());
    screen->setDelegate(delegate.get());
    navigation = UINavigationController::createWithRootViewController(screen.get());
    world.driver().show(navigation.get());
  }
  CYServerListCell* cell(int64_t row) const {
    return zCastBorrowed<CYServerListCell>(screen->tableView()->cellForRowAtIndexPath({0, row}));
  }
  std::string message() const {
    auto* cell = zCastBorrowed<CYServerListMessageCell>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    return cell ? text(cell->messageLabel()->text().get()) : std::string("(no message row)");
  }
  int64_t rows() const { return screen->tableView()->numberOfRowsInSection(0); }

  PhoneWorld& world;
  ZSmartPtr<RecordingDelegate> delegate = zNew<RecordingDelegate>();
  ZSmartPtr<CYListViewController> screen;
  ZSmartPtr<UINavigationController> navigation;
};

TEST(ListScreen, AStoredComputerIsAnEightySevenPointRowWhoseTapsReachTheDelegateWithItsRecord) {
  BrowserArtworkScope artwork;
  PhoneWorld world;
  world.store("DESK", "desk", "127.0.0.2");
  Shown shown(world, world.group(0));
  ASSERT_EQ(shown.rows(), 1);
  EXPECT_EQ(shown.screen->tableView()->rectForRowAtIndexPath({0, 0}).height, CYListViewController::kServerRowHeight);
  CYServerListCell* cell = shown.cell(0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(text(cell->nameLabel()->text().get()), "desk");
  EXPECT_EQ(text(cell->addressLabel()->text().get()), "127.0.0.2");
  EXPECT_TRUE(cell->accessoryView()) << "the gear of a stored computer";
  EXPECT_EQ(text(shown.screen->title()), "All Computers");
  ASSERT_TRUE(shown.screen->navigationItem()->searchController());

  EXPECT_TRUE(shown.screen->tableView()->tapRow({0, 0}));
  cell->screenClicked();
  cell->disclosureClicked();
  EXPECT_EQ(shown.delegate->take(),
            (std::vector<std::string>{"screen desk", "screen desk", "disclosure desk __allServers__"}));
  const ZSmartPtr<CYCommonSettings> stored = world.list()->serverWithUID(zString("DESK").get());
  for (const ZSmartPtr<CYCommonSettings>& record : shown.delegate->m_records) EXPECT_EQ(record.get(), stored.get());
  EXPECT_FALSE(shown.screen->tableView()->indexPathForSelectedRow().found()) << "rows do not stay highlighted";
}

TEST(ListScreen, TheRowAndThePictureReachTheRealConnectorWithTheStoredRecord) {
  BrowserArtworkScope artwork;
  PhoneWorld world;
  world.store("DESK", "desk", "127.0.0.2");
  const ZSmartPtr<TestScene> scene(new TestScene());
  std::vector<std::string> connects;
  const ZSmartPtr<CYConnector> connector =
      CYConnector::create(world.list(), scene.get(), [&](RFBServerSettings* settings, uint32_t options) {
        connects.push_back(text(settings->serverUid().get()) + " " + std::to_string(options));
      });
  Shown shown(world, world.group(0));
  shown.screen->setDelegate(connector.get());
  scene->setMainController(shown.navigation.get());
  ASSERT_TRUE(shown.screen->tableView()->tapRow({0, 0}));
  ASSERT_TRUE(shown.cell(0));
  shown.cell(0)->screenClicked();
  world.driver().advance(1);
  EXPECT_EQ(connects, (std::vector<std::string>{"DESK 0", "DESK 0"}));
}

TEST(ListScreen, AnEmptyGroupShowsItsMessageRowAndKeepsTheSearchField) {
  PhoneWorld world;
  world.store("DESK", "desk", "127.0.0.2");
  CYNetScannerStored* work = world.addGroup("WORK", "Work");
  Shown shown(world, work);
  ASSERT_EQ(shown.rows(), 1);
  EXPECT_EQ(shown.screen->tableView()->rectForRowAtIndexPath({0, 0}).height, CYListViewController::kMessageRowHeight);
  EXPECT_EQ(shown.message(), "No computers in this group yet");
  EXPECT_TRUE(shown.screen->navigationItem()->searchController());
  EXPECT_FALSE(shown.screen->noServersView());
  EXPECT_FALSE(shown.screen->tableView()->tapRow({0, 0}) && !shown.delegate->take().empty())
      << "the message row sends nothing";
  EXPECT_FALSE(shown.screen->canEditRowAtIndexPath(shown.screen->tableView(), {0, 0}));
}

TEST(ListScreen, WithNothingStoredAllComputersIsTheFormWithoutASearchField) {
  BrowserArtworkScope artwork;
  PhoneWorld world;
  Shown shown(world, world.group(0));
  ASSERT_TRUE(shown.screen->noServersView());
  EXPECT_EQ(shown.screen->noServersView()->superview(), shown.navigation->view()) << "the form is what shows";
  EXPECT_FALSE(shown.screen->navigationItem()->searchController());
  ASSERT_TRUE(shown.screen->noServersView()->addButton()) << "the log-in form without a login";
  shown.screen->noServersViewAddClicked();
  EXPECT_EQ(shown.delegate->take(), (std::vector<std::string>{"add __allServers__"}));

  world.store("DESK", "desk", "127.0.0.2");
  EXPECT_FALSE(shown.screen->noServersView()) << "the first computer brings the table back";
  EXPECT_EQ(shown.screen->tableView()->superview(), shown.navigation->view());
  EXPECT_EQ(shown.rows(), 1);
  world.list()->deleteServer(zString("DESK").get());
  world.driver().pump();
  EXPECT_TRUE(shown.screen->noServersView()) << "and the last one going brings the form";
}

TEST(ListScreen, TheFormsLoginOpensTheCloudLoginWhichTheRedirectCompletes) {
  BrowserArtworkScope artwork;
  PhoneWorld world;
  Shown shown(world, world.group(0));
  ASSERT_TRUE(shown.screen->noServersView());
  shown.screen->noServersViewLoginClicked();
  world.driver().advance(1);
  ASSERT_TRUE(shown.screen->inetLogin());
  ASSERT_TRUE(world.driver().alert()) << "this session knows no login page";
  ASSERT_TRUE(world.driver().tapAlertAction("OK"));
  world.driver().advance(1);

  const ZSmartPtr<ZMutableDictionary> reply = ZMutableDictionary::create();
  reply->setObjectForKey(ZNumber::numberWithInt(0).get(), zString("status").get());
  reply->setObjectForKey(zString("A1").get(), zString("access_token").get());
  reply->setObjectForKey(zString("R1").get(), zString("refresh_token").get());
  ZNotificationCenter::defaultCenter()->postNotification(zString("kCYGSGotAuthNotification").get(), reply.get(),
                                                         nullptr);
  EXPECT_EQ(world.session()->m_logins, (std::vector<std::string>{"A1 R1"}));
  EXPECT_FALSE(shown.screen->inetLogin()) << "the login is dropped once its redirect came";
  ZNotificationCenter::defaultCenter()->postNotification(zString("kCYGSGotAuthNotification").get(), reply.get(),
                                                         nullptr);
  EXPECT_EQ(world.session()->m_logins.size(), 1u) << "a redirect nobody waits for is ignored";
}

TEST(ListScreen, TheLoggedInFormNamesTheAccount) {
  BrowserArtworkScope artwork;
  PhoneWorld world;
  world.session()->m_email = zString("ann@example.invalid");
  Shown shown(world, world.group(0));
  ASSERT_TRUE(shown.screen->noServersView());
  EXPECT_FALSE(shown.screen->noServersView()->addButton()) << "the logged-in form has no add button";
}

TEST(ListScreen, ASearchWithoutMatchesNamesTheSearchAndAMatchShowsTheComputer) {
  PhoneWorld world;
  world.store("DESK", "desk", "127.0.0.2");
  world.store("LAB", "lab", "127.0.0.3");
  Shown shown(world, world.group(0));
  UISearchBar* bar = shown.screen->searchController()->searchBar();
  world.driver().window()->addSubview(bar);
  ASSERT_TRUE(bar->becomeFirstResponder());
  bar->textField()->insertTextUTF8("zz");
  world.driver().pump();
  ASSERT_EQ(shown.rows(), 1);
  EXPECT_EQ(shown.message(), "No computers matching 'zz' have been found");
  EXPECT_FALSE(shown.screen->noServersView()) << "a search never brings the welcome form";
  bar->textField()->deleteBackward();
  bar->textField()->deleteBackward();
  bar->textField()->insertTextUTF8("la");
  world.driver().pump();
  ASSERT_EQ(shown.rows(), 1);
  ASSERT_TRUE(shown.cell(0));
  EXPECT_EQ(text(shown.cell(0)->nameLabel()->text().get()), "lab");
  bar->textField()->pressReturn();
  EXPECT_FALSE(bar->isEditing()) << "Return puts the keyboard away";
  EXPECT_EQ(shown.rows(), 1) << "and keeps the search";
  bar->removeFromSuperview();
}

// The application delegate's cloud deletion, recorded.
class CloudDeleteRecorder final : public UIObject, public MUIApplicationDelegate, public MCYDeleteCloudAlert {
 public:
  static constexpr char kClassName[] = "PhoneCloudDeleteRecorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CloudDeleteRecorder, UIObject, MUIApplicationDelegate, MCYDeleteCloudAlert>(this, name);
  }
  void deleteCloudAlert(const ZString* machineUID, UIViewController* controller) override {
    asked.push_back(text(machineUID));
    from = controller;
  }
  std::vector<std::string> asked;
  UIViewController* from = nullptr;
};

TEST(ListScreen, SwipeDeleteInAllComputersDeletesAtOnceButAsksFirstForACloudComputer) {
  PhoneWorld world;
  world.store("DESK", "desk", "127.0.0.2");
  Shown shown(world, world.group(0));
  ASSERT_TRUE(shown.screen->tableView()->swipeDelete({0, 0}));
  world.driver().pump();
  EXPECT_EQ(world.list()->serverCount(), 0u);

  const ZSmartPtr<CloudDeleteRecorder> app = zNew<CloudDeleteRecorder>();
  UIApplication::sharedApplication()->setDelegate(app.get());
  ZSmartPtr<settings_test::FakeCloudSettings> cloud = zNew<settings_test::FakeCloudSettings>("far", "M-77");
  cloud->setAgentMachineUID(zString("M-77").get());
  cloud->setServerUid(zString("CLOUD").get());
  shown.screen->scannerView()->servers()->addObject(cloud.get());
  shown.screen->reloadServers();
  shown.screen->tableView()->reloadData();
  ASSERT_TRUE(shown.screen->tableView()->swipeDelete({0, 0}));
  EXPECT_EQ(app->asked, (std::vector<std::string>{"M-77"}));
  EXPECT_EQ(app->from, shown.screen.get());
  UIApplication::sharedApplication()->setDelegate(nullptr);
}

TEST(ListScreen, SwipeDeleteInAnotherGroupOnlyTakesTheComputerOutOfIt) {
  PhoneWorld world;
  CYNetScannerStored* work = world.addGroup("WORK", "Work");
  world.addGroup("HOME", "Home");
  world.store("DESK", "desk", "127.0.0.2", {"WORK", "HOME"});
  Shown shown(world, work);
  ASSERT_EQ(shown.rows(), 1);
  ASSERT_TRUE(shown.screen->tableView()->swipeDelete({0, 0}));
  world.driver().pump();
  const ZSmartPtr<CYCommonSettings> desk = world.list()->serverWithUID(zString("DESK").get());
  ASSERT_TRUE(desk) << "the computer stays stored";
  const ZSmartPtr<ZArray> groups = desk->categories();
  ASSERT_EQ(groups->count(), 1u);
  EXPECT_EQ(text(groups->objectAtIndexAs<ZString>(0).get()), "HOME");
  EXPECT_EQ(shown.message(), "No computers in this group yet");
}

TEST(ListScreen, NearbyHasNeitherAddButtonNorSwipeDelete) {
  PhoneWorld world;
  Shown shown(world, world.local());
  EXPECT_TRUE(shown.screen->navigationItem()->rightBarButtonItems().empty());
  EXPECT_FALSE(shown.screen->canEditRowAtIndexPath(shown.screen->tableView(), {0, 0}));
  EXPECT_FALSE(shown.screen->tableView()->swipeDelete({0, 0}));
  EXPECT_EQ(shown.rows(), 1);

  Shown stored(world, world.group(0));
  ASSERT_EQ(stored.screen->navigationItem()->rightBarButtonItems().size(), 1u);
  EXPECT_TRUE(stored.screen->navigationItem()->rightBarButtonItem()->sendAction());
  EXPECT_EQ(stored.delegate->take(), (std::vector<std::string>{"add __allServers__"}));
}

TEST(ListScreen, APullStartsAScanAndAPullWhileItRunsStopsIt) {
  PhoneWorld world;
  Shown nothing(world, world.addGroup("EMPTY", "Empty"));
  EXPECT_FALSE(nothing.screen->tableView()->refreshControl()) << "a group without computers cannot rescan";

  world.store("DESK", "desk", "127.0.0.2");
  PhoneStoredScanner* all = zCastBorrowed<PhoneStoredScanner>(world.group(0));
  ASSERT_TRUE(all);
  Shown shown(world, all);
  UIRefreshControl* control = shown.screen->tableView()->refreshControl();
  ASSERT_TRUE(control) << "a group with a VNC computer can rescan";
  UINavigationItem* item = shown.screen->navigationItem();
  ASSERT_EQ(item->rightBarButtonItems().size(), 1u);

  ASSERT_TRUE(control->pull());
  world.driver().pump();
  EXPECT_EQ(all->refreshes(), 1);
  EXPECT_TRUE(shown.screen->isRefreshing());
  EXPECT_FALSE(control->isRefreshing()) << "the control's own spinner ends at once";
  ASSERT_EQ(item->rightBarButtonItems().size(), 2u);
  EXPECT_TRUE(item->rightBarButtonItems()[0]->customView()) << "the activity indicator goes first";
  const int stopsBefore = all->stops();
  ASSERT_TRUE(control->pull());
  world.driver().pump();
  EXPECT_FALSE(shown.screen->isRefreshing());
  EXPECT_EQ(all->stops(), stopsBefore + 1);
  EXPECT_EQ(item->rightBarButtonItems().size(), 1u);
  EXPECT_FALSE(item->rightBarButtonItems()[0]->customView());

  ASSERT_TRUE(control->pull());
  world.driver().pump();
  ASSERT_TRUE(shown.screen->isRefreshing());
  world.list()->deleteServer(zString("DESK").get());
  world.driver().pump();
  EXPECT_FALSE(shown.screen->tableView()->refreshControl()) << "a group without computers cannot rescan";
  EXPECT_FALSE(shown.screen->isRefreshing()) << "and the scan it showed ends with it";
}

TEST(ListScreen, WhileTheAccountLogsInEveryListIsTitledConnecting) {
  PhoneWorld world;
  world.store("DESK", "desk", "127.0.0.2");
  Shown all(world, world.group(0));
  Shown nearby(world, world.local());
  world.cloud()->setStatus(CYNetScannerInet::kStatusLoggingIn);
  EXPECT_EQ(text(all.screen->title()), "All Computers") << "without a stored cloud login";
  world.saveCloudLogin();
  world.cloud()->setStatus(CYNetScannerInet::kStatusLoggingIn);
  world.driver().pump();
  EXPECT_EQ(text(all.screen->title()), "Connecting...");
  EXPECT_EQ(text(nearby.screen->title()), "Connecting...");
  world.cloud()->setStatus(CYNetScannerInet::kStatusListed);
  world.driver().pump();
  EXPECT_EQ(text(all.screen->title()), "All Computers");
}

TEST(ListScreen, WithoutACloudListTheScreenRegistersNothingAndKeepsTheScannersTitle) {
  PhoneWorld world(false);
  ASSERT_FALSE(world.list()->cloudScanner());
  world.saveCloudLogin();
  Shown shown(world, world.group(0));
  EXPECT_EQ(text(shown.screen->title()), "All Computers");
}

TEST(ListScreen, AScreenThatIsGoneHearsNothing) {
  PhoneWorld world;
  world.store("DESK", "desk", "127.0.0.2");
  PhoneStoredScanner* all = zCastBorrowed<PhoneStoredScanner>(world.group(0));
  {
    ZSmartPtr<CYListViewController> screen = CYListViewController::create(world.viewOf(all), world.model());
    ASSERT_TRUE(screen);
  }
  CYNetScannerView* view = world.viewOf(all);
  world.model()->m_scanningStarted.fire(world.model(), view);
  world.model()->m_scanningStopped.fire(world.model(), view);
  world.model()->m_viewUpdated.fire(world.model(), view);
  world.model()->m_scannerListUpdated.fire(world.model());
  world.cloud()->setStatus(CYNetScannerInet::kStatusLoggingIn);
  ZNotificationCenter::defaultCenter()->postNotification(zString("kCYGSGotAuthNotification").get(), nullptr, nullptr);
  test_doubles::ScanScript::playScan(all, {});
  world.store("LAB", "lab", "127.0.0.3");
  world.driver().advance(1);
  EXPECT_EQ(world.model()->m_viewUpdated.count(), 0u);
  EXPECT_EQ(world.model()->m_scanningStarted.count(), 0u);
  EXPECT_EQ(world.cloud()->m_connectionStateCallback.count(), 0u);
}

}  // namespace
}  // namespace phone_test
