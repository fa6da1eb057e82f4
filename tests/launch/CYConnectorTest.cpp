// The connector's editors, its add path, the stored-twin alert, deleting
// from a context menu, a type alert chosen through the driver and the
// new-window file-transfer path, in the headless host.

#include <gtest/gtest.h>

#include "app/app-settings-ui/CYAppSettingsController.h"
#include "app/app-settings/CYAppSettings.h"
#include "app/settings/CYSettingsModel.h"
#include "foundation/ZNumber.h"
#include "tests/launch/ConnectorTestSupport.h"
#include "tests/launch/LaunchTestSupport.h"

namespace launch_test {
namespace {

CYSettingsController* editorIn(UIViewController* controller) {
  if (!controller) return nullptr;
  if (auto* navigation = static_cast<UINavigationController*>(controller->castTo(UINavigationController::kClassName)))
    controller = navigation->topViewController();
  return controller ? static_cast<CYSettingsController*>(controller->castTo(CYSettingsController::kClassName))
                    : nullptr;
}

std::vector<std::string> texts(const ZArray* array) {
  std::vector<std::string> result;
  for (uint64_t i = 0; array && i < array->count(); ++i)
    result.push_back(text(zCastBorrowed<ZString>(array->objectAtIndexNoRetain(i))));
  return result;
}

// The element of that title among the menu's children, searched in depth.
UIAction* findAction(UIMenu* menu, const std::string& title) {
  for (const ZSmartPtr<UIMenuElement>& child : menu->children()) {
    if (auto* inner = static_cast<UIMenu*>(child->castTo(UIMenu::kClassName))) {
      if (UIAction* found = findAction(inner, title)) return found;
    } else if (UIDriver::text(child->title()) == title) {
      return static_cast<UIAction*>(child->castTo(UIAction::kClassName));
    }
  }
  return nullptr;
}

class ConnectorTest : public testing::Test {
 protected:
  void addThroughTheAlert(ConnectorWorld& world, CYNetScanner* scanner, const char* protocol) {
    world.connector()->addClicked(world.listScreen(), scanner);
    ASSERT_TRUE(world.driver().runUntil([&] { return world.driver().alert().has_value(); }));
    EXPECT_EQ(world.driver().alert()->title, "Add New Connection");
    EXPECT_EQ(world.driver().alert()->actions, (std::vector<std::string>{"RDP", "VNC", "VELA", "Cancel"}));
    ASSERT_TRUE(world.driver().tapAlertAction(protocol));
    ASSERT_TRUE(
        world.driver().runUntil([&] { return editorIn(world.navigation()->presentedViewController()) != nullptr; }));
  }
};

TEST_F(ConnectorTest, AddingAVELAComputerMakesACloudRecordWithoutIDInTheGroup) {
  ConnectorWorld world;
  const ZSmartPtr<TestScanner> group(new TestScanner("G1", false));
  addThroughTheAlert(world, group.get(), "VELA");
  CYSettingsController* editor = editorIn(world.navigation()->presentedViewController());
  EXPECT_EQ(UIDriver::text(editor->title()), "Add New Connection");
  EXPECT_TRUE(world.connector()->isSettingsModal());
  const ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(editor->settings());
  ASSERT_TRUE(record);
  EXPECT_EQ(text(record->connectionType().get()), RFBServerSettings::kConnectionTypeCYP);
  EXPECT_EQ(text(record->agentKind().get()), RFBServerSettings::kAgentCloud);
  EXPECT_FALSE(record->agentMachineUID()) << "no computer id yet";
  EXPECT_EQ(text(record->name().get()), "New Connection");
  EXPECT_EQ(texts(record->categories().get()), std::vector<std::string>{"G1"});
}

TEST_F(ConnectorTest, AddingInTheListOfAllComputersGivesNoGroupAndAFreeName) {
  ConnectorWorld world;
  world.storeRecord(RFBServerSettings::kConnectionTypeVNC, "A", "New Connection");
  const ZSmartPtr<TestScanner> all(new TestScanner(CYServerList::kAllServersUID, false));
  addThroughTheAlert(world, all.get(), "VNC");
  const ZSmartPtr<RFBServerSettings> record =
      zCast<RFBServerSettings>(editorIn(world.navigation()->presentedViewController())->settings());
  EXPECT_EQ(text(record->connectionType().get()), RFBServerSettings::kConnectionTypeVNC);
  EXPECT_EQ(text(record->name().get()), "New Connection 1");
  EXPECT_TRUE(texts(record->categories().get()).empty());
}

TEST_F(ConnectorTest, OnAPhoneTheEditorIsPushedAndClosesByPopping) {
  ConnectorWorld world(UIHostSettings::phone());
  const ZSmartPtr<RFBServerSettings> stored = world.storeRecord(RFBServerSettings::kConnectionTypeVNC, "SELF", "self");
  const ZSmartPtr<TestScanner> group(new TestScanner("G1", false));
  world.connector()->serverDisclosureClicked(world.listScreen(), stored.get(), group.get());
  world.driver().advance(0.5);
  CYSettingsController* editor = editorIn(world.navigation());
  ASSERT_TRUE(editor);
  EXPECT_FALSE(world.connector()->isSettingsModal());
  EXPECT_EQ(UIDriver::text(editor->title()), "Edit self");
  EXPECT_TRUE(editor->showsDeleteButton());
  EXPECT_EQ(UIDriver::text(editor->deleteButtonTitle().get()), "Delete Connection");
  EXPECT_EQ(UIDriver::text(editor->deleteConfirmMessage().get()), "Do you really want to delete self?");
  ASSERT_TRUE(world.listScreen()->navigationItem()->backBarButtonItem());
  EXPECT_EQ(UIDriver::text(world.listScreen()->navigationItem()->backBarButtonItem()->title()), "Back");
  EXPECT_EQ(editor->delegate().get(), static_cast<MCYSettingsControllerDelegate*>(world.connector()));
  ASSERT_TRUE(world.driver().tapBarButton("Cancel"));
  world.driver().advance(0.5);
  EXPECT_EQ(world.navigation()->topViewController(), world.listScreen());
}

TEST_F(ConnectorTest, TheSettingsButtonOpensTheApplicationSettingsOverTheServerList) {
  ConnectorWorld world;
  world.connector()->settingsClicked();
  world.driver().advance(0.5);
  auto* navigation = zCastBorrowed<UINavigationController>(world.navigation()->presentedViewController());
  ASSERT_TRUE(navigation);
  auto* settings = zCastBorrowed<CYAppSettingsController>(navigation->topViewController());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->serverList().get(), world.list());
}

TEST_F(ConnectorTest, OnAPadTheEditorIsAFormSheetAndSavingDismissesIt) {
  ConnectorWorld world;
  const ZSmartPtr<RFBServerSettings> stored = world.storeRecord(RFBServerSettings::kConnectionTypeVNC, "SELF", "self");
  const ZSmartPtr<TestScanner> group(new TestScanner("G1", false));
  world.connector()->serverDisclosureClicked(world.listScreen(), stored.get(), group.get());
  world.driver().advance(0.5);
  UIViewController* presented = world.navigation()->presentedViewController();
  CYSettingsController* editor = editorIn(presented);
  ASSERT_TRUE(editor);
  EXPECT_TRUE(world.connector()->isSettingsModal());
  EXPECT_EQ(presented->modalPresentationStyle(), kUIModalPresentationFormSheet);
  EXPECT_EQ(presented->modalTransitionStyle(), kUIModalTransitionStyleCoverVertical);
  zCast<CYCommonSettings>(editor->settings())->setName(zString("renamed").get());
  ASSERT_TRUE(world.driver().tapBarButton("Done"));
  world.driver().advance(0.5);
  EXPECT_FALSE(world.navigation()->presentedViewController());
  EXPECT_EQ(text(world.list()->serverWithUID(zString("SELF").get())->name().get()), "renamed");
}

TEST_F(ConnectorTest, AConfirmedDeleteInTheEditorRemovesTheComputerAndClosesIt) {
  ConnectorWorld world;
  const ZSmartPtr<RFBServerSettings> stored = world.storeRecord(RFBServerSettings::kConnectionTypeVNC, "SELF", "self");
  world.connector()->serverDisclosureClicked(world.listScreen(), stored.get(), nullptr);
  world.driver().advance(0.5);
  CYSettingsController* editor = editorIn(world.navigation()->presentedViewController());
  ASSERT_TRUE(editor);
  world.connector()->settingsControllerDidDelete(editor);
  world.driver().advance(0.5);
  EXPECT_FALSE(world.list()->serverWithUID(zString("SELF").get()));
  EXPECT_FALSE(world.navigation()->presentedViewController());
}

TEST_F(ConnectorTest, TheEditorOfADiscoveredComputerWorksOnACopyWithAFreeName) {
  ConnectorWorld world;
  world.storeRecord(RFBServerSettings::kConnectionTypeVNC, "A", "pc");
  const ZSmartPtr<CYServerInfo> info(new CYServerInfo(zString("pc").get(), zString("10.0.0.7").get()));
  info->addVNCConnection(5900, 3, 8);
  const ZSmartPtr<RFBServerSettings> found = info->createConnectionSettings(
      info->connections()->objectAtIndexAs<CYServerInfoConnection>(0).get(), false, world.list()->scannerKeychain());
  // The list screen that last acted presents it.
  world.connector()->serverDisclosureClicked(world.listScreen(), found.get(), nullptr);
  world.connector()->proceedWithAddEdit(found.get(), nullptr);
  world.driver().advance(0.5);
  CYSettingsController* editor = editorIn(world.navigation()->presentedViewController());
  ASSERT_TRUE(editor);
  EXPECT_EQ(UIDriver::text(editor->title()), "Add pc 1");
  EXPECT_FALSE(editor->showsDeleteButton());
  EXPECT_EQ(text(found->name().get()), "pc") << "the list's entry is unchanged";
}

TEST_F(ConnectorTest, TheDisclosureOfADiscoveredComputerWithoutTwinDoesNothing) {
  ConnectorWorld world;
  const ZSmartPtr<CYServerInfo> info(new CYServerInfo(zString("pc").get(), zString("10.0.0.7").get()));
  info->addVNCConnection(5900, 3, 8);
  const ZSmartPtr<RFBServerSettings> found = info->createConnectionSettings(
      info->connections()->objectAtIndexAs<CYServerInfoConnection>(0).get(), false, world.list()->scannerKeychain());
  const ZSmartPtr<TestScanner> local(new TestScanner("local", true));
  world.connector()->serverDisclosureClicked(world.listScreen(), found.get(), local.get());
  world.driver().advance(0.5);
  EXPECT_FALSE(world.navigation()->presentedViewController());
  EXPECT_TRUE(world.take().empty());
}

TEST_F(ConnectorTest, TheTwinAlertOffersTheStoredComputerOrANewConnection) {
  ConnectorWorld world;
  world.storeRecord(RFBServerSettings::kConnectionTypeVNC, "TWIN", "office");
  const ZSmartPtr<CYServerInfo> info(new CYServerInfo(zString("pc").get(), zString("10.0.0.7").get()));
  info->addVNCConnection(5900, 3, 8);
  const ZSmartPtr<CYServerInfoConnection> connection = info->connections()->objectAtIndexAs<CYServerInfoConnection>(0);
  connection->setStoredServerUid(zString("TWIN").get());
  const ZSmartPtr<RFBServerSettings> found =
      info->createConnectionSettings(connection.get(), false, world.list()->scannerKeychain());
  world.connector()->serverDisclosureClicked(world.listScreen(), found.get(), nullptr);
  ASSERT_TRUE(world.driver().runUntil([&] { return world.driver().alert().has_value(); }));
  const UIDriver::Alert alert = *world.driver().alert();
  EXPECT_EQ(alert.title, "Select Action");
  EXPECT_EQ(alert.message, "You already have stored computer office with the same address.");
  EXPECT_EQ(alert.actions,
            (std::vector<std::string>{"Connect to stored office", "New connection to 10.0.0.7", "Cancel"}));
  ASSERT_TRUE(world.driver().tapAlertAction("Connect to stored office"));
  ASSERT_TRUE(world.driver().runUntil([&] { return !world.driver().alertsPresented(); }));
  EXPECT_EQ(world.take(), std::vector<std::string>{"connect connectionTypeVNC TWIN 0"});
}

TEST_F(ConnectorTest, DeletingFromTheContextMenuAsksFirst) {
  ConnectorWorld world;
  const ZSmartPtr<RFBServerSettings> stored = world.storeRecord(RFBServerSettings::kConnectionTypeRDP, "SELF", "self");
  const ZSmartPtr<TestScanner> group(new TestScanner("G1", false));
  const ZSmartPtr<UIMenu> menu = world.connector()->menuForSettings(world.listScreen(), stored.get(), group.get());
  UIAction* remove = findAction(menu.get(), "Delete");
  ASSERT_TRUE(remove);
  remove->perform();
  ASSERT_TRUE(world.driver().runUntil([&] { return world.driver().alert().has_value(); }));
  EXPECT_EQ(world.driver().alert()->title, "Delete Connection");
  EXPECT_EQ(world.driver().alert()->message, "Do you really want to delete self?");
  EXPECT_EQ(world.driver().alert()->styles,
            (std::vector<UIAlertActionStyle>{kUIAlertActionStyleCancel, kUIAlertActionStyleDestructive}));
  EXPECT_TRUE(world.list()->serverWithUID(zString("SELF").get())) << "nothing goes before the answer";
  ASSERT_TRUE(world.driver().tapAlertAction("Delete"));
  ASSERT_TRUE(world.driver().runUntil([&] { return !world.list()->serverWithUID(zString("SELF").get()); }));
}

TEST_F(ConnectorTest, ACloudComputerWithBothVELAKindsAsksEvenWithOneConnection) {
  ConnectorWorld world;
  const ZSmartPtr<CYServerInfo> info(new CYServerInfo(zString("cloud").get(), zString("M1.cloud.calyra.app").get()));
  info->addCYPConnection(0, true);
  info->setHasCYP(true);
  info->setHasCYPFileTransfer(true);
  world.list()->cloudComputersReceived(true, ZArray::createWithObject(info.get()).get());
  const ZSmartPtr<CYCommonSettings> cloud = world.list()->serverWithMachineUID(zString("M1").get());
  ASSERT_TRUE(cloud);
  world.connector()->serverScreenClicked(world.listScreen(), cloud.get());
  ASSERT_TRUE(world.driver().runUntil([&] { return world.driver().alert().has_value(); }));
  EXPECT_EQ(world.driver().alert()->actions,
            (std::vector<std::string>{"Remote Control (VELA)", "File Transfer (VELA)", "Cancel"}));
  ASSERT_TRUE(world.driver().tapAlertAction("File Transfer (VELA)"));
  ASSERT_TRUE(world.driver().runUntil([&] { return !world.driver().alertsPresented(); }));
  EXPECT_EQ(world.take(), std::vector<std::string>{"connect connectionTypeCYP M1 VELA 131072"});
}

TEST_F(ConnectorTest, ModelOptionsHideTheGroupChoiceOnlyWithoutGroupsToChoose) {
  {
    ConnectorWorld world;
    EXPECT_FALSE(world.connector()->modelOptions()) << "a pad with no group";
  }
  ConnectorWorld phone(UIHostSettings::phone());
  const bool organized = CYAppSettings::appSettings()->organizeByGroups();
  CYAppSettings::appSettings()->setOrganizeByGroups(false);
  const ZSmartPtr<ZDictionary> options = phone.connector()->modelOptions();
  CYAppSettings::appSettings()->setOrganizeByGroups(organized);
  ASSERT_TRUE(options);
  const ZSmartPtr<ZNumber> hide =
      zCast<ZNumber>(options->objectForKey(zString(CYSettingsModel::kOptionHideCategorySelector).get()));
  ASSERT_TRUE(hide);
  EXPECT_TRUE(hide->boolValue());
}

// What the scene of a new window does with the activity, as the scene
// delegate does: the uid and the options from the user info, then the
// connection of that computer through its own dispatcher.
TEST_F(ConnectorTest, FileTransferInANewWindowReachesTheNewScenesDispatcher) {
  ConnectorWorld world;
  const ZSmartPtr<RFBServerSettings> stored = world.storeRecord(RFBServerSettings::kConnectionTypeCYP, "SELF", "self");
  std::vector<std::string> newSceneConnects;
  // The new scene's dispatcher.
  const CYConnector::Connect newSceneConnect = [&](RFBServerSettings* settings, uint32_t options) {
    newSceneConnects.push_back(text(settings->serverUid().get()) + " " + std::to_string(options));
  };
  UIApplication::sharedApplication()->setSceneActivator([&](UISceneSession* session, NSUserActivity* activity,
                                                            const ZDictionary*, std::function<void(int32_t)>) {
    EXPECT_FALSE(session) << "a new session";
    EXPECT_EQ(UIDriver::text(activity->activityType()), cyOpenConnectionActivityType());
    const ZSmartPtr<ZDictionary> info = activity->userInfo();
    const ZSmartPtr<ZString> uid = zCast<ZString>(info->objectForKey(zString(kCYActivityUIDKey).get()));
    const ZSmartPtr<ZNumber> options = zCast<ZNumber>(info->objectForKey(zString(kCYActivityOptionsKey).get()));
    const ZSmartPtr<ZNumber> subsetting = zCast<ZNumber>(info->objectForKey(zString(kCYActivityIsSubsettingKey).get()));
    ASSERT_TRUE(uid && options && subsetting);
    EXPECT_FALSE(subsetting->boolValue());
    const ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(world.list()->serverWithUID(uid.get()));
    ASSERT_TRUE(record);
    newSceneConnect(record.get(), static_cast<uint32_t>(options->longLongValue()));
  });
  const ZSmartPtr<TestScanner> group(new TestScanner("G1", false));
  const ZSmartPtr<UIMenu> menu = world.connector()->menuForSettings(world.listScreen(), stored.get(), group.get());
  UIAction* fileTransfer = findAction(menu.get(), "File Transfer");
  ASSERT_TRUE(fileTransfer);
  fileTransfer->perform();
  EXPECT_EQ(newSceneConnects, std::vector<std::string>{"SELF 131072"});
  EXPECT_TRUE(world.take().empty()) << "nothing connects in this scene";
}

TEST_F(ConnectorTest, ARefusedNewWindowLeavesTheListAsItIs) {
  ConnectorWorld world;
  UIApplication::sharedApplication()->setSceneActivator(nullptr);
  const ZSmartPtr<RFBServerSettings> stored = world.storeRecord(RFBServerSettings::kConnectionTypeVNC, "SELF", "self");
  const ZSmartPtr<UIMenu> menu = world.connector()->menuForSettings(world.listScreen(), stored.get(), nullptr);
  UIAction* open = findAction(menu.get(), "Remote Control (VNC)");
  ASSERT_TRUE(open);
  open->perform();
  world.driver().advance(0.5);
  EXPECT_FALSE(world.navigation()->presentedViewController());
  EXPECT_TRUE(world.take().empty());
}

}  // namespace
}  // namespace launch_test
